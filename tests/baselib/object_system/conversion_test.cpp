/*
 * Checks how a VALUE converts to numbers, texts, dates, times and coordinates, and how it is read
 * from, written to and compared with typed models. The number and text conversions run from tables
 * with one row per kind of source value. Conversions that do not apply return false and leave a
 * report, which ASSERTION_CAPTURE collects for counting. Several cases fix how values are cut,
 * clamped or rounded when the target cannot hold them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "baselib/datamodel/model_type.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/object_system/value.h"
#include "object_test_support.h"

namespace
{
// The scale between coordinate numbers and stored integers: 1.5 becomes 12582912. It is a power of
// two, so the fractions used here convert exactly.
constexpr int32_t kUnits = 8388608;

// A value of each source tag the table names.
VALUE Source(const char* kind)
{
    const std::string k = kind;
    if (k == "empty")
        return VALUE();
    if (k == "int")
        return VALUE(-7);
    if (k == "int64")
        return VALUE::Int64((int64_t(3) << 32) | 9);
    if (k == "text")
        return VALUE(" 12abc", VALUE::T_TEXT);
    if (k == "wide")
        return VALUE(u"-7x");
    if (k == "double")
        return VALUE(-3.9);
    return VALUE::Identifier(5);
}

TEST(ValueConversion, NumbersByTag)
{
    struct CASE
    {
        const char* source;
        int32_t asInt;
        bool int64Applies;
        int64_t asInt64;
        bool doubleApplies;
        double asDouble;
        const char* report; // reported by the int64 or double conversion
    };
    // The integer column shows the cuts: the int64 source keeps its low 32 bits, giving 9, and
    // -3.9 is cut toward zero to -3. Text is read up to the first character that does not fit,
    // after leading blanks, so " 12abc" gives 12. Wide text converts to int but to neither of the
    // other two.
    const CASE cases[] = {
        {"empty", 0, false, 0, false, 0.0, "Cannot convert parameter"},
        {"int", -7, true, -7, true, -7.0, nullptr},
        {"int64", 9, true, (int64_t(3) << 32) | 9, true, double((int64_t(3) << 32) | 9), nullptr},
        {"text", 12, false, 0, true, 12.0, "Cannot convert parameter"},
        {"wide", -7, false, 0, false, 0.0, "Cannot convert parameter"},
        {"double", -3, true, -3, true, -3.9, nullptr},
        {"identifier", 0, false, 0, false, 0.0, "Cannot convert parameter"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.source);
        ASSERTION_CAPTURE capture;
        const VALUE v = Source(c.source);
        EXPECT_EQ(v.toInt(), c.asInt);
        // Starting from 1 shows that a conversion that does not apply still writes 0 to its
        // output.
        int64_t n = 1;
        EXPECT_EQ(v.tryInt64(n), c.int64Applies);
        EXPECT_EQ(n, c.asInt64);
        double d = 1.0;
        EXPECT_EQ(v.tryDouble(d), c.doubleApplies);
        EXPECT_DOUBLE_EQ(d, c.asDouble);
        if (c.report != nullptr)
            EXPECT_TRUE(Reported(capture, c.report));
        else
            EXPECT_EQ(capture.Count(), 0u);
    }
}

TEST(ValueConversion, TextWithoutANumberGivesZeroAfterAReport)
{
    ASSERTION_CAPTURE capture;
    double d = 1.0;
    // The conversion counts as applied although no digits were found, so the return value alone
    // does not tell "abc" from "0"; the report does.
    EXPECT_TRUE(VALUE("abc", VALUE::T_TEXT).tryDouble(d));
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(CountReports(capture, "0"), 1);
}

TEST(ValueConversion, OutOfRangeDoublesClamp)
{
    // Numbers too large for the target stop at its limit, whether they come from a double or from
    // text, and NaN becomes 0. In the last line the limit is reached after scaling to coordinate
    // units.
    EXPECT_EQ(VALUE(1e300).toInt(), INT32_MAX);
    EXPECT_EQ(VALUE(-1e300).toInt(), INT32_MIN);
    EXPECT_EQ(VALUE(1e300).toInt64(), INT64_MAX);
    EXPECT_EQ(VALUE(std::nan("")).toInt(), 0);
    EXPECT_EQ(VALUE("99999999999", VALUE::T_TEXT).toInt(), INT32_MAX);
    EXPECT_EQ(VALUE(1e10).toCoordinateUnits(), INT32_MAX);
}

TEST(ValueConversion, Texts)
{
    struct CASE
    {
        VALUE value;
        bool applies;
        const char* narrow;
        const char16_t* wide;
    };
    // Narrow and wide text map character by character, so byte E9 becomes U+00E9 and back. Doubles
    // are written with six decimals.
    const CASE cases[] = {
        {VALUE(), true, "", u""},
        {VALUE(-12), true, "-12", u"-12"},
        {VALUE::Int64(int64_t(1) << 40), true, "1099511627776", u"1099511627776"},
        {VALUE(0.5), true, "0.500000", u"0.500000"},
        {VALUE("\xE9t\xE9", VALUE::T_TEXT), true, "\xE9t\xE9", u"\u00E9t\u00E9"},
        {VALUE(u"abc"), true, "abc", u"abc"},
        {VALUE::Identifier(1), false, "", u""},
    };
    for (const CASE& c : cases)
    {
        ASSERTION_CAPTURE capture;
        CSTRING narrow;
        WSTRING wide;
        EXPECT_EQ(c.value.toCSTRING(narrow), c.applies);
        EXPECT_EQ(c.value.toWSTRING(wide), c.applies);
        if (c.applies)
        {
            EXPECT_STREQ(narrow.c_str(), c.narrow);
            EXPECT_TRUE(wide == c.wide);
            EXPECT_EQ(capture.Count(), 0u);
        }
        else
        {
            // Two reports, one from the narrow and one from the wide conversion.
            EXPECT_EQ(CountReports(capture, "Cannot convert parameter"), 2);
        }
    }
}

// Keeps the text of every line on channel "main".
class LINE_SINK : public DEBUG_LOG_SINK
{
public:
    // The sink writes to a vector owned by the test, which must stay alive as long as the logger
    // may still call the sink.
    explicit LINE_SINK(std::vector<std::string>* lines) : mLines(lines) {}
    bool Accept(int, const char* channel) override { return std::string(channel) == "main"; }
    void Write(const LOG_RECORD& record) override { mLines->push_back(record.text); }
    const char* GetName() const override { return "lines"; }

private:
    std::vector<std::string>* mLines;
};

TEST(ValueConversion, NarrowingAWideCharacterAbove255IsLoggedReportedAndCut)
{
    std::vector<std::string> lines;
    DEBUG_LOGGER::GetInstance()->AddSink(new LINE_SINK(&lines));
    {
        ASSERTION_CAPTURE capture;
        CSTRING out;
        EXPECT_TRUE(VALUE(u"xyz").toCSTRING(out));
        EXPECT_STREQ(out.c_str(), "xyz");
        EXPECT_EQ(capture.Count(), 0u);
        EXPECT_TRUE(lines.empty());

        // U+0142 does not fit in a byte and keeps its low part, 0x42, which is 'B'. The conversion
        // still returns true, so the log lines and the report are the signs of the loss.
        EXPECT_TRUE(VALUE(u"a\u0142").toCSTRING(out));
        EXPECT_EQ(out.GetLength(), 2);
        EXPECT_EQ(uint8_t(out.c_str()[1]), 0x42);
        EXPECT_EQ(CountReports(capture, "0"), 1);
    }
    // The logger is stopped before the collected lines are examined and before their vector goes
    // out of scope.
    DEBUG_LOGGER::GetInstance()->Stop();
    std::vector<std::string> ours;
    for (const std::string& line : lines)
        if (line.rfind("Result = ", 0) == 0 || line.rfind("ws[", 0) == 0)
            ours.push_back(line);
    ASSERT_EQ(ours.size(), 3u);
    EXPECT_EQ(ours[0], "Result = (aB)");
    EXPECT_EQ(ours[1], "ws[0] = 0x00000061 'a'");
    EXPECT_EQ(ours[2].rfind("ws[1] = 0x00000142", 0), 0u);
}

TEST(ValueConversion, DatesTimesAndSpans)
{
    DATETYPE date;
    // The integer type decides the reading: a 32-bit value is a packed date, while a 64-bit value
    // counts seconds since 1970, so 86400 is the second of January.
    EXPECT_TRUE(VALUE(int32_t(DATETYPE(2024, 2, 29).GetPacked())).toDate(date));
    EXPECT_EQ(date, DATETYPE(2024, 2, 29));
    EXPECT_TRUE(VALUE::Int64(86400).toDate(date));
    EXPECT_EQ(date, DATETYPE(1970, 1, 2));

    TIMETYPE time;
    // A time wraps at midnight: one day and one millisecond leaves 1.
    EXPECT_TRUE(VALUE::Int64(86400000 + 1).toTime(time));
    EXPECT_EQ(time.GetTotalMilliseconds(), 1);

    DATETIMETYPE dt;
    EXPECT_TRUE(VALUE(86400 + 61).toDateTime(dt));
    EXPECT_EQ(dt.ToUnixTime(), 86400u + 61);

    TIMESPANTYPE span;
    EXPECT_TRUE(VALUE(-5).toTimeSpan(span));
    EXPECT_EQ(span.GetTotalMilliseconds(), -5);

    ASSERTION_CAPTURE capture;
    EXPECT_FALSE(VALUE(0.5).toDate(date));
    EXPECT_FALSE(VALUE("x", VALUE::T_TEXT).toTimeSpan(span));
    EXPECT_EQ(CountReports(capture, "Cannot convert parameter"), 2);
}

TEST(ValueConversion, Coordinates)
{
    GCOOR c;
    EXPECT_TRUE(VALUE("48.5,-2.25", VALUE::T_TEXT).toGcoor(c));
    // The text has Lat first and Long second, the reverse of the member order in GCOOR's braces.
    EXPECT_EQ(c.Lat, int32_t(48.5 * kUnits));
    EXPECT_EQ(c.Long, int32_t(-2.25 * kUnits));

    GCOOR untouched;
    EXPECT_FALSE(VALUE("48.5", VALUE::T_TEXT).toGcoor(untouched));
    EXPECT_EQ(untouched, GCOOR());

    // Long high, Lat low as unsigned: a negative Lat survives the round trip.
    const int64_t packed = int64_t((uint64_t(uint32_t(-5)) << 32) | uint32_t(-1));
    GCOOR split;
    EXPECT_TRUE(VALUE::Int64(packed).toGcoor(split));
    EXPECT_EQ(split.Long, -5);
    EXPECT_EQ(split.Lat, -1);

    EXPECT_EQ(VALUE(-0.5 / kUnits).toCoordinateUnits(), -1); // half away from zero
    EXPECT_EQ(VALUE("1.5", VALUE::T_TEXT).toCoordinateUnits(), kUnits + kUnits / 2);
    // An integer is taken as units already and is not scaled, unlike text and doubles.
    EXPECT_EQ(VALUE(123).toCoordinateUnits(), 123);
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(VALUE().toCoordinateUnits(), 0);
    EXPECT_EQ(CountReports(capture, "0"), 1);
}

TEST(ValueConversion, ReadFromModels)
{
    TYPED_MODEL<bool> flag(true);
    VALUE v;
    // The second argument changes the reading by model kind: it inverts a bool, so true reads as
    // 0, and for the text models below it switches between narrow and wide.
    v.readFromModel(&flag, true);
    EXPECT_TRUE(v.isInteger());
    EXPECT_EQ(v.getInt(), 0);
    v.readFromModel(&flag, false);
    EXPECT_EQ(v.getInt(), 1);

    TYPED_MODEL<CSTRING> text(CSTRING("n"));
    v.readFromModel(&text, true);
    EXPECT_EQ(v.nType(), VALUE::T_WTEXT);
    TYPED_MODEL<WSTRING> wide(WSTRING(u"w"));
    v.readFromModel(&wide, true);
    EXPECT_EQ(v.nType(), VALUE::T_TEXT);

    TYPED_MODEL<GCOOR> coordinate(GCOOR{5, -1});
    v.readFromModel(&coordinate, false);
    GCOOR back;
    EXPECT_TRUE(v.toGcoor(back));
    EXPECT_EQ(back, (GCOOR{5, -1}));

    TYPED_MODEL<TIMETYPE> time(TIMETYPE(-1));
    v.readFromModel(&time, false);
    EXPECT_EQ(v.getInt64(), -1);

    TYPED_MODEL<DATETYPE> date(DATETYPE(2020, 1, 2));
    v.readFromModel(&date, false);
    EXPECT_EQ(uint32_t(v.getInt()), DATETYPE(2020, 1, 2).GetPacked());
}

TEST(ValueConversion, WriteToModels)
{
    TYPED_MODEL<int32_t> number(0);
    // The result is 1 when the model was changed. Here 2.5 is cut to 2 and stored; writing 2 again
    // changes nothing and gives 0.
    EXPECT_EQ(VALUE(2.5).writeToModel(&number, false), 1);
    EXPECT_EQ(number.GetValue(), 2);
    EXPECT_EQ(VALUE(2).writeToModel(&number, false), 0);

    TYPED_MODEL<bool> flag(false);
    // With the flag set the value is inverted on the way in, so 0 stores true.
    EXPECT_EQ(VALUE(0).writeToModel(&flag, true), 1);
    EXPECT_TRUE(flag.GetValue());

    TYPED_MODEL<int64_t> qword(7);
    {
        ASSERTION_CAPTURE capture;
        // Text does not convert to a 64-bit integer, so the result is 0 and the model keeps 7. The
        // same 0 stands for an equal value and for a failed conversion.
        EXPECT_EQ(VALUE("9", VALUE::T_TEXT).writeToModel(&qword, false), 0);
        EXPECT_EQ(qword.GetValue(), 7);
    }
    TYPED_MODEL<double> real(1.5);
    {
        // A text without a number leaves the model alone.
        ASSERTION_CAPTURE capture;
        EXPECT_EQ(VALUE("none", VALUE::T_TEXT).writeToModel(&real, false), 0);
        EXPECT_EQ(real.GetValue(), 1.5);
        EXPECT_EQ(CountReports(capture, "0"), 1);
    }
    EXPECT_EQ(VALUE("2.25", VALUE::T_TEXT).writeToModel(&real, false), 1);
    EXPECT_EQ(real.GetValue(), 2.25);

    TYPED_MODEL<GCOOR> coordinate;
    EXPECT_EQ(VALUE("1,2", VALUE::T_TEXT).writeToModel(&coordinate, false), 1);
    // "1,2" is Lat 1 and Long 2, hence the doubled first member.
    EXPECT_EQ(coordinate.GetValue(), (GCOOR{2 * kUnits, kUnits}));

    TYPED_MODEL<WSTRING> wide;
    EXPECT_EQ(VALUE(12).writeToModel(&wide, false), 1);
    EXPECT_TRUE(wide.GetValue() == u"12");
}

TEST(ValueConversion, EqualsModels)
{
    TYPED_MODEL<bool> flag(true);
    // Any nonzero integer matches a true flag, so 3 does.
    EXPECT_TRUE(VALUE(3).equalsModel(&flag));
    EXPECT_FALSE(VALUE(3.0).equalsModel(&flag)); // only integers compare
    TYPED_MODEL<int32_t> number(2);
    // The value is converted to the model's type before comparing: 2.9 is cut to 2, and for the
    // text model below the integer 12 becomes "12".
    EXPECT_TRUE(VALUE(2.9).equalsModel(&number));
    TYPED_MODEL<CSTRING> text(CSTRING("12"));
    EXPECT_TRUE(VALUE("12", VALUE::T_TEXT).equalsModel(&text));
    EXPECT_TRUE(VALUE(12).equalsModel(&text));
    TYPED_MODEL<TIMESPANTYPE> span(TIMESPANTYPE(5));
    EXPECT_TRUE(VALUE(5).equalsModel(&span));
    TYPED_MODEL<GCOOR> coordinate(GCOOR{3, 3});
    EXPECT_TRUE(VALUE(3).equalsModel(&coordinate));

    ASSERTION_CAPTURE capture;
    TYPED_MODEL<DATETIMETYPE> dt;
    // Comparison with a date and time model is not supported: it reports and gives false whatever
    // the value.
    EXPECT_FALSE(VALUE(0).equalsModel(&dt));
    EXPECT_EQ(CountReports(capture, "false"), 1);
}

TEST(ValueConversion, ModelReferences)
{
    TYPED_MODEL<int32_t> number(1);
    EXPECT_EQ(VALUE(static_cast<MODEL*>(&number)).isModelRef(), &number);
    EXPECT_EQ(VALUE().isModelRef(), nullptr);
    EXPECT_EQ(VALUE("no.such.model", VALUE::T_MODELPATH).isModelRef(), nullptr); // no root
    // Capturing starts here, so the count covers the integer alone. An integer is neither a
    // reference nor empty, and asking it for a model gives null and a report.
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(VALUE(1).isModelRef(), nullptr);
    EXPECT_EQ(CountReports(capture, "isModelRef() || isEmpty()"), 1);
}
} // namespace
