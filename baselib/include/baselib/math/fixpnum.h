// Fixpnum: a fixed-point number over a signed 16-, 32- or 64-bit storage
// integer with QUANT fraction bits (value = Data / 2^QUANT).
//
// Arithmetic is done as the storage type computes it (16- and 32-bit operands
// in 32-bit arithmetic, 64-bit ones in 64-bit), with two's-complement
// wrap-around, then narrowed to the storage type. The checked operations
// compute the same expression again in 64 bits and report through the
// assertion handler when the two differ; the operation still completes with the
// narrowed value. A 64-bit instance computes both sides alike and never reports.
//
// All wrapping is done on unsigned integers, so no operation is undefined: a
// zero divisor and an out-of-range shift count are reported and give 0 (or the
// sign for an arithmetic right shift).
#pragma once

#include "baselib/debugtools/assert.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace fixpnum_detail
{
// The arithmetic type of a storage type: int32 for 16 and 32 bits, int64 for 64.
template <class B> using Work = std::conditional_t<(sizeof(B) > 4), int64_t, int32_t>;

template <class T> constexpr T WrapAdd(T a, T b)
{
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
}
template <class T> constexpr T WrapSub(T a, T b)
{
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
}
template <class T> constexpr T WrapMul(T a, T b)
{
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
}
template <class T> constexpr T WrapNeg(T a)
{
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(U(0) - static_cast<U>(a));
}

template <class T> constexpr bool ShiftCountOk(int n)
{
    return n >= 0 && n < static_cast<int>(sizeof(T) * 8);
}

// Left shift with wrap-around; a count outside the width is reported and gives 0.
template <class T> constexpr T Shl(T a, int n)
{
    using U = std::make_unsigned_t<T>;
    if (!ShiftCountOk<T>(n))
    {
        ASSERT_MSG(false, "shift count %d out of range", n);
        return 0;
    }
    return static_cast<T>(static_cast<U>(a) << n);
}
// Arithmetic right shift; a count outside the width is reported and gives the sign.
template <class T> constexpr T Sar(T a, int n)
{
    if (!ShiftCountOk<T>(n))
    {
        ASSERT_MSG(false, "shift count %d out of range", n);
        return a < 0 ? T(-1) : T(0);
    }
    return static_cast<T>(a >> n);
}

// Truncating division that is defined everywhere: a zero divisor is reported
// and gives 0; the most negative value divided by -1 wraps to itself.
template <class T> constexpr T Div(T a, T b)
{
    if (b == 0)
    {
        ASSERT_MSG(false, "division by zero");
        return 0;
    }
    if (b == T(-1))
        return WrapNeg(a);
    return static_cast<T>(a / b);
}

// Full product of two values widened to 64 bits (low 64 bits for 64-bit
// operands), shifted right arithmetically by q.
constexpr int64_t MulShift(int64_t a, int64_t b, int q)
{
    return Sar<int64_t>(WrapMul<int64_t>(a, b), q);
}
} // namespace fixpnum_detail

// Rescales a raw value from QUANT_OTHER to QUANT fraction bits (arithmetic
// right shift when fraction bits are dropped).
template <class OUT, class IN, int QUANT, int QUANT_OTHER> struct FIXPNUM_SHIFT_HELPER
{
    static constexpr OUT Shift(IN value)
    {
        if constexpr (QUANT >= QUANT_OTHER)
            return static_cast<OUT>(fixpnum_detail::Shl<int64_t>(value, QUANT - QUANT_OTHER));
        else
            return static_cast<OUT>(fixpnum_detail::Sar<int64_t>(value, QUANT_OTHER - QUANT));
    }
};

// The raw product (a x b) >> QUANT formed in 64 bits, rounding toward minus
// infinity; 64-bit operands keep the low 64 bits of the product.
template <int QUANT> constexpr int32_t FixpnumMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(fixpnum_detail::MulShift(a, b, QUANT));
}
template <int QUANT> constexpr int16_t FixpnumMul(int16_t a, int16_t b)
{
    return static_cast<int16_t>(fixpnum_detail::MulShift(a, b, QUANT));
}
template <int QUANT> constexpr int64_t FixpnumMul(int64_t a, int64_t b)
{
    return fixpnum_detail::MulShift(a, b, QUANT);
}

