/*
 * Computes roots, reciprocals, sines, arctangents and vector lengths in integer fixed-point
 * arithmetic. Roots and reciprocals shift the input to a normal range, take a coarse guess from a
 * table, refine it with Newton steps and shift the result back; sine and arctangent evaluate
 * piecewise polynomials. InitFixpnumTables has to run before a root, length, reciprocal or
 * arctangent is asked for: while the tables are zero the guess is 0 and the Newton steps keep it
 * at 0. Angles count 0x10000 as half a turn, so 0x20000 is a full one.
 */
#include "baselib/math/fixpnum_functions.h"

#include "baselib/registration/factorymanager.h"

#include <cmath>

using namespace fixpnum_detail;

// Row i holds 1 / sqrt((i + 9) / 8) in Q16 and serves mantissas in [1, 4), cut into steps of 1/8.
int32_t InvSqrtTable[24];
// Row i holds 16 / (i + 17) in Q16 and serves mantissas in [1, 2), cut into steps of 1/16.
int32_t InvTable[16];
int32_t ReciprocalTable[1025];

namespace
{
// Q24 coefficients, highest power first; segment s serves [s x 0x2000, (s + 1) x 0x2000).
const int32_t SinCoefficients[4][6] = {
    {41885581, 161106, -86710202, 228, 52707178, 0},
    {35508881, 4444228, -87904912, 171669, 52694642, 370},
    {23726275, 19400325, -95588358, 2167073, 52432959, 14216},
    {8331536, 48388774, -117541705, 10524078, 50834207, 137146},
};
// Segment s serves ratios in [s x 0x8000, (s + 1) x 0x8000).
const int32_t AtanCoefficients[2][4] = {
    {-1182698, -227026, 5361272, 0},
    {295441, -2283082, 6344124, -162179},
};

const PHASE_FUNCTIONS_REGISTRATION kTablesRegistration(1, InitFixpnumTables, nullptr, 100);

// Reports a failed condition and hands the result back, so that the caller can repair the value
// and carry on.
bool Check(bool ok, int line, const char* condition)
{
    if (!ok)
        ::assertion_detail::Failed(__FILE__, line, condition);
    return ok;
}

int32_t Narrow(int64_t v)
{
    return static_cast<int32_t>(v);
}
int32_t WithSign(int32_t v, bool negative)
{
    return negative ? WrapNeg(v) : v;
}
int64_t WithSign(int64_t v, bool negative)
{
    return negative ? WrapNeg(v) : v;
}
// Shift by a signed count: right when positive, left when negative.
int64_t ShiftBy(int64_t v, int count)
{
    return count >= 0 ? Sar<int64_t>(v, count) : Shl<int64_t>(v, -count);
}
// A first guess y (Q16) moved to the result's scale; a guess shifted beyond the
// range saturates (with a report), one shifted out entirely gives 0.
int32_t ScaleGuess(int32_t y, int h, bool negative, bool& done)
{
    done = false;
    if (h >= 0)
    {
        // Table entries are below 65536, so 16 or more places leave nothing.
        if (h >= 16)
        {
            done = true;
            return 0;
        }
        return y >> h;
    }
    const int64_t up = Shl<int64_t>(y, -h);
    if (h < -16 || up > 0x7FFFFFFE)
    {
        Check(false, __LINE__, "0");
        // done tells the caller to return this value as it is; the sign has been applied here
        // already.
        done = true;
        return WithSign(int32_t(0x7FFFFFFE), negative);
    }
    return Narrow(up);
}

// Takes e in Q28 and returns 1 / sqrt(e) in Q28. Negative input is reported, then worked out from
// its magnitude with the sign put back on the result; zero is reported and gives 0. p limits how
// many bits are refined.
int32_t InvSqrtCore(int32_t e, int p)
{
    const bool negative = e < 0;
    Check(!negative, __LINE__, "e.GetData() >= 0");
    if (e == 0)
    {
        Check(false, __LINE__, "0");
        return 0;
    }
    // The magnitude of this value does not fit in 32 bits, so it must not reach the negation
    // below.
    if (e == INT32_MIN)
        return WithSign(int32_t(1) << 26, negative);
    const int32_t x = negative ? -e : e;

    const int lz = CountLeadingZeros(static_cast<uint32_t>(x));
    // s is the binary exponent of x relative to 1.0, rounded down to even so that its root is a
    // plain shift by s / 2. For 4.0 (raw 1 << 30) lz is 1 and s is 2; an exponent of -1 becomes
    // -2.
    int s = (32 - lz) - 29;
    if (s & 1)
        s -= 1;
    // The leading bits of x, 8 to 31 for a mantissa in [1, 4), select the row: 1.0 gives 8 and so
    // row 0.
    const int t = s + 25;
    int idx = t >= 0 ? (x >> t) - 8 : Narrow(Shl<int64_t>(x, -t)) - 8;
    if (idx < 0)
        idx = 0;
    if (!Check(idx >= 0 && idx < (3 * (1 << 3)), __LINE__, "idx >= 0 && idx < ( 3 * (1 << (3)) )"))
        idx = 23;
    // Going from Q16 to Q28 takes 12 places left, less s / 2 for the exponent. For 1.0 the guess
    // 61787 moves left by 12.
    const int h = (s >> 1) - 12;
    bool done = false;
    int32_t r = ScaleGuess(InvSqrtTable[idx], h, negative, done);
    if (done)
        return r;

    // c and d place one extra factor of two in either the first or the second product, so that t2
    // is r * r * x in Q29. Below 1.0 the first product takes it and keeps one more bit of a small
    // value.
    int c = -((32 - lz - 29) >> 1);
    c = c < 0 ? 0 : (c > 1 ? 1 : c);
    const int d = 1 - c;
    int k = 4;
    // The guess counts as 4 good bits and each step doubles them. With h = -12, p = 32 leaves a
    // budget of 28 and runs three steps; p = 16 leaves 12 and runs two.
    const int budget = p - (16 + h);
    Check(r >= 0, __LINE__, "x >= 0");
    while (budget > k)
    {
        const int32_t t1 = Narrow(MulShift(r, x, 28 - c));
        const int32_t t2 = Narrow(MulShift(r, t1, 28 - d));
        // This is r * (3 - r * r * x) / 2. 0x5FFFFFFF is 3.0 in Q29 less one, and the shift by 30
        // is those 29 bits plus the halving.
        r = Narrow(MulShift(r, WrapSub<int32_t>(0x5FFFFFFF, t2), 30));
        k *= 2;
        Check(r >= 0, __LINE__, "x >= 0");
    }
    return WithSign(r, negative);
}

// The 64-bit reciprocal square root for Q fraction bits.
int64_t InvSqrt64(int64_t e, int q, int p)
{
    const bool negative = e < 0;
    Check(!negative, __LINE__, "e.GetData() >= 0");
    const int64_t x = negative ? WrapNeg(e) : e;
    const int lz = CountLeadingZeros(static_cast<uint64_t>(x));
    // Same even exponent as in InvSqrtCore, here for q fraction bits. For 16.0 in Q16 (raw 1 <<
    // 20) lz is 43 and s is 4.
    int s = 63 - lz - q;
    if (s & 1)
        s -= 1;
    // The mantissa goes in as Q28 below 4.0, so narrowing to 32 bits loses no high bits.
    const int32_t m = InvSqrtCore(Narrow(ShiftBy(x, s + q - 28)), p);
    // Takes Q28 back to q bits and applies the root of the exponent. For 16.0 that is 14 places
    // right, which turns about 1.0 in Q28 into about 0.25 in Q16.
    const int shift = s / 2 + 28 - q;
    return WithSign(ShiftBy(m, shift), negative);
}

// The root of x with q fraction bits and a storage width of 32 or 64.
int64_t SqrtRaw(int64_t x, int q, int width, int p)
{
    if (!Check(x >= 0, __LINE__, "n.GetData() >= 0"))
        x = WrapNeg(x);
    // Leaves early because InvSqrtCore reports zero as an error, while the root of zero is valid.
    if (x == 0)
        return 0;
    const int lz = width == 32 ? CountLeadingZeros(static_cast<uint32_t>(x)) : CountLeadingZeros(uint64_t(x));
    int s = (width - 1 - lz) - q;
    if (s & 1)
        s -= 1;
    // The root is x times its reciprocal root. For 4.0 in Q16 (raw 1 << 18) s is 2, the mantissa
    // is 1.0, and the product shifted right by 29 gives about 1 << 17, which is 2.0.
    const int32_t m = InvSqrtCore(Narrow(ShiftBy(x, s + q - 28)), p);
    s /= 2;
    int shiftDown = s + 28;
    Check(shiftDown >= 0, __LINE__, "shiftDown >= 0");
    if (width == 32)
        return Narrow(ShiftBy(WrapMul<int64_t>(x, m), shiftDown));
    // Cuts x to at most 31 bits so that the product with m fits in 64; the bits dropped here are
    // taken off the final shift.
    const int k = 33 - lz > 0 ? 33 - lz : 0;
    x >>= k;
    shiftDown -= k;
    return ShiftBy(WrapMul<int64_t>(x, m), shiftDown);
}

// Sum of raw squares in 64 bits.
int64_t SumSquares(int64_t a, int64_t b, int64_t c = 0)
{
    return WrapAdd(WrapAdd(WrapMul(a, a), WrapMul(b, b)), WrapMul(c, c));
}

// Length of 16- or 32-bit-storage components from their sum of squares.
int64_t LengthFromSum(int64_t sum)
{
    // The root of raw squares has the scale of the components. Read as Q16, a large sum yields the
    // length with 8 extra bits, which are rounded off.
    if ((sum >> 32) != 0)
        return (SqrtRaw(sum, 16, 64, 16) + 0x80) >> 8;
    // Small sums are moved up first to gain 16 extra bits. Components 3 and 4 give 25, a root near
    // 5.0 in Q16, and 5 after rounding.
    return (SqrtRaw(Shl<int64_t>(sum, 16), 16, 64, 16) + 0x8000) >> 16;
}

// Inverse length for components with q fraction bits, as a raw value of q bits.
int64_t InvLengthFromSum(int64_t sum, int q)
{
    // A product of two q-bit values has 2q fraction bits; this returns the sum to q. Sums of up to
    // 3 raw units count as zero length and give 0 without a report.
    const int64_t s = sum >> q;
    if (s >= -3 && s <= 3)
        return 0;
    return InvSqrt64(s, q, 32);
}

} // namespace

