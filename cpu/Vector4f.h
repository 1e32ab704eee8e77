// Four single-precision numbers, the unit of work of the extended-instructions
// test: one vector fills one 128-bit NEON register.
#pragma once

#include <ostream>

class alignas(16) Vector4f {
public:
    Vector4f(float v0, float v1, float v2, float v3);
    Vector4f(const Vector4f& other);
    Vector4f& operator=(const Vector4f& other);

    Vector4f& operator+=(const Vector4f& other);
    Vector4f& operator-=(const Vector4f& other);

    // Float comparison lane by lane: +0 equals -0 and a NaN equals nothing.
    bool operator==(const Vector4f& other) const;

    // "<a, b, c, d>" under the stream's current format, without an end of line.
    void print(std::ostream& os) const;

    // Components 0 to 3, nothing else: arrays of vectors are plain runs of floats.
    float v[4];
};

std::ostream& operator<<(std::ostream& os, const Vector4f& vector);