template <class BASETYPE, int QUANT> class Fixpnum
{
    static_assert(std::is_signed_v<BASETYPE> &&
                  (sizeof(BASETYPE) == 2 || sizeof(BASETYPE) == 4 || sizeof(BASETYPE) == 8));
    static_assert(QUANT >= 0 && QUANT < static_cast<int>(sizeof(BASETYPE) * 8));

    using W = fixpnum_detail::Work<BASETYPE>;

public:
    BASETYPE Data;

    Fixpnum() : Data(0) {}
    // From a raw value; the marker (always 0) keeps it apart from the integer forms.
    Fixpnum(BASETYPE raw, int /*marker*/) : Data(raw) {}

    // From an integer: converted, shifted by QUANT, narrowed; checked against
    // the argument itself, so a value that did not fit before the shift reports.
    Fixpnum(int e) { FromSigned(e, __LINE__); }
    Fixpnum(long e) { FromSigned(e, __LINE__); }
    Fixpnum(unsigned int e)
    {
        Data = static_cast<BASETYPE>(fixpnum_detail::Shl<W>(static_cast<W>(static_cast<BASETYPE>(e)), QUANT));
        if (static_cast<int64_t>(Data) != fixpnum_detail::Shl<int64_t>(static_cast<int64_t>(e), QUANT))
            Report(__LINE__, "((__int64)Data) == (((__int64)e) << QUANT)");
    }

    // From a double or float: value x 2^QUANT truncated toward zero. A value
    // beyond the storage range is clamped to it and NaN gives 0, where a plain
    // conversion would be undefined.
    Fixpnum(double e) : Data(FromReal(e)) {}
    Fixpnum(float e) : Data(FromReal(e)) {}

    // From another instance: rescaled through FIXPNUM_SHIFT_HELPER, narrowed, checked.
    template <class OTHER, int QUANT_OTHER> Fixpnum(const Fixpnum<OTHER, QUANT_OTHER>& e)
    {
        const int64_t wide =
            FIXPNUM_SHIFT_HELPER<int64_t, int64_t, QUANT, QUANT_OTHER>::Shift(static_cast<int64_t>(e.Data));
        Data = static_cast<BASETYPE>(wide);
        if (wide != static_cast<int64_t>(Data))
            Report(__LINE__,
                   "(FIXPNUM_SHIFT_HELPER<__int64, __int64, QUANT, QUANT_OTHER>::Shift((__int64)e.Data) "
                   "== (__int64)Data)");
    }

    void SetZero() { Data = 0; }
    BASETYPE& GetData() { return Data; }
    const BASETYPE& GetData() const { return Data; }
    static int GetQuant() { return QUANT; }
    static Fixpnum MaxValue() { return Fixpnum(std::numeric_limits<BASETYPE>::max(), 0); }
    double ToDouble() const { return static_cast<double>(Data) / static_cast<double>(int64_t(1) << QUANT); }
    float ToFloat() const { return static_cast<float>(ToDouble()); }

    // Checked arithmetic.
    Fixpnum operator+(Fixpnum e) const
    {
        const BASETYPE rValData = static_cast<BASETYPE>(fixpnum_detail::WrapAdd<W>(Data, e.Data));
        if (fixpnum_detail::WrapAdd<int64_t>(Data, e.Data) != rValData)
            Report(__LINE__, "((__int64)Data + (__int64)e.Data) == rValData");
        return Fixpnum(rValData, 0);
    }
    Fixpnum operator-(Fixpnum e) const
    {
        const BASETYPE rValData = static_cast<BASETYPE>(fixpnum_detail::WrapSub<W>(Data, e.Data));
        if (WideSub(Data, e.Data) != rValData)
            Report(__LINE__, "((__int64)Data - (__int64)e.Data) == (__int64)rValData");
        return Fixpnum(rValData, 0);
    }
    Fixpnum operator*(Fixpnum e) const
    {
        const BASETYPE rValData = static_cast<BASETYPE>(fixpnum_detail::MulShift(Data, e.Data, QUANT));
        if (WideMulShift(Data, e.Data) != rValData)
            Report(__LINE__, "(((__int64)Data * (__int64)e.Data) >> QUANT) == (__int64)rValData");
        return Fixpnum(rValData, 0);
    }
    Fixpnum operator/(Fixpnum e) const
    {
        const int64_t q = WideDiv(Data, e.Data);
        const BASETYPE rValData = static_cast<BASETYPE>(q);
        if (q != rValData)
            Report(__LINE__, "((__int64)Data << QUANT) / (__int64)e.Data == (__int64)rValData");
        return Fixpnum(rValData, 0);
    }
    Fixpnum operator-() const { return Fixpnum(static_cast<BASETYPE>(fixpnum_detail::WrapNeg<W>(Data)), 0); }

    Fixpnum& operator+=(Fixpnum e)
    {
        const BASETYPE sum = static_cast<BASETYPE>(fixpnum_detail::WrapAdd<W>(Data, e.Data));
        if (fixpnum_detail::WrapAdd<int64_t>(Data, e.Data) != sum)
            Report(__LINE__, "((__int64)Data + (__int64)e.Data) == Data + e.Data");
        Data = sum;
        return *this;
    }
    Fixpnum& operator-=(Fixpnum e)
    {
        const BASETYPE diff = static_cast<BASETYPE>(fixpnum_detail::WrapSub<W>(Data, e.Data));
        if (WideSub(Data, e.Data) != diff)
            Report(__LINE__, "((__int64)Data - (__int64)e.Data) == Data - e.Data");
        Data = diff;
        return *this;
    }
    Fixpnum& operator*=(Fixpnum e)
    {
        const BASETYPE temp = static_cast<BASETYPE>(fixpnum_detail::MulShift(Data, e.Data, QUANT));
        if (WideMulShift(Data, e.Data) != temp)
            Report(__LINE__, "((__int64)Data * (__int64)e.Data) >> QUANT == (__int64)temp");
        Data = temp;
        return *this;
    }
    Fixpnum& operator/=(Fixpnum e)
    {
        const int64_t q = WideDiv(Data, e.Data);
        const BASETYPE temp = static_cast<BASETYPE>(q);
        if (q != temp)
            Report(__LINE__, "((__int64)Data << QUANT) / e.Data == (__int64)temp");
        Data = temp;
        return *this;
    }

    Fixpnum operator<<(int e) const
    {
        const BASETYPE rValData = static_cast<BASETYPE>(fixpnum_detail::Shl<W>(Data, e));
        if (fixpnum_detail::ShiftCountOk<W>(e) && fixpnum_detail::Shl<int64_t>(Data, e) != rValData)
            Report(__LINE__, "(__int64(Data)<<e) == rValData");
        return Fixpnum(rValData, 0);
    }
    Fixpnum operator>>(int e) const
    {
        return Fixpnum(static_cast<BASETYPE>(fixpnum_detail::Sar<W>(Data, e)), 0);
    }
    Fixpnum& operator<<=(int e)
    {
        const BASETYPE shifted = static_cast<BASETYPE>(fixpnum_detail::Shl<W>(Data, e));
        if (fixpnum_detail::ShiftCountOk<W>(e) && fixpnum_detail::Shl<int64_t>(Data, e) != shifted)
            Report(__LINE__, "(__int64(Data)<<e) == (Data<<e)");
        Data = shifted;
        return *this;
    }
    Fixpnum& operator>>=(int e)
    {
        Data = static_cast<BASETYPE>(fixpnum_detail::Sar<W>(Data, e));
        return *this;
    }

    bool operator==(Fixpnum e) const { return Data == e.Data; }
    bool operator!=(Fixpnum e) const { return Data != e.Data; }
    bool operator<(Fixpnum e) const { return Data < e.Data; }
    bool operator>(Fixpnum e) const { return Data > e.Data; }
    bool operator<=(Fixpnum e) const { return Data <= e.Data; }
    bool operator>=(Fixpnum e) const { return Data >= e.Data; }

    // |Data| without a check: the most negative value stays as it is.
    Fixpnum Abs() const { return Data < 0 ? -*this : *this; }
    int Sign() const { return Data > 0 ? 1 : (Data == 0 ? 0 : -1); }

    // ((e >> s1) x (f >> s2)) >> s3 with s1 + s2 + s3 = QUANT: trades low bits for range.
    static Fixpnum MulPreShift(Fixpnum e, Fixpnum f)
    {
        constexpr int s1 = QUANT / 2;
        constexpr int s2 = (QUANT / 2 + QUANT % 2) / 2;
        constexpr int s3 = (QUANT / 2 + QUANT % 2) - s2;
        const W product = fixpnum_detail::WrapMul<W>(fixpnum_detail::Sar<W>(e.Data, s1),
                                                     fixpnum_detail::Sar<W>(f.Data, s2));
        const BASETYPE rValData = static_cast<BASETYPE>(fixpnum_detail::Sar<W>(product, s3));
        const int64_t wide = fixpnum_detail::Sar<int64_t>(
            fixpnum_detail::WrapMul<int64_t>(fixpnum_detail::Sar<int64_t>(e.Data, s1),
                                             fixpnum_detail::Sar<int64_t>(f.Data, s2)),
            s3);
        if (wide != rValData)
            Report(__LINE__,
                   "(((__int64)e.Data >> (QUANT / 2)) * ((__int64)f.Data >> ((QUANT / 2 + QUANT % 2) / "
                   "2)) >> ((QUANT / 2 + QUANT % 2) - (QUANT / 2 + QUANT % 2) / 2)) == rValData");
        return Fixpnum(rValData, 0);
    }
    // f times the integer part of e (rounded toward minus infinity).
    static Fixpnum MulByIntPart(Fixpnum e, Fixpnum f)
    {
        const BASETYPE rValData =
            static_cast<BASETYPE>(fixpnum_detail::WrapMul<W>(fixpnum_detail::Sar<W>(e.Data, QUANT), f.Data));
        if (fixpnum_detail::WrapMul<int64_t>(fixpnum_detail::Sar<int64_t>(e.Data, QUANT), f.Data) != rValData)
            Report(__LINE__, "((__int64)e.Data >> QUANT) * ((__int64)f.Data ) == rValData");
        return Fixpnum(rValData, 0);
    }
    static Fixpnum Sum(Fixpnum e, Fixpnum e2, Fixpnum e3)
    {
        using namespace fixpnum_detail;
        const BASETYPE rValData = static_cast<BASETYPE>(WrapAdd<W>(WrapAdd<W>(e.Data, e2.Data), e3.Data));
        if (WrapAdd<int64_t>(WrapAdd<int64_t>(e.Data, e2.Data), e3.Data) != rValData)
            Report(__LINE__, "((__int64)e.Data + (__int64)e2.Data + (__int64)e3.Data) == rValData");
        return Fixpnum(rValData, 0);
    }
    static Fixpnum Sum(Fixpnum e, Fixpnum e2, Fixpnum e3, Fixpnum e4)
    {
        using namespace fixpnum_detail;
        const BASETYPE rValData =
            static_cast<BASETYPE>(WrapAdd<W>(WrapAdd<W>(WrapAdd<W>(e.Data, e2.Data), e3.Data), e4.Data));
        if (WrapAdd<int64_t>(WrapAdd<int64_t>(WrapAdd<int64_t>(e.Data, e2.Data), e3.Data), e4.Data) !=
            rValData)
            Report(__LINE__,
                   "((__int64)e.Data + (__int64)e2.Data + (__int64)e3.Data + (__int64)e4.Data) == rValData");
        return Fixpnum(rValData, 0);
    }
    static Fixpnum MulUnchecked(Fixpnum e, Fixpnum f)
    {
        return Fixpnum(static_cast<BASETYPE>(fixpnum_detail::MulShift(e.Data, f.Data, QUANT)), 0);
    }
    static Fixpnum DivUnchecked(Fixpnum e, Fixpnum f)
    {
        return Fixpnum(static_cast<BASETYPE>(WideDiv(e.Data, f.Data)), 0);
    }

private:
    template <class I> void FromSigned(I e, int line)
    {
        Data = static_cast<BASETYPE>(fixpnum_detail::Shl<W>(static_cast<W>(static_cast<BASETYPE>(e)), QUANT));
        if (static_cast<int64_t>(Data) != fixpnum_detail::Shl<int64_t>(static_cast<int64_t>(e), QUANT))
            Report(line, "((__int64)Data) == (((__int64)e) << QUANT)");
    }

    static BASETYPE FromReal(double e)
    {
        const double scaled = e * static_cast<double>(int64_t(1) << QUANT);
        if (!(scaled == scaled))
            return 0;
        constexpr double top = static_cast<double>(std::numeric_limits<BASETYPE>::max());
        constexpr double bottom = static_cast<double>(std::numeric_limits<BASETYPE>::min());
        if (scaled >= top)
            return std::numeric_limits<BASETYPE>::max();
        if (scaled <= bottom)
            return std::numeric_limits<BASETYPE>::min();
        return static_cast<BASETYPE>(scaled);
    }

    // The 64-bit forms of the checks; they wrap rather than overflow, which only
    // a 64-bit instance can reach, and there both sides agree.
    static int64_t WideSub(BASETYPE a, BASETYPE b) { return fixpnum_detail::WrapSub<int64_t>(a, b); }
    static int64_t WideMulShift(BASETYPE a, BASETYPE b) { return fixpnum_detail::MulShift(a, b, QUANT); }
    static int64_t WideDiv(BASETYPE a, BASETYPE b)
    {
        return fixpnum_detail::Div<int64_t>(fixpnum_detail::Shl<int64_t>(a, QUANT), b);
    }

    static void Report(int line, const char* condition)
    {
        ::assertion_detail::Failed(__FILE__, line, condition);
    }
};

// The instances the base library holds.
using FIXPNUM_16_8 = Fixpnum<int16_t, 8>;
using FIXPNUM_32_2 = Fixpnum<int32_t, 2>;
using FIXPNUM_32_6 = Fixpnum<int32_t, 6>;
using FIXPNUM_32_16 = Fixpnum<int32_t, 16>;
using FIXPNUM_32_20 = Fixpnum<int32_t, 20>;
using FIXPNUM_32_23 = Fixpnum<int32_t, 23>;
using FIXPNUM_32_24 = Fixpnum<int32_t, 24>;
using FIXPNUM_32_30 = Fixpnum<int32_t, 30>;
using FIXPNUM_64_2 = Fixpnum<int64_t, 2>;
using FIXPNUM_64_16 = Fixpnum<int64_t, 16>;
using FIXPNUM_64_28 = Fixpnum<int64_t, 28>;
using FIXPNUM_64_32 = Fixpnum<int64_t, 32>;
