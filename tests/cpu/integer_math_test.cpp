// Integer math kernel: known check counts, the window walk, the operation
// count and the rate in whole seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// A second implementation of one cycle in signed types, wrapping through the
// overflow builtins, to check the kernel's check count against.
template <typename S>
S Wrap(S x, S y, char op) {
    // The overflow builtins store the wrapped two's-complement result even when they report
    // overflow, so r always holds the wrapped value. Any op other than '+', '-' or '*' leaves r at
    // zero.
    S r{};
    if (op == '+') __builtin_add_overflow(x, y, &r);
    if (op == '-') __builtin_sub_overflow(x, y, &r);
    if (op == '*') __builtin_mul_overflow(x, y, &r);
    return r;
}

// Computes (x + y - z) * 256, combines it with y, z and y through AND, XOR and NOT, then subtracts
// z and ORs in k. Every step wraps.
template <typename S>
S RefMix(S x, S y, S z, S k) {
    S t = Wrap<S>(Wrap<S>(Wrap<S>(x, y, '+'), z, '-'), 256, '*');
    t = Wrap<S>(y, t, '+') & y;
    t = Wrap<S>(t, z, '-') ^ z;
    t = ~Wrap<S>(t, y, '+');
    return Wrap<S>(t, z, '-') | k;
}

template <typename S>
S RefComplex(S a, S c, S b) {
    const S ac = Wrap<S>(a, c, '*');
    const S q = Wrap<S>(Wrap<S>(ac, ac, '*'), b, '*');
    // Dividing by -1 is done as a wrapping negation: the most negative value divided by -1 gives
    // itself instead of overflowing the division.
    const S div = a == -1 ? Wrap<S>(0, q, '-') : q / a;
    return div | b;
}

template <typename S, typename U>
void RefChains(const U* src, int idx, S& c, S& f) {
    S v[6];
    for (int k = 0; k < 6; ++k) v[k] = static_cast<S>(src[idx + k]);
    // The second and fifth elements (b and e) start at 1 when their element is zero.
    if (v[1] == 0) v[1] = 1;
    if (v[4] == 0) v[4] = 1;
    // The six window elements form two separate chains, (a, b, cc) and (d, e, ff). Each is updated
    // in the same order, interleaved with the other.
    S &a = v[0], &b = v[1], &cc = v[2], &d = v[3], &e = v[4], &ff = v[5];
    for (int k = 0; k < 1000; ++k) {
        a = RefMix<S>(a, cc, b, 0x337);
        d = RefMix<S>(d, ff, e, 0x337);
        b = RefMix<S>(b, cc, a, 0x1C9);
        e = RefMix<S>(e, ff, d, 0x1C9);
        cc = RefMix<S>(cc, a, b, 0x2A1);
        ff = RefMix<S>(ff, d, e, 0x2A1);
    }
    for (int k = 0; k < 500; ++k) {
        cc = RefComplex<S>(a, cc, b);
        ff = RefComplex<S>(d, ff, e);
    }
    c = cc;
    f = ff;
}

// Each cycle runs the 32-bit and 64-bit chains on the same window and counts each positive wrapped
// sum c + f, so a cycle adds 0, 1 or 2 checks. The window start then steps by 6 modulo 19994.
int RefChecks(const uint32_t* I, const uint64_t* L, int cycles) {
    int checks = 0;
    int idx = 0;
    for (int k = 0; k < cycles; ++k) {
        int32_t c, f;
        int64_t C, F;
        RefChains<int32_t>(I, idx, c, f);
        RefChains<int64_t>(L, idx, C, F);
        if (Wrap<int64_t>(C, F, '+') > 0) ++checks;
        if (Wrap<int32_t>(c, f, '+') > 0) ++checks;
        idx = (idx + 6) % 19994;
    }
    return checks;
}
}  // namespace

TEST(IntegerMathTest, CheckCountMatchesAnIndependentImplementation) {
    std::unique_ptr<uint32_t[], FreeDeleter> I(SetUpRandomIntArray());
    std::unique_ptr<uint64_t[], FreeDeleter> L(SetUpRandomInt64Array());
    ASSERT_TRUE(I && L);

    constexpr int kCycles = 200;
    int idx = 0;
    int32_t checks = 0;
    uint64_t ops = 0;
    // IntegerMathCycle moves idx and checks forward through its references and returns the
    // operation count of one cycle.
    for (int k = 0; k < kCycles; ++k) ops += IntegerMathCycle(I.get(), L.get(), idx, checks);

    EXPECT_EQ(ops, kCycles * kIntegerOpsPerCycle);
    EXPECT_EQ(kIntegerOpsPerCycle, 142000u);
    // 200 cycles of 6 is 1200, below 19994, so the window start has not wrapped yet.
    EXPECT_EQ(idx, kCycles * 6);
    EXPECT_EQ(checks, RefChecks(I.get(), L.get(), kCycles));
    // The same on every build and in every worker.
    EXPECT_EQ(checks, 171);
}

