// VEC2, VEC3 and VEC4: small vectors of plain integers or fixed-point numbers.
//
// Fixed-point components compute through their checked operators, so an
// overflow reports and the computation goes on with the wrapped value; integer
// components wrap in two's complement. Length and normalisation use the
// functions of fixpnum_functions.h: the inverse length of an int vector taken
// as Q0 is always 0, so Normalize leaves integer vectors unchanged.
#pragma once

#include "baselib/math/fixpnum_functions.h"

#include <cstdint>
#include <type_traits>

namespace vec_detail
{
// Picks the branch in each helper below. The other branch is discarded at compile time, so a
// fixed-point type never has to convert to int32_t.
template <class T> constexpr bool kInteger = std::is_integral_v<T>;

// 16-bit operands are widened to 32 bits, added, then cut back to T, so a uint16_t sum of 65535
// and 1 gives 0.
template <class T> T Add(T a, T b)
{
    if constexpr (kInteger<T>)
        return static_cast<T>(fixpnum_detail::WrapAdd<int32_t>(a, b));
    else
        return a + b;
}
template <class T> T Sub(T a, T b)
{
    if constexpr (kInteger<T>)
        return static_cast<T>(fixpnum_detail::WrapSub<int32_t>(a, b));
    else
        return a - b;
}
// Only the low bits of the wrapped product are kept, and these stay right for 16-bit types: as
// uint16_t, 65535 x 65535 gives 1.
template <class T> T Mul(T a, T b)
{
    if constexpr (kInteger<T>)
        return static_cast<T>(fixpnum_detail::WrapMul<int32_t>(a, b));
    else
        return a * b;
}
template <class T> T Div(T a, T b)
{
    if constexpr (kInteger<T>)
        return static_cast<T>(fixpnum_detail::Div<int32_t>(a, b));
    else
        return a / b;
}
template <class T> T Neg(T a)
{
    if constexpr (kInteger<T>)
        return static_cast<T>(fixpnum_detail::WrapNeg<int32_t>(a));
    else
        return -a;
}
template <class T> T ShiftLeft(T a, int n)
{
    if constexpr (kInteger<T>)
        return static_cast<T>(fixpnum_detail::Shl<int32_t>(a, n));
    else
        return a << n;
}
// A uint16_t widens to a non-negative int32_t, so no sign bits are shifted in: 0x8000 by 1 gives
// 0x4000.
template <class T> T ShiftRight(T a, int n)
{
    if constexpr (kInteger<T>)
        return static_cast<T>(fixpnum_detail::Sar<int32_t>(a, n));
    else
        return a >> n;
}
// In-place forms go through the component's own compound operators.
template <class T> void MulTo(T& a, T b)
{
    // Integers go through Mul because a plain *= on int would be undefined on overflow.
    if constexpr (kInteger<T>)
        a = Mul(a, b);
    else
        a *= b;
}

template <class T> T One()
{
    if constexpr (kInteger<T>)
        return T(1);
    else
        return T(1);
}

// Sums of squares: 64 bits for int, truncated to 16 bits for 16-bit integers,
// the checked operators for fixed-point components.
inline int64_t SquareSum(int x, int y)
{
    // Each factor is widened before it is multiplied: 50000 squared is 2,500,000,000, already past
    // the 32-bit range.
    return int64_t(x) * x + int64_t(y) * y;
}
inline int64_t SquareSum(int x, int y, int z)
{
    return int64_t(x) * x + int64_t(y) * y + int64_t(z) * z;
}
inline uint16_t SquareSum(uint16_t x, uint16_t y)
{
    // Without the casts uint16_t would promote to signed int, where 65535 x 65535 overflows. The
    // cut to 16 bits is part of the result: (300, 0) gives 90000 - 65536 = 24464.
    return static_cast<uint16_t>(static_cast<uint32_t>(x) * x + static_cast<uint32_t>(y) * y);
}
inline int16_t SquareSum(int16_t x, int16_t y)
{
    // The result can turn negative, so it is no measure for long vectors: (200, 0) gives 40000,
    // stored as -25536.
    return static_cast<int16_t>(x * x + y * y);
}
template <class B, int Q> Fixpnum<B, Q> SquareSum(Fixpnum<B, Q> x, Fixpnum<B, Q> y)
{
    // The sum stays in the components' own type, so it runs out of range long before the length
    // does. In 32-bit Q16, which ends below 32768, (182, 0) already overflows with 33124.
    return x * x + y * y;
}
template <class B, int Q> Fixpnum<B, Q> SquareSum(Fixpnum<B, Q> x, Fixpnum<B, Q> y, Fixpnum<B, Q> z)
{
    return x * x + y * y + z * z;
}

// Gives int the same name as the fixed-point overload, so CrossFast can be written once for both.
// For int it wraps.
inline int MulFast(int a, int b)
{
    return MulUnchecked(a, b);
}
template <class B, int Q> Fixpnum<B, Q> MulFast(Fixpnum<B, Q> a, Fixpnum<B, Q> b)
{
    return Fixpnum<B, Q>::MulUnchecked(a, b);
}
} // namespace vec_detail

