#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cpu/TestCPUNative.h"
#include "record/PerformanceTimer.h"

namespace {
std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);

constexpr int64_t kNsPerSecond = 1000000000;

// The mixing step: additions, subtractions, a shift and logical operations,
// wrapping in the width of T. OR-ing in K keeps the result away from zero,
// which makes the mixed values safe divisors.
template <typename T>
inline T Mix(T x, T y, T z, T k) {
    T t = static_cast<T>((x + y - z) << 8);
    t = (y + t) & y;
    t = (t - z) ^ z;
    t = static_cast<T>(~(t + y));
    return (t - z) | k;
}

template <typename T>
inline void MixAll(T& a, T& b, T& c, T& d, T& e, T& f) {
    a = Mix<T>(a, c, b, 0x337);
    d = Mix<T>(d, f, e, 0x337);
    b = Mix<T>(b, c, a, 0x1C9);
    e = Mix<T>(e, f, d, 0x1C9);
    c = Mix<T>(c, a, b, 0x2A1);
    f = Mix<T>(f, d, e, 0x2A1);
}
}  // namespace

uint64_t IntegerMathCycle(const uint32_t* I, const uint64_t* L, int& idx, int32_t& checks) {
    // Set once per process and never changed, so the compiler uses them as
    // constant trip counts. The chains are not dropped for that: the check
    // count depends on their last values and is written to the null sink.
    static int Basic32Loops = 1000;
    static int Basic64Loops = Basic32Loops;
    static int Complex32Loops = 500;
    static int Complex64Loops = Complex32Loops;

    uint32_t a = I[idx], b = I[idx + 1], c = I[idx + 2], d = I[idx + 3], e = I[idx + 4], f = I[idx + 5];
    if (b == 0) b = 1;
    if (e == 0) e = 1;
    uint64_t A = L[idx], B = L[idx + 1], C = L[idx + 2], D = L[idx + 3], E = L[idx + 4], F = L[idx + 5];
    if (B == 0) B = 1;
    if (E == 0) E = 1;
    idx = NextIntegerWindow(idx);

    for (int k = 0; k < Basic32Loops; ++k) MixAll<uint32_t>(a, b, c, d, e, f);
    for (int k = 0; k < Basic64Loops; ++k) MixAll<uint64_t>(A, B, C, D, E, F);
    for (int k = 0; k < Complex32Loops; ++k) {
        c = ComplexStep32(a, c, b);
        f = ComplexStep32(d, f, e);
    }
    for (int k = 0; k < Complex64Loops; ++k) {
        C = ComplexStep64(A, C, B);
        F = ComplexStep64(D, F, E);
    }

    // The checks depend on every value computed above, which keeps the work alive.
    if (static_cast<int64_t>(C + F) > 0) ++checks;
    if (static_cast<int32_t>(c + f) > 0) ++checks;

    return 2 * (33 * (static_cast<uint64_t>(Basic32Loops) + static_cast<uint64_t>(Basic64Loops)) +
                5 * (static_cast<uint64_t>(Complex32Loops) + static_cast<uint64_t>(Complex64Loops)));
}

double NEWIntegerMathTest(int seconds) {
    uint32_t* I = SetUpRandomIntArray();
    if (I == nullptr) return 0.0;
    uint64_t* L = SetUpRandomInt64Array();
    if (L == nullptr) {
        std::free(I);
        return 0.0;
    }

    int idx = 0;
    uint64_t ops = 0;
    int32_t checks = 0;
    const int64_t start = getTimeNSec();
    const int64_t end = start + static_cast<int64_t>(seconds) * kNsPerSecond;
    int64_t now = start;
    do {
        ops += IntegerMathCycle(I, L, idx, checks);
        now = getTimeNSec();
    } while (now < end);

    std::free(I);
    std::free(L);

    // Whole seconds: the fraction of the last second is dropped.
    const double elapsed = static_cast<double>((now - start) / kNsPerSecond);
    const double rate = static_cast<double>(ops) / elapsed / 1000000.0;

    m_out << static_cast<uint32_t>(checks);

    if (DEBUG_MODE) {
        std::ostringstream line;
        line << "INTEGER TEST: Time Elapsed = " << elapsed << ", Operations = " << ops << ", MOps = " << rate;
        Logger(line.str());
    }
    return rate;
}