// The guesses are computed at the upper edge of each table step, so they start below the true
// value and the Newton steps approach it from there.
void InitFixpnumTables(uint32_t /*phaseArgument*/)
{
    for (int i = 0; i < 16; ++i)
    {
        const float value = 1.0f / (static_cast<float>(i + 17) / 16.0f);
        InvTable[i] = static_cast<int32_t>(65536.0f * value);
    }
    for (int i = 0; i < 24; ++i)
    {
        const float quotient = static_cast<float>(i + 9) / 8.0f;
        const float root = std::sqrt(quotient);
        const float inverse = 1.0f / root;
        InvSqrtTable[i] = static_cast<int32_t>(65536.0f * inverse);
    }
    // 2^32 does not fit in 32 bits, so entry 1 holds the largest pattern, and entry 0 shares it
    // instead of dividing by zero.
    ReciprocalTable[0] = ReciprocalTable[1] = static_cast<int32_t>(0xFFFFFFFFu);
    // 2^32 / i, rounded and stored as an unsigned bit pattern: entry 2 is 0x80000000, which reads
    // as negative in int32_t, and entry 3 is 0x55555555.
    for (int64_t i = 2; i <= 1024; ++i)
        ReciprocalTable[i] = static_cast<int32_t>((((int64_t(1) << 33) - 2) / i + 1) / 2);
}