template <class T> struct VEC2
{
    T x, y;

    VEC2() : x(0), y(0) {}
    VEC2(T ax, T ay) : x(ax), y(ay) {}
    // The unit vectors; a fixed-point 1 is 2^QUANT.
    static VEC2 UnitX() { return VEC2(vec_detail::One<T>(), T(0)); }
    static VEC2 UnitY() { return VEC2(T(0), vec_detail::One<T>()); }

    VEC2 operator+(T s) const { return VEC2(vec_detail::Add(x, s), vec_detail::Add(y, s)); }
    VEC2 operator+(const VEC2& v) const { return VEC2(vec_detail::Add(x, v.x), vec_detail::Add(y, v.y)); }
    VEC2 operator-(T s) const { return VEC2(vec_detail::Sub(x, s), vec_detail::Sub(y, s)); }
    VEC2 operator-(const VEC2& v) const { return VEC2(vec_detail::Sub(x, v.x), vec_detail::Sub(y, v.y)); }
    VEC2 operator-() const { return VEC2(vec_detail::Neg(x), vec_detail::Neg(y)); }
    VEC2 operator*(T s) const { return VEC2(vec_detail::Mul(x, s), vec_detail::Mul(y, s)); }
    // Divides each component separately, so it can differ in the last bits from /=, which
    // multiplies by a rounded reciprocal. In Q16, 6 / 3 is raw 131072 here, but 6 times raw 21845
    // is 131070 there.
    VEC2 operator/(T s) const { return VEC2(vec_detail::Div(x, s), vec_detail::Div(y, s)); }
    VEC2& operator+=(T s) { return *this = *this + s; }
    VEC2& operator+=(const VEC2& v) { return *this = *this + v; }
    VEC2& operator-=(T s) { return *this = *this - s; }
    VEC2& operator-=(const VEC2& v) { return *this = *this - v; }
    VEC2& operator*=(T s)
    {
        vec_detail::MulTo(x, s);
        vec_detail::MulTo(y, s);
        return *this;
    }
    // Fixed-point: one reciprocal, then each component times it. Integer
    // components are divided one by one (a reciprocal would be 0).
    VEC2& operator/=(T s)
    {
        if constexpr (vec_detail::kInteger<T>)
            return *this = *this / s;
        else
            return *this *= T(1) / s;
    }
    void Negate() { *this = -*this; }

    T Dot(const VEC2& v) const { return vec_detail::Add(vec_detail::Mul(x, v.x), vec_detail::Mul(y, v.y)); }
    // The z component of the 3D cross product: positive when v lies counter-clockwise from this
    // vector (y up), as (1, 0) with (0, 1) gives 1.
    T Cross(const VEC2& v) const { return vec_detail::Sub(vec_detail::Mul(x, v.y), vec_detail::Mul(y, v.x)); }
    T Length() const { return FixpnumLength(x, y); }
    // The return type follows the SquareSum overload: int64_t for int components, otherwise T
    // itself with its narrower range.
    auto LengthSquared() const { return vec_detail::SquareSum(x, y); }
    T MaxAbs() const { return Abs(y) < Abs(x) ? Abs(x) : Abs(y); }
    VEC2& Normalize()
    {
        const T r = FixpnumInvLength(x, y);
        // A zero inverse marks a vector too short to normalise, and multiplying by it would wipe
        // the vector out. In Q16, raw (200, 0) has a scaled square sum of 40000 / 65536, which is
        // 0, and so keeps its value. Callers can't rely on unit length afterwards.
        if (r != T(0))
            *this *= r;
        return *this;
    }
    // A quarter turn counter-clockwise with y up: (1, 0) becomes (0, 1). PerpRight turns the other
    // way, to (0, -1).
    VEC2 PerpLeft() const { return VEC2(vec_detail::Neg(y), x); }
    VEC2 PerpRight() const { return VEC2(y, vec_detail::Neg(x)); }

    bool operator==(const VEC2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const VEC2& v) const { return !(*this == v); }
    // Orders by x, then by y, in agreement with ==, so vectors can serve as keys of ordered
    // containers.
    bool operator<(const VEC2& v) const { return x < v.x || (x == v.x && y < v.y); }

    VEC2 operator<<(int n) const { return VEC2(vec_detail::ShiftLeft(x, n), vec_detail::ShiftLeft(y, n)); }
    VEC2 operator>>(int n) const { return VEC2(vec_detail::ShiftRight(x, n), vec_detail::ShiftRight(y, n)); }
    VEC2& operator<<=(int n) { return *this = *this << n; }
    VEC2& operator>>=(int n) { return *this = *this >> n; }
};

