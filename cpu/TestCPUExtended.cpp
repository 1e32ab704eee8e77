#include "cpu/TestCPUExtended.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <utility>

#include "record/Baseline.h"
#include "record/MinStdRand.h"
#include "record/DoNotOptimize.h"
#include "record/PerformanceTimer.h"

namespace {

std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);

std::string m_cpuInfoPath = "/proc/cpuinfo";

// The benchmark's matrix lives for the whole process; its buffers only
// during one timing run.
Matrix4f mTransform;
Vector4f* pvIn = nullptr;
Vector4f* pvOut = nullptr;

constexpr int32_t kDataSeed = 777;
// The clock is read once per 500 batches (50,000 vectors), so reading it
// costs nothing against the work.
constexpr int32_t kBatchesPerClockRead = 500;
constexpr double kBaseSeconds = 1.0;

struct FlagWords {
    const char* first;
    const char* second;  // nullptr: none
};

// Indexed by CPU_FLAG. A 64-bit kernel reports "asimd", which includes both
// NEON and its fused multiply-add.
constexpr FlagWords kFlagWords[] = {
    {"neon", "asimd"}, {"vfpv4", "asimd"}, {"sse", nullptr},
    {"avx", nullptr},  {"fma", "avx2"},    {"avx512", nullptr},
};

// Two draws a and b of the minimal standard generator, each made a float,
// divided in single precision.
float Ratio(MinStdRand& gen) {
    const float a = static_cast<float>(gen.Next());
    const float b = static_cast<float>(gen.Next());
    return a / b;
}

std::string FormatScore(double score) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", score);
    return text;
}

// The deadline in clock nanoseconds, kept inside the clock's range.
int64_t Deadline(int64_t t0, double seconds) {
    double deadline = std::fma(seconds, 1e9, static_cast<double>(t0));
    if (std::isnan(deadline) || deadline >= 9.2e18) return INT64_MAX;
    if (deadline <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(deadline);
}

void StoreSubResult(int procIndex, int entry, double value) {
    if (mTable == nullptr || procIndex < 0 || procIndex >= kMaxWorkers) return;
    StoreResult(mTable->extendedResult[procIndex][entry], value);
}

}  // namespace

void SetCpuInfoPath(std::string path) { m_cpuInfoPath = std::move(path); }

bool CpuInfoHasFlag(std::istream& cpuinfo, CPU_FLAG flag) {
    if (flag < FLAG_NEON || flag > FLAG_AVX512) return false;
    const FlagWords& words = kFlagWords[flag];
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.find(words.first) != std::string::npos) return true;
        if (words.second != nullptr && line.find(words.second) != std::string::npos) return true;
    }
    return false;
}

bool CheckCpuFlag(CPU_FLAG flag) {
    std::ifstream cpuinfo(m_cpuInfoPath);
    if (!cpuinfo.is_open()) return false;
    return CpuInfoHasFlag(cpuinfo, flag);
}

