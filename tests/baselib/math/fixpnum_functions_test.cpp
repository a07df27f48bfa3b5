/*
 * Compares the table-driven fixed-point functions with exact raw results and, over wide sweeps,
 * with double arithmetic. The fixture fills the lookup tables once before the first test and gives
 * each test a fresh assertion capture, through which a test shows that valid input reports nothing
 * and bad input does. Angles are raw values in which 0x10000 is half a turn.
 */
#include "baselib/math/fixpnum_functions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class FixpnumFunctionsTest : public ::testing::Test
{
protected:
    // The functions under test read these tables, so they have to be filled before any test body
    // runs.
    static void SetUpTestSuite() { InitFixpnumTables(); }
    ASSERTION_CAPTURE capture;
};

// Takes the value as raw bits without shifting it: Raw(65536) is 1.0 and Raw(1) is 1/65536.
FIXPNUM_32_16 Raw(int32_t v)
{
    return FIXPNUM_32_16(v, 0);
}
} // namespace

TEST_F(FixpnumFunctionsTest, TablesHoldTheirEndValues)
{
    EXPECT_EQ(InvTable[0], 61680);
    EXPECT_EQ(InvTable[15], 32768);
    EXPECT_EQ(InvSqrtTable[0], static_cast<int32_t>(65536.0f * (1.0f / std::sqrt(1.125f))));
    EXPECT_EQ(InvSqrtTable[23], 32768);
    // Entry n is 2^32 / n rounded to nearest, so 2^32 / 6 = 715827882.67 becomes 0x2AAAAAAB. Entry
    // 1 would need 33 bits and holds the largest 32-bit value instead.
    EXPECT_EQ(static_cast<uint32_t>(ReciprocalTable[1]), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(ReciprocalTable[2]), 0x80000000u);
    EXPECT_EQ(ReciprocalTable[3], 0x55555555);
    EXPECT_EQ(ReciprocalTable[6], 0x2AAAAAAB);
    EXPECT_EQ(ReciprocalTable[1024], 0x00400000);
}

TEST_F(FixpnumFunctionsTest, CountLeadingZeros)
{
    // Zero gives the full width of the argument type, 32 or 64.
    EXPECT_EQ(CountLeadingZeros(0u), 32);
    EXPECT_EQ(CountLeadingZeros(1u), 31);
    EXPECT_EQ(CountLeadingZeros(0xFFFFFFFFu), 0);
    EXPECT_EQ(CountLeadingZeros(uint64_t(0)), 64);
    EXPECT_EQ(CountLeadingZeros(uint64_t(1)), 63);
    EXPECT_EQ(CountLeadingZeros(uint64_t(1) << 40), 23);
    EXPECT_EQ(CountLeadingZeros(uint64_t(1) << 63), 0);
}

TEST_F(FixpnumFunctionsTest, SquareRootRawValues)
{
    // The root is an approximation that may fall a few raw units short: 1.0 gives 65533 rather
    // than 65536, and callers must not expect exact squares to come back exact.
    EXPECT_EQ(IntSqrtQ16(65536), 65533);
    EXPECT_EQ(IntSqrtQ16(4 * 65536), 131072 - 5);
    EXPECT_EQ(IntSqrtQ16(0), 0);
    EXPECT_EQ(IntSqrtQ16(1), 255);
    EXPECT_EQ(IntSqrtQ16(0x7FFFFFFF), 11863283);
    const double root = Int64SqrtQ16(int64_t(1000000000) * 65536) / 65536.0;
    EXPECT_NEAR(root, 31622.7766, 1e-4);
    EXPECT_EQ(FixpnumInvSqrt(FIXPNUM_Q28(1 << 28, 0), 32).Data, (1 << 28) - 1);
    EXPECT_EQ(capture.Count(), 0u);
}

// Without fraction bits the root must be exact and floored. The largest input gives 46340, because
// 46341 squared is 2147488281 and exceeds 0x7FFFFFFF.
TEST_F(FixpnumFunctionsTest, IntegerRootIsTheFloorOfTheRoot)
{
    const struct
    {
        int32_t n, root;
    } cases[] = {{0, 0},  {1, 1},    {2, 1},       {3, 1},       {4, 2},
                 {99, 9}, {100, 10}, {65535, 255}, {65536, 256}, {0x7FFFFFFF, 46340}};
    for (const auto& c : cases)
        EXPECT_EQ(FixpnumSqrt(FIXPNUM_Q0(c.n, 0), 32).Data, c.root) << c.n;
}