template <class T> struct VEC3
{
    T x, y, z;

    VEC3() : x(0), y(0), z(0) {}
    VEC3(T ax, T ay, T az) : x(ax), y(ay), z(az) {}

    VEC3 operator+(T s) const
    {
        return Make(vec_detail::Add(z, s), vec_detail::Add(y, s), vec_detail::Add(x, s));
    }
    VEC3 operator+(const VEC3& v) const
    {
        return Make(vec_detail::Add(z, v.z), vec_detail::Add(y, v.y), vec_detail::Add(x, v.x));
    }
    VEC3 operator-(T s) const
    {
        return Make(vec_detail::Sub(z, s), vec_detail::Sub(y, s), vec_detail::Sub(x, s));
    }
    VEC3 operator-(const VEC3& v) const
    {
        return Make(vec_detail::Sub(z, v.z), vec_detail::Sub(y, v.y), vec_detail::Sub(x, v.x));
    }
    VEC3 operator-() const { return Make(vec_detail::Neg(z), vec_detail::Neg(y), vec_detail::Neg(x)); }
    VEC3 operator*(T s) const
    {
        return Make(vec_detail::Mul(z, s), vec_detail::Mul(y, s), vec_detail::Mul(x, s));
    }
    VEC3 operator/(T s) const
    {
        return Make(vec_detail::Div(z, s), vec_detail::Div(y, s), vec_detail::Div(x, s));
    }
    // s is a copy, so passing one of the vector's own components works: (1, 2, 3) += its x gives
    // (2, 3, 4).
    VEC3& operator+=(T s)
    {
        return Each([&](T& c) { c = vec_detail::Add(c, s); });
    }
    // Each component reads only its own counterpart, so v may be this same vector.
    VEC3& operator+=(const VEC3& v)
    {
        x = vec_detail::Add(x, v.x);
        y = vec_detail::Add(y, v.y);
        z = vec_detail::Add(z, v.z);
        return *this;
    }
    VEC3& operator-=(T s)
    {
        return Each([&](T& c) { c = vec_detail::Sub(c, s); });
    }
    VEC3& operator-=(const VEC3& v)
    {
        x = vec_detail::Sub(x, v.x);
        y = vec_detail::Sub(y, v.y);
        z = vec_detail::Sub(z, v.z);
        return *this;
    }
    VEC3& operator*=(T s)
    {
        return Each([&](T& c) { vec_detail::MulTo(c, s); });
    }
    // In fixed point the reciprocal itself must fit T, even where the quotients would. A Q16
    // divisor of raw 1 needs 65536, beyond the 32-bit range, and reports.
    VEC3& operator/=(T s)
    {
        if constexpr (vec_detail::kInteger<T>)
            return Each([&](T& c) { c = vec_detail::Div(c, s); });
        else
            return *this *= T(1) / s;
    }

    // The partial sum is checked too: Q16 products 20000, 20000 and -10000 report at 40000,
    // although the wrapped arithmetic still ends at 30000.
    T Dot(const VEC3& v) const
    {
        using namespace vec_detail;
        return Add(Add(Mul(x, v.x), Mul(y, v.y)), Mul(z, v.z));
    }
    // Right-handed: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1). Swapping the operands flips the
    // sign.
    VEC3 Cross(const VEC3& v) const
    {
        using namespace vec_detail;
        return VEC3(Sub(Mul(y, v.z), Mul(z, v.y)), Sub(Mul(z, v.x), Mul(x, v.z)),
                    Sub(Mul(x, v.y), Mul(y, v.x)));
    }
    // As Cross with unchecked products.
    VEC3 CrossFast(const VEC3& v) const
    {
        using namespace vec_detail;
        // Only the products skip the check; the subtractions still go through Sub. The caller must
        // keep each product in range: in Q16, 200 x 200 would not fit and nothing would report it.
        return VEC3(Sub(MulFast(y, v.z), MulFast(z, v.y)), Sub(MulFast(z, v.x), MulFast(x, v.z)),
                    Sub(MulFast(x, v.y), MulFast(y, v.x)));
    }
    // Three-component lengths are declared for int and FIXPNUM_32_16. Members of a template are
    // compiled only when used, so VEC3_Q20 can exist without such an overload.
    T Length() const { return FixpnumLength(x, y, z); }
    auto LengthSquared() const { return vec_detail::SquareSum(x, y, z); }
    VEC3& Normalize()
    {
        const T r = FixpnumInvLength(x, y, z);
        if (r != T(0))
            *this *= r;
        return *this;
    }
    // Drops y; the z component ends up in the result's y.
    VEC2<T> XZ() const { return VEC2<T>(x, z); }

    // Components by number; another index reports "0" and gives z.
    T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : LastComponent(i)); }
    // Casting const away only reuses the index logic; nothing is written, and the caller gets a
    // const reference.
    const T& operator[](int i) const { return const_cast<VEC3*>(this)->operator[](i); }

    bool operator==(const VEC3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const VEC3& v) const { return !(*this == v); }
    // Compares x first, then y, then z: (1, 9, 9) comes before (2, 0, 0).
    bool operator<(const VEC3& v) const
    {
        if (x != v.x)
            return x < v.x;
        if (y != v.y)
            return y < v.y;
        return z < v.z;
    }

    VEC3 operator<<(int n) const
    {
        using namespace vec_detail;
        return Make(ShiftLeft(z, n), ShiftLeft(y, n), ShiftLeft(x, n));
    }
    VEC3 operator>>(int n) const
    {
        using namespace vec_detail;
        return Make(ShiftRight(z, n), ShiftRight(y, n), ShiftRight(x, n));
    }
    VEC3& operator<<=(int n)
    {
        return Each([&](T& c) { c = vec_detail::ShiftLeft(c, n); });
    }
    VEC3& operator>>=(int n)
    {
        return Each([&](T& c) { c = vec_detail::ShiftRight(c, n); });
    }