int CountLeadingZeros(uint32_t x)
{
    int n = 32;
    if (x >= 0x10000)
    {
        x >>= 16;
        n -= 16;
    }
    if (x >= 0x100)
    {
        x >>= 8;
        n -= 8;
    }
    if (x >= 0x10)
    {
        x >>= 4;
        n -= 4;
    }
    if (x >= 4)
    {
        x >>= 2;
        n -= 2;
    }
    if (x >= 2)
    {
        x >>= 1;
        n -= 1;
    }
    // x has been reduced to 0 or 1 here, so an input of 0 gives 32 and an input of 1 gives 31.
    return n - static_cast<int>(x);
}

int CountLeadingZeros(uint64_t x)
{
    const uint32_t high = static_cast<uint32_t>(x >> 32);
    if (high != 0)
        return CountLeadingZeros(high);
    return 32 + CountLeadingZeros(static_cast<uint32_t>(x));
}

FIXPNUM_Q28 FixpnumInvSqrt(FIXPNUM_Q28 e, int p)
{
    return FIXPNUM_Q28(InvSqrtCore(e.Data, p), 0);
}
FIXPNUM64_Q0 FixpnumInvSqrt(FIXPNUM64_Q0 e, int p)
{
    return FIXPNUM64_Q0(InvSqrt64(e.Data, 0, p), 0);
}
FIXPNUM64_Q8 FixpnumInvSqrt(FIXPNUM64_Q8 e, int p)
{
    return FIXPNUM64_Q8(InvSqrt64(e.Data, 8, p), 0);
}
FIXPNUM_64_16 FixpnumInvSqrt(FIXPNUM_64_16 e, int p)
{
    return FIXPNUM_64_16(InvSqrt64(e.Data, 16, p), 0);
}