TEST(IntegerMathTest, WindowWalksEvenStartsAndRepeatsAfter9997Cycles) {
    int idx = 0;
    EXPECT_EQ(NextIntegerWindow(0), 6);
    // 19992 + 6 = 19998, and 19998 modulo 19994 is 4.
    EXPECT_EQ(NextIntegerWindow(19992), 4);
    EXPECT_EQ(NextIntegerWindow(4), 10);
    int cycles = 0;
    int highest = 0;
    do {
        ASSERT_EQ(idx % 2, 0);
        highest = std::max(highest, idx);
        idx = NextIntegerWindow(idx);
        ++cycles;
    } while (idx != 0);
    // Steps of 6 modulo 19994 reach only even starts, because both numbers share the factor 2.
    // They come back to 0 after 19994 / 2 = 9997 steps.
    EXPECT_EQ(cycles, 9997);
    // Six elements from the highest start: elements 19998 and 19999 are never read.
    EXPECT_EQ(highest + 5, 19997);
}

TEST(IntegerMathTest, MostNegativeDividedByMinusOneWraps) {
    struct Case32 {
        uint32_t n, d, want;
    };
    // The arguments are bit patterns read as signed values. INT_MIN / -1 wraps back to INT_MIN,
    // and -7 / 2 truncates toward zero to -3.
    const Case32 cases32[] = {
        {0x80000000u, 0xFFFFFFFFu, 0x80000000u},    // INT_MIN / -1
        {7u, 0xFFFFFFFFu, static_cast<uint32_t>(-7)},
        {static_cast<uint32_t>(-7), 2u, static_cast<uint32_t>(-3)},  // truncates toward zero
        {7u, static_cast<uint32_t>(-2), static_cast<uint32_t>(-3)},
    };
    for (const Case32& c : cases32) EXPECT_EQ(SignedDiv32(c.n, c.d), c.want) << c.n << " / " << c.d;

    const uint64_t min64 = uint64_t{1} << 63;
    EXPECT_EQ(SignedDiv64(min64, ~uint64_t{0}), min64);
    EXPECT_EQ(SignedDiv64(static_cast<uint64_t>(-9), 4u), static_cast<uint64_t>(-2));

    // A multiply-divide step whose dividend is the most negative value and
    // whose divisor is -1: ((-1 * 1)^2 * INT_MIN / -1) | INT_MIN.
    EXPECT_EQ(ComplexStep32(0xFFFFFFFFu, 1u, 0x80000000u), 0x80000000u);
    EXPECT_EQ(ComplexStep64(~uint64_t{0}, 1u, min64), min64);
}

TEST(IntegerMathTest, OneSecondRunCountsWholeCyclesAndWholeSeconds) {
    ScopedWorkDir dir;
    DEBUG_MODE = true;
    const int64_t before = getTimeNSec();
    const double rate = NEWIntegerMathTest(1);
    const int64_t after = getTimeNSec();
    DEBUG_MODE = false;

    const std::string text = LastLogText();
    const auto m = FieldsOf(text, {"INTEGER TEST: Time Elapsed = ", ", Operations = ", ", MOps = "});
    ASSERT_EQ(m.size(), 3u) << text;
    // Whole seconds are written without a fraction.
    ASSERT_EQ(m[0].find_first_not_of("0123456789"), std::string::npos) << text;
    const long long elapsed = std::stoll(m[0]);
    const unsigned long long ops = std::stoull(m[1]);
    EXPECT_GE(after - before, 1000000000);
    // The fraction of the last second is dropped.
    EXPECT_GE(elapsed, 1);
    // Whole seconds reported cannot be more than the whole seconds of wall time around the call.
    EXPECT_LE(elapsed, (after - before) / 1000000000);
    EXPECT_GT(ops, 0u);
    // The count grows by whole cycles of 142000 operations.
    EXPECT_EQ(ops % 142000, 0u);
    // The rate uses the truncated whole-second time. For example, 284000 operations over 1 s gives
    // 0.284. The test applies the same formula, so the doubles must match exactly.
    EXPECT_DOUBLE_EQ(rate, static_cast<double>(ops) / static_cast<double>(elapsed) / 1000000.0);
    EXPECT_NEAR(std::stod(m[2]), rate, rate * 1e-5);
}