private:
    T& LastComponent(int i)
    {
        if (i != 2)
            ASSERT(0);
        return z;
    }
    // Takes the components in reverse, z first. All share type T, so a call listing x first would
    // compile and silently swap x and z.
    static VEC3 Make(T nz, T ny, T nx) { return VEC3(nx, ny, nz); }
    // Runs f on x, y and z in that fixed order; f must take its argument by reference to have an
    // effect.
    template <class F> VEC3& Each(F f)
    {
        f(x);
        f(y);
        f(z);
        return *this;
    }
};

// A homogeneous point of fixed-point components.
template <class T> struct VEC4
{
    T x, y, z, w;

    VEC4() : x(0), y(0), z(0), w(0) {}
    VEC4(T ax, T ay, T az, T aw) : x(ax), y(ay), z(az), w(aw) {}
    // w = 1 makes this a point whose ToVEC3 gives back x, y and z.
    VEC4(T ax, T ay, T az) : x(ax), y(ay), z(az), w(1.0) {}
    explicit VEC4(const VEC3<T>& v) : x(v.x), y(v.y), z(v.z), w(1.0) {}

    // Divides by w: one checked reciprocal, then checked products.
    VEC3<T> ToVEC3() const
    {
        // w must not be 0. For (2, 4, 6, 2) the reciprocal is 0.5 and the result (1, 2, 3); its
        // rounding error grows with the components.
        const T r = T(1.0) / w;
        return VEC3<T>(x * r, y * r, z * r);
    }

    // The scalar goes to w as well, so on a point with w = 1 this changes the later divisor and is
    // no plain shift.
    VEC4 operator+(T s) const { return Make(w + s, z + s, y + s, x + s); }
    // The w values add up too: (2, 0, 0, 1) + (4, 0, 0, 1) is (6, 0, 0, 2), which ToVEC3 turns
    // into the midpoint 3.
    VEC4 operator+(const VEC4& v) const { return Make(w + v.w, z + v.z, y + v.y, x + v.x); }
    VEC4 operator-(T s) const { return Make(w - s, z - s, y - s, x - s); }
    // Two points with equal w leave w = 0, a direction that must not go through ToVEC3.
    VEC4 operator-(const VEC4& v) const { return Make(w - v.w, z - v.z, y - v.y, x - v.x); }
    VEC4 operator-() const { return Make(-w, -z, -y, -x); }
    // w is scaled along, so the point meant stays the same: (1, 2, 3, 1) * 2 is (2, 4, 6, 2),
    // still (1, 2, 3) after ToVEC3.
    VEC4 operator*(T s) const { return Make(w * s, z * s, y * s, x * s); }
    VEC4 operator/(T s) const { return Make(w / s, z / s, y / s, x / s); }
    // The caller must know that all four products fit T, w's included.
    VEC4 MulFast(T s) const
    {
        return Make(T::MulUnchecked(w, s), T::MulUnchecked(z, s), T::MulUnchecked(y, s),
                    T::MulUnchecked(x, s));
    }
    VEC4& operator+=(T s)
    {
        return Each([&](T& c) { c += s; });
    }
    VEC4& operator+=(const VEC4& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    VEC4& operator-=(T s)
    {
        return Each([&](T& c) { c -= s; });
    }
    VEC4& operator-=(const VEC4& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    VEC4& operator*=(T s)
    {
        return Each([&](T& c) { c *= s; });
    }
    // Divides each component (no reciprocal).
    VEC4& operator/=(T s)
    {
        // s is a copy, so dividing by the vector's own w is fine: (2, 4, 6, 2) becomes (1, 2, 3,
        // 1).
        return Each([&](T& c) { c /= s; });
    }

    // Includes w, so two points with w = 1 get 1 added to their 3D dot product.
    T Dot(const VEC4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }

    // Compares stored components, not the points meant: (2, 4, 6, 2) and (1, 2, 3, 1) are unequal.
    bool operator==(const VEC4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const VEC4& v) const { return !(*this == v); }

private:
    // Reversed as in VEC3, with w first; callers must keep that order.
    static VEC4 Make(T nw, T nz, T ny, T nx) { return VEC4(nx, ny, nz, nw); }
    template <class F> VEC4& Each(F f)
    {
        f(x);
        f(y);
        f(z);
        f(w);
        return *this;
    }
};

using VEC2_U16 = VEC2<uint16_t>;
using VEC2_I16 = VEC2<int16_t>;
using VEC2_INT = VEC2<int>;
using VEC2_Q8 = VEC2<FIXPNUM_16_8>;
using VEC2_Q16 = VEC2<FIXPNUM_32_16>;
using VEC2_Q16_64 = VEC2<FIXPNUM_64_16>;
using VEC3_INT = VEC3<int>;
using VEC3_Q16 = VEC3<FIXPNUM_32_16>;
using VEC3_Q20 = VEC3<FIXPNUM_32_20>;
using VEC4_Q16 = VEC4<FIXPNUM_32_16>;
using VEC4_Q20 = VEC4<FIXPNUM_32_20>;
