/*
 * Pins the arithmetic of the Fixpnum instances: the raw value each operation leaves, how it
 * rounds, and which condition text it reports when the result does not fit. Checked operations
 * keep the wrapped value after reporting, while the unchecked ones give the same value silently.
 * An ASSERTION_CAPTURE gathers the reports, and tests clear it between steps so that a count or a
 * search covers just the latest operations.
 */
#include "baselib/math/fixpnum.h"

#include <gtest/gtest.h>

namespace
{
// Looks through every captured entry, so neither the order nor additional reports matter. The
// condition must match the reported expression text character for character, spaces included.
bool Reported(const ASSERTION_CAPTURE& capture, const char* condition)
{
    for (const std::string& entry : capture.Entries())
        if (entry.find(std::string("Condition: ") + condition) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST(FixpnumTest, IntegerConstructionWrapsAndReportsWhatDidNotFit)
{
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(FIXPNUM_32_16(32767).Data, 32767 * 65536);
    EXPECT_EQ(capture.Count(), 0u);

    // 32768 << 16 is 2^31, one more than the largest 32-bit value, so it wraps to INT32_MIN.
    EXPECT_EQ(FIXPNUM_32_16(32768).Data, INT32_MIN);
    EXPECT_TRUE(Reported(capture, "((__int64)Data) == (((__int64)e) << QUANT)"));
    capture.Clear();
    EXPECT_EQ(FIXPNUM_32_16(32768L).Data, INT32_MIN);
    EXPECT_EQ(capture.Count(), 1u);
    capture.Clear();

    // 256 fits 16 bits but not after the shift by 8.
    EXPECT_EQ(FIXPNUM_16_8(256).Data, 0);
    EXPECT_EQ(capture.Count(), 1u);
    capture.Clear();
    // 0xFFFF << 16 is 0xFFFF0000, which reads as -65536 when signed.
    EXPECT_EQ(FIXPNUM_32_16(0xFFFFu).Data, -65536);
    EXPECT_EQ(capture.Count(), 1u);
    capture.Clear();

    // 64-bit instances compute both sides alike and never report.
    EXPECT_EQ(FIXPNUM_64_32(0xFFFFFFFFu).Data, static_cast<int64_t>(0xFFFFFFFF00000000u));
    EXPECT_EQ(FIXPNUM_64_16(INT64_MAX, 0).Data + 0, INT64_MAX);
    EXPECT_EQ((FIXPNUM_64_16(INT64_MAX, 0) + FIXPNUM_64_16(1, 0)).Data, INT64_MIN);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(FixpnumTest, RealConstructionTruncatesTowardZero)
{
    ASSERTION_CAPTURE capture;
    // Two fraction bits scale by 4: -0.99999 becomes -3.99996 and is cut to -3, where rounding
    // down would give -4.
    EXPECT_EQ(FIXPNUM_32_2(-0.99999).Data, -3);
    EXPECT_EQ(FIXPNUM_32_2(2.9).Data, 11);
    EXPECT_EQ(FIXPNUM_32_16(1.5f).Data, 0x18000);
    // Beyond the range: clamped rather than undefined.
    EXPECT_EQ(FIXPNUM_32_16(1e12).Data, INT32_MAX);
    EXPECT_EQ(FIXPNUM_32_16(-1e12).Data, INT32_MIN);
    // NaN has no nearest value in range and becomes 0.
    EXPECT_EQ(FIXPNUM_32_16(0.0 / 0.0).Data, 0);
    EXPECT_DOUBLE_EQ(FIXPNUM_32_16(-2.25).ToDouble(), -2.25);
    EXPECT_FLOAT_EQ(FIXPNUM_32_16(0.5).ToFloat(), 0.5f);
    EXPECT_EQ(FIXPNUM_32_16::MaxValue().Data, INT32_MAX);
    EXPECT_EQ(FIXPNUM_16_8::MaxValue().Data, INT16_MAX);
    // Unlike construction from integers, clamping a real value makes no report.
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(FixpnumTest, ProductsRoundTowardMinusInfinity)
{
    ASSERTION_CAPTURE capture;
    EXPECT_EQ((FIXPNUM_32_16(-1.5) * FIXPNUM_32_16(1.5)).Data, -0x24000);
    // The product is shifted right arithmetically: 1 >> 16 is 0 but -1 >> 16 stays -1, so tiny
    // negative products do not vanish.
    EXPECT_EQ((FIXPNUM_32_16(1, 0) * FIXPNUM_32_16(1, 0)).Data, 0);
    EXPECT_EQ((FIXPNUM_32_16(-1, 0) * FIXPNUM_32_16(1, 0)).Data, -1);
    FIXPNUM_32_16 a(-1.5);
    a *= FIXPNUM_32_16(1.5);
    EXPECT_EQ(a.Data, -0x24000);
    EXPECT_EQ((FIXPNUM_32_16(-7) / FIXPNUM_32_16(2)).ToDouble(), -3.5);
    EXPECT_EQ(capture.Count(), 0u);

    // 40000 is beyond the 32767 limit of the integer part, so the raw value wraps to a negative
    // number.
    EXPECT_EQ((FIXPNUM_32_16(200) * FIXPNUM_32_16(200)).Data, static_cast<int32_t>(40000u << 16));
    EXPECT_TRUE(Reported(capture, "(((__int64)Data * (__int64)e.Data) >> QUANT) == (__int64)rValData"));
    capture.Clear();
    (void)(FIXPNUM_32_16(30000) / FIXPNUM_32_16(0.5));
    // 30000 / 0.5 is 60000, again more than the integer part can hold.
    EXPECT_TRUE(Reported(capture, "((__int64)Data << QUANT) / (__int64)e.Data == (__int64)rValData"));
}

TEST(FixpnumTest, CheckedOperationsReportAndKeepTheWrappedValue)
{
    ASSERTION_CAPTURE capture;
    const FIXPNUM_32_16 max = FIXPNUM_32_16::MaxValue();
    const FIXPNUM_32_16 step(1, 0);
    // The operations run while this array is being built, so their reports are already captured
    // when the loop starts. As an example, MulByIntPart multiplies the whole part 2 by the raw
    // maximum, giving 2^32 - 2, which wraps to -2.
    const struct
    {
        FIXPNUM_32_16 result;
        int32_t raw;
        const char* condition;
    } cases[] = {
        {max + step, INT32_MIN, "((__int64)Data + (__int64)e.Data) == rValData"},
        {-max - FIXPNUM_32_16(2, 0), INT32_MAX, "((__int64)Data - (__int64)e.Data) == (__int64)rValData"},
        {max << 1, -2, "(__int64(Data)<<e) == rValData"},
        {FIXPNUM_32_16::Sum(max, step, step), INT32_MIN + 1,
         "((__int64)e.Data + (__int64)e2.Data + (__int64)e3.Data) == rValData"},
        {FIXPNUM_32_16::Sum(max, step, step, step), INT32_MIN + 2,
         "((__int64)e.Data + (__int64)e2.Data + (__int64)e3.Data + (__int64)e4.Data) == rValData"},
        {FIXPNUM_32_16::MulByIntPart(FIXPNUM_32_16(2), max), -2,
         "((__int64)e.Data >> QUANT) * ((__int64)f.Data ) == rValData"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.result.Data, c.raw) << c.condition;
        EXPECT_TRUE(Reported(capture, c.condition)) << c.condition;
    }

    // The compound operators report different texts from the binary ones; clearing first keeps the
    // earlier entries out of the search.
    capture.Clear();
    FIXPNUM_32_16 v = max;
    v += step;
    EXPECT_EQ(v.Data, INT32_MIN);
    EXPECT_TRUE(Reported(capture, "((__int64)Data + (__int64)e.Data) == Data + e.Data"));
    // Starts from the wrapped INT32_MIN, so this step overflows the other way and returns to the
    // maximum.
    v -= step;
    EXPECT_EQ(v.Data, INT32_MAX);
    EXPECT_TRUE(Reported(capture, "((__int64)Data - (__int64)e.Data) == Data - e.Data"));
    v <<= 1;
    EXPECT_EQ(v.Data, -2);
    EXPECT_TRUE(Reported(capture, "(__int64(Data)<<e) == (Data<<e)"));
    // The shift left v at -2, so it needs a new value whose quotient, 60000, is too large.
    v = FIXPNUM_32_16(30000);
    v /= FIXPNUM_32_16(0.5);
    EXPECT_TRUE(Reported(capture, "((__int64)Data << QUANT) / e.Data == (__int64)temp"));
    v = FIXPNUM_32_16(300);
    v *= FIXPNUM_32_16(300);
    EXPECT_TRUE(Reported(capture, "((__int64)Data * (__int64)e.Data) >> QUANT == (__int64)temp"));
}

TEST(FixpnumTest, UncheckedOperationsNeverReport)
{
    ASSERTION_CAPTURE capture;
    const FIXPNUM_32_16 min(INT32_MIN, 0);
    // The smallest value has no positive counterpart in 32 bits, so negation and Abs both return
    // it unchanged.
    EXPECT_EQ((-min).Data, INT32_MIN);
    EXPECT_EQ(min.Abs().Data, INT32_MIN);
    EXPECT_EQ(FIXPNUM_32_16(-3).Abs().Data, 3 << 16);
    // Right shifts copy the sign bit, leaving -1 rather than 0.
    EXPECT_EQ((min >> 31).Data, -1);
    EXPECT_EQ(FIXPNUM_32_16::MulUnchecked(FIXPNUM_32_16(200), FIXPNUM_32_16(200)).Data,
              static_cast<int32_t>(40000u << 16));
    EXPECT_EQ(FIXPNUM_32_16::DivUnchecked(FIXPNUM_32_16(-7), FIXPNUM_32_16(2)).Data, -0x38000);
    EXPECT_EQ(FIXPNUM_32_16(1, 0).Sign(), 1);
    EXPECT_EQ(FIXPNUM_32_16(0, 0).Sign(), 0);
    EXPECT_EQ(min.Sign(), -1);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(FixpnumTest, PreShiftedProductDropsLowBits)
{
    ASSERTION_CAPTURE capture;
    // QUANT 2: e >> 1, f as it is, product >> 1.
    EXPECT_EQ(FIXPNUM_32_2::MulPreShift(FIXPNUM_32_2(7, 0), FIXPNUM_32_2(5, 0)).Data, (3 * 5) >> 1);
    // QUANT 23: shifts 11, 6 and 6.
    const FIXPNUM_32_23 e(0x12345, 0), f(0x6789, 0);
    // The three shifts add up to QUANT. Here 36 * 414 = 14904, and >> 6 gives 232, where the full
    // product shifted by 23 would give 235.
    EXPECT_EQ(FIXPNUM_32_23::MulPreShift(e, f).Data, ((0x12345 >> 11) * (0x6789 >> 6)) >> 6);
    // Both operands have zeros in the bits that are dropped, so the result is exact.
    EXPECT_EQ(FIXPNUM_32_23::MulPreShift(FIXPNUM_32_23(1.5), FIXPNUM_32_23(2.0)).ToDouble(), 3.0);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(FixpnumTest, ConversionBetweenInstancesChecksNarrowing)
{
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(FIXPNUM_32_16(FIXPNUM_64_16(int64_t(5) << 16, 0)).Data, 5 << 16);
    // -300 fits 16 bits and both sides have 8 fraction bits, so nothing is shifted or lost.
    EXPECT_EQ(FIXPNUM_16_8(Fixpnum<int64_t, 8>(-300, 0)).Data, -300);
    EXPECT_EQ(capture.Count(), 0u);
    // The low 32 bits of 2^40 are zero, so the narrowed value is 0 and the loss shows up just in
    // the report.
    EXPECT_EQ(FIXPNUM_32_16(FIXPNUM_64_16(int64_t(1) << 40, 0)).Data, 0);
    EXPECT_TRUE(Reported(capture,
                         "(FIXPNUM_SHIFT_HELPER<__int64, __int64, QUANT, QUANT_OTHER>::Shift((__int64)e."
                         "Data) == (__int64)Data)"));
}

TEST(FixpnumTest, ZeroDivisorAndBadShiftCountReportInsteadOfTrapping)
{
    ASSERTION_CAPTURE capture;
    EXPECT_EQ((FIXPNUM_32_16(1) / FIXPNUM_32_16(0)).Data, 0);
    EXPECT_EQ(FIXPNUM_32_16::DivUnchecked(FIXPNUM_32_16(1), FIXPNUM_32_16(0)).Data, 0);
    // INT64_MIN / -1 has no 64-bit result, and a plain division could trap on some processors.
    EXPECT_EQ((FIXPNUM_64_16(INT64_MIN, 0) / FIXPNUM_64_16(-1, 0)).Data, 0);
    EXPECT_EQ((FIXPNUM_32_16(1) << 40).Data, 0);
    // A count past the width behaves like a complete shift: zero to the left, the sign to the
    // right.
    EXPECT_EQ((FIXPNUM_32_16(-1) >> 40).Data, -1);
    // A lower bound, because the five operations need not report once each.
    EXPECT_GE(capture.Count(), 4u);
}

TEST(FixpnumTest, ComparisonsUseTheSignedRawValue)
{
    const FIXPNUM_32_16 a(-1.0), b(0.5);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= a && a >= a);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
    // An unsigned comparison would place -1 above 2^40.
    EXPECT_TRUE(FIXPNUM_64_16(int64_t(-1), 0) < FIXPNUM_64_16(int64_t(1) << 40, 0));
}
