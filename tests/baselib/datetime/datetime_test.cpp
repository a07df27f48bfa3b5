/*
 * Checks the arithmetic of the date, time, span and combined types, and their conversions to Unix,
 * file and system time, against fixed values. Two policies run through it: a change to a date that
 * cannot exist or is out of range is refused and the old value stays, while a time of day wraps
 * round within 24 hours. Cases that are also reported as assertions are counted with
 * ASSERTION_CAPTURE, whose count runs on until the capture ends.
 */
#include "baselib/datetime/datetime.h"

#include <gtest/gtest.h>

#include "baselib/debugtools/assert.h"

namespace
{
// Plain numbers without checks, so a table can hold days such as 2009-02-30 that DATETYPE would
// refuse.
struct Ymd
{
    int year, month, day;
};

void ExpectDate(const DATETYPE& d, Ymd want)
{
    EXPECT_EQ(d.GetYear(), want.year);
    EXPECT_EQ(d.GetMonth(), want.month);
    EXPECT_EQ(d.GetDay(), want.day);
}
} // namespace

TEST(DateType, SetAcceptsOnlyRealCalendarDays)
{
    // Year 0 is accepted although 1929 is not. The year has 16 bits in the packed value, so 65535
    // fits and 65536 does not. 2100 divides by 100 but not by 400 and has no 29 February; 2000 has
    // one.
    struct Case
    {
        Ymd in;
        bool ok;
    } cases[] = {
        {{2009, 2, 29}, false}, {{2008, 2, 29}, true},   {{2000, 2, 29}, true},  {{2100, 2, 29}, false},
        {{1929, 1, 1}, false},  {{1930, 1, 1}, true},    {{0, 1, 1}, true},      {{2009, 0, 1}, false},
        {{2009, 13, 1}, false}, {{2009, 4, 31}, false},  {{2009, 4, 30}, true},  {{2009, 1, 0}, false},
        {{2009, 2, 30}, false}, {{65535, 12, 31}, true}, {{65536, 1, 1}, false}, {{-5, 1, 1}, false},
    };
    for (const Case& c : cases)
    {
        DATETYPE d(2001, 7, 8);
        EXPECT_EQ(d.Set(c.in.year, c.in.month, c.in.day), c.ok)
            << c.in.year << "-" << c.in.month << "-" << c.in.day;
        if (c.ok)
            ExpectDate(d, c.in);
        else
            ExpectDate(d, {2001, 7, 8}); // a refused date leaves the value unchanged
    }
}

TEST(DateType, InvalidConstructionLeavesDateNotSet)
{
    EXPECT_EQ(DATETYPE(2009, 2, 30), DATETYPE());
    EXPECT_EQ(DATETYPE(2009, 13, 1).GetPacked(), 0u);
}

TEST(DateType, PackedValueIsIdentityAndOrderIsCalendarOrder)
{
    const DATETYPE d(2009, 3, 15);
    // Day in the lowest byte, month from bit 8, year from bit 16: 15 + 768 + 131661824 =
    // 131662607. With the year on top, comparing packed values as integers gives calendar order.
    EXPECT_EQ(d.GetPacked(), 15u | 3u << 8 | 2009u << 16);
    EXPECT_EQ(DATETYPE(d.GetPacked()), d);
    EXPECT_TRUE(DATETYPE(2009, 3, 14) < d);
    EXPECT_TRUE(DATETYPE(2008, 12, 31) < d);
    EXPECT_TRUE(DATETYPE(2009, 2, 28) < d);
    EXPECT_FALSE(d < d);
}