FIXPNUM_64_16 FixpnumSqrt(FIXPNUM_64_16 n, int p)
{
    return FIXPNUM_64_16(SqrtRaw(n.Data, 16, 64, p), 0);
}
FIXPNUM_32_16 FixpnumSqrt(FIXPNUM_32_16 n, int p)
{
    return FIXPNUM_32_16(Narrow(SqrtRaw(n.Data, 16, 32, p)), 0);
}
FIXPNUM_Q0 FixpnumSqrt(FIXPNUM_Q0 n, int p)
{
    // The product with the reciprocal root lands just below exact squares
    // (sqrt 4 would give 1); one integer correction makes it floor(sqrt(n)).
    const int64_t x = n.Data < 0 ? -int64_t(n.Data) : n.Data;
    int64_t r = SqrtRaw(n.Data, 0, 32, p);
    while (r > 0 && r * r > x)
        --r;
    while ((r + 1) * (r + 1) <= x)
        ++r;
    return FIXPNUM_Q0(Narrow(r), 0);
}

FIXPNUM_32_16 FixpnumInv(FIXPNUM_32_16 e, int p)
{
    const bool negative = e.Data < 0;
    if (e.Data == 0)
    {
        Check(false, __LINE__, "0");
        return FIXPNUM_32_16(0, 0);
    }
    // The reciprocal of -32768.0 is exactly 2 raw units, and the magnitude could not be negated in
    // 32 bits.
    if (e.Data == INT32_MIN)
        return FIXPNUM_32_16(WithSign(int32_t(2), negative), 0);
    const int32_t x = negative ? -e.Data : e.Data;
    // s is the exponent relative to 1.0. For 3.0 (raw 196608) s is 1, idx is 8 and the guess 41943
    // moves right once to 20971; the steps then take it towards 21845, a third in Q16.
    const int s = (32 - CountLeadingZeros(static_cast<uint32_t>(x))) - 17;
    int idx = Narrow(ShiftBy(x, s + 12)) - 16;
    if (!Check(idx >= 0 && idx < (1 << 4), __LINE__, "idx >= 0 && idx < (1 << (4))"))
        idx = idx < 0 ? 0 : 15;
    bool done = false;
    int32_t r = ScaleGuess(InvTable[idx], s, negative, done);
    if (done)
        return FIXPNUM_32_16(r, 0);
    int k = 4;
    // A large input has a small reciprocal with fewer significant bits, so s lowers the number of
    // steps.
    const int budget = p - (16 + s);
    Check(r >= 0, __LINE__, "x >= 0");
    while (budget > k)
    {
        const int32_t rx = Narrow(MulShift(r, x, 2));
        // This is r * (2 - r * x), with rx in Q30 and 0x7FFFFFFF as 2.0 less one.
        r = Narrow(MulShift(r, WrapSub<int32_t>(0x7FFFFFFF, rx), 30));
        k *= 2;
        Check(r >= 0, __LINE__, "x >= 0");
    }
    return FIXPNUM_32_16(WithSign(r, negative), 0);
}

