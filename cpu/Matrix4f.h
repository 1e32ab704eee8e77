// A 4 x 4 single-precision matrix, row-major, each row one aligned 128-bit
// NEON register.
#pragma once

#include <ostream>

#include "cpu/Vector4f.h"

class Matrix4f {
public:
    // Second argument of the transposing copy constructor.
    static constexpr bool TRANSPOSE = true;

    // Leaves the elements as they are: a matrix of static storage starts all zero,
    // and the benchmark refills its matrix before every run anyway.
    Matrix4f() {}
    // Row-major: the first four arguments are row 0, the next four row 1, ...
    Matrix4f(float m00, float m01, float m02, float m03,
             float m10, float m11, float m12, float m13,
             float m20, float m21, float m22, float m23,
             float m30, float m31, float m32, float m33);
    // transpose true: element [r][c] is other's [c][r]; false: a plain copy.
    Matrix4f(const Matrix4f& other, bool transpose);
    Matrix4f(const Matrix4f& other) = default;
    Matrix4f& operator=(const Matrix4f& other) = default;
    virtual ~Matrix4f();

    // One "[a, b, c, d]" line per row, each ended and flushed, under the
    // stream's current format.
    void print(std::ostream& os) const;

    // M·v with every product rounded before it is added, in the order
    // ((m[r][1]·v[1] + m[r][0]·v[0]) + m[r][2]·v[2]) + m[r][3]·v[3].
    Vector4f operator*(const Vector4f& v) const;

    void Transpose();

    alignas(16) float m[4][4];
};

std::ostream& operator<<(std::ostream& os, const Matrix4f& matrix);