TEST(DateType, DaysInMonthFollowsGregorianRule)
{
    EXPECT_EQ(DATETYPE::DaysInMonth(2009, 2), 28);
    EXPECT_EQ(DATETYPE::DaysInMonth(2008, 2), 29);
    EXPECT_EQ(DATETYPE::DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DATETYPE::DaysInMonth(2000, 2), 29);
    // A month outside 1 to 12 gives 0 days, so code that steps month by month must rule it out or
    // it makes no progress.
    EXPECT_EQ(DATETYPE::DaysInMonth(2009, 0), 0);
    EXPECT_EQ(DATETYPE::DaysInMonth(2009, 13), 0);
    EXPECT_EQ(DATETYPE::DaysInMonth(2009, 12), 31);
}

TEST(DateType, DayOfWeek)
{
    EXPECT_EQ(DATETYPE(2009, 3, 15).GetDayOfWeek(), 0); // Sunday
    EXPECT_EQ(DATETYPE(1970, 1, 1).GetDayOfWeek(), 4);  // Thursday
    EXPECT_EQ(DATETYPE(2000, 2, 29).GetDayOfWeek(), 2); // Tuesday
}

TEST(DateType, UnixTimeRoundTrip)
{
    EXPECT_EQ(DATETYPE(1970, 1, 1).ToUnixTime(), 0u);
    EXPECT_EQ(DATETYPE(1970, 1, 2).ToUnixTime(), 86400u);
    EXPECT_EQ(DATETYPE(2009, 3, 15).ToUnixTime(), 1237075200u);
    // Day 49710 since 1970, the last whose midnight fits 32 bits: 49710 * 86400 = 4294944000, and
    // 2^32 - 1 comes 23295 seconds later on the same day.
    EXPECT_EQ(DATETYPE(2106, 2, 7).ToUnixTime(), 4294944000u);
    EXPECT_EQ(FromUnixTime(1237075200u + 86399), DATETYPE(2009, 3, 15));
    EXPECT_EQ(FromUnixTime(4294967295u), DATETYPE(2106, 2, 7));
}

TEST(DateType, UnixTimeOutsideRangeGivesLow32Bits)
{
    ASSERTION_CAPTURE capture;
    // One day before 1970: -86400 seconds.
    EXPECT_EQ(DATETYPE(1969, 12, 31).ToUnixTime(), static_cast<uint32_t>(-86400));
    EXPECT_EQ(capture.Count(), 1u);
    // One day more is 4295030400, and less 2^32 that leaves 63104. A value is still returned, with
    // one report for each call out of range.
    EXPECT_EQ(DATETYPE(2106, 2, 8).ToUnixTime(), 63104u);
    EXPECT_EQ(capture.Count(), 2u);
    EXPECT_EQ(DATETYPE(2106, 2, 7).ToUnixTime(), 4294944000u);
    EXPECT_EQ(capture.Count(), 2u);
}

TEST(DateType, DifferenceIsExactEvenFarApart)
{
    EXPECT_EQ((DATETYPE(2009, 3, 15) - DATETYPE(2009, 3, 14)).GetTotalMilliseconds(), 86400000);
    EXPECT_EQ((DATETYPE(2009, 3, 14) - DATETYPE(2009, 3, 15)).GetTotalMilliseconds(), -86400000);
    // 170 years: more seconds than a 32-bit difference holds.
    const int64_t days = 62092; // 1930-01-01 .. 2100-01-01
    // 170 * 365 + 42 leap days = 62092. The product is 5364748800000 ms, so days has to be a
    // 64-bit number for the multiplication.
    EXPECT_EQ((DATETYPE(2100, 1, 1) - DATETYPE(1930, 1, 1)).GetTotalMilliseconds(), days * 86400000);
}

TEST(DateType, AddSpanKeepsDateOfResultingMoment)
{
    // The date counts as its own midnight, the span is added, and the time of day left over is
    // dropped. So -1 ms gives the day before, while adding 23 hours twice would still give the
    // same day.
    struct Case
    {
        Ymd start;
        int64_t ms;
        Ymd want;
    } cases[] = {
        {{2009, 3, 15}, 23 * 3600000LL, {2009, 3, 15}},
        {{2009, 3, 15}, -1, {2009, 3, 14}},
        {{2009, 3, 1}, -1, {2009, 2, 28}},
        {{2009, 12, 31}, 86400000, {2010, 1, 1}},
        {{2008, 2, 28}, 86400000, {2008, 2, 29}},
        {{2010, 1, 1}, -86400000, {2009, 12, 31}},
    };
    for (const Case& c : cases)
    {
        DATETYPE d(c.start.year, c.start.month, c.start.day);
        d += TIMESPANTYPE(c.ms);
        ExpectDate(d, c.want);
    }
}

