// The minimal standard generator of Park and Miller (multiplier 48271,
// modulus 2^31 - 1), stepped by Schrage's method so that no intermediate
// value needs more than 32 signed bits: the test data are the same on the
// 32-bit target and the 64-bit host.
#pragma once

#include <cstdint>

class MinStdRand {
public:
    explicit MinStdRand(int32_t seed) : state_(seed) {}
    int32_t Next() {
        constexpr int32_t kA = 48271;
        constexpr int32_t kM = 2147483647;
        constexpr int32_t kQ = kM / kA;  // 44488
        constexpr int32_t kR = kM % kA;  // 3399
        const int32_t hi = state_ / kQ;
        const int32_t lo = state_ % kQ;
        int32_t next = kA * lo - kR * hi;
        if (next <= 0) next += kM;
        state_ = next;
        return next;
    }

private:
    int32_t state_;
};