// Horner evaluation in Q24 with x in Q16; the last shift drops 8 bits to return Q16. The sum stays
// in 64 bits until then.
FIXPNUM_32_16 FixpnumPoly5(const int32_t coefficients[6], FIXPNUM_32_16 x)
{
    int64_t acc = coefficients[0];
    for (int k = 1; k <= 5; ++k)
        acc = WrapAdd<int64_t>(MulShift(acc, x.Data, 16), coefficients[k]);
    return FIXPNUM_32_16(Narrow(acc >> 8), 0);
}

FIXPNUM_32_16 FixpnumPoly3(const int32_t coefficients[4], FIXPNUM_32_16 x)
{
    int32_t acc = coefficients[0];
    for (int k = 1; k <= 3; ++k)
        acc = WrapAdd<int32_t>(Narrow(MulShift(acc, x.Data, 16)), coefficients[k]);
    return FIXPNUM_32_16(acc >> 8, 0);
}

FIXPNUM_32_16 FixpnumSin(FIXPNUM_32_16 angle)
{
    // The mask removes whole turns, for negative angles too. Bit 0x10000 marks the second half
    // turn, where the sine is that of the first half negated.
    int32_t b = angle.Data & 0x1FFFF;
    bool negative = false;
    if (b & 0x10000)
    {
        b -= 0x10000;
        negative = true;
    }
    // Mirrors the second quarter onto the first: 0xC000 becomes 0x4000.
    if (b > 0x8000)
        b = 0x10000 - b;
    Check(b >= 0 && b <= (int32_t(1) << 15), __LINE__, "f >= (BASETYPE)0 && f <= ((BASETYPE)1<<(QUANT-1))");
    int i = b >> 13;
    // Exactly a quarter turn, 0x8000, gives 4 and belongs to the right end of the last segment.
    // The sine there comes out as 65535, one unit below 1.0.
    if (i == 4)
        i = 3;
    if (!Check(i >= 0 && i < 4, __LINE__, "i>=0 && i<(4)"))
        i = 3;
    const FIXPNUM_32_16 v = FixpnumPoly5(SinCoefficients[i], FIXPNUM_32_16(b, 0));
    return negative ? -v : v;
}

FIXPNUM_32_16 FixpnumCos(FIXPNUM_32_16 angle)
{
    // The addition may wrap, since FixpnumSin looks at the low 17 bits only. The cosine of 0 is
    // therefore 65535 as well.
    return FixpnumSin(FIXPNUM_32_16(WrapAdd<int32_t>(angle.Data, 0x8000), 0));
}