TEST(DateType, AddYearsMonthsDaysCarriesAcrossMonthAndYearEnds)
{
    // A day past the end of the target month carries over instead of being cut: 31 January 2009
    // plus a month is 31 February, and 31 - 28 = 3 March; in 2008 it is 2 March. Months carry into
    // years both ways, so February 2009 less 13 months is January 2008.
    struct Case
    {
        Ymd start;
        int years, months, days;
        Ymd want;
    } cases[] = {
        {{2009, 1, 31}, 0, 1, 0, {2009, 3, 3}},    {{2008, 1, 31}, 0, 1, 0, {2008, 3, 2}},
        {{2009, 3, 15}, 0, -1, 0, {2009, 2, 15}},  {{2009, 1, 1}, 0, 0, 365, {2010, 1, 1}},
        {{2008, 1, 1}, 0, 0, 366, {2009, 1, 1}},   {{2009, 12, 31}, 0, 0, 1, {2010, 1, 1}},
        {{2010, 1, 1}, 0, 0, -1, {2009, 12, 31}},  {{2009, 3, 1}, 0, 0, -1, {2009, 2, 28}},
        {{2009, 11, 15}, 0, 3, 0, {2010, 2, 15}},  {{2009, 2, 15}, 0, -13, 0, {2008, 1, 15}},
        {{2009, 1, 15}, 0, -1, 0, {2008, 12, 15}}, {{2009, 5, 5}, 2, 0, 0, {2011, 5, 5}},
        {{2009, 5, 5}, 0, 24, 0, {2011, 5, 5}},    {{2009, 1, 1}, 0, 0, 1000, {2011, 9, 28}},
        {{2009, 1, 1}, 0, 0, -1000, {2006, 4, 7}}, {{2009, 3, 15}, 0, 0, 0, {2009, 3, 15}},
    };
    for (const Case& c : cases)
    {
        DATETYPE d(c.start.year, c.start.month, c.start.day);
        d.AddYearsMonthsDays(c.years, c.months, c.days);
        SCOPED_TRACE(testing::Message() << c.start.year << "-" << c.start.month << "-" << c.start.day << " + "
                                        << c.years << "y " << c.months << "m " << c.days << "d");
        ExpectDate(d, c.want);
    }
}

TEST(DateType, AddYearsMonthsDaysOnUnsetDateChangesNothing)
{
    ASSERTION_CAPTURE capture;
    DATETYPE d;
    d.AddYearsMonthsDays(0, 0, 5); // must end, not walk a month of 0 days forever
    EXPECT_EQ(d, DATETYPE());
    EXPECT_EQ(capture.Count(), 1u);
}

// Wrapping leaves a time from 0 to 86399999 ms. The last case comes to 2000000000 % 24 = 8 hours,
// but that many hours in milliseconds need 64 bits on the way.
TEST(TimeType, SetWrapsIntoOneDay)
{
    EXPECT_EQ(TIMETYPE(25, 0, 0, 0).GetTotalMilliseconds(), 3600000);
    EXPECT_EQ(TIMETYPE(0, 0, -1, 0).GetTotalMilliseconds(), 86399000);
    EXPECT_EQ(TIMETYPE(24, 0, 0, 0).GetTotalMilliseconds(), 0);
    // Far out of range: no overflow on the way.
    EXPECT_EQ(TIMETYPE(2000000000, 0, 0, 0).GetTotalMilliseconds(), (2000000000LL % 24) * 3600000);
}

