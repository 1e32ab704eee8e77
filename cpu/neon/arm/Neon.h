// Four-lane single-precision arithmetic on the NEON unit. The host build has
// a stand-in with the same names and roundings in neon/host/Neon.h; CMake
// puts one of the two directories on the include path.
//
// ARMv7 NEON always flushes subnormal inputs and results to zero and returns
// the default NaN; the stand-in copies both.
#pragma once

#include <arm_neon.h>

namespace neon {

using F32x4 = float32x4_t;

inline F32x4 Load(const float* p) { return vld1q_f32(p); }
inline void Store(float* p, F32x4 a) { vst1q_f32(p, a); }
inline F32x4 Splat(float x) { return vdupq_n_f32(x); }

// Each lane rounded once.
inline F32x4 Mul(F32x4 a, F32x4 b) { return vmulq_f32(a, b); }
inline F32x4 Add(F32x4 a, F32x4 b) { return vaddq_f32(a, b); }

// acc + a·b per lane with a single rounding (VFPv4 vfma).
inline F32x4 MulAdd(F32x4 acc, F32x4 a, F32x4 b) { return vfmaq_f32(acc, a, b); }

}  // namespace neon
