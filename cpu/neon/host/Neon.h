// Host stand-in for neon/arm/Neon.h: the same operations on a four-lane float
// type of our own, lane by lane, with NEON's roundings, so both builds compute
// the same bits.
//
// ARMv7 NEON flushes subnormal inputs and results to signed zero and answers
// every NaN with the default NaN; both are copied here. One difference is
// left: NEON decides that a result is subnormal before rounding, this layer
// after, so a result that rounds up to the smallest normal float is kept here
// and flushed there. The benchmark's data stay far from that range.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace neon {

struct F32x4 {
    float lane[4];
};

namespace detail {

inline float FlushInput(float x) {
    return std::fpclassify(x) == FP_SUBNORMAL ? std::copysign(0.0f, x) : x;
}

inline float Result(float x) {
    if (std::isnan(x)) return std::bit_cast<float>(UINT32_C(0x7fc00000));
    return FlushInput(x);
}

}  // namespace detail

inline F32x4 Load(const float* p) { return F32x4{{p[0], p[1], p[2], p[3]}}; }

inline void Store(float* p, F32x4 a) {
    for (int i = 0; i < 4; ++i) p[i] = a.lane[i];
}

inline F32x4 Splat(float x) { return F32x4{{x, x, x, x}}; }

// Each lane rounded once.
inline F32x4 Mul(F32x4 a, F32x4 b) {
    F32x4 r;
    for (int i = 0; i < 4; ++i) {
        r.lane[i] = detail::Result(detail::FlushInput(a.lane[i]) * detail::FlushInput(b.lane[i]));
    }
    return r;
}

inline F32x4 Add(F32x4 a, F32x4 b) {
    F32x4 r;
    for (int i = 0; i < 4; ++i) {
        r.lane[i] = detail::Result(detail::FlushInput(a.lane[i]) + detail::FlushInput(b.lane[i]));
    }
    return r;
}

// acc + a·b per lane with a single rounding, like VFPv4 vfma.
inline F32x4 MulAdd(F32x4 acc, F32x4 a, F32x4 b) {
    F32x4 r;
    for (int i = 0; i < 4; ++i) {
        r.lane[i] = detail::Result(std::fma(detail::FlushInput(a.lane[i]), detail::FlushInput(b.lane[i]),
                                            detail::FlushInput(acc.lane[i])));
    }
    return r;
}

}  // namespace neon
