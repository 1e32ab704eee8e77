// CPU test 6: one core through a weighted mix of the floating-point, sorting
// and compression kernels, one after another.
#include <sstream>

#include "cpu/SingleThreadMix.h"
#include "cpu/TestCPUNative.h"
#include "record/PerformanceTimer.h"

namespace {
constexpr double kFloatingPointWeight = 0.56;
constexpr double kSortWeight = 0.34;
constexpr double kCompressionWeight = 0.19;
constexpr double kStringsPerThousand = 1000.0;
constexpr double kBytesToKB = 0.0009765625;  // 2^-10
// The weights add up to 1.09; the divisor is not their sum but the scale
// that keeps this score in line with the others.
constexpr double kMixDivisor = 3.212;
}  // namespace

int SubKernelSeconds(int seconds) { return seconds / 3; }

MixTerms WeighMix(double floatingPoint, double sortedStrings, double compressedBytes) {
    MixTerms terms;
    terms.resF = floatingPoint * kFloatingPointWeight;
    terms.resS = (sortedStrings / kStringsPerThousand) * kSortWeight;
    terms.resC = (compressedBytes * kBytesToKB) * kCompressionWeight;
    return terms;
}

double MixScore(const MixTerms& terms) { return ((terms.resC + terms.resF) + terms.resS) / kMixDivisor; }

std::string MixDebugLine(const MixTerms& terms) {
    std::ostringstream line;
    line << "Single Thread: ResF = " << terms.resF << ", ResS = " << terms.resS << ", ResC = " << terms.resC;
    return line.str();
}

double SingleThread(int seconds) {
    const int t = SubKernelSeconds(seconds);
    const double floatingPoint = FloatingPointMathTest(t);
    const double sortedStrings = SortStrings(t);
    const double compressedBytes = NEWCompressData(t);
    const MixTerms terms = WeighMix(floatingPoint, sortedStrings, compressedBytes);
    const double result = MixScore(terms);
    if (DEBUG_MODE) Logger(MixDebugLine(terms));
    return result;
}
