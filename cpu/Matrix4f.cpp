/*
 * Implements the row-major 4 x 4 float matrix: element-wise construction, a copy that can
 * transpose, row-by-row printing, the matrix–vector product and an in-place transpose.
 */
#include "cpu/Matrix4f.h"

#include <utility>

static_assert(alignof(Matrix4f) >= 16, "rows are aligned 128-bit loads");

Matrix4f::Matrix4f(float m00, float m01, float m02, float m03,
                   float m10, float m11, float m12, float m13,
                   float m20, float m21, float m22, float m23,
                   float m30, float m31, float m32, float m33)
    : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

Matrix4f::Matrix4f(const Matrix4f& other, bool transpose) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[r][c] = transpose ? other.m[c][r] : other.m[r][c];
    }
}

Matrix4f::~Matrix4f() {}

void Matrix4f::print(std::ostream& os) const {
    for (int r = 0; r < 4; ++r) {
        os << "[" << static_cast<double>(m[r][0]) << ", " << static_cast<double>(m[r][1]) << ", "
           << static_cast<double>(m[r][2]) << ", " << static_cast<double>(m[r][3]) << "]" << std::endl;
    }
}

Vector4f Matrix4f::operator*(const Vector4f& v) const {
    float out[4];
    for (int r = 0; r < 4; ++r) {
        out[r] = ((m[r][1] * v.v[1] + m[r][0] * v.v[0]) + m[r][2] * v.v[2]) + m[r][3] * v.v[3];
    }
    return Vector4f(out[0], out[1], out[2], out[3]);
}

void Matrix4f::Transpose() {
    for (int r = 0; r < 4; ++r) {
        // Only pairs above the diagonal are swapped, each exactly once; visiting every column
        // would swap each pair twice and leave the matrix unchanged.
        for (int c = r + 1; c < 4; ++c) std::swap(m[r][c], m[c][r]);
    }
}

std::ostream& operator<<(std::ostream& os, const Matrix4f& matrix) {
    // Returns the stream so output can be chained; print already ends and flushes every row.
    matrix.print(os);
    return os;
}
