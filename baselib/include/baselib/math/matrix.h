// MATRIX2, MATRIX3 and MATRIX4: square matrices of Q16 fixed-point numbers,
// stored row by row (element (r, c) of an n x n matrix is m[n * r + c]).
//
// Every element operation uses the checked operators, so overflow reports and
// the computation goes on. Rotation angles are Q16 half-turns. MATRIX2 and
// MATRIX3 rotate column vectors; MATRIX4 works on row vectors multiplied from
// the left, with its translation in the bottom row.
#pragma once

#include "baselib/math/vec.h"

namespace matrix_detail
{
template <int N> struct MATRIX_BASE
{
    using T = FIXPNUM_32_16;
    T m[N * N];

    T& At(int r, int c) { return m[N * r + c]; }
    const T& At(int r, int c) const { return m[N * r + c]; }
    void SetZero()
    {
        for (T& e : m)
            e.SetZero();
    }
    void SetIdentityElements()
    {
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                At(r, c) = r == c ? T(1) : T(0);
    }
};
} // namespace matrix_detail

// The operations the three share, over the derived type M.
template <class M, int N> struct MATRIX_OPS : matrix_detail::MATRIX_BASE<N>
{
    using T = FIXPNUM_32_16;

    M operator+(T s) const
    {
        return Map([&](T e) { return e + s; });
    }
    M operator-(T s) const
    {
        return Map([&](T e) { return e - s; });
    }
    M operator*(T s) const
    {
        return Map([&](T e) { return e * s; });
    }
    M operator+(const M& o) const
    {
        return Zip(o, [](T a, T b) { return a + b; });
    }
    M operator-(const M& o) const
    {
        return Zip(o, [](T a, T b) { return a - b; });
    }
    M operator*(const M& o) const
    {
        M result;
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
            {
                T sum(0);
                for (int k = 0; k < N; ++k)
                    sum += this->At(r, k) * o.At(k, c);
                result.At(r, c) = sum;
            }
        return result;
    }
    M& operator+=(T s) { return Self() = *this + s; }
    M& operator-=(T s) { return Self() = *this - s; }
    M& operator*=(T s) { return Self() = *this * s; }
    M& operator+=(const M& o) { return Self() = *this + o; }
    M& operator-=(const M& o) { return Self() = *this - o; }

    void SetIdentity() { this->SetIdentityElements(); }
    M Transpose() const
    {
        M result;
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                result.At(c, r) = this->At(r, c);
        return result;
    }
    bool operator==(const MATRIX_OPS& o) const
    {
        for (int i = 0; i < N * N; ++i)
            if (this->m[i] != o.m[i])
                return false;
        return true;
    }
    bool operator!=(const MATRIX_OPS& o) const { return !(*this == o); }

private:
    M& Self() { return static_cast<M&>(*this); }
    template <class F> M Map(F f) const
    {
        M result;
        for (int i = 0; i < N * N; ++i)
            result.m[i] = f(this->m[i]);
        return result;
    }
    template <class F> M Zip(const M& o, F f) const
    {
        M result;
        for (int i = 0; i < N * N; ++i)
            result.m[i] = f(this->m[i], o.m[i]);
        return result;
    }
};

struct MATRIX2 : MATRIX_OPS<MATRIX2, 2>
{
    MATRIX2() = default;
    MATRIX2(T m0, T m1, T m2, T m3) : MATRIX_OPS{{{m0, m1, m2, m3}}} {}

    // (cos, -sin, sin, cos).
    void SetRotation(T angle);
};

struct MATRIX3 : MATRIX_OPS<MATRIX3, 3>
{
    MATRIX3() = default;
    MATRIX3(T m0, T m1, T m2, T m3, T m4, T m5, T m6, T m7, T m8)
        : MATRIX_OPS{{{m0, m1, m2, m3, m4, m5, m6, m7, m8}}}
    {
    }
    // The matrix whose columns are the three vectors.
    static MATRIX3 FromColumns(const VEC3_Q16& c0, const VEC3_Q16& c1, const VEC3_Q16& c2);

    void SetRotationX(T angle);
    void SetRotationY(T angle);
    void SetRotationZ(T angle);
    // Rotation about an axis (normalised on a copy) from the half-angle form.
    void SetRotationAxis(VEC3_Q16 axis, T angle);
};

struct MATRIX4 : MATRIX_OPS<MATRIX4, 4>
{
    // All elements 0.
    MATRIX4() { SetZero(); }
    MATRIX4(T m0, T m1, T m2, T m3, T m4, T m5, T m6, T m7, T m8, T m9, T m10, T m11, T m12, T m13, T m14,
            T m15)
        : MATRIX_OPS{{{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}}}
    {
    }

    // The identity with v in elements 12, 13 and 14.
    void SetTranslation(const VEC3_Q16& v);
    // Adds v, transformed by the upper three rows, to the bottom row.
    void Translate(const VEC3_Q16& v);
    // this = R x this, R the row-vector rotation about z.
    void RotateZ(T angle);
    // Columns 0-2 of each row times the 3 x 3 matrix; column 3 kept.
    MATRIX4 operator*(const MATRIX3& o) const;
    using MATRIX_OPS::operator*;

    T Determinant() const;
    // The inverse by the adjugate. A singular matrix (determinant exactly 0)
    // reports and comes back unchanged.
    MATRIX4 Inverse() const;
};

// A row vector times the upper-left 3 x 3 of a 4 x 4 matrix (no translation).
VEC3_Q16 operator*(const VEC3_Q16& v, const MATRIX4& m);
