/*
 * Lane-by-lane copy, arithmetic, comparison and printing of Vector4f's four packed floats.
 */
#include "cpu/Vector4f.h"

static_assert(sizeof(Vector4f) == 4 * sizeof(float), "vectors must pack into contiguous arrays");
static_assert(alignof(Vector4f) == 16, "one vector is one aligned 128-bit load");

Vector4f::Vector4f(float v0, float v1, float v2, float v3) : v{v0, v1, v2, v3} {}

Vector4f::Vector4f(const Vector4f& other) : v{other.v[0], other.v[1], other.v[2], other.v[3]} {}

Vector4f& Vector4f::operator=(const Vector4f& other) {
    if (this != &other) {
        for (int i = 0; i < 4; ++i) v[i] = other.v[i];
    }
    return *this;
}

Vector4f& Vector4f::operator+=(const Vector4f& other) {
    for (int i = 0; i < 4; ++i) v[i] += other.v[i];
    return *this;
}

Vector4f& Vector4f::operator-=(const Vector4f& other) {
    for (int i = 0; i < 4; ++i) v[i] -= other.v[i];
    return *this;
}

bool Vector4f::operator==(const Vector4f& other) const {
    for (int i = 0; i < 4; ++i) {
        // The first unequal lane returns false, so a vector holding a NaN is unequal even to
        // itself.
        if (!(v[i] == other.v[i])) return false;
    }
    return true;
}

void Vector4f::print(std::ostream& os) const {
    // Widening a float to double is exact, so the printed value is the float's own.
    os << "<" << static_cast<double>(v[0]) << ", " << static_cast<double>(v[1]) << ", "
       << static_cast<double>(v[2]) << ", " << static_cast<double>(v[3]) << ">";
}

// Returns os so that insertions chain, as in os << a << b.
std::ostream& operator<<(std::ostream& os, const Vector4f& vector) {
    vector.print(os);
    return os;
}