TEST_F(FixpnumFunctionsTest, SquareRootFollowsDouble)
{
    // Growing by half each time covers the range in a few dozen steps. The 64-bit counter lets the
    // last step pass 0x7FFFFFFF without overflow.
    for (int64_t raw = 1; raw < 0x7FFFFFFF; raw += raw / 2 + 7)
    {
        const double exact = std::sqrt(raw / 65536.0) * 65536.0;
        // The constant 2 matters for small arguments, where the relative part is almost nothing:
        // raw 1 gives 255 against an exact 256.
        EXPECT_NEAR(IntSqrtQ16(static_cast<int>(raw)), exact, exact * 1e-4 + 2) << raw;
    }
    for (int64_t raw = 1; raw < (int64_t(1) << 62); raw += raw / 2 + 11)
    {
        const double exact = std::sqrt(raw / 65536.0) * 65536.0;
        EXPECT_NEAR(static_cast<double>(Int64SqrtQ16(raw)), exact, exact * 1e-4 + 2) << raw;
    }
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(FixpnumFunctionsTest, ReciprocalRawValues)
{
    EXPECT_EQ(FixpnumInv(Raw(65536), 32).Data, 65535);
    EXPECT_EQ(FixpnumInv(Raw(2 * 65536), 32).Data, 32767);
    EXPECT_EQ(FixpnumInv(Raw(3 * 65536), 32).Data, 21845);
    // The negative result mirrors the positive one, so rounding does not depend on the sign.
    EXPECT_EQ(FixpnumInv(Raw(-2 * 65536), 32).Data, -32767);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(FixpnumFunctionsTest, ZeroAndNegativeArgumentsReportAndRecover)
{
    EXPECT_EQ(FixpnumInv(Raw(0), 32).Data, 0);
    EXPECT_EQ(FixpnumInvSqrt(FIXPNUM_Q28(0, 0), 32).Data, 0);
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_NE(capture.Entries()[0].find("Condition: 0"), std::string::npos);
    capture.Clear();
    // After the report the root is that of the magnitude, the same 65533 as for +65536.
    EXPECT_EQ(IntSqrtQ16(-65536), 65533);
    ASSERT_GE(capture.Count(), 1u);
    EXPECT_NE(capture.Entries()[0].find("n.GetData() >= 0"), std::string::npos);
}

TEST_F(FixpnumFunctionsTest, SineRawValues)
{
    // Sine peaks at 65535, one unit below 1.0; 0x4000 is 45 degrees, where 46340.95 is cut to
    // 46340.
    const struct
    {
        int32_t angle, sine;
    } cases[] = {{0, 0},       {0x4000, 46340},   {0x8000, 65535},
                 {0x10000, 0}, {0x18000, -65535}, {-0x8000, -65535}};
    for (const auto& c : cases)
        EXPECT_EQ(FixpnumSin(Raw(c.angle)).Data, c.sine) << c.angle;
    EXPECT_EQ(FixpnumCos(Raw(0)).Data, 65535);
    // Here 4096 units make a full turn, so 1024 is a quarter, and the result carries 30 fraction
    // bits.
    EXPECT_EQ(IntSin4096(1024), 65535 << 14);
}

TEST_F(FixpnumFunctionsTest, SineFollowsDouble)
{
    for (int32_t a = -0x20000; a <= 0x20000; a += 97)
    {
        const double exact = std::sin(a / 65536.0 * M_PI) * 65536.0;
        EXPECT_NEAR(FixpnumSin(Raw(a)).Data, exact, 1.5) << a;
    }
}

TEST_F(FixpnumFunctionsTest, Atan2RawValues)
{
    // Y comes first. The sign of y chooses between +65536 and -65536 next to the negative x axis,
    // and (0, 0) gives 0 without a report.
    const struct
    {
        int32_t y, x, angle;
    } cases[] = {{0, 0, 0},       {0, 1, 0},     {1, 1, 16383},         {1, 0, 32768},      {0, -1, 65536},
                 {-1, 0, -32768}, {3, 4, 13422}, {-1, -100000, -65536}, {1, -100000, 65536}};
    for (const auto& c : cases)
        EXPECT_EQ(FixpnumAtan2(Raw(c.y), Raw(c.x)).Data, c.angle) << c.y << "," << c.x;
    const int32_t diagonal = FixpnumAtan2(Raw(-1), Raw(-1)).Data;
    EXPECT_EQ(diagonal, -0xC000 - 1);
    // IntAtan4096 takes x first, unlike FixpnumAtan2, and its result counts upwards from 0:
    // straight down is 3072, not -1024.
    EXPECT_EQ(IntAtan4096(1, 0), 0);
    EXPECT_EQ(IntAtan4096(-1, 0), 2048);
    EXPECT_EQ(IntAtan4096(0, -1), 3072);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(FixpnumFunctionsTest, Atan2FollowsDouble)
{
    // Neither step lands on zero, so the axes are left to the raw-value test above.
    for (int32_t y = -300000; y <= 300000; y += 7919)
        for (int32_t x = -300000; x <= 300000; x += 6983)
        {
            const double exact = std::atan2(y, x) / M_PI * 65536.0;
            EXPECT_NEAR(FixpnumAtan2(Raw(y), Raw(x)).Data, exact, 4.5) << y << "," << x;
        }
    EXPECT_EQ(capture.Count(), 0u);
}
