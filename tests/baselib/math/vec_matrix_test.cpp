/*
 * Exercises the vector and matrix templates on integer and fixed-point components: lengths,
 * products, division, rotation and inversion. Fixed-point results are mostly compared as raw
 * values, because sines and roots can fall a unit or two short of the ideal number. Lengths and
 * rotations use the lookup tables, which the fixture fills before the first test.
 */
#include "baselib/math/matrix.h"

#include <gtest/gtest.h>

namespace
{
using Q16 = FIXPNUM_32_16;

class VecMatrixTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitFixpnumTables(); }
};

Q16 Raw(int32_t v)
{
    return Q16(v, 0);
}

// Copies the elements in storage order so that a whole matrix can be compared with a list of raw
// numbers.
std::vector<int32_t> RawElements(const MATRIX3& m)
{
    std::vector<int32_t> raw;
    for (const Q16& e : m.m)
        raw.push_back(e.Data);
    return raw;
}

// Sets just the diagonal and relies on a new MATRIX4 being zero elsewhere; otherwise the
// determinants and inverses expected below would not hold.
MATRIX4 Diagonal(double d)
{
    MATRIX4 m;
    for (int i = 0; i < 4; ++i)
        m.At(i, i) = Q16(d);
    return m;
}
} // namespace

TEST_F(VecMatrixTest, LengthsOfIntegerAndFixedPointVectors)
{
    EXPECT_EQ(VEC2_INT(3, 4).Length(), 5);
    // The root of 2 is floored to 1.
    EXPECT_EQ(VEC2_INT(1, 1).Length(), 1);
    EXPECT_EQ(VEC3_INT(2, 3, 6).Length(), 7);
    EXPECT_EQ(VEC2_Q16(Q16(3.0), Q16(4.0)).Length().Data, 327680);
    // A fixed-point unit vector comes out two raw units short of 1.0, so its length must not be
    // tested for equality with 65536.
    EXPECT_EQ(VEC2_Q16(Q16(1.0), Q16(0)).Length().Data, 65534);
    EXPECT_EQ(VEC3_Q16(Q16(2.0), Q16(3.0), Q16(6.0)).Length().ToDouble(), 7.0);
    EXPECT_EQ(VEC2_Q8(FIXPNUM_16_8(3.0), FIXPNUM_16_8(4.0)).Length().ToDouble(), 5.0);
    EXPECT_NEAR(VEC2_Q16_64(FIXPNUM_64_16(30000.0), FIXPNUM_64_16(40000.0)).Length().ToDouble(), 50000.0,
                0.01);
    EXPECT_NEAR(VEC2_Q16_64(FIXPNUM_64_16(3.0), FIXPNUM_64_16(4.0)).Length().ToDouble(), 5.0, 0.001);
    // The integer root is floored, so a unit vector of 16-bit integers has length 1.
    EXPECT_EQ(VEC2_U16(1, 0).Length(), 1);
    EXPECT_EQ(VEC2_I16(-3, 4).Length(), 5);
    // The sum 1600000000 + 900000000 exceeds 32 bits, so integer vectors return a 64-bit square.
    EXPECT_EQ(VEC2_INT(40000, 30000).LengthSquared(), int64_t(2500000000));
    // Unsigned 16-bit vectors keep their own width here: 90000 - 65536 = 24464.
    EXPECT_EQ(VEC2_U16(300, 0).LengthSquared(), static_cast<uint16_t>(90000));
}

TEST_F(VecMatrixTest, NormalizeScalesByTheInverseLength)
{
    VEC2_Q16 v(Q16(3.0), Q16(4.0));
    // One fifth is 13107.2 raw and is cut to 13107. Normalize multiplies by that, so 3.0 becomes 3
    // * 13107 = 39321.
    EXPECT_EQ(FixpnumInvLength(v.x, v.y).Data, 13107);
    v.Normalize();
    EXPECT_EQ(v.x.Data, 39321);
    EXPECT_EQ(v.y.Data, 52428);

    // A length of 65 raw units, about 0.001, is too short to normalize and the vector stays as it
    // is, as does a zero vector.
    VEC2_Q16 tiny(Raw(65), Raw(0));
    tiny.Normalize();
    EXPECT_EQ(tiny, VEC2_Q16(Raw(65), Raw(0)));
    VEC2_Q16 zero;
    zero.Normalize();
    EXPECT_EQ(zero, VEC2_Q16());
    // Whole numbers cannot hold 0.6 and 0.8, so integer vectors are left unchanged.
    VEC2_INT whole(3, 4);
    whole.Normalize();
    EXPECT_EQ(whole, VEC2_INT(3, 4));
    VEC3_Q16 axis(Q16(0), Q16(0), Q16(2.0));
    axis.Normalize();
    EXPECT_NEAR(axis.z.ToDouble(), 1.0, 1e-4);
}

