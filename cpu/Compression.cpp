// CPU test 5: gzip compression of a generated text through Crypto++, in
// input bytes per second.
#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>

#include "cpu/CompressionData.h"
#include "cpu/TestCPUNative.h"
#include "record/PerformanceTimer.h"

// Letters 'a' to 'z' and the blank, about equally often: text that compresses
// like prose rather than like noise or like a run of one byte. The generator
// starts afresh for every fill, so every pass compresses the same text.
void NEWFillRandomData(unsigned char* buffer, int length) {
    MinStdRand generator(kTestDataSeed);
    for (int k = 0; k < length; ++k) {
        const int32_t value = generator.Next() % 27 + 96;
        buffer[k] = static_cast<unsigned char>(value == 96 ? ' ' : value);
    }
}

CompressionRun CompressText(int seconds, const GzipSettings& settings, std::string* transcript) {
    CompressionRun run;
    // A buffer that cannot be had throws here, outside the library's scope,
    // and ends the worker without a result.
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCompressionTextBytes]);
    std::string output;
    int64_t start = 0;
    int64_t now = 0;
    try {
        // The compressor owns its sink and drops whatever it still holds when
        // it goes: the stream is never ended, only counted.
        CryptoPP::Gzip compressor(new CryptoPP::StringSink(output), settings.deflateLevel,
                                  settings.log2WindowSize, settings.detectUncompressible);
        start = getTimeNSec();
        const int64_t deadline = start + static_cast<int64_t>(seconds) * 1000000000LL;
        int passes = 0;
        for (;;) {
            // The text is made inside the timed interval, as part of the work.
            NEWFillRandomData(buffer.get(), kCompressionTextBytes);
            compressor.Put(buffer.get(), kCompressionTextBytes);
            run.chars += static_cast<double>(kCompressionTextBytes);
            run.totalSize += output.size();
            if (transcript) transcript->append(output);
            output.clear();
            // The clock is read after every second pass only.
            if (++passes % 2 != 0) continue;
            now = getTimeNSec();
            if (now > deadline) break;
            passes = 0;
        }
    } catch (const CryptoPP::Exception& e) {
        std::cerr << "Debug: [CompressData] Exception: " << e.what() << std::endl;
        return CompressionRun{};
    }
    run.elapsedSeconds = static_cast<double>(now - start) / 1e9;
    run.rate = run.chars / run.elapsedSeconds;
    if (DEBUG_MODE) {
        std::ostringstream line;
        line << "NewCompressData: chars encoded = " << run.chars << ", time elapsed = " << run.elapsedSeconds
             << ", total size = " << run.totalSize;
        Logger(line.str());
    }
    return run;
}

double NEWCompressData(int seconds) { return CompressText(seconds, kKernelGzip, nullptr).rate; }
