/*
 * Measures single- and double-precision throughput by running FloatingChain-style work
 * (FloatChain) on adjacent pairs of two random arrays until `seconds` have passed, returning
 * million operations per second. Both arrays are freed on every return path.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cpu/TestCPUNative.h"
#include "record/PerformanceTimer.h"

namespace {
std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);

constexpr int64_t kNsPerSecond = 1000000000;
}  // namespace

double FloatingPointMathTest(int seconds) {
    float* Fa = SetUpRandomflArray();
    if (Fa == nullptr) return 0.0;
    double* Da = SetUpRandomdArray();
    if (Da == nullptr) {
        std::free(Fa);
        return 0.0;
    }

    float fsum = 0.0f;
    double dsum = 0.0;
    uint64_t ops = 0;
    int i = 0;
    int countdown = kFloatStepsPerClockRead;
    const int64_t start = getTimeNSec();
    const int64_t end = start + static_cast<int64_t>(seconds) * kNsPerSecond;
    int64_t now = start;
    for (;;) {
        // Steps by two and wraps to the start once the index passes the last element; with seconds
        // 0 the loop still runs until the first clock read.
        if (i > kTestDataElements - 1) i = 0;
        fsum = fsum + FloatChain<float>(Fa[i], Fa[i + 1]);
        dsum = dsum + FloatChain<double>(Da[i], Da[i + 1]);
        ops += kFloatOpsPerStep;
        i += 2;
        // Reads the clock once per 300 steps so the clock costs little
        // against the work.
        if (--countdown == 0) {
            now = getTimeNSec();
            if (now >= end) break;
            countdown = kFloatStepsPerClockRead;
        }
    }

    std::free(Fa);
    std::free(Da);

    // Measured up to the clock read that ended the loop, so it covers every counted operation.
    const double elapsed = static_cast<double>(now - start) / 1000000000.0;
    const double rate = static_cast<double>(ops) / elapsed / 1000000.0;

    // Writing both sums to the null sink makes them used, so the compiler cannot drop the chains
    // that produce them.
    m_out << static_cast<double>(fsum) << dsum;

    if (DEBUG_MODE) {
        std::ostringstream line;
        line << "FLOAT TEST: Time Elapsed = " << elapsed << ", Operations = " << ops << "MOps = " << rate;
        Logger(line.str());
    }
    return rate;
}
