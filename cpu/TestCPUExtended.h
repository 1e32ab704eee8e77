// Kernel of CPU test 8: batches of 4x4 matrix-vector products, scalar and NEON.
#pragma once

#include <istream>
#include <string>

#include "cpu/Matrix4f.h"
#include "cpu/Vector4f.h"
#include "Neon.h"  // cpu/neon/arm or cpu/neon/host, chosen by the build

// Million vectors per second of this worker; stores the scalar, NEON and
// NEON fused multiply-add rates in its extendedResult record.
double ExtendedInstructionsTest(double seconds, int procIndex);

// Processor features looked up in /proc/cpuinfo.
enum CPU_FLAG {
    FLAG_NEON = 0,
    FLAG_NEON_FMA = 1,
    FLAG_SSE = 2,
    FLAG_AVX = 3,
    FLAG_FMA = 4,
    FLAG_AVX512 = 5,
};

// True when a line of the processor description names the feature.
bool CheckCpuFlag(CPU_FLAG flag);
// The same test on any text: true at the first line that contains the
// feature's first word, or else its second.
bool CpuInfoHasFlag(std::istream& cpuinfo, CPU_FLAG flag);
// The file CheckCpuFlag reads; tests point it at fixtures.
void SetCpuInfoPath(std::string path);

// One batch: out[k] = transform of in[k] by m for k in [0, n).
using BatchTransform = void (*)(Matrix4f& m, Vector4f* in, Vector4f* out, int n);

// One timing run of a batch transform on the benchmark data, in million
// vectors per second; 0 when the buffers cannot be had.
double MatrixMultiply(double seconds, BatchTransform transform);

// The benchmark data: the matrix, 100 input vectors and 100 zeroed outputs,
// the same for every run.
constexpr int kExtendedVectorCount = 100;
void FillExtendedTestData(Matrix4f& m, Vector4f* in, Vector4f* out);

// Scalar: M·v built on fused multiply-adds.
void BatchTransformBasic(Matrix4f& m, Vector4f* in, Vector4f* out, int n);
// NEON: lane-wise products with the transposed matrix, each rounded, added up.
void BatchTransformNEON(Matrix4f& m, Vector4f* in, Vector4f* out, int n);
// NEON: lane-wise fused multiply-adds with the rows.
void BatchTransformFMA(Matrix4f& m, Vector4f* in, Vector4f* out, int n);

Vector4f MatrixMultiplyBasic(Matrix4f& m, Vector4f& v);
void MatrixMultiplyNEON(Matrix4f& t, Vector4f* in, Vector4f* out);
void MatrixMultiplyFMA(const neon::F32x4* rows, Vector4f* in, Vector4f* out);

// Seconds of the SIMD runs: each of them lasts half of what this returns.
double ExtendedSimdSeconds(double seconds, int features);