// Reduces the problem to a ratio between 0 and 1, evaluates a cubic for the first eighth of a turn
// and unfolds the result by the swap and the signs. Results run from -0x10000 to 0x10000; both
// arguments zero give 0.
FIXPNUM_32_16 FixpnumAtan2(FIXPNUM_32_16 y, FIXPNUM_32_16 x)
{
    int32_t ay = Abs(y.Data);
    int32_t ax = Abs(x.Data);
    // Magnitudes of the most negative value do not fit; one step less keeps the angle.
    if (ay < 0)
        ay = INT32_MAX;
    if (ax < 0)
        ax = INT32_MAX;
    bool swapped = false;
    if (ay > ax)
    {
        Swap(ay, ax);
        swapped = true;
    }
    Check(ay <= ax, __LINE__, "ay <= ax");
    if (ax == 0)
        return FIXPNUM_32_16(0, 0);

    // Brings a larger side of 1.0 or more into [1.0, 2.0), where its reciprocal keeps the most
    // bits; the ratio is shifted by the same count afterwards.
    int sh = (32 - CountLeadingZeros(static_cast<uint32_t>(ax))) - 17;
    if (sh >= 0)
        ax >>= sh;
    else
    {
        // Below 1.0 only raw 1 still needs scaling, because its reciprocal, 2^32, exceeds 32 bits.
        // It ends with sh = -1 and is doubled, and the ratio is doubled later to match.
        sh += 15;
        if (sh >= 0)
            sh = 0;
        else
            ax = Shl<int32_t>(ax, -sh);
    }
    FIXPNUM_32_16 ratio = FIXPNUM_32_16(ay, 0) * FixpnumInv(FIXPNUM_32_16(ax, 0), 32);
    if (sh >= 0)
        ratio = ratio >> sh;
    else
        ratio <<= -sh;
    Check(ratio.Data >= 0 && ratio.Data <= (int32_t(1) << 16), __LINE__,
          "r.GetData() >= (BASETYPE)0 && r.GetData() <= ((BASETYPE)1<<QUANT)");
    int i = ratio.Data >> 15;
    // A ratio of exactly 1.0 belongs to the last segment, whose coefficients add up to 1 << 22, or
    // 0x4000 after the shift: an eighth of a turn.
    if (i == 2)
        i = 1;
    if (!Check(i >= 0 && i < 2, __LINE__, "i>=0 && i<(2)"))
        i = i < 0 ? 0 : 1;
    int32_t v = FixpnumPoly3(AtanCoefficients[i], ratio).Data;
    // With the sides exchanged the angle is measured from the other axis, hence a quarter turn
    // minus v.
    if (swapped)
        v = 0x8000 - v;
    if (y.Data < 0)
        v = x.Data < 0 ? v - 0x10000 : -v;
    else if (x.Data < 0)
        v = 0x10000 - v;
    return FIXPNUM_32_16(v, 0);
}

int FixpnumLength(int x, int y)
{
    return Narrow(LengthFromSum(SumSquares(x, y)));
}
int FixpnumLength(int x, int y, int z)
{
    return Narrow(LengthFromSum(SumSquares(x, y, z)));
}
FIXPNUM_16_8 FixpnumLength(FIXPNUM_16_8 x, FIXPNUM_16_8 y)
{
    return FIXPNUM_16_8(static_cast<int16_t>(LengthFromSum(SumSquares(x.Data, y.Data))), 0);
}
FIXPNUM_32_16 FixpnumLength(FIXPNUM_32_16 x, FIXPNUM_32_16 y)
{
    return FIXPNUM_32_16(Narrow(LengthFromSum(SumSquares(x.Data, y.Data))), 0);
}
FIXPNUM_32_16 FixpnumLength(FIXPNUM_32_16 x, FIXPNUM_32_16 y, FIXPNUM_32_16 z)
{
    return FIXPNUM_32_16(Narrow(LengthFromSum(SumSquares(x.Data, y.Data, z.Data))), 0);
}
FIXPNUM_64_16 FixpnumLength(FIXPNUM_64_16 x, FIXPNUM_64_16 y)
{
    int64_t a = Abs(x.Data);
    int64_t b = Abs(y.Data);
    // The shift leaves the larger component with 31 bits, so the sum of two squares stays below
    // 2^63.
    const int e = 33 - CountLeadingZeros(static_cast<uint64_t>(a > b ? a : b));
    int64_t length;
    if (e > 0)
    {
        a >>= e;
        b >>= e;
        const int64_t r = SqrtRaw(SumSquares(a, b), 16, 64, 32);
        // The root carries 8 extra bits and lacks the e bits shifted out above, so the two are
        // settled in one shift, with rounding when it goes right.
        length = e >= 8 ? Shl<int64_t>(r, e - 8) : (r + (int64_t(1) << (7 - e))) >> (8 - e);
    }
    else
    {
        const int64_t sum = SumSquares(x.Data, y.Data);
        // Below 2^47 the sum can move up 16 places without reaching the sign bit, which gains
        // precision for short vectors.
        if ((sum >> 47) != 0)
            length = (SqrtRaw(sum, 16, 64, 32) + 0x80) >> 8;
        else
            length = (SqrtRaw(Shl<int64_t>(sum, 16), 16, 64, 32) + 0x8000) >> 16;
    }
    return FIXPNUM_64_16(length, 0);
}
uint16_t FixpnumLength(uint16_t x, uint16_t y)
{
    const uint32_t sum = static_cast<uint16_t>(x * x) + static_cast<uint16_t>(y * y);
    return static_cast<uint16_t>(FixpnumSqrt(FIXPNUM_Q0(static_cast<int32_t>(sum), 0), 32).Data);
}
int16_t FixpnumLength(int16_t x, int16_t y)
{
    const int32_t sum = x * x + y * y;
    return static_cast<int16_t>(FixpnumSqrt(FIXPNUM_Q0(sum, 0), 32).Data);
}