void FillExtendedTestData(Matrix4f& m, Vector4f* in, Vector4f* out) {
    MinStdRand generator(kDataSeed);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m.m[r][c] = Ratio(generator);
    }
    for (int k = 0; k < kExtendedVectorCount; ++k) {
        float v0 = Ratio(generator);
        float v1 = Ratio(generator);
        float v2 = Ratio(generator);
        float v3 = Ratio(generator);
        new (&in[k]) Vector4f(v0, v1, v2, v3);
        new (&out[k]) Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

Vector4f MatrixMultiplyBasic(Matrix4f& m, Vector4f& v) {
    float out[4];
    for (int r = 0; r < 4; ++r) {
        float sum = m.m[r][1] * v.v[1];
        sum = std::fma(m.m[r][0], v.v[0], sum);
        sum = std::fma(m.m[r][2], v.v[2], sum);
        out[r] = std::fma(m.m[r][3], v.v[3], sum);
    }
    return Vector4f(out[0], out[1], out[2], out[3]);
}

void BatchTransformBasic(Matrix4f& m, Vector4f* in, Vector4f* out, int n) {
    for (int k = 0; k < n; ++k) out[k] = MatrixMultiplyBasic(m, in[k]);
}

// No lane is broadcast: lane j only ever meets v[j], so the result is
// v[j] times the sum of row j, not M·v.
void MatrixMultiplyNEON(Matrix4f& t, Vector4f* in, Vector4f* out) {
    neon::F32x4 v = neon::Load(in->v);
    neon::F32x4 acc = neon::Splat(0.0f);
    for (int r = 0; r < 4; ++r) acc = neon::Add(acc, neon::Mul(v, neon::Load(t.m[r])));
    neon::Store(out->v, acc);
}

void BatchTransformNEON(Matrix4f& m, Vector4f* in, Vector4f* out, int n) {
    // The copy is part of the measured work of every batch.
    Matrix4f t(m, Matrix4f::TRANSPOSE);
    for (int k = 0; k < n; ++k) MatrixMultiplyNEON(t, &in[k], &out[k]);
}

void MatrixMultiplyFMA(const neon::F32x4* rows, Vector4f* in, Vector4f* out) {
    neon::F32x4 v = neon::Load(in->v);
    neon::F32x4 acc = neon::Splat(0.0f);
    for (int r = 0; r < 4; ++r) acc = neon::MulAdd(acc, v, rows[r]);
    neon::Store(out->v, acc);
}

void BatchTransformFMA(Matrix4f& m, Vector4f* in, Vector4f* out, int n) {
    const neon::F32x4 rows[4] = {neon::Load(m.m[0]), neon::Load(m.m[1]), neon::Load(m.m[2]),
                                 neon::Load(m.m[3])};
    for (int k = 0; k < n; ++k) MatrixMultiplyFMA(rows, &in[k], &out[k]);
}

double MatrixMultiply(double seconds, BatchTransform transform) {
    void* in = nullptr;
    void* out = nullptr;
    const size_t bytes = kExtendedVectorCount * sizeof(Vector4f);
    if (posix_memalign(&in, 16, bytes) != 0) return 0.0;
    if (posix_memalign(&out, 16, bytes) != 0) {
        std::free(in);
        return 0.0;
    }
    pvIn = static_cast<Vector4f*>(in);
    pvOut = static_cast<Vector4f*>(out);
    FillExtendedTestData(mTransform, pvIn, pvOut);

    const int64_t t0 = getTimeNSec();
    const int64_t deadline = Deadline(t0, seconds);
    // i counts the batches for the score; the clock is read when i is a
    // multiple of 500, which a 32-bit countdown tells without dividing the
    // 64-bit count (a library call on a 32-bit processor).
    int64_t i = 0;
    int32_t batchesToClockRead = 0;
    for (;;) {
        transform(mTransform, pvIn, pvOut, kExtendedVectorCount);
        ClobberMemory();
        if (batchesToClockRead == 0) {
            if (getTimeNSec() > deadline) break;
            batchesToClockRead = kBatchesPerClockRead;
        }
        --batchesToClockRead;
        ++i;
    }
    const int64_t t1 = getTimeNSec();

    m_out << static_cast<double>(pvOut[0].v[1]) << static_cast<double>(pvOut[1].v[1])
          << static_cast<double>(pvOut[2].v[1]) << static_cast<double>(pvOut[3].v[1])
          << static_cast<double>(pvOut[kExtendedVectorCount - 1].v[1]);

    std::free(pvIn);
    std::free(pvOut);
    pvIn = nullptr;
    pvOut = nullptr;

    const double elapsed = static_cast<double>(t1 - t0) / 1e9;
    if (i == 0 || !(elapsed > 0.0)) return 0.0;
    return static_cast<double>(i) * kExtendedVectorCount / elapsed / 1e6;
}

double ExtendedSimdSeconds(double seconds, int features) {
    if (features <= 0) return seconds;
    double d = features == 2 ? seconds / 2.0 : seconds;
    return d < 1.0 ? 1.0 : d;
}

double ExtendedInstructionsTest(double seconds, int procIndex) {
    if (DEBUG_MODE) Logger("Begin MM Test");
    const double base = MatrixMultiply(kBaseSeconds, BatchTransformBasic);
    StoreSubResult(procIndex, 0, base);
    if (DEBUG_MODE) Logger("Base MM test score = " + FormatScore(base));

    const int features = static_cast<int>(CheckCpuFlag(FLAG_NEON)) + static_cast<int>(CheckCpuFlag(FLAG_NEON_FMA));
    double d = ExtendedSimdSeconds(seconds, features);
    double sum = 0.0;

    if (CheckCpuFlag(FLAG_NEON)) {
        if (DEBUG_MODE) Logger("Begin NEON/SSE Test");
        const double score = MatrixMultiply(d * 0.5, BatchTransformNEON);
        StoreSubResult(procIndex, 1, score);
        sum = score;
        if (DEBUG_MODE) Logger("NEON test score = " + FormatScore(score));
    }
    if (CheckCpuFlag(FLAG_NEON_FMA)) {
        if (DEBUG_MODE) Logger("Begin FMA Test");
        d = d * 0.5;
        const double score = MatrixMultiply(d, BatchTransformFMA);
        StoreSubResult(procIndex, 2, score);
        sum = sum + score;
        if (DEBUG_MODE) Logger("NEON FMA test score = " + FormatScore(score));
    }
    return features == 0 ? base : sum / features;
}
