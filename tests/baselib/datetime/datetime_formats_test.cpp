/*
 * Drives the date and time formatters from tables of values and literal texts, in both directions
 * and with both narrow and wide strings. Date rows choose a formatter by a one-letter code, while
 * time rows point straight at formatter objects. The parse tables start from a known value, so
 * that a refusal can be told from a partial write. Where a failure is also meant to be reported,
 * an ASSERTION_CAPTURE counts the reports.
 */
#include "baselib/datetime/datetime_formats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "baselib/debugtools/assert.h"

namespace
{
// Keeps the low byte of each 16-bit unit and stops at the first zero unit. That is exact for the
// ASCII texts compared here, but U+0141 would come out as 'A', so it cannot check other text.
std::string Narrow(const WSTRING& s)
{
    std::string out;
    for (const char16_t* p = s.c_str(); *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

// Letter case matters: 'Y' puts the month before the day, 'y' the day before the month. A letter
// without a case of its own, such as 'R' in the tables, gives the RFC 1123 format, and sep is then
// dropped.
std::unique_ptr<DATE_FORMAT> MakeDateFormat(char kind, char sep)
{
    switch (kind)
    {
    case 'Y':
        return std::make_unique<DATE_FORMAT_YMD>(sep);
    case 'y':
        return std::make_unique<DATE_FORMAT_YDM>(sep);
    case 'D':
        return std::make_unique<DATE_FORMAT_DMY>(sep);
    case 'M':
        return std::make_unique<DATE_FORMAT_MDY>(sep);
    default:
        return std::make_unique<DATE_FORMAT_RFC1123>();
    }
}
} // namespace

TEST(DateFormat, FormatsInEachFieldOrder)
{
    // The first row fixes a special case: year first with '.' ends both the long and the short
    // text with one more '.', which the pattern does not show. With '-' there is no such ending,
    // nor for day first with '.'.
    struct Case
    {
        char kind; // Y ymd, y ydm, D dmy, M mdy, R rfc1123
        char sep;
        int year, month, day;
        const char* text;
        const char* shortText; // null: no short form
        const char* pattern;
    } cases[] = {
        {'Y', '.', 2009, 3, 15, "2009.03.15.", "03.15.", "YYYY.MM.DD"},
        {'Y', '-', 2009, 3, 15, "2009-03-15", "03-15", "YYYY-MM-DD"},
        {'y', '/', 2009, 3, 5, "2009/05/03", "05/03", "YYYY/DD/MM"},
        {'D', '/', 2009, 3, 5, "05/03/2009", "05/03", "DD/MM/YYYY"},
        {'M', '-', 2009, 3, 5, "03-05-2009", "03-05", "MM-DD-YYYY"},
        {'D', '.', 0, 1, 1, "01.01.0000", "01.01", "DD.MM.YYYY"},
        {'R', ' ', 2009, 3, 15, "Sun, 15 Mar 2009", nullptr, "Dow, DD Mon YYYY"},
        {'R', ' ', 2010, 1, 5, "Tue, 05 Jan 2010", nullptr, "Dow, DD Mon YYYY"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto format = MakeDateFormat(c.kind, c.sep);
        const DATETYPE date(c.year, c.month, c.day);
        CSTRING narrow;
        format->Format(date, narrow);
        EXPECT_STREQ(narrow.c_str(), c.text);
        EXPECT_EQ(Narrow(format->FormatWSTRING(date)), c.text);
        EXPECT_STREQ(format->FormatCSTRING(date).c_str(), c.text);
        EXPECT_STREQ(format->GetPattern().c_str(), c.pattern);
        if (c.shortText)
        {
            WSTRING shortText;
            format->FormatShort(date, shortText);
            EXPECT_EQ(Narrow(shortText), c.shortText);
        }
    }
}

TEST(DateFormat, ParsesOrRefusesLeavingDateUnchanged)
{
    // In rows with ok false the three numbers are fillers. The year-month-day order lets the day
    // be left out, so "2009/3" gives 1 March, while "2009/15" for 'y' and "05/03" for 'D' are
    // refused.
    struct Case
    {
        char kind;
        const char* text;
        bool ok;
        int year, month, day;
    } cases[] = {
        {'Y', "2009.03.15.", true, 2009, 3, 15},
        {'Y', "2009-3-15", true, 2009, 3, 15},
        {'Y', "2009/3", true, 2009, 3, 1},  // year and month: the first of the month
        {'Y', " 2009 . 3", false, 0, 0, 0}, // the separator is the character after the number
        {'Y', "2009.02.30", false, 0, 0, 0},
        {'Y', "2009.13.01", false, 0, 0, 0},
        {'Y', "2009", false, 0, 0, 0},
        {'Y', "", false, 0, 0, 0},
        {'Y', "1929.12.31", false, 0, 0, 0},
        {'Y', "99999999999.1.1", false, 0, 0, 0},
        {'y', "2009/15/03", true, 2009, 3, 15},
        {'y', "2009/15", false, 0, 0, 0},
        {'D', "5-3-2009", true, 2009, 3, 5},
        {'D', "05/03/2009", true, 2009, 3, 5},
        {'D', "05/03", false, 0, 0, 0},
        {'D', "29/02/2009", false, 0, 0, 0},
        {'D', "29/02/2008", true, 2008, 2, 29},
        {'M', "3/5/2009", true, 2009, 3, 5},
        {'M', "13/5/2009", false, 0, 0, 0},
        {'R', "Sun, 15 mar 2009", true, 2009, 3, 15},
        {'R', "Xyz, 15 MAR 2009 10:00:00 GMT", true, 2009, 3, 15},
        {'R', "Sun, 15 Mrz 2009", false, 0, 0, 0},
        {'R', "Sun, 30 Feb 2009", false, 0, 0, 0},
        {'R', "Sun, 15 Mar", true, 0, 3, 15},       // a missing year reads as 0, which is a valid year
        {'R', "Sun, 15 Mar 12345", false, 0, 0, 0}, // not read as 1234
        {'R', "Sun, 15 Mar 2009123", false, 0, 0, 0},
        {'R', "Sun", false, 0, 0, 0},
        {'R', "", false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The formatter is made with '.', yet rows with '-' and '/' parse, so the separator given
        // here governs writing and not reading.
        const auto format = MakeDateFormat(c.kind, '.');
        const DATETYPE before(2001, 7, 8);
        DATETYPE narrow = before;
        EXPECT_EQ(format->Parse(CSTRING(c.text), narrow), c.ok);
        DATETYPE wide = before;
        EXPECT_EQ(format->Parse(WSTRING(c.text, static_cast<int>(strlen(c.text))), wide), c.ok);
        const DATETYPE want = c.ok ? DATETYPE(c.year, c.month, c.day) : before;
        EXPECT_EQ(narrow, want);
        EXPECT_EQ(wide, want);
    }
}

TEST(DateFormat, RfcHasNoShortFormAndSkipsUnsetDate)
{
    const DATE_FORMAT_RFC1123 format;
    WSTRING text(u"kept");
    {
        ASSERTION_CAPTURE capture;
        format.FormatShort(DATETYPE(2009, 3, 15), text);
        EXPECT_EQ(capture.Count(), 1u);
    }
    EXPECT_EQ(Narrow(text), "kept");
    EXPECT_TRUE(format.FormatCSTRING(DATETYPE()).IsEmpty());
    // Four year digits is all the form has; a longer year has no text that reads back.
    {
        ASSERTION_CAPTURE capture;
        // Each of the two calls reports once, hence 2 below. Year 12345 is legal in a DATETYPE; it
        // is the format that refuses it.
        EXPECT_TRUE(format.FormatCSTRING(DATETYPE(12345, 3, 15)).IsEmpty());
        EXPECT_TRUE(format.FormatWSTRING(DATETYPE(12345, 3, 15)).IsEmpty());
        EXPECT_EQ(capture.Count(), 2u);
    }
    // The limits of what can be written and read back: 9999 is the last year of four digits, year
    // 0 is written as 0000, and 1930 is the first year accepted after 0.
    for (const DATETYPE& d : {DATETYPE(9999, 12, 31), DATETYPE(0, 1, 1), DATETYPE(1930, 1, 1)})
    {
        DATETYPE back;
        EXPECT_TRUE(format.Parse(format.FormatCSTRING(d), back));
        EXPECT_EQ(back, d);
    }
    // Non-ASCII text never matches a month name.
    DATETYPE date;
    EXPECT_FALSE(format.Parse(WSTRING(u"Sun, 15 M\u00E4r 2009"), date));
}

TEST(DateFormat, ValueDelegatesToFormat)
{
    const DATE_FORMAT_YMD ymd('.');
    DATETYPE date(2009, 3, 15);
    EXPECT_STREQ(date.ToCSTRING(ymd).c_str(), "2009.03.15.");
    EXPECT_EQ(Narrow(date.ToWSTRING(ymd)), "2009.03.15.");
    EXPECT_TRUE(date.FromString(CSTRING("2010.12.31"), ymd));
    EXPECT_EQ(date, DATETYPE(2010, 12, 31));
    // February has no 31st, so the parse fails and the date must still hold the value from the
    // call before.
    EXPECT_FALSE(date.FromString(CSTRING("2010.02.31"), ymd));
    EXPECT_EQ(date, DATETYPE(2010, 12, 31));
}

TEST(TimeFormat, FormatsAndParses)
{
    const TIME_FORMAT_HMS_MS hmsMs;
    const TIME_FORMAT_HMS_DASH dash;
    const TIME_FORMAT_HMS hms;
    const TIME_FORMAT_HM hm;
    const TIME_FORMAT_HHMM hhmm;
    // The rows keep pointers to the formatters above, so those must be declared first and outlive
    // the table. Hour 1 is written "01" by hmsMs, dash and hhmm, but "1" by hms and hm.
    struct FormatCase
    {
        const TIME_FORMAT* format;
        TIMETYPE time;
        const char* text;
    } formats[] = {
        {&hmsMs, TIMETYPE(1, 2, 3, 4), "01:02:03.004"}, {&hmsMs, TIMETYPE(23, 59, 59, 999), "23:59:59.999"},
        {&hmsMs, TIMETYPE(), "00:00:00.-01"}, // an unset time writes its -1 millisecond
        {&dash, TIMETYPE(1, 2, 3, 4), "01-02-03"},      {&hms, TIMETYPE(1, 2, 3, 4), "1:02:03"},
        {&hms, TIMETYPE(13, 2, 3, 4), "13:02:03"},      {&hm, TIMETYPE(1, 2, 3, 4), "1:02"},
        {&hhmm, TIMETYPE(1, 2, 3, 4), "01:02"},
    };
    for (const FormatCase& c : formats)
    {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.format->FormatCSTRING(c.time).c_str(), c.text);
        EXPECT_EQ(Narrow(c.format->FormatWSTRING(c.time)), c.text);
        EXPECT_STREQ(c.format->Format3CSTRING(c.time).c_str(), c.text);
        EXPECT_TRUE(c.format->Format2CSTRING(c.time).IsEmpty());
        EXPECT_TRUE(c.format->Format2WSTRING(c.time).IsEmpty());
    }

    struct ParseCase
    {
        const TIME_FORMAT* format;
        const char* text;
        bool ok;
        // Milliseconds since midnight. "1:2:3" is 3600000 + 120000 + 3000 = 3723000. Values
        // outside a day wrap: 25 hours become 1, and -1 second becomes 86400000 - 1000 = 86399000.
        int32_t ms;
    } parses[] = {
        {&hmsMs, "1:2:3", true, 3723000},
        {&hmsMs, "01:02:03.004", true, 3723004},
        {&hmsMs, "25:00:00", true, 3600000}, // wraps
        {&hmsMs, "0:0:-1", true, 86399000},
        {&hmsMs, "10:20", false, 0},
        {&hmsMs, "", false, 0},
        {&dash, "1-2-3", true, 3723000},
        {&dash, "1:2:3", false, 0},
        {&hms, "1:2:3", true, 3723000},
        {&hms, "1:2", false, 0},
        {&hm, "1:2", true, 3720000},
        {&hm, "1", false, 0},
        {&hhmm, "01:02", true, 3720000},
        {&hhmm, "x", false, 0},
    };
    for (const ParseCase& c : parses)
    {
        SCOPED_TRACE(c.text);
        TIMETYPE narrow(777);
        EXPECT_EQ(c.format->Parse(CSTRING(c.text), narrow), c.ok);
        EXPECT_EQ(narrow.GetTotalMilliseconds(), c.ok ? c.ms : 777);
        TIMETYPE wide(777);
        EXPECT_EQ(c.format->Parse(WSTRING(c.text, static_cast<int>(strlen(c.text))), wide), c.ok);
        EXPECT_EQ(wide.GetTotalMilliseconds(), c.ok ? c.ms : 777);
    }
}

TEST(TimeFormat, ValueDelegatesToFormat)
{
    const TIME_FORMAT_HMS_MS format;
    TIMETYPE time(10, 20, 30, 40);
    EXPECT_STREQ(time.ToCSTRING(format).c_str(), "10:20:30.040");
    EXPECT_EQ(Narrow(time.ToWSTRING(format)), "10:20:30.040");
    // The part after the dot is read as a whole number of milliseconds, not as a fraction: ".4" is
    // 4 ms, not 400.
    EXPECT_TRUE(time.FromString(CSTRING("1:2:3.4"), format));
    EXPECT_EQ(time, TIMETYPE(1, 2, 3, 4));
}
TEST(ParseDateTime, FindsDayMonthYearAndTime)
{
    const TIMETYPE t102030(10, 20, 30, 0);
    // Date and time can fail separately: "Mrz", 30 February and a day number too large to hold
    // leave the date unset but keep 10:20:30. A one-digit hour, by contrast, loses both, even
    // though its date part is well formed.
    struct Case
    {
        const char* text;
        DATETIMETYPE want;
        size_t reports; // an unknown month name is reported
    } cases[] = {
        {"Sun, 15 Mar 2009 10:20:30 GMT", DATETIMETYPE(DATETYPE(2009, 3, 15), t102030), 0},
        {"15 mar 2009 10:20:30", DATETIMETYPE(DATETYPE(2009, 3, 15), t102030), 0},
        {"1 DEC 2010  23:59:59", DATETIMETYPE(DATETYPE(2010, 12, 1), TIMETYPE(23, 59, 59, 0)), 0},
        {"Sun, 15 Mrz 2009 10:20:30 GMT", DATETIMETYPE(DATETYPE(), t102030), 1},
        {"30 Feb 2009 10:20:30", DATETIMETYPE(DATETYPE(), t102030), 0},
        {"99999999999999999999 Mar 2009 10:20:30", DATETIMETYPE(DATETYPE(), t102030), 0},
        {"15 Mar 2009 1:20:30", DATETIMETYPE(), 0},
        {"", DATETIMETYPE(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERTION_CAPTURE capture;
        EXPECT_EQ(ParseDateTime(CSTRING(c.text)), c.want);
        EXPECT_EQ(capture.Count(), c.reports);
    }
}
