/*
 * Builds and combines rotation, translation and general matrices in Q16 fixed point. Angles go to
 * FixpnumSin and FixpnumCos, so 1.0 is half a turn and the fixpnum tables must be ready wherever a
 * reciprocal or root is needed. The 4 x 4 matrices act on row vectors and keep translation in row
 * 3. Determinant and inverse share one set of 2 x 2 minors, which saves repeating the products.
 */
#include "baselib/math/matrix.h"

using T = FIXPNUM_32_16;

void MATRIX2::SetRotation(T angle)
{
    // A zero angle gives 65535 instead of 65536 for the cosine, so the result is not quite the
    // identity. The same holds for the other rotations.
    const T c = FixpnumCos(angle);
    const T s = FixpnumSin(angle);
    *this = MATRIX2(c, -s, s, c);
}

MATRIX3 MATRIX3::FromColumns(const VEC3_Q16& c0, const VEC3_Q16& c1, const VEC3_Q16& c2)
{
    return MATRIX3(c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z);
}

void MATRIX3::SetRotationX(T angle)
{
    const T c = FixpnumCos(angle);
    const T s = FixpnumSin(angle);
    *this = MATRIX3(T(1), T(0), T(0), T(0), c, -s, T(0), s, c);
}

void MATRIX3::SetRotationY(T angle)
{
    const T c = FixpnumCos(angle);
    const T s = FixpnumSin(angle);
    *this = MATRIX3(c, T(0), s, T(0), T(1), T(0), -s, T(0), c);
}

void MATRIX3::SetRotationZ(T angle)
{
    const T c = FixpnumCos(angle);
    const T s = FixpnumSin(angle);
    *this = MATRIX3(c, -s, T(0), s, c, T(0), T(0), T(0), T(1));
}

// Goes through a quaternion made from half the angle. axis is a copy, so normalising it leaves the
// caller's vector alone.
void MATRIX3::SetRotationAxis(VEC3_Q16 axis, T angle)
{
    axis.Normalize();
    // For the z axis and a quarter turn, s and w are both about 0.707, so qz * qz and w * qz are
    // about 0.5. That gives 0 on the first diagonal entry and -1 beside it, matching SetRotationZ.
    const T s = FixpnumSin(angle / T(2));
    const T w = FixpnumCos(angle / T(2));
    const T qx = axis.x * s;
    const T qy = axis.y * s;
    const T qz = axis.z * s;
    const T one(1), two(2);
    *this = MATRIX3(one - two * (qy * qy + qz * qz), two * (qx * qy - w * qz), two * (qx * qz + w * qy),
                    two * (qx * qy + w * qz), one - two * (qx * qx + qz * qz), two * (qy * qz - w * qx),
                    two * (qx * qz - w * qy), two * (qy * qz + w * qx), one - two * (qx * qx + qy * qy));
}

void MATRIX4::SetTranslation(const VEC3_Q16& v)
{
    // Clears whatever the matrix held; Translate is the method that adds to an existing transform.
    SetIdentity();
    m[12] = v.x;
    m[13] = v.y;
    m[14] = v.z;
}

void MATRIX4::Translate(const VEC3_Q16& v)
{
    // Equals multiplying by a translation matrix on the left, so v is moved through the existing
    // rotation and scale. Only row 3 is written and only rows 0 to 2 are read, which makes the
    // update in place possible.
    for (int c = 0; c < 4; ++c)
        At(3, c) += v.x * At(0, c) + v.y * At(1, c) + v.z * At(2, c);
}

void MATRIX4::RotateZ(T angle)
{
    const T c = FixpnumCos(angle);
    const T s = FixpnumSin(angle);
    MATRIX4 r;
    r.SetIdentity();
    r.At(0, 0) = c;
    // The sine signs are the reverse of those in MATRIX3::SetRotationZ because row vectors are
    // multiplied from the left.
    r.At(0, 1) = s;
    r.At(1, 0) = -s;
    // r stands on the left, so the new rotation acts before the transform already held.
    r.At(1, 1) = c;
    *this = r * *this;
}

// Treats o as a 4 x 4 matrix with an identity last row and column. Row 3 is multiplied too, so the
// translation is turned along with the axes.
MATRIX4 MATRIX4::operator*(const MATRIX3& o) const
{
    MATRIX4 result;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            T sum(0);
            for (int k = 0; k < 3; ++k)
                sum += At(r, k) * o.At(k, c);
            result.At(r, c) = sum;
        }
        result.At(r, 3) = At(r, 3);
    }
    return result;
}