TEST(TimeType, GettersAndUnsetValue)
{
    const TIMETYPE t(13, 14, 15, 16);
    EXPECT_EQ(t.GetHour(), 13);
    EXPECT_EQ(t.GetMinute(), 14);
    EXPECT_EQ(t.GetSecond(), 15);
    EXPECT_EQ(t.GetMillisecond(), 16);
    const TIMETYPE unset;
    EXPECT_FALSE(unset.IsSet());
    // The unset value is -1 ms, which gives 0 hours, minutes and seconds and a remainder of -1.
    // These three getters cannot tell it from midnight; IsSet can.
    EXPECT_EQ(unset.GetHour(), 0);
    EXPECT_EQ(unset.GetMinute(), 0);
    EXPECT_EQ(unset.GetSecond(), 0);
    EXPECT_EQ(unset.GetMillisecond(), -1);
}

TEST(TimeType, DifferenceAndAddition)
{
    EXPECT_EQ((TIMETYPE(1, 0, 0, 0) - TIMETYPE(2, 0, 0, 0)).GetTotalMilliseconds(), -3600000);
    TIMETYPE t(23, 0, 0, 0);
    t += TIMESPANTYPE(2 * 3600000);
    EXPECT_EQ(t, TIMETYPE(1, 0, 0, 0));
    t += TIMESPANTYPE(-2 * 3600000);
    EXPECT_EQ(t, TIMETYPE(23, 0, 0, 0));
}

TEST(TimeSpanType, PartsOfNegativeSpan)
{
    // 90061001 = 25 * 3600000 + 1 * 60000 + 1 * 1000 + 1. Hours are the largest part and run past
    // 24, and each signed part carries the sign of the whole.
    const TIMESPANTYPE s(-90061001);
    EXPECT_TRUE(s.IsNegative());
    EXPECT_EQ(s.GetHours(), -25);
    EXPECT_EQ(s.GetMinutes(), -1);
    EXPECT_EQ(s.GetSeconds(), -1);
    EXPECT_EQ(s.GetMilliseconds(), -1);
    EXPECT_EQ(s.GetAbsHours(), 25);
    EXPECT_EQ(s.GetAbsMinutes(), 1);
    EXPECT_EQ(s.GetAbsSeconds(), 1);
    EXPECT_EQ(s.GetAbsMillisecondPart(), 1);
    EXPECT_EQ(TIMESPANTYPE(-5, true).GetTotalMilliseconds(), 5);
    TIMESPANTYPE m(-7);
    m.MakeAbsolute();
    EXPECT_EQ(m.GetTotalMilliseconds(), 7);
    EXPECT_EQ(TIMESPANTYPE::FromWords(0xFFFFFFFFu, 0xFFFFFFFFu).GetTotalMilliseconds(), -1);
    EXPECT_EQ(TIMESPANTYPE::FromWords(1u, 1u).GetTotalMilliseconds(), 0x100000001LL);
    // INT64_MIN has no positive counterpart in 64 bits, and negating it would overflow, so the
    // result stops at INT64_MAX, one less than the true size.
    EXPECT_EQ(TIMESPANTYPE(INT64_MIN).GetAbsMilliseconds(), INT64_MAX);
}

TEST(DateTimeType, AddSpanAcrossYearEnd)
{
    DATETIMETYPE dt(DATETYPE(2009, 12, 31), TIMETYPE(23, 59, 59, 500));
    const DATETIMETYPE later = dt + TIMESPANTYPE(600);
    EXPECT_EQ(later, DATETIMETYPE(DATETYPE(2010, 1, 1), TIMETYPE(0, 0, 0, 100)));
    dt -= TIMESPANTYPE(86400000LL * 365);
    EXPECT_EQ(dt, DATETIMETYPE(DATETYPE(2008, 12, 31), TIMETYPE(23, 59, 59, 500)));
}