int FixpnumInvLength(int x, int y)
{
    return FIXPNUM_Q0(FIXPNUM64_Q0(InvLengthFromSum(SumSquares(x, y), 0), 0)).Data;
}
int FixpnumInvLength(int x, int y, int z)
{
    return FIXPNUM_Q0(FIXPNUM64_Q0(InvLengthFromSum(SumSquares(x, y, z), 0), 0)).Data;
}
FIXPNUM_16_8 FixpnumInvLength(FIXPNUM_16_8 x, FIXPNUM_16_8 y)
{
    return FIXPNUM_16_8(FIXPNUM64_Q8(InvLengthFromSum(SumSquares(x.Data, y.Data), 8), 0));
}
FIXPNUM_32_16 FixpnumInvLength(FIXPNUM_32_16 x, FIXPNUM_32_16 y)
{
    return FIXPNUM_32_16(FIXPNUM_64_16(InvLengthFromSum(SumSquares(x.Data, y.Data), 16), 0));
}
FIXPNUM_32_16 FixpnumInvLength(FIXPNUM_32_16 x, FIXPNUM_32_16 y, FIXPNUM_32_16 z)
{
    return FIXPNUM_32_16(FIXPNUM_64_16(InvLengthFromSum(SumSquares(x.Data, y.Data, z.Data), 16), 0));
}
FIXPNUM_64_16 FixpnumInvLength(FIXPNUM_64_16 x, FIXPNUM_64_16 y)
{
    return FIXPNUM_64_16(InvLengthFromSum(SumSquares(x.Data, y.Data), 16), 0);
}

int IntSqrtQ16(int rawQ16)
{
    return FixpnumSqrt(FIXPNUM_32_16(rawQ16, 0), 16).Data;
}
int64_t Int64SqrtQ16(int64_t rawQ16)
{
    return FixpnumSqrt(FIXPNUM_64_16(rawQ16, 0), 16).Data;
}
int IntSin4096(int angle)
{
    // 4096 steps make a turn, and 32 units per step reach 0x20000. The result moves from Q16 to
    // Q30: step 1024 gives 65535 << 14.
    return Shl<int32_t>(FixpnumSin(FIXPNUM_32_16((angle & 0xFFF) * 32, 0)).Data, 14);
}
int IntAtan4096(int x, int y)
{
    int32_t a = FixpnumAtan2(FIXPNUM_32_16(y, 0), FIXPNUM_32_16(x, 0)).Data;
    // Moves negative angles up by a full turn, so the result lies in 0 to 4095. For x = 0 and y =
    // 1 the angle is 0x8000 and the result 1024.
    if (a < 0)
        a += 0x20000;
    return a >> 5;
}