namespace
{
// The 2 x 2 minors of the top two rows (a) and the bottom two rows (b).
struct MINORS
{
    T a[6];
    T b[6];
};

// Entries 0 to 5 stand for the column pairs 01, 02, 03, 12, 13 and 23. The determinant and the
// inverse rely on this order.
MINORS Minors(const MATRIX4& x)
{
    auto e = [&](int r, int c) { return x.At(r, c); };
    MINORS n;
    n.a[0] = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
    n.a[1] = e(0, 0) * e(1, 2) - e(0, 2) * e(1, 0);
    n.a[2] = e(0, 0) * e(1, 3) - e(0, 3) * e(1, 0);
    n.a[3] = e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1);
    n.a[4] = e(0, 1) * e(1, 3) - e(0, 3) * e(1, 1);
    n.a[5] = e(0, 2) * e(1, 3) - e(0, 3) * e(1, 2);
    n.b[0] = e(2, 0) * e(3, 1) - e(2, 1) * e(3, 0);
    n.b[1] = e(2, 0) * e(3, 2) - e(2, 2) * e(3, 0);
    n.b[2] = e(2, 0) * e(3, 3) - e(2, 3) * e(3, 0);
    n.b[3] = e(2, 1) * e(3, 2) - e(2, 2) * e(3, 1);
    n.b[4] = e(2, 1) * e(3, 3) - e(2, 3) * e(3, 1);
    n.b[5] = e(2, 2) * e(3, 3) - e(2, 3) * e(3, 2);
    return n;
}

T DeterminantOf(const MINORS& n)
{
    // Laplace expansion over the top two rows: the minor at index i meets the one at 5 - i, which
    // covers the two remaining columns.
    return n.a[0] * n.b[5] - n.a[1] * n.b[4] + n.a[2] * n.b[3] + n.a[3] * n.b[2] - n.a[4] * n.b[1] +
           n.a[5] * n.b[0];
}
} // namespace

T MATRIX4::Determinant() const
{
    return DeterminantOf(Minors(*this));
}

// Divides the adjugate by the determinant. The source is read throughout and the result built
// apart, so no element is overwritten early.
MATRIX4 MATRIX4::Inverse() const
{
    const MINORS n = Minors(*this);
    // det is a Q16 value, so small determinants vanish. A scale of 1/64 on three axes gives 16 *
    // 1024 / 65536, a quarter of one raw unit, and counts as singular.
    const T det = DeterminantOf(n);
    // A singular matrix has no inverse; the copy keeps what callers got before.
    if (!ASSERT_MSG(det != T(0), "MATRIX4::Inverse of a singular matrix"))
        return *this;

    auto e = [&](int r, int c) { return At(r, c); };
    const T* a = n.a;
    const T* b = n.b;
    const T z(0);
    MATRIX4 r(z + e(1, 1) * b[5] - e(1, 2) * b[4] + e(1, 3) * b[3],
              z - e(0, 1) * b[5] + e(0, 2) * b[4] - e(0, 3) * b[3],
              z + e(3, 1) * a[5] - e(3, 2) * a[4] + e(3, 3) * a[3],
              z - e(2, 1) * a[5] + e(2, 2) * a[4] - e(2, 3) * a[3],
              z - e(1, 0) * b[5] + e(1, 2) * b[2] - e(1, 3) * b[1],
              z + e(0, 0) * b[5] - e(0, 2) * b[2] + e(0, 3) * b[1],
              z - e(3, 0) * a[5] + e(3, 2) * a[2] - e(3, 3) * a[1],
              z + e(2, 0) * a[5] - e(2, 2) * a[2] + e(2, 3) * a[1],
              z + e(1, 0) * b[4] - e(1, 1) * b[2] + e(1, 3) * b[0],
              z - e(0, 0) * b[4] + e(0, 1) * b[2] - e(0, 3) * b[0],
              z + e(3, 0) * a[4] - e(3, 1) * a[2] + e(3, 3) * a[0],
              z - e(2, 0) * a[4] + e(2, 1) * a[2] - e(2, 3) * a[0],
              z - e(1, 0) * b[3] + e(1, 1) * b[1] - e(1, 2) * b[0],
              z + e(0, 0) * b[3] - e(0, 1) * b[1] + e(0, 2) * b[0],
              z - e(3, 0) * a[3] + e(3, 1) * a[1] - e(3, 2) * a[0],
              z + e(2, 0) * a[3] - e(2, 1) * a[1] + e(2, 2) * a[0]);
    // One division followed by sixteen products; the rounding error of this reciprocal therefore
    // scales every element.
    const T inverse = T(1) / det;
    for (T& element : r.m)
        element *= inverse;
    return r;
}

VEC3_Q16 operator*(const VEC3_Q16& v, const MATRIX4& m)
{
    // Uses the upper 3 x 3 part only. Row 3 is not added, so the result suits directions; a point
    // also needs the translation.
    VEC3_Q16 result;
    for (int c = 0; c < 3; ++c)
        result[c] = v.x * m.At(0, c) + v.y * m.At(1, c) + v.z * m.At(2, c);
    return result;
}