TEST_F(VecMatrixTest, ProductsPerpendicularsAndOrder)
{
    // Left means a quarter turn counter-clockwise: (x, y) becomes (-y, x).
    EXPECT_EQ(VEC2_INT(1, 2).PerpLeft(), VEC2_INT(-2, 1));
    EXPECT_EQ(VEC2_INT(1, 2).PerpRight(), VEC2_INT(2, -1));
    EXPECT_EQ(VEC2_INT(1, 0).Cross(VEC2_INT(0, 1)), 1);
    EXPECT_EQ(VEC3_INT(1, 0, 0).Cross(VEC3_INT(0, 1, 0)), VEC3_INT(0, 0, 1));
    EXPECT_EQ(VEC3_Q16(Q16(1), Q16(0), Q16(0)).CrossFast(VEC3_Q16(Q16(0), Q16(1), Q16(0))),
              VEC3_Q16(Q16(0), Q16(0), Q16(1)));
    EXPECT_EQ(VEC3_INT(1, 2, 3).Dot(VEC3_INT(4, 5, 6)), 32);
    // The order compares x first and looks at y just when the x values are equal.
    EXPECT_TRUE(VEC2_INT(1, 5) < VEC2_INT(2, 0));
    EXPECT_TRUE(VEC2_INT(1, 5) < VEC2_INT(1, 6));
    EXPECT_FALSE(VEC2_INT(1, 5) < VEC2_INT(1, 5));
    EXPECT_EQ(VEC2_INT(-7, 3).MaxAbs(), 7);
    EXPECT_EQ(VEC3_INT(1, 2, 3).XZ(), VEC2_INT(1, 3));
    EXPECT_EQ(VEC2_Q16::UnitY(), VEC2_Q16(Q16(0), Q16(1)));
    EXPECT_EQ((VEC2_INT(1, -2) << 2), VEC2_INT(4, -8));
    EXPECT_EQ((VEC3_INT(4, -8, 16) >> 2), VEC3_INT(1, -2, 4));
}

TEST_F(VecMatrixTest, DivisionInPlace)
{
    VEC2_INT i(10, -20);
    i /= 5;
    EXPECT_EQ(i, VEC2_INT(2, -4));
    VEC3_INT j(9, 6, 3);
    j /= 3;
    EXPECT_EQ(j, VEC3_INT(3, 2, 1));
    VEC2_Q16 q(Q16(3.0), Q16(-6.0));
    q /= Q16(3.0);
    // The tolerance leaves room for dividing through a reciprocal: 3 * 21845 is 65535, one unit
    // short of 1.0.
    EXPECT_NEAR(q.x.ToDouble(), 1.0, 1e-4);
    EXPECT_NEAR(q.y.ToDouble(), -2.0, 1e-4);
    VEC4_Q16 w(Q16(2.0), Q16(4.0), Q16(6.0), Q16(2.0));
    w /= Q16(2.0);
    // Must be exact, which multiplying by the approximate inverse of 2.0, 32767, would not
    // achieve.
    EXPECT_EQ(w, VEC4_Q16(Q16(1.0), Q16(2.0), Q16(3.0), Q16(1.0)));
}

TEST_F(VecMatrixTest, IndexAndHomogeneousPoints)
{
    ASSERTION_CAPTURE capture;
    VEC3_INT v(1, 2, 3);
    EXPECT_EQ(v[0] + v[1] + v[2], 6);
    EXPECT_EQ(capture.Count(), 0u);
    // An index past the end is reported and still yields a component, here z.
    EXPECT_EQ(v[5], 3);
    EXPECT_EQ(capture.Count(), 1u);

    const VEC3_Q16 p(Q16(1), Q16(2), Q16(3));
    EXPECT_EQ(VEC4_Q16(p).ToVEC3(), p);
    // Going back to three components divides by w: (2, 4, 6) / 2.
    EXPECT_EQ(VEC4_Q16(Q16(2), Q16(4), Q16(6), Q16(2)).ToVEC3(), p);
    EXPECT_EQ(VEC4_Q20().w.Data, 0);
    // Building from three components sets w to 1, so the product is 1 + 4 + 9 + 1 = 15.
    EXPECT_EQ(VEC4_Q16(p).Dot(VEC4_Q16(p)).ToDouble(), 15.0);
}

TEST_F(VecMatrixTest, IntegerComponentsWrapInsteadOfOverflowing)
{
    const VEC2_INT big(INT32_MAX, 1);
    EXPECT_EQ((big + 1).x, INT32_MIN);
    EXPECT_EQ((big * 2).x, -2);
    EXPECT_EQ((-VEC2_INT(INT32_MIN, 0)).x, INT32_MIN);
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(VEC2_INT(1, 1) / 0, VEC2_INT(0, 0));
    // One report for each component, with 0 as each quotient.
    EXPECT_EQ(capture.Count(), 2u);
}

