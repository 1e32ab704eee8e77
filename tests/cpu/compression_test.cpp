// The compression kernel: the text it compresses, the gzip stream it really
// produces, its pass and rate arithmetic, and its library-exception path.
#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "TestDir.h"
#include "cpu/CompressionData.h"
#include "cpu/TestCPUNative.h"
#include "record/PerformanceTimer.h"

namespace {
constexpr unsigned char kUntouched = 0xAA;

// The recipe written out again with the standard library's generator of the
// same constants.
std::string ReferenceText(size_t length) {
    std::minstd_rand generator(777);
    std::string text(length, '\0');
    for (char& c : text) {
        const unsigned v = static_cast<unsigned>(generator() % 27 + 96);
        c = static_cast<char>(v == 96 ? 32 : v);
    }
    return text;
}

std::string KernelText() {
    std::string text(kCompressionTextBytes, '\0');
    NEWFillRandomData(reinterpret_cast<unsigned char*>(text.data()), kCompressionTextBytes);
    return text;
}

// chars, elapsed seconds and total size of the kernel's debug line.
std::optional<std::vector<std::string>> CompressionLineFields(const std::string& text) {
    return Fields(text, {"NewCompressData: chars encoded = ", ", time elapsed = ", ", total size = "});
}

class CompressionTest : public ::testing::Test {
protected:
    void TearDown() override { DEBUG_MODE = false; }
};
}  // namespace

TEST_F(CompressionTest, FillWritesTheRecipeIntoTheFirstLengthBytesOnly) {
    struct Case {
        int length;
        const char* text;
    };
    const Case cases[] = {
        {-5, ""}, {-1, ""}, {0, ""}, {1, "c"}, {2, "cf"}, {10, "cfsvylbliw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        unsigned char buffer[16];
        std::memset(buffer, kUntouched, sizeof(buffer));
        NEWFillRandomData(buffer, c.length);
        const size_t written = std::strlen(c.text);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), written), c.text);
        for (size_t k = written; k < sizeof(buffer); ++k) EXPECT_EQ(buffer[k], kUntouched) << "byte " << k;
    }
}

TEST_F(CompressionTest, TextIsTheSameEveryFillAndUsesTwentySevenSymbolsEvenly) {
    const std::string text = KernelText();
    EXPECT_EQ(text, ReferenceText(kCompressionTextBytes));
    EXPECT_EQ(KernelText(), text);

    std::vector<size_t> counts(256, 0);
    for (unsigned char c : text) ++counts[c];
    const double expected = kCompressionTextBytes / 27.0;
    for (int v = 0; v < 256; ++v) {
        const bool inAlphabet = v == ' ' || (v >= 'a' && v <= 'z');
        if (!inAlphabet) {
            EXPECT_EQ(counts[v], 0u) << "byte " << v;
        } else {
            EXPECT_NEAR(static_cast<double>(counts[v]), expected, expected * 0.02) << "byte " << v;
        }
    }
}

// A run whose deadline has passed during the first pass still makes two
// passes. Their stream is real gzip: it starts with the gzip header, and
// Crypto++'s own decompressor turns it back into the text twice over, as far
// as the compressor has emitted it (the stream is never ended).
TEST_F(CompressionTest, TwoPassesMakeAGzipStreamThatDecompressesToTheText) {
    ScopedWorkDir dir;
    DEBUG_MODE = true;
    std::string transcript;
    const CompressionRun run = CompressText(0, kKernelGzip, &transcript);

    EXPECT_EQ(run.chars, 8388608.0);
    EXPECT_EQ(run.totalSize, transcript.size());
    EXPECT_GT(run.totalSize, 0u);
    // 27 symbols hold at most log2(27) = 4.75 bits each: compressed, the text
    // shrinks towards 59 %, which gzip comes close to.
    EXPECT_LT(static_cast<double>(run.totalSize), 0.7 * run.chars);
    EXPECT_GT(run.elapsedSeconds, 0.0);
    EXPECT_EQ(run.rate, 8388608.0 / run.elapsedSeconds);

    ASSERT_GE(transcript.size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>(transcript[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(transcript[1]), 0x8b);
    EXPECT_EQ(static_cast<unsigned char>(transcript[2]), 0x08);

    std::string restored;
    CryptoPP::Gunzip gunzip(new CryptoPP::StringSink(restored));
    gunzip.Put(reinterpret_cast<const CryptoPP::byte*>(transcript.data()), transcript.size());
    const std::string text = KernelText();
    EXPECT_GT(restored.size(), text.size()) << "the second pass must have been compressed too";
    EXPECT_TRUE(restored == (text + text).substr(0, restored.size()));

    const std::vector<std::string> lines = KernelLogTexts();
    ASSERT_EQ(lines.size(), 1u);
    const auto m = CompressionLineFields(lines[0]);
    ASSERT_TRUE(m) << lines[0];
    EXPECT_EQ((*m)[0], "8.38861e+06");
    EXPECT_EQ((*m)[2], std::to_string(run.totalSize));
}

// One second: an even number of passes, at least a second measured, and the
// rate is the uncompressed input over the elapsed time.
TEST_F(CompressionTest, OneSecondRunMakesEvenPassesAndReturnsInputBytesPerSecond) {
    ScopedWorkDir dir;
    DEBUG_MODE = true;
    const double rate = NEWCompressData(1);
    EXPECT_GT(rate, 0.0);

    const std::vector<std::string> lines = KernelLogTexts();
    ASSERT_EQ(lines.size(), 1u);
    const auto m = CompressionLineFields(lines[0]);
    ASSERT_TRUE(m) << lines[0];
    const double chars = std::stod((*m)[0]);
    const double elapsed = std::stod((*m)[1]);
    const double passes = std::round(chars / kCompressionTextBytes);
    EXPECT_GE(passes, 2.0);
    EXPECT_EQ(std::fmod(passes, 2.0), 0.0) << passes << " passes";
    EXPECT_GE(elapsed, 1.0);
    EXPECT_NEAR(rate, passes * kCompressionTextBytes / elapsed, rate * 1e-5);
}

// The compressor refuses settings it cannot honour with a library exception:
// the message goes to standard error also without "-debug", the kernel
// scores 0.0 and writes no debug line.
TEST_F(CompressionTest, LibraryExceptionScoresZeroWithItsMessage) {
    struct Case {
        GzipSettings settings;
        const char* message;
    };
    const Case cases[] = {
        {{10, 15, true}, "Debug: [CompressData] Exception: Deflator: 10 is an invalid deflate level\n"},
        {{6, 7, true}, "Debug: [CompressData] Exception: Deflator: 7 is an invalid window size\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (bool debug : {false, true}) {
            ScopedWorkDir dir;
            DEBUG_MODE = debug;
            std::string transcript;
            testing::internal::CaptureStderr();
            const CompressionRun run = CompressText(0, c.settings, &transcript);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
            EXPECT_EQ(run.rate, 0.0);
            EXPECT_EQ(run.chars, 0.0);
            EXPECT_TRUE(transcript.empty());
            EXPECT_FALSE(std::filesystem::exists("debug.log"));
        }
    }
}
