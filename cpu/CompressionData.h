// The compression kernel's timed loop, open to checks of the stream it makes.
#pragma once

#include <cstdint>
#include <string>

// Every pass regenerates and compresses this much text.
constexpr int kCompressionTextBytes = 4194304;

struct GzipSettings {
    unsigned deflateLevel;
    unsigned log2WindowSize;
    bool detectUncompressible;
};

// The compressor the kernel measures: level 6, a 32 KiB window, and
// uncompressible data detected (it never triggers on this text).
constexpr GzipSettings kKernelGzip{6, 15, true};

struct CompressionRun {
    double chars = 0.0;          // input bytes handed to the compressor
    uint64_t totalSize = 0;      // compressed bytes it emitted
    double elapsedSeconds = 0.0;
    double rate = 0.0;           // input bytes per second; 0.0 after a library exception
};

// Compresses the text again and again for `seconds`, always an even number of
// passes, on one gzip stream that is never ended. When `transcript` is given,
// every compressed byte is also appended to it, so the stream can be checked.
CompressionRun CompressText(int seconds, const GzipSettings& settings, std::string* transcript);