TEST_F(VecMatrixTest, RotationRawValues)
{
    MATRIX3 z;
    z.SetRotationZ(Raw(0x8000));
    // A quarter turn has sine 65535 and cosine 0, while the element on the rotation axis is set to
    // exactly 65536.
    EXPECT_EQ(RawElements(z), (std::vector<int32_t>{0, -65535, 0, 65535, 0, 0, 0, 0, 65536}));
    MATRIX3 x;
    x.SetRotationX(Raw(0x8000));
    EXPECT_EQ(RawElements(x), (std::vector<int32_t>{65536, 0, 0, 0, 0, -65535, 0, 65535, 0}));
    MATRIX3 y;
    y.SetRotationY(Raw(0x8000));
    EXPECT_EQ(RawElements(y), (std::vector<int32_t>{0, 0, 65535, 0, 65536, 0, -65535, 0, 0}));
    MATRIX2 r;
    r.SetRotation(Raw(0x8000));
    EXPECT_EQ(r, MATRIX2(Raw(0), Raw(-65535), Raw(65535), Raw(0)));

    // About the z axis the half-angle form agrees with the direct one.
    MATRIX3 axis;
    axis.SetRotationAxis(VEC3_Q16(Q16(0), Q16(0), Q16(1)), Raw(0x8000));
    // The half-angle form multiplies rounded sines and cosines, so it may differ by a few raw
    // units.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(axis.m[i].Data, z.m[i].Data, 8) << i;
}

TEST_F(VecMatrixTest, ProductTransposeAndIdentity)
{
    MATRIX3 id;
    id.SetIdentity();
    const MATRIX3 a(Q16(1), Q16(2), Q16(3), Q16(4), Q16(5), Q16(6), Q16(7), Q16(8), Q16(9));
    EXPECT_EQ(a * id, a);
    EXPECT_EQ(a.Transpose().Transpose(), a);
    EXPECT_EQ(a.Transpose().At(0, 1), Q16(4));
    // First row times first column: 1 * 1 + 2 * 4 + 3 * 7 = 30.
    EXPECT_EQ((a * a).At(0, 0), Q16(30));
    // Adding a number changes every element, not just the diagonal.
    EXPECT_EQ((a + Q16(1)).At(2, 2), Q16(10));
    EXPECT_EQ(MATRIX3::FromColumns(VEC3_Q16(Q16(1), Q16(4), Q16(7)), VEC3_Q16(Q16(2), Q16(5), Q16(8)),
                                   VEC3_Q16(Q16(3), Q16(6), Q16(9))),
              a);
}

TEST_F(VecMatrixTest, DeterminantAndInverse)
{
    MATRIX4 id;
    id.SetIdentity();
    EXPECT_EQ(id.Determinant().Data, 65536);
    // Two to the fourth power, one factor for each diagonal element.
    EXPECT_EQ(Diagonal(2.0).Determinant().ToDouble(), 16.0);
    EXPECT_EQ(id.Inverse(), id);

    MATRIX4 t;
    t.SetTranslation(VEC3_Q16(Q16(1.0), Q16(2.0), Q16(3.0)));
    MATRIX4 expected;
    expected.SetTranslation(VEC3_Q16(Q16(-1.0), Q16(-2.0), Q16(-3.0)));
    // Undoing a translation negates its offsets, and these whole numbers allow an exact
    // comparison.
    EXPECT_EQ(t.Inverse(), expected);

    MATRIX4 moved = id;
    moved.Translate(VEC3_Q16(Q16(1.0), Q16(2.0), Q16(3.0)));
    EXPECT_EQ(moved, t);

    const MATRIX4 half = Diagonal(2.0).Inverse();
    EXPECT_EQ(half, Diagonal(0.5));
}

TEST_F(VecMatrixTest, SingularInverseReportsAndReturnsTheMatrix)
{
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(MATRIX4().Inverse(), MATRIX4());
    MATRIX4 twin;
    // Two equal rows make the determinant zero although the matrix is not empty.
    for (int c = 0; c < 4; ++c)
        twin.At(0, c) = twin.At(1, c) = Q16(c + 1);
    twin.At(2, 2) = twin.At(3, 3) = Q16(1);
    // Without an inverse the matrix itself comes back, so callers cannot recognise the failure
    // from the result alone.
    EXPECT_EQ(twin.Inverse(), twin);
    EXPECT_EQ(capture.Count(), 2u);
}

TEST_F(VecMatrixTest, RowVectorsAndRotationOfFourByFour)
{
    MATRIX4 t;
    t.SetTranslation(VEC3_Q16(Q16(5), Q16(6), Q16(7)));
    const VEC3_Q16 v(Q16(1), Q16(2), Q16(3));
    // A three-component vector is treated as a direction: the translation has no effect on it.
    EXPECT_EQ(v * t, v);

    MATRIX4 r;
    r.SetIdentity();
    r.RotateZ(Raw(0x8000));
    // The signs are opposite to those of MATRIX3::SetRotationZ above, so the two must not be mixed
    // without a transpose.
    EXPECT_EQ(r.At(0, 1).Data, 65535);
    EXPECT_EQ(r.At(1, 0).Data, -65535);
    EXPECT_EQ(r.At(2, 2), Q16(1));

    MATRIX3 scale;
    scale.SetIdentity();
    scale *= Q16(2);
    const MATRIX4 scaled = t * scale;
    // Translation sits in row 3, and the 3x3 factor scales it as well, 5 * 2 = 10, while the
    // corner element stays 1.
    EXPECT_EQ(scaled.At(3, 0), Q16(10));
    EXPECT_EQ(scaled.At(3, 3), Q16(1));
}
