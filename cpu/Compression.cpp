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

namespace {
// The minimal standard generator, restarted for every fill so every pass
// compresses the same text.
constexpr uint32_t kTextSeed = 777;
constexpr uint64_t kGeneratorMultiplier = 48271;
constexpr uint64_t kGeneratorModulus = 2147483647;  // 2^31 - 1

// state * 48271 mod (2^31 - 1) without a 64-bit division, which a 32-bit
// processor would make in a library call: 2^31 is 1 modulo 2^31 - 1, so the
// bits above 31 fold back onto the low ones.
inline uint32_t NextDraw(uint32_t state) {
    const uint64_t product = state * kGeneratorMultiplier;
    uint64_t folded = (product & kGeneratorModulus) + (product >> 31);
    if (folded >= kGeneratorModulus) folded -= kGeneratorModulus;
    return static_cast<uint32_t>(folded);
}
}  // namespace

// Letters 'a' to 'z' and the blank, about equally often: text that compresses
// like prose rather than like noise or like a run of one byte.
void NEWFillRandomData(unsigned char* buffer, int length) {
    uint32_t state = kTextSeed;
    for (int k = 0; k < length; ++k) {
        state = NextDraw(state);
        const unsigned value = state % 27 + 96;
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
