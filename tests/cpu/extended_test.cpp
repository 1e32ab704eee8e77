/*
 * Checks the extended-instructions kernel: three batch transforms of 4-vectors by a 4×4 float
 * matrix, the reading of processor feature words from a cpuinfo text, the time given to each run,
 * and the per-worker scores the kernel stores. Each batch variant is compared bit for bit against
 * a scalar reference that spells out its own order of products, sums and fused steps, on
 * hand-built matrices where fused and rounded steps give different results. MatrixMultiply is
 * probed for how often it reads the clock and for a zero rate when it is stopped at the first
 * reading. The kernel tests point the feature reader at a scratch cpuinfo file, run
 * ExtendedInstructionsTest as worker 3, and read both the stored entries and the timestamped
 * debug.log. The path setting outlives a test, so every test that moves it puts /proc/cpuinfo
 * back.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestDir.h"
#include "cpu/TestCPUExtended.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {

// Every off-diagonal product is zero and adding zero is exact, so each variant must return its
// input unchanged.
const Matrix4f kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
// Small integers keep every result exact: row sums are 10, 26, 42, 58 and column sums are 28, 32,
// 36, 40.
const Matrix4f kCounting(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);

// a = 1 + 2^-12: a·a = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11, so a rounded
// product and a fused multiply-add of it differ by 2^-24. The matrix is
// symmetric, so rows and columns cancel alike.
constexpr float kA = 1.0f + 0x1p-12f;
// Traced for Basic row 0: p1 = -kA·kA rounds to -(1 + 2^-11), then fma(kA, kA, p1) keeps the exact
// 2^-24 left over, giving kTiny. NEON rounds both products and gets 0. FMA down column 0 gets the
// rounded square r, then fma(kA, -kA, r) gives -2^-24.
const Matrix4f kCancelling(kA, -kA, 0, 0, -kA, kA, 0, 0, 0, 0, kA, -kA, 0, 0, -kA, kA);
// The part of kA·kA that a rounded product drops.
constexpr float kTiny = 0x1p-24f;

// Symmetric too: the first row and column sum to 1 when added from the left
// ((1 + 2^24) rounds to 2^24), to 2 when added from the right.
constexpr float k2p24 = 16777216.0f;
// With a vector of ones, 1 + 2^24 is a tie that rounds to the even 2^24, then -2^24 brings it to 0
// and the last 1 gives 1. Going right to left, 1 - 2^24 is exact, so that order reaches 2.
const Matrix4f kOrdered(1, k2p24, -k2p24, 1, k2p24, 0, 0, 0, -k2p24, 0, 0, 0, 1, 0, 0, 0);

// Comparing stored bits rather than values makes -0 differ from +0 and lets identical NaNs match.
uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

void ExpectSameBits(const Vector4f& got, const Vector4f& want, const std::string& what) {
    // Checks all four components and names the case and the component on a mismatch.
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(Bits(got.v[j]), Bits(want.v[j]))
            << what << ", component " << j << ": got " << got.v[j] << ", want " << want.v[j];
    }
}

// The three variants written out in scalar code, one rounding per step as the
// design gives them; the builds compile this identically (no contraction).
Vector4f ReferenceBasic(const Matrix4f& m, const Vector4f& v) {
    float out[4];
    for (int r = 0; r < 4; ++r) {
        // The row's second product is rounded on its own. The first, third and fourth products are
        // then fused onto it in that order, so there is one rounding per step.
        float p1 = m.m[r][1] * v.v[1];
        out[r] = std::fma(m.m[r][3], v.v[3], std::fma(m.m[r][2], v.v[2], std::fma(m.m[r][0], v.v[0], p1)));
    }
    return Vector4f(out[0], out[1], out[2], out[3]);
}

// Component j is v[j] times each entry of row j, with each product rounded before a left-to-right
// add. This scales v[j] by row j's sum rather than forming M·v: for kCounting and (1,2,3,4),
// component 1 is 2·5 + 2·6 + 2·7 + 2·8 = 52.
Vector4f ReferenceNEON(const Matrix4f& m, const Vector4f& v) {
    float out[4];
    for (int j = 0; j < 4; ++j) {
        float acc = 0.0f;
        for (int r = 0; r < 4; ++r) {
            float product = v.v[j] * m.m[j][r];
            acc = acc + product;
        }
        out[j] = acc;
    }
    return Vector4f(out[0], out[1], out[2], out[3]);
}

// Component j fuses v[j] times each entry of column j into the sum, top to bottom, so it scales
// v[j] by column j's sum. With kCounting, component 1 is 2·(2+6+10+14) = 64.
Vector4f ReferenceFMA(const Matrix4f& m, const Vector4f& v) {
    float out[4];
    for (int j = 0; j < 4; ++j) {
        float acc = 0.0f;
        for (int r = 0; r < 4; ++r) acc = std::fma(v.v[j], m.m[r][j], acc);
        out[j] = acc;
    }
    return Vector4f(out[0], out[1], out[2], out[3]);
}

// Ties each batch function to the scalar reference it must match exactly.
struct Variant {
    const char* name;
    BatchTransform batch;
    Vector4f (*reference)(const Matrix4f&, const Vector4f&);
};
const Variant kVariants[] = {
    {"Basic", BatchTransformBasic, ReferenceBasic},
    {"NEON", BatchTransformNEON, ReferenceNEON},
    {"FMA", BatchTransformFMA, ReferenceFMA},
};

// The batch takes a non-const matrix, so a copy is passed and the caller's constant stays
// untouched.
Vector4f TransformOne(BatchTransform batch, const Matrix4f& m, const Vector4f& v) {
    Matrix4f copy(m, false);
    Vector4f in[1] = {v};
    // The -7 fill shows up if the batch writes nothing.
    Vector4f out[1] = {Vector4f(-7, -7, -7, -7)};
    batch(copy, in, out, 1);
    return out[0];
}

struct Data {
    Matrix4f m;
    std::vector<Vector4f> in, out;
    // Both vectors are sized before the fill, because FillExtendedTestData writes through their
    // raw pointers.
    Data() : in(kExtendedVectorCount, Vector4f(0, 0, 0, 0)), out(kExtendedVectorCount, Vector4f(0, 0, 0, 0)) {
        FillExtendedTestData(m, in.data(), out.data());
    }
};

}  // namespace

TEST(ExtendedDataTest, BenchmarkDataIsFixed) {
    Data data;
    // Pins the generated data to fixed values, so a change to the generator is reported here as
    // well as by the hash test below.
    const float firstRow[4] = {0.248748f, 0.320955f, 0.261164f, 0.539429f};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(data.m.m[0][c], firstRow[c], 1e-6) << "column " << c;
    // Ratios of the generator's 33rd to 40th draws.
    EXPECT_NEAR(data.in[0].v[0], 9.34538, 1e-5);
    EXPECT_NEAR(data.in[0].v[1], 0.375684, 1e-6);

    // A second fill must give identical bits, so two fills in a row never differ.
    Data again;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(Bits(data.m.m[r][c]), Bits(again.m.m[r][c]));
    }
    for (int k = 0; k < kExtendedVectorCount; ++k) {
        ExpectSameBits(data.in[k], again.in[k], "input " + std::to_string(k));
        // The fill leaves outputs zeroed and every input component positive.
        EXPECT_TRUE(data.out[k] == Vector4f(0, 0, 0, 0));
        for (float x : data.in[k].v) EXPECT_GT(x, 0.0f);
    }
}

// Every variant on hand-computed inputs, bit for bit: the cases where a fused
// and an unfused step round apart tell a contracted or wrongly fused variant.
TEST(ExtendedBatchTest, VariantsGiveTheirExactResults) {
    const Vector4f mixed(1.5f, -2.25f, 3e10f, 1e-3f);
    const Vector4f ones(1, 1, 1, 1);
    const Vector4f as(kA, kA, kA, kA);
    struct Case {
        const char* what;
        BatchTransform batch;
        const Matrix4f& m;
        Vector4f v;
        Vector4f want;
    };
    // Each variant expects its own result: Basic computes M·v, NEON v[j] times row sums, FMA v[j]
    // times column sums. The cancelling cases tell fused steps from rounded ones, and the ordered
    // cases tell left-to-right addition from right-to-left.
    const Case cases[] = {
        {"Basic identity", BatchTransformBasic, kIdentity, mixed, mixed},
        {"NEON identity", BatchTransformNEON, kIdentity, mixed, mixed},
        {"FMA identity", BatchTransformFMA, kIdentity, mixed, mixed},
        // M·v; v[j] times row sums 10, 26, 42, 58; v[j] times column sums 28, 32, 36, 40.
        {"Basic counting", BatchTransformBasic, kCounting, Vector4f(1, 2, 3, 4), Vector4f(30, 70, 110, 150)},
        {"NEON counting", BatchTransformNEON, kCounting, Vector4f(1, 2, 3, 4), Vector4f(10, 52, 126, 232)},
        {"FMA counting", BatchTransformFMA, kCounting, Vector4f(1, 2, 3, 4), Vector4f(28, 64, 108, 160)},
        // Fused where fused is asked for, rounded products where not.
        {"Basic cancelling", BatchTransformBasic, kCancelling, as, Vector4f(kTiny, -kTiny, -kTiny, kTiny)},
        {"NEON cancelling", BatchTransformNEON, kCancelling, as, Vector4f(0, 0, 0, 0)},
        {"FMA cancelling", BatchTransformFMA, kCancelling, as, Vector4f(-kTiny, kTiny, -kTiny, kTiny)},
        {"Basic ordered", BatchTransformBasic, kOrdered, ones, Vector4f(1, k2p24, -k2p24, 1)},
        {"NEON ordered", BatchTransformNEON, kOrdered, ones, Vector4f(1, k2p24, -k2p24, 1)},
        {"FMA ordered", BatchTransformFMA, kOrdered, ones, Vector4f(1, k2p24, -k2p24, 1)},
    };
    for (const Case& c : cases) ExpectSameBits(TransformOne(c.batch, c.m, c.v), c.want, c.what);

    // The same through the per-vector steps.
    Matrix4f counting(kCounting, false);
    Vector4f v(1, 2, 3, 4);
    ExpectSameBits(MatrixMultiplyBasic(counting, v), Vector4f(30, 70, 110, 150), "MatrixMultiplyBasic");
    // MatrixMultiplyNEON gets the transposed copy and yields the row-sum result 10, 52, 126, 232,
    // which the batch gives from the plain matrix.
    Matrix4f t(kCounting, Matrix4f::TRANSPOSE);
    Vector4f out(0, 0, 0, 0);
    MatrixMultiplyNEON(t, &v, &out);
    ExpectSameBits(out, Vector4f(10, 52, 126, 232), "MatrixMultiplyNEON");
    // The FMA step takes the four rows already loaded as vectors, and from them yields the
    // column-sum result.
    const neon::F32x4 rows[4] = {neon::Load(counting.m[0]), neon::Load(counting.m[1]), neon::Load(counting.m[2]),
                                 neon::Load(counting.m[3])};
    MatrixMultiplyFMA(rows, &v, &out);
    ExpectSameBits(out, Vector4f(28, 64, 108, 160), "MatrixMultiplyFMA");
}

// NEON flushes subnormals to zero; the scalar variant keeps them.
TEST(ExtendedBatchTest, NeonVariantsFlushSubnormals) {
    const float subnormal = 1e-40f;
    // 1e-40 lies below the smallest normal float, 2^-126 (about 1.18e-38), and the assertion
    // checks this before the test relies on it.
    ASSERT_EQ(std::fpclassify(subnormal), FP_SUBNORMAL);
    const Vector4f v(subnormal, 1, -subnormal, 2);
    ExpectSameBits(TransformOne(BatchTransformBasic, kIdentity, v), v, "Basic");
    for (BatchTransform batch : {BatchTransformNEON, BatchTransformFMA}) {
        Vector4f got = TransformOne(batch, kIdentity, v);
        EXPECT_EQ(got.v[0], 0.0f);
        EXPECT_EQ(got.v[1], 1.0f);
        // The flushed -1e-40 compares equal to 0 whichever sign the zero has.
        EXPECT_EQ(got.v[2], 0.0f);
        EXPECT_EQ(got.v[3], 2.0f);
    }
    // A product below the normal range is flushed as well.
    const Matrix4f small(0x1p-70f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const Vector4f w(0x1p-70f, 0, 0, 0);
    EXPECT_EQ(TransformOne(BatchTransformNEON, small, w).v[0], 0.0f);
    EXPECT_EQ(TransformOne(BatchTransformFMA, small, w).v[0], 0.0f);
    // 2^-70 · 2^-70 = 2^-140 lies below 2^-126 but above the smallest subnormal, 2^-149, so Basic
    // keeps it exactly while the NEON variants return 0.
    EXPECT_EQ(TransformOne(BatchTransformBasic, small, w).v[0], 0x1p-140f);
}

// On the benchmark's own data each variant matches its scalar reference bit
// for bit, and the outputs hash to the same value on every build.
TEST(ExtendedBatchTest, BenchmarkDataMatchesReferenceOnEveryBuild) {
    Data data;
    // FNV-1a offset basis and prime, applied here to whole 32-bit words rather than bytes. The
    // hash runs over the Basic, NEON and FMA outputs in that order, so reordering kVariants
    // changes the expected value.
    uint64_t hash = 1469598103934665603u;
    for (const Variant& variant : kVariants) {
        std::vector<Vector4f> out(kExtendedVectorCount, Vector4f(0, 0, 0, 0));
        variant.batch(data.m, data.in.data(), out.data(), kExtendedVectorCount);
        for (int k = 0; k < kExtendedVectorCount; ++k) {
            ExpectSameBits(out[k], variant.reference(data.m, data.in[k]),
                           std::string(variant.name) + " vector " + std::to_string(k));
            for (float x : out[k].v) hash = (hash ^ Bits(x)) * 1099511628211u;
        }
    }
    // One constant for every build: any output that differs between targets changes it, even where
    // each build still matches its own reference.
    EXPECT_EQ(hash, UINT64_C(1821859266749904069));
}

// Basic is M·v up to rounding; the NEON variants scale v by row and column sums.
TEST(ExtendedBatchTest, VariantsComputeTheirProducts) {
    Data data;
    const Matrix4f& m = data.m;
    for (int k = 0; k < kExtendedVectorCount; ++k) {
        const Vector4f& v = data.in[k];
        Vector4f basic = TransformOne(BatchTransformBasic, m, v);
        Vector4f product = m * v;
        Vector4f neon = TransformOne(BatchTransformNEON, m, v);
        Vector4f fma = TransformOne(BatchTransformFMA, m, v);
        for (int j = 0; j < 4; ++j) {
            // The sums are formed in double, so the 1e-6 relative bounds measure only the
            // variants' float rounding.
            double rowSum = 0, columnSum = 0;
            for (int c = 0; c < 4; ++c) {
                rowSum += m.m[j][c];
                columnSum += m.m[c][j];
            }
            EXPECT_NEAR(basic.v[j], product.v[j], 1e-6 * std::fabs(product.v[j]));
            EXPECT_NEAR(neon.v[j], v.v[j] * rowSum, 1e-6 * std::fabs(v.v[j] * rowSum));
            EXPECT_NEAR(fma.v[j], v.v[j] * columnSum, 1e-6 * std::fabs(v.v[j] * columnSum));
        }
    }
}

TEST(ExtendedBatchTest, BatchesTransformExactlyTheirCount) {
    const Vector4f sentinel(-7, -7, -7, -7);
    for (const Variant& variant : kVariants) {
        Matrix4f m(kCounting, false);
        Vector4f in[3] = {Vector4f(1, 2, 3, 4), Vector4f(0, 0, 0, 1), Vector4f(1, 0, 0, 0)};
        // Zero and negative counts must leave every output at the sentinel.
        for (int n : {0, -1}) {
            Vector4f out[3] = {sentinel, sentinel, sentinel};
            variant.batch(m, in, out, n);
            for (const Vector4f& o : out) EXPECT_TRUE(o == sentinel) << variant.name << " n=" << n;
        }
        Vector4f out[3] = {sentinel, sentinel, sentinel};
        variant.batch(m, in, out, 2);
        ExpectSameBits(out[0], variant.reference(m, in[0]), variant.name);
        ExpectSameBits(out[1], variant.reference(m, in[1]), variant.name);
        // The third slot keeps the sentinel, so a batch of 2 stops after two vectors.
        EXPECT_TRUE(out[2] == sentinel) << variant.name;
        // The batch leaves the matrix as it found it.
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], kCounting.m[r][c]);
        }
    }
}

TEST(CpuFlagTest, ParsesProcessorDescriptions) {
    const char* armv7 =
        "processor\t: 0\nmodel name\t: ARMv7 Processor rev 4 (v7l)\nBogoMIPS\t: 38.40\n"
        "Features\t: half thumb fastmult vfp edsp neon vfpv3 tls vfpv4 idiva idivt vfpd32 lpae evtstrm crc32\n"
        "CPU implementer\t: 0x41\n";
    const char* aarch64 = "processor\t: 0\nFeatures\t: fp asimd evtstrm aes pmull sha1 sha2 crc32 cpuid\n";
    const char* neonOnly = "processor\t: 0\nFeatures\t: half thumb fastmult vfp edsp neon vfpv3 tls vfpd32\n";
    const char* none = "processor\t: 0\nFeatures\t: half thumb fastmult vfp edsp vfpv3 tls\n";
    const char* x86 = "processor\t: 0\nflags\t\t: fpu sse sse2 ssse3 fma avx avx2 avx512f\n";
    const char* avx2Only = "flags\t\t: fpu sse avx avx2\n";
    struct Case {
        const char* what;
        const char* text;
        bool want[6];  // indexed by CPU_FLAG
    };
    // From these cases: neon sets only flag 0, vfpv4 only flag 1, and asimd sets both. The x86
    // words set flags 2 to 5, and avx2 without an fma word still sets flag 4 but not 5. The words
    // count on any line, even without a final newline.
    const Case cases[] = {
        {"armv7 neon vfpv4", armv7, {true, true, false, false, false, false}},
        {"aarch64 asimd", aarch64, {true, true, false, false, false, false}},
        {"neon only", neonOnly, {true, false, false, false, false, false}},
        {"no feature", none, {false, false, false, false, false, false}},
        {"x86", x86, {false, false, true, true, true, true}},
        {"avx2 stands for fma", avx2Only, {false, false, true, true, true, false}},
        {"empty", "", {false, false, false, false, false, false}},
        {"no final newline", "Features: neon", {true, false, false, false, false, false}},
        {"any line counts", "model name : vfpv4 board\nFeatures : half\n", {false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        for (int flag = FLAG_NEON; flag <= FLAG_AVX512; ++flag) {
            // A fresh stream for each flag, so no check sees a stream that an earlier check has
            // already read.
            std::istringstream text(c.text);
            EXPECT_EQ(CpuInfoHasFlag(text, static_cast<CPU_FLAG>(flag)), c.want[flag]) << c.what << ", flag " << flag;
        }
    }
    std::istringstream text(armv7);
    // Value 6 lies past the last flag and reads as absent, even on text that holds neon and vfpv4.
    EXPECT_FALSE(CpuInfoHasFlag(text, static_cast<CPU_FLAG>(6)));
}

TEST(CpuFlagTest, ReadsTheFileAndFailsClosed) {
    ScopedTempDir dir;
    const std::string path = dir.path() + "/cpuinfo";
    std::ofstream(path) << "processor\t: 0\nFeatures\t: half neon vfpv3\n";
    SetCpuInfoPath(path);
    EXPECT_TRUE(CheckCpuFlag(FLAG_NEON));
    EXPECT_FALSE(CheckCpuFlag(FLAG_NEON_FMA));
    // A missing file gives false rather than an error.
    SetCpuInfoPath(dir.path() + "/missing");
    EXPECT_FALSE(CheckCpuFlag(FLAG_NEON));
    SetCpuInfoPath(dir.path());  // a directory opens but cannot be read
    EXPECT_FALSE(CheckCpuFlag(FLAG_NEON));
    // The path setting persists past this test, so the real file is restored for the tests after
    // it.
    SetCpuInfoPath("/proc/cpuinfo");
}

TEST(MatrixMultiplyTest, SimdRunTimes) {
    struct Case {
        double seconds;
        int features;
        double d;
    };
    // Each case gives seconds, feature count and the expected d. With features, d is seconds
    // divided by the count with a floor of 1 (3 over 2 gives 1.5, 1.5 over 2 gives 1, 0.5 over 1
    // gives 1). With no features, 6 comes back as 6.
    const Case cases[] = {
        {6, 2, 3}, {3, 2, 1.5}, {20, 2, 10}, {1, 2, 1}, {1.5, 2, 1}, {6, 1, 6}, {0.5, 1, 1}, {6, 0, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtendedSimdSeconds(c.seconds, c.features), c.d) << c.seconds << " s, " << c.features << " features";
    }
}

TEST(MatrixMultiplyTest, RunStoppedAtFirstReadingScoresZero) {
    for (const Variant& variant : kVariants) {
        EXPECT_EQ(MatrixMultiply(0.0, variant.batch), 0.0) << variant.name;
        // Negative run times score zero, the same as zero.
        EXPECT_EQ(MatrixMultiply(-1.0, variant.batch), 0.0) << variant.name;
    }
}

TEST(MatrixMultiplyTest, ShortRunMeasuresForItsTime) {
    for (const Variant& variant : kVariants) {
        const int64_t start = getTimeNSec();
        const double rate = MatrixMultiply(0.1, variant.batch);
        const int64_t elapsed = getTimeNSec() - start;
        EXPECT_GT(rate, 0.0) << variant.name;
        EXPECT_TRUE(std::isfinite(rate)) << variant.name;
        // At least 100 ms must pass inside the call, so the run never returns before its time is
        // up.
        EXPECT_GE(elapsed, 100000000) << variant.name;
    }
}

namespace {
// Counts calls made through CountedBasicBatch; each case resets it to zero.
int64_t m_batchCalls = 0;

void CountedBasicBatch(Matrix4f& m, Vector4f* in, Vector4f* out, int n) {
    ++m_batchCalls;
    BatchTransformBasic(m, in, out, n);
}
}  // namespace

// The clock is read after the first batch and then after every 500th, so a
// run makes one batch more than a multiple of 500, and its rate counts all
// but the last over the time from the start to a fresh reading after it.
TEST(MatrixMultiplyTest, ClockIsReadOncePer500BatchesAndTheRateCountsAllButTheLast) {
    // At zero seconds the first reading already ends the run: one batch is made, none is counted,
    // and the rate is 0. At 0.2 s there are 500k + 1 batches.
    for (double seconds : {0.0, 0.2}) {
        SCOPED_TRACE(seconds);
        m_batchCalls = 0;
        const int64_t before = getTimeNSec();
        const double rate = MatrixMultiply(seconds, CountedBasicBatch);
        const double outside = static_cast<double>(getTimeNSec() - before) / 1e9;

        EXPECT_EQ(m_batchCalls % 500, 1) << m_batchCalls;
        const double vectors = static_cast<double>(m_batchCalls - 1) * kExtendedVectorCount;
        // The kernel's own interval lies between the run time and the time
        // measured around the call.
        EXPECT_GE(rate, vectors / outside / 1e6);
        // The upper bound divides by the run time, so the zero case skips it.
        if (seconds > 0.0) {
            EXPECT_LE(rate, vectors / seconds / 1e6);
        }
    }
}

namespace {

struct LogLine {
    double seconds;
    std::string text;
};

// Splits each line at its first ": " into seconds and text. Lines without one are skipped, and a
// missing file gives an empty list.
std::vector<LogLine> ReadLog(const std::string& path) {
    std::vector<LogLine> lines;
    std::ifstream log(path);
    std::string line;
    while (std::getline(log, line)) {
        size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        lines.push_back({std::strtod(line.substr(0, colon).c_str(), nullptr), line.substr(colon + 2)});
    }
    return lines;
}

std::string Formatted(double score) {
    char text[64];
    // Six decimals through %f, the form the kernel's score lines are compared against.
    std::snprintf(text, sizeof text, "%f", score);
    return text;
}

// Runs the kernel in a scratch directory with debug lines on, as worker 3 of
// a record whose entries all start at -1.
class ExtendedKernelTest : public ::testing::Test {
protected:
    static constexpr int kProc = 3;

    void SetUp() override {
        for (int p = 0; p < 5; ++p) {
            // All five workers start at -1, so any write outside worker 3's first three entries is
            // caught.
            for (double& e : mTable->extendedResult[p]) e = -1.0;
        }
        // Saved so TearDown can restore the mode that any test switches off.
        savedDebug_ = DEBUG_MODE;
        DEBUG_MODE = true;
    }
    void TearDown() override {
        DEBUG_MODE = savedDebug_;
        // Run moved the reader's path, and the later tests must read the real file.
        SetCpuInfoPath("/proc/cpuinfo");
    }

    double Run(const char* cpuinfo, double seconds) {
        // A null text writes no file, so the kernel finds no cpuinfo.
        if (cpuinfo != nullptr) {
            std::ofstream(dir_.path() + "/cpuinfo") << cpuinfo;
        }
        SetCpuInfoPath(dir_.path() + "/cpuinfo");
        return ExtendedInstructionsTest(seconds, kProc);
    }

    double Entry(int e) { return LoadResult(mTable->extendedResult[kProc][e]); }

    void ExpectOtherWorkersUntouched() {
        for (int p : {0, 1, 2, 4}) {
            for (double e : mTable->extendedResult[p]) EXPECT_EQ(e, -1.0) << "worker " << p;
        }
        // Entries 3 and 4 of worker 3 must also keep -1, because the kernel writes only entries 0
        // to 2.
        EXPECT_EQ(Entry(3), -1.0);
        EXPECT_EQ(Entry(4), -1.0);
    }

    // Time from the line starting a run to the line reporting it.
    double RunTime(const std::vector<LogLine>& log, const std::string& begin, const std::string& end) {
        double t0 = -1, t1 = -1;
        for (const LogLine& l : log) {
            if (l.text == begin) t0 = l.seconds;
            // Takes the last line equal to begin and the last line that starts with end. A value
            // of -1 marks a line that was not found, and the checks below flag it.
            if (l.text.rfind(end, 0) == 0) t1 = l.seconds;
        }
        EXPECT_GE(t0, 0.0) << begin;
        EXPECT_GE(t1, 0.0) << end;
        return t1 - t0;
    }

    // As a member, the record is built before SetUp first writes to mTable.
    Baseline record_;
    ScopedWorkDir dir_;
    bool savedDebug_ = false;
};

// neon and vfpv4 set the first two flags, so both SIMD runs take place.
const char* const kBothFeatures = "processor\t: 0\nFeatures\t: half thumb vfp edsp neon vfpv3 tls vfpv4 idiva\n";

}  // namespace

TEST_F(ExtendedKernelTest, BothFeaturesScoreTheMeanOfTheSimdRates) {
    const double score = Run(kBothFeatures, 3.0);
    EXPECT_GT(Entry(0), 0.0);
    EXPECT_GT(Entry(1), 0.0);
    EXPECT_GT(Entry(2), 0.0);
    // The score is the mean of the two SIMD rates; the base rate is stored but left out.
    EXPECT_EQ(score, (Entry(1) + Entry(2)) / 2);
    ExpectOtherWorkersUntouched();

    const std::vector<LogLine> log = ReadLog("debug.log");
    // Six lines: a begin line and a score line for each of the three runs.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].text, "Begin MM Test");
    EXPECT_EQ(log[1].text, "Base MM test score = " + Formatted(Entry(0)));
    EXPECT_EQ(log[2].text, "Begin NEON/SSE Test");
    EXPECT_EQ(log[3].text, "NEON test score = " + Formatted(Entry(1)));
    EXPECT_EQ(log[4].text, "Begin FMA Test");
    EXPECT_EQ(log[5].text, "NEON FMA test score = " + Formatted(Entry(2)));
    // 3 seconds: base 1 s, then d = 1.5 and each SIMD run 0.75 s.
    EXPECT_GE(RunTime(log, "Begin MM Test", "Base MM test score"), 1.0);
    EXPECT_GE(RunTime(log, "Begin NEON/SSE Test", "NEON test score"), 0.75);
    EXPECT_GE(RunTime(log, "Begin FMA Test", "NEON FMA test score"), 0.75);
}

TEST_F(ExtendedKernelTest, SixSecondsGiveEachSimdRunASecondAndAHalf) {
    const double score = Run(kBothFeatures, 6.0);
    EXPECT_EQ(score, (Entry(1) + Entry(2)) / 2);
    const std::vector<LogLine> log = ReadLog("debug.log");
    EXPECT_GE(RunTime(log, "Begin MM Test", "Base MM test score"), 1.0);
    EXPECT_GE(RunTime(log, "Begin NEON/SSE Test", "NEON test score"), 1.5);
    EXPECT_GE(RunTime(log, "Begin FMA Test", "NEON FMA test score"), 1.5);
}

TEST_F(ExtendedKernelTest, AsimdAloneEnablesBothSimdRuns) {
    // asimd alone sets both flags, as the flag test shows.
    const double score = Run("processor\t: 0\nFeatures\t: fp asimd evtstrm crc32 cpuid\n", 1.0);
    EXPECT_GT(Entry(0), 0.0);
    EXPECT_GT(Entry(1), 0.0);
    EXPECT_GT(Entry(2), 0.0);
    EXPECT_EQ(score, (Entry(1) + Entry(2)) / 2);
    ExpectOtherWorkersUntouched();
}

TEST_F(ExtendedKernelTest, NeonAloneScoresTheNeonRate) {
    const double score = Run("processor\t: 0\nFeatures\t: half thumb vfp edsp neon vfpv3 tls\n", 1.0);
    EXPECT_GT(Entry(0), 0.0);
    EXPECT_GT(Entry(1), 0.0);
    // Without vfpv4 the FMA run is skipped, and its entry keeps the -1 from SetUp.
    EXPECT_EQ(Entry(2), -1.0);
    EXPECT_EQ(score, Entry(1));
    ExpectOtherWorkersUntouched();
    const std::vector<LogLine> log = ReadLog("debug.log");
    // Four lines, because the FMA run writes nothing.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2].text, "Begin NEON/SSE Test");
    // d = 1 s (the floor), so the NEON run lasts half a second.
    EXPECT_GE(RunTime(log, "Begin NEON/SSE Test", "NEON test score"), 0.5);
}

TEST_F(ExtendedKernelTest, WithoutFeaturesOrFileScoresTheBaseRate) {
    struct Case {
        const char* what;
        const char* cpuinfo;  // nullptr: no file
    };
    const Case cases[] = {
        {"no feature words", "processor\t: 0\nFeatures\t: half thumb vfp edsp vfpv3 tls\n"},
        {"unreadable", nullptr},
    };
    for (const Case& c : cases) {
        // Both cases share one directory, so the earlier cpuinfo and debug.log are removed.
        // Otherwise the unreadable case would read the first case's file and count its log lines.
        std::remove("cpuinfo");
        std::remove("debug.log");
        const double score = Run(c.cpuinfo, 6.0);
        EXPECT_GT(Entry(0), 0.0) << c.what;
        EXPECT_EQ(score, Entry(0)) << c.what;
        EXPECT_EQ(Entry(1), -1.0) << c.what;
        EXPECT_EQ(Entry(2), -1.0) << c.what;
        ExpectOtherWorkersUntouched();
        // Only the base run's begin line and score line.
        EXPECT_EQ(ReadLog("debug.log").size(), 2u) << c.what;
    }
}

TEST_F(ExtendedKernelTest, WritesNoDebugLinesOutsideDebugMode) {
    DEBUG_MODE = false;
    Run("Features\t: neon\n", 1.0);
    EXPECT_GT(Entry(1), 0.0);
    // With debug mode off, no debug.log is created; TearDown then restores the saved mode.
    EXPECT_FALSE(std::ifstream("debug.log").is_open());
}
