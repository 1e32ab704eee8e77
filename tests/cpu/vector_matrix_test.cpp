/*
 * Checks the layout and arithmetic of a four-float vector type and a 4x4 float matrix type.
 * Vector4f is sixteen bytes, sixteen-aligned and not polymorphic, so an array of them reads as one
 * flat run of floats. Matrix4f has a virtual destructor yet keeps each row on a sixteen-byte
 * boundary in static, stack, heap and array storage. The tests cover copying and self-assignment,
 * lane-by-lane addition, subtraction and comparison under float rules, printing that follows the
 * stream's format flags, row-major construction, transposition, and a matrix-vector product whose
 * terms are rounded one at a time and summed left to right.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>
#include <type_traits>

#include "cpu/Matrix4f.h"
#include "cpu/Vector4f.h"

namespace {

// True when the address is a multiple of 16.
bool IsAligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

// Row-major numbering: element [r][c] holds 4r + c + 1.
Matrix4f Counting() { return Matrix4f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16); }

// Compares all sixteen elements, naming the index of any that differ.
void ExpectRows(const Matrix4f& m, const float (&want)[4][4]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], want[r][c]) << "element [" << r << "][" << c << "]";
    }
}

// Counts the flushes a stream asks of its buffer.
class FlushCounter : public std::stringbuf {
public:
    // Counts calls to sync. An ostream flush reaches its buffer through sync.
    int flushes = 0;

protected:
    int sync() override {
        ++flushes;
        return std::stringbuf::sync();
    }
};

// An object at namespace scope, so the alignment test also covers static storage. The next test
// requires it to read all zero.
Matrix4f m_static;

}  // namespace

TEST(Vector4fTest, HoldsFourContiguousAlignedFloats) {
    static_assert(sizeof(Vector4f) == 16);
    static_assert(alignof(Vector4f) == 16);
    static_assert(!std::is_polymorphic_v<Vector4f>);
    Vector4f array[3] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12)};
    EXPECT_TRUE(IsAligned16(&array[0]));
    // A stride of 16 between elements means nothing pads a vector beyond its four floats.
    EXPECT_EQ(reinterpret_cast<const char*>(&array[1]) - reinterpret_cast<const char*>(&array[0]), 16);
    const float* flat = array[0].v;
    // Read through the first element's array, the three vectors give 1..12 in order.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(flat[i], static_cast<float>(i + 1));
}

TEST(Vector4fTest, AssignmentCopiesAndSurvivesSelfAssignment) {
    Vector4f a(1, 2, 3, 4);
    Vector4f b(5, 6, 7, 8);
    Vector4f c(b);
    EXPECT_TRUE(c == Vector4f(5, 6, 7, 8));
    Vector4f& result = (a = b);
    EXPECT_EQ(&result, &a);
    EXPECT_TRUE(a == Vector4f(5, 6, 7, 8));

    Vector4f self(-1.5f, 0.25f, 1e30f, -0.0f);
    Vector4f& alias = self;
    Vector4f& back = (self = alias);
    EXPECT_EQ(&back, &self);
    EXPECT_EQ(self.v[0], -1.5f);
    EXPECT_EQ(self.v[1], 0.25f);
    EXPECT_EQ(self.v[2], 1e30f);
    // -0.0f compares equal to 0.0f, so only the sign bit shows that the negative zero survived.
    EXPECT_TRUE(std::signbit(self.v[3]));
}

TEST(Vector4fTest, AddsAndSubtractsInSinglePrecision) {
    Vector4f a(1, 2, 16777216.0f, -4);
    Vector4f& sum = (a += Vector4f(0.5f, -2, 1, 4));
    EXPECT_EQ(&sum, &a);
    // 2^24 + 1 is not a float: the sum stays 2^24.
    EXPECT_TRUE(a == Vector4f(1.5f, 0, 16777216.0f, 0));
    Vector4f& difference = (a -= Vector4f(0.5f, 1, -1, 3));
    EXPECT_EQ(&difference, &a);
    // 2^24 - (-1) = 2^24 + 1 is not a float, so the lane rounds back to 2^24.
    EXPECT_TRUE(a == Vector4f(1, -1, 16777216.0f, -3));
}

TEST(Vector4fTest, ComparesLaneByLaneAsFloats) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vector4f a, b;
        bool equal;
    };
    const Case cases[] = {
        {Vector4f(0, 1, 2, 3), Vector4f(-0.0f, 1, 2, 3), true},
        {Vector4f(0, 1, 2, 3), Vector4f(0, 1, 2, 3), true},
        {Vector4f(9, 1, 2, 3), Vector4f(0, 1, 2, 3), false},
        {Vector4f(0, 9, 2, 3), Vector4f(0, 1, 2, 3), false},
        {Vector4f(0, 1, 9, 3), Vector4f(0, 1, 2, 3), false},
        {Vector4f(0, 1, 2, 9), Vector4f(0, 1, 2, 3), false},
        {Vector4f(0, 1, 2, nan), Vector4f(0, 1, 2, nan), false},
    };
    // The lanes compare as floats, not as bits: -0 equals 0, and NaN equals nothing.
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a << " == " << c.b;
    Vector4f withNan(nan, 0, 0, 0);
    // Even an object compared with itself is unequal when it holds a NaN, so the comparison never
    // takes identity as equality.
    EXPECT_FALSE(withNan == withNan);
}

TEST(Vector4fTest, PrintsAngleBracketsUnderTheStreamFormat) {
    std::ostringstream plain;
    std::ostream& returned = plain << Vector4f(1, 0.5f, -2, 10000000);
    EXPECT_EQ(&returned, &plain);
    // At the default precision of six digits, 10000000 prints as 1e+07.
    EXPECT_EQ(plain.str(), "<1, 0.5, -2, 1e+07>");

    // Components are widened to double: 0.1f shows its float error at nine digits.
    std::ostringstream precise;
    precise << std::setprecision(9) << Vector4f(0.1f, 0, 0, 0);
    EXPECT_EQ(precise.str(), "<0.100000001, 0, 0, 0>");

    std::ostringstream fixed;
    // print writes into the stream it is given and keeps that stream's fixed two-decimal format.
    Vector4f(1, 0.5f, -2, 3).print(fixed << std::fixed << std::setprecision(2));
    EXPECT_EQ(fixed.str(), "<1.00, 0.50, -2.00, 3.00>");
}

TEST(Matrix4fTest, RowsSitOnSixteenByteBoundaries) {
    // The virtual destructor adds hidden data to Matrix4f, yet every row must still start on a
    // sixteen-byte boundary.
    static_assert(std::has_virtual_destructor_v<Matrix4f>);
    static_assert(alignof(Matrix4f) >= 16);
    Matrix4f local = Counting();
    auto heap = std::make_unique<Matrix4f>(Counting());
    Matrix4f array[2] = {Counting(), Counting()};
    for (const Matrix4f* m : {&m_static, &local, heap.get(), &array[0], &array[1]}) {
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(IsAligned16(m->m[r])) << "row " << r;
        // 48 bytes from row 0 to row 3 means the rows lie back to back at 16 bytes each.
        EXPECT_EQ(reinterpret_cast<const char*>(m->m[3]) - reinterpret_cast<const char*>(m->m[0]), 48);
    }
}

TEST(Matrix4fTest, StaticMatrixStartsZeroAndConstructorIsRowMajor) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m_static.m[r][c], 0.0f);
    }
    ExpectRows(Counting(), {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
}

TEST(Matrix4fTest, TransposingCopyAndInPlaceTranspose) {
    const Matrix4f m = Counting();
    const float transposed[4][4] = {{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}};
    // The TRANSPOSE flag swaps rows and columns. Passing false copies the matrix unchanged.
    ExpectRows(Matrix4f(m, Matrix4f::TRANSPOSE), transposed);
    ExpectRows(Matrix4f(m, false), {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});

    Matrix4f t = Counting();
    t.Transpose();
    ExpectRows(t, transposed);
    // A second transpose restores the original rows.
    t.Transpose();
    ExpectRows(t, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
}

TEST(Matrix4fTest, PrintsOneFlushedLinePerRow) {
    const Matrix4f identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    FlushCounter buffer;
    std::ostream os(&buffer);
    std::ostream& returned = os << identity;
    EXPECT_EQ(&returned, &os);
    EXPECT_EQ(buffer.str(), "[1, 0, 0, 0]\n[0, 1, 0, 0]\n[0, 0, 1, 0]\n[0, 0, 0, 1]\n");
    // Each row ends with a flush, so four rows give four syncs.
    EXPECT_EQ(buffer.flushes, 4);

    std::ostringstream scientific;
    // print follows the stream's scientific format with one decimal.
    Matrix4f(0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e7f).print(scientific << std::scientific << std::setprecision(1));
    EXPECT_EQ(scientific.str(),
              "[5.0e-01, 0.0e+00, 0.0e+00, 0.0e+00]\n[0.0e+00, 0.0e+00, 0.0e+00, 0.0e+00]\n"
              "[0.0e+00, 0.0e+00, 0.0e+00, 0.0e+00]\n[0.0e+00, 0.0e+00, 0.0e+00, 1.0e+07]\n");
}

// a = 1 + 2^-12: a·a = 1 + 2^-11 + 2^-24 is not a float and rounds to 1 + 2^-11,
// so a rounded product and a fused multiply-add differ by 2^-24.
TEST(Matrix4fTest, ProductRoundsEveryTermBeforeAddingIt) {
    const float a = 1.0f + 0x1p-12f;
    struct Case {
        const char* what;
        Matrix4f m;
        Vector4f v;
        Vector4f want;
    };
    const Case cases[] = {
        {"whole numbers", Counting(), Vector4f(1, 2, 3, 4), Vector4f(30, 70, 110, 150)},
        {"identity", Matrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), Vector4f(0.1f, -3e20f, 7, 1e-30f),
         Vector4f(0.1f, -3e20f, 7, 1e-30f)},
        // A fused implementation would give ±2^-24 here.
        {"cancelling products", Matrix4f(a, -a, 0, 0, -a, a, 0, 0, 0, 0, a, -a, 0, 0, -a, a), Vector4f(a, a, a, a),
         Vector4f(0, 0, 0, 0)},
        // ((2^24 + 1) - 2^24) + 1 = 1 in this order; the reverse order gives 2.
        {"order of the sums", Matrix4f(1, 16777216.0f, -16777216.0f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
         Vector4f(1, 1, 1, 1), Vector4f(1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Component i is row i dotted with v. For the counting matrix and (1, 2, 3, 4), row 0
        // gives 1 + 4 + 9 + 16 = 30.
        Vector4f got = c.m * c.v;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got.v[i], c.want.v[i]) << c.what << ", component " << i;
    }
}
