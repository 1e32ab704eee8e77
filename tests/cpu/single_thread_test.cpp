// The single-threaded mix: its time split, its weights and divisor, and a
// real run through the three sub-kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "TestDir.h"
#include "cpu/SingleThreadMix.h"
#include "cpu/TestCPUNative.h"
#include "record/PerformanceTimer.h"

namespace {
std::string SixDigits(double value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

bool Near(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::fabs(b); }

class SingleThreadTest : public ::testing::Test {
protected:
    void TearDown() override { DEBUG_MODE = false; }
};
}  // namespace

TEST_F(SingleThreadTest, SubKernelsGetAThirdOfTheDurationInWholeSeconds) {
    struct Case {
        int seconds;
        int t;
    };
    const Case cases[] = {{3, 1}, {6, 2}, {10, 3}, {20, 6}, {1, 0}, {2, 0}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(SubKernelSeconds(c.seconds), c.t) << c.seconds << " seconds";
}

TEST_F(SingleThreadTest, WeighsTheSubKernelsAndDividesBy3212) {
    // 100 million operations/s, 500000 strings/s, 1 MiB/s.
    const MixTerms terms = WeighMix(100.0, 500000.0, 1048576.0);
    EXPECT_DOUBLE_EQ(terms.resF, 56.0);
    EXPECT_DOUBLE_EQ(terms.resS, 170.0);
    EXPECT_DOUBLE_EQ(terms.resC, 194.56);
    EXPECT_EQ(MixDebugLine(terms), "Single Thread: ResF = 56, ResS = 170, ResC = 194.56");
    EXPECT_EQ(MixScore(terms), ((terms.resC + terms.resF) + terms.resS) / 3.212);
    EXPECT_EQ(SixDigits(MixScore(terms)), "130.934");

    // A compression kernel that failed adds nothing; the other terms count.
    const MixTerms noCompression = WeighMix(100.0, 500000.0, 0.0);
    EXPECT_EQ(noCompression.resC, 0.0);
    EXPECT_EQ(MixScore(noCompression), (noCompression.resF + noCompression.resS) / 3.212);
    EXPECT_EQ(SixDigits(MixScore(noCompression)), "70.3611");
}

// A real run: each sub-kernel gets t seconds (a duration of 2 gives t = 0,
// where every kernel still completes its minimum pass: the compressor's two),
// the compression line comes before the mix's line, and the result is the
// weighted sum of what the line shows over 3.212. The floating-point and
// sorting terms are only required not to be negative.
TEST_F(SingleThreadTest, RunsTheSubKernelsForAThirdEachAndCombinesTheirRates) {
    struct Case {
        int seconds;
        int t;
    };
    const Case cases[] = {{2, 0}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ScopedWorkDir dir;
        DEBUG_MODE = true;
        const double result = SingleThread(c.seconds);

        const std::vector<std::string> lines = KernelLogTexts();
        ASSERT_GE(lines.size(), 2u);
        const std::string& compressionLine = lines[lines.size() - 2];
        const auto compression =
            Fields(compressionLine, {"NewCompressData: chars encoded = ", ", time elapsed = ", ", total size = "});
        ASSERT_TRUE(compression) << compressionLine;
        const double chars = std::stod((*compression)[0]);
        const double elapsed = std::stod((*compression)[1]);
        EXPECT_GE(elapsed, static_cast<double>(c.t));
        if (c.t == 0) {
            EXPECT_EQ((*compression)[0], "8.38861e+06");
        }

        const auto mix = Fields(lines.back(), {"Single Thread: ResF = ", ", ResS = ", ", ResC = "});
        ASSERT_TRUE(mix) << lines.back();
        const double resF = std::stod((*mix)[0]);
        const double resS = std::stod((*mix)[1]);
        const double resC = std::stod((*mix)[2]);
        EXPECT_GE(resF, 0.0);
        EXPECT_GE(resS, 0.0);
        EXPECT_GT(resC, 0.0);
        EXPECT_TRUE(Near(resC, chars / elapsed * 0.0009765625 * 0.19, 1e-4)) << resC;
        EXPECT_GT(result, 0.0);
        EXPECT_TRUE(Near(result, ((resC + resF) + resS) / 3.212, 1e-5)) << result;
    }
}