TEST(DateTimeType, DifferencesAndOrder)
{
    const DATETIMETYPE a(DATETYPE(2009, 3, 15), TIMETYPE(10, 0, 0, 250));
    const DATETIMETYPE b(DATETYPE(2009, 3, 14), TIMETYPE(12, 0, 0, 500));
    EXPECT_EQ((a - b).GetTotalMilliseconds(), 22 * 3600000LL - 250);
    EXPECT_EQ((b - a).GetTotalMilliseconds(), -(22 * 3600000LL - 250));
    EXPECT_EQ((a - DATETYPE(2009, 3, 15)).GetTotalMilliseconds(), 10 * 3600000LL + 250);
    // Subtracting a TIMETYPE compares the time of day alone, 10:00:00.250 less 09:00; subtracting
    // a DATETYPE, as above, measures from its midnight.
    EXPECT_EQ((a - TIMETYPE(9, 0, 0, 0)).GetTotalMilliseconds(), 3600000LL + 250);
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    EXPECT_TRUE(DATETIMETYPE(DATETYPE(2009, 3, 15), TIMETYPE(1)) <
                DATETIMETYPE(DATETYPE(2009, 3, 15), TIMETYPE(2)));
}

TEST(DateTimeType, DefaultIsNotSet)
{
    const DATETIMETYPE dt;
    EXPECT_EQ(dt.GetDate(), DATETYPE());
    EXPECT_FALSE(dt.GetTime().IsSet());
}

TEST(DateTimeType, UnixTime)
{
    const DATETIMETYPE dt(DATETYPE(2009, 3, 15), TIMETYPE(10, 20, 30, 999));
    // 10:20:30 is 36000 + 1200 + 30 = 37230 seconds. The 999 ms are cut off, not rounded up, so
    // the way back gives .000.
    EXPECT_EQ(dt.ToUnixTime(), 1237075200u + 37230u);
    DATETIMETYPE back;
    back.SetFromUnixTime(1237075200u + 37230u);
    EXPECT_EQ(back, DATETIMETYPE(DATETYPE(2009, 3, 15), TIMETYPE(10, 20, 30, 0)));
}

TEST(DateTimeType, FileTimeAndSystemTime)
{
    // 2009-03-15 10:20:30.400 UTC
    const uint64_t steps = (1237075200ULL + 37230) * 10000000 + 4000000 + FILETIME_UNIX_EPOCH;
    const DATETIMETYPE dt(U64ToFileTime(steps));
    EXPECT_EQ(dt, DATETIMETYPE(DATETYPE(2009, 3, 15), TIMETYPE(10, 20, 30, 400)));

    SYSTEMTIME st;
    dt.ToSystemTime(st, true);
    EXPECT_EQ(st.wYear, 2009);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 15);
    EXPECT_EQ(st.wDayOfWeek, 0);
    EXPECT_EQ(st.wHour, 10);
    EXPECT_EQ(st.wMinute, 20);
    EXPECT_EQ(st.wSecond, 30);
    EXPECT_EQ(st.wMilliseconds, 400);

    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(FileTimeToU64(ft), steps);

    DATETIMETYPE fromSt;
    fromSt.SetFromSystemTime(st);
    EXPECT_EQ(fromSt, dt);
}

TEST(SystemTime, ConversionsRefuseOutOfRangeValues)
{
    // One structure serves the whole test, so a bad field is put right before the next is spoiled;
    // otherwise a refusal could have the wrong cause. The time fields not set here must start at
    // zero.
    SYSTEMTIME st;
    st.wYear = 2009;
    st.wMonth = 2;
    st.wDay = 29;
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    st.wDay = 28;
    st.wHour = 24;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    st.wHour = 0;
    st.wYear = 1600;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    st.wYear = 1601;
    st.wMonth = 1;
    st.wDay = 1;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(FileTimeToU64(ft), 0u);

    SYSTEMTIME out;
    const FILETIME tooLate = U64ToFileTime(0x8000000000000000ULL);
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &out));
    EXPECT_FALSE(DATETIMETYPE(U64ToFileTime(0x8000000000000000ULL)).GetTime().IsSet());
}

