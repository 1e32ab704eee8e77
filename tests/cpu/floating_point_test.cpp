// Floating-point kernel: the twenty-operation chain in both precisions and
// the operation count of a timed run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "DebugLog.h"
#include "TestDir.h"
#include "cpu/TestCPUNative.h"
#include "record/PerformanceTimer.h"

namespace {
// Unique-pointer deleter that releases the setup arrays with std::free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Symbols of the twenty chain operations, in order. ChainPrefix reads the first count of them, so
// count must stay in 0..20. Any symbol other than '+', '-' or '*' is taken as a division.
constexpr char kChainOps[] = "+-*+-*+-*/+-*+-*+-*/";

// The chain one operation at a time; volatile keeps every step rounded to T.
template <typename T>
T ChainPrefix(T x, T y, int count) {
    volatile T v = x;
    for (int k = 0; k < count; ++k) {
        switch (kChainOps[k]) {
            case '+': v = v + y; break;
            case '-': v = v - y; break;
            case '*': v = v * y; break;
            default: v = v / y; break;
        }
    }
    return v;
}
}  // namespace

TEST(FloatingPointTest, ChainIsTwentyRoundedOperations) {
    // Both setup arrays draw from rand(), so seeding it first makes the data repeatable from run
    // to run.
    std::srand(1);
    std::unique_ptr<float[], FreeDeleter> fa(SetUpRandomflArray());
    std::unique_ptr<double[], FreeDeleter> da(SetUpRandomdArray());
    ASSERT_TRUE(fa && da);
    for (int i = 0; i < kTestDataElements; i += 2) {
        const float f = FloatChain<float>(fa[i], fa[i + 1]);
        const float fref = ChainPrefix<float>(fa[i], fa[i + 1], 20);
        // NaN never compares equal, so a float chain that ends in NaN in both paths counts as
        // agreement. The double check has no such allowance, so its chain must stay a number for
        // this data.
        ASSERT_TRUE(f == fref || (std::isnan(f) && std::isnan(fref))) << i;
        const double d = FloatChain<double>(da[i], da[i + 1]);
        ASSERT_EQ(d, ChainPrefix<double>(da[i], da[i + 1], 20)) << i;
    }
    // Small values stay exact and show the order: 1 -> 3 1 2 4 2 4 6 4 8 4,
    // then 6 4 8 10 8 16 18 16 32 16.
    EXPECT_EQ(FloatChain<double>(1.0, 2.0), 16.0);
    // Every step stays a small whole number, so float gives exactly the double result.
    EXPECT_EQ(FloatChain<float>(1.0f, 2.0f), 16.0f);
}

TEST(FloatingPointTest, SinglePrecisionOverflowsAtTheNinthOperation) {
    std::srand(1);  // the state of a process that never seeded rand
    std::unique_ptr<float[], FreeDeleter> fa(SetUpRandomflArray());
    std::unique_ptr<double[], FreeDeleter> da(SetUpRandomdArray());
    ASSERT_TRUE(fa && da);
    // The ninth symbol is '*', the third multiplication. With a first element above 1e12, the
    // float result passes its largest finite value there, after eight steps that were still
    // finite.
    EXPECT_GT(fa[0], 1e12f);
    EXPECT_TRUE(std::isfinite(ChainPrefix<float>(fa[0], fa[1], 8)));
    EXPECT_TRUE(std::isinf(ChainPrefix<float>(fa[0], fa[1], 9)));
    EXPECT_TRUE(std::isinf(FloatChain<float>(fa[0], fa[1])));

    // The same chain in double has room for the result and ends between 1e55 and 1e65.
    const double d = FloatChain<double>(da[0], da[1]);
    EXPECT_TRUE(std::isfinite(d));
    EXPECT_GT(d, 1e55);
    EXPECT_LT(d, 1e65);
}

TEST(FloatingPointTest, OneSecondRunCountsMultiplesOf12000) {
    ScopedWorkDir dir;
    // With debug mode on, the run writes the log line that LastLogText reads back. It is switched
    // off again before any assertion can stop the test.
    DEBUG_MODE = true;
    const int64_t before = getTimeNSec();
    const double rate = FloatingPointMathTest(1);
    const int64_t after = getTimeNSec();
    DEBUG_MODE = false;

    const std::string text = LastLogText();
    const auto m = FieldsOf(text, {"FLOAT TEST: Time Elapsed = ", ", Operations = ", "MOps = "});
    ASSERT_EQ(m.size(), 3u) << text;
    const double elapsed = std::stod(m[0]);
    const unsigned long long ops = std::stoull(m[1]);
    EXPECT_GT(ops, 0u);
    // Only whole blocks of 12000 operations may be counted.
    EXPECT_EQ(ops % 12000, 0u);
    // The elapsed time keeps its fraction.
    EXPECT_GE(elapsed, 1.0);
    // The reported time cannot be more than the wall time measured around the call.
    EXPECT_LE(elapsed, static_cast<double>(after - before) / 1e9);
    // The rate is millions of operations per second. For example, 24,000,000 operations in 1.2 s
    // gives 20. The 1e-5 relative tolerance allows for the digits lost in the printed log fields.
    EXPECT_NEAR(rate, static_cast<double>(ops) / elapsed / 1e6, rate * 1e-5);
    EXPECT_NEAR(std::stod(m[2]), rate, rate * 1e-5);
}
