// Integer-only non-linear functions of the fixed-point numbers: square root,
// reciprocal square root, reciprocal, sine, cosine, arc tangent, lengths, the
// polynomial evaluators and small helpers.
//
// Angles are Q16 values in half-turns: raw 0x10000 is 180 degrees. The
// reciprocal and square-root families start from tables that
// InitFixpnumTables fills once (start-up phase 1, priority 100); until then
// they hold zeros and those functions must not be used. A failed check reports
// through the assertion handler and the function goes on with its recovery
// value (0 for a zero argument, 0x7FFFFFFE with the argument's sign when a
// first guess would leave the range).
#pragma once

#include "baselib/math/fixpnum.h"
#include "baselib/math/int_abs.h"

#include <cstdint>

using FIXPNUM_Q0 = Fixpnum<int32_t, 0>;
using FIXPNUM_Q28 = Fixpnum<int32_t, 28>;
using FIXPNUM64_Q0 = Fixpnum<int64_t, 0>;
using FIXPNUM64_Q8 = Fixpnum<int64_t, 8>;

// The tables: 24 reciprocal square roots of (i + 9) / 8 and 16 reciprocals of
// (i + 17) / 16, both Q16; 1,025 rounded values of 2^32 / i (read by nothing here).
extern int32_t InvSqrtTable[24];
extern int32_t InvTable[16];
extern int32_t ReciprocalTable[1025];
void InitFixpnumTables(uint32_t phaseArgument = 0);

int CountLeadingZeros(uint32_t x);
int CountLeadingZeros(uint64_t x);

// 1/sqrt(e) with about p good bits (4 from the table, doubled by each step).
FIXPNUM_Q28 FixpnumInvSqrt(FIXPNUM_Q28 e, int p);
FIXPNUM64_Q0 FixpnumInvSqrt(FIXPNUM64_Q0 e, int p);
FIXPNUM64_Q8 FixpnumInvSqrt(FIXPNUM64_Q8 e, int p);
FIXPNUM_64_16 FixpnumInvSqrt(FIXPNUM_64_16 e, int p);

// sqrt(n) computed as n x 1/sqrt(n), truncated; a negative n reports and
// gives the root of its magnitude.
FIXPNUM_64_16 FixpnumSqrt(FIXPNUM_64_16 n, int p);
FIXPNUM_32_16 FixpnumSqrt(FIXPNUM_32_16 n, int p);
// The integer root is corrected to floor(sqrt(n)) after the Newton steps.
FIXPNUM_Q0 FixpnumSqrt(FIXPNUM_Q0 n, int p);

FIXPNUM_32_16 FixpnumInv(FIXPNUM_32_16 e, int p);

FIXPNUM_32_16 FixpnumSin(FIXPNUM_32_16 angle);
FIXPNUM_32_16 FixpnumCos(FIXPNUM_32_16 angle);
// The angle of (x, y) in [-0x10000, 0x10000], within about 4 raw units.
FIXPNUM_32_16 FixpnumAtan2(FIXPNUM_32_16 y, FIXPNUM_32_16 x);

// Horner evaluation of Q24 coefficients (highest power first) at a Q16 x.
FIXPNUM_32_16 FixpnumPoly5(const int32_t coefficients[6], FIXPNUM_32_16 x);
FIXPNUM_32_16 FixpnumPoly3(const int32_t coefficients[4], FIXPNUM_32_16 x);

// Lengths, rounded to nearest, in the components' own type.
int FixpnumLength(int x, int y);
int FixpnumLength(int x, int y, int z);
FIXPNUM_16_8 FixpnumLength(FIXPNUM_16_8 x, FIXPNUM_16_8 y);
FIXPNUM_32_16 FixpnumLength(FIXPNUM_32_16 x, FIXPNUM_32_16 y);
FIXPNUM_32_16 FixpnumLength(FIXPNUM_32_16 x, FIXPNUM_32_16 y, FIXPNUM_32_16 z);
FIXPNUM_64_16 FixpnumLength(FIXPNUM_64_16 x, FIXPNUM_64_16 y);
uint16_t FixpnumLength(uint16_t x, uint16_t y);
int16_t FixpnumLength(int16_t x, int16_t y);

// 1/length; 0 when the sum of squares, scaled to the components' QUANT, lies
// in -3..3 (so normalising such a vector leaves it as it is).
int FixpnumInvLength(int x, int y);
int FixpnumInvLength(int x, int y, int z);
FIXPNUM_16_8 FixpnumInvLength(FIXPNUM_16_8 x, FIXPNUM_16_8 y);
FIXPNUM_32_16 FixpnumInvLength(FIXPNUM_32_16 x, FIXPNUM_32_16 y);
FIXPNUM_32_16 FixpnumInvLength(FIXPNUM_32_16 x, FIXPNUM_32_16 y, FIXPNUM_32_16 z);
FIXPNUM_64_16 FixpnumInvLength(FIXPNUM_64_16 x, FIXPNUM_64_16 y);
inline uint16_t FixpnumInvLength(uint16_t, uint16_t)
{
    return 1;
}
inline int16_t FixpnumInvLength(int16_t, int16_t)
{
    return 1;
}

// Plain-integer entry points.
int IntSqrtQ16(int rawQ16);
int64_t Int64SqrtQ16(int64_t rawQ16);
// Sine in Q30 of an angle of 4096 units per full turn.
int IntSin4096(int angle);
// The angle of (x, y) in 4096 units per full turn, 0..4095.
int IntAtan4096(int x, int y);

// Small helpers.
inline int16_t Abs(int16_t v)
{
    return v < 0 ? static_cast<int16_t>(-v) : v;
}
inline uint16_t Abs(uint16_t v)
{
    return v;
}
inline int64_t Abs(int64_t v)
{
    return v < 0 ? fixpnum_detail::WrapNeg(v) : v;
}
template <class B, int Q> Fixpnum<B, Q> Abs(Fixpnum<B, Q> v)
{
    return v.Abs();
}
inline int Min(int a, int b)
{
    return a < b ? a : b;
}
inline void Swap(int& a, int& b)
{
    const int t = a;
    a = b;
    b = t;
}
inline FIXPNUM_32_16 MulUnchecked(FIXPNUM_32_16 a, FIXPNUM_32_16 b)
{
    return FIXPNUM_32_16::MulUnchecked(a, b);
}
inline FIXPNUM_32_20 MulUnchecked(FIXPNUM_32_20 a, FIXPNUM_32_20 b)
{
    return FIXPNUM_32_20::MulUnchecked(a, b);
}
// The integer vectors' product: 32 bits, wrapping.
inline int MulUnchecked(int a, int b)
{
    return fixpnum_detail::WrapMul(a, b);
}