TEST(DateTimeType, AddSpanOnUnsetPartsIsReported)
{
    ASSERTION_CAPTURE capture;
    // An unset time takes part with its -1 and is reported.
    DATETIMETYPE noTime(DATETYPE(2009, 3, 15), TIMETYPE());
    noTime += TIMESPANTYPE(1001);
    EXPECT_EQ(noTime, DATETIMETYPE(DATETYPE(2009, 3, 15), TIMETYPE(0, 0, 1, 0)));
    EXPECT_EQ(capture.Count(), 1u);
    // Year 0 has no system-time form: reported, value unchanged.
    const DATETIMETYPE yearZero(DATETYPE(0, 1, 1), TIMETYPE(0));
    DATETIMETYPE moved = yearZero;
    moved += TIMESPANTYPE(1000);
    EXPECT_EQ(moved, yearZero);
    EXPECT_EQ(capture.Count(), 2u);
    // A result past the end of system time likewise.
    DATETIMETYPE late(DATETYPE(30000, 1, 1), TIMETYPE(0));
    late += TIMESPANTYPE(INT64_MAX);
    EXPECT_EQ(late, DATETIMETYPE(DATETYPE(30000, 1, 1), TIMETYPE(0)));
    EXPECT_EQ(capture.Count(), 3u);
}

// Every change that would leave the dates Set takes (1930 on, or year 0) is
// reported and leaves the whole value as it was.
TEST(DateArithmetic, ChangeBelowTheSupportedRangeIsRefusedWhole)
{
    ASSERTION_CAPTURE capture;

    DATETYPE first(1930, 1, 1);
    first += TIMESPANTYPE(-1);
    ExpectDate(first, {1930, 1, 1});
    EXPECT_EQ(capture.Count(), 1u);

    // Two hours back from 01:00 on the first day would be 23:00 of 1929.
    const DATETIMETYPE early(DATETYPE(1930, 1, 1), TIMETYPE(1, 0, 0, 0));
    // The + operator reports and hands back the starting value; -= does the same in place, so with
    // the case above the count comes to 3.
    EXPECT_EQ(early + TIMESPANTYPE(-2 * 3600000LL), early);
    DATETIMETYPE moved = early;
    moved -= TIMESPANTYPE(2 * 3600000LL);
    EXPECT_EQ(moved, early);
    EXPECT_EQ(capture.Count(), 3u);
    // Within the range the same step still works.
    EXPECT_EQ(early + TIMESPANTYPE(-3600000LL), DATETIMETYPE(DATETYPE(1930, 1, 1), TIMETYPE(0)));

    // Each row lands just outside the range: 1930-03-01 less 3 months is 1929-12-01, 1931-06-01
    // less 2 years is 1929-06-01, and year 0 plus 1 is year 1.
    struct Case
    {
        Ymd start;
        int years, months, days;
    } refused[] = {
        {{1930, 1, 1}, 0, 0, -1},
        {{1930, 3, 1}, 0, -3, 0},
        {{1931, 6, 1}, -2, 0, 0},
        {{0, 3, 1}, 1, 0, 0}, // year 0 stands alone: no year 1 to 1929
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(testing::Message() << c.start.year << "-" << c.start.month << "-" << c.start.day);
        DATETYPE d(c.start.year, c.start.month, c.start.day);
        const size_t before = capture.Count();
        d.AddYearsMonthsDays(c.years, c.months, c.days);
        ExpectDate(d, c.start);
        EXPECT_EQ(capture.Count(), before + 1);
    }
    DATETYPE lowest(1930, 1, 2);
    lowest.AddYearsMonthsDays(0, 0, -1);
    ExpectDate(lowest, {1930, 1, 1});
}
