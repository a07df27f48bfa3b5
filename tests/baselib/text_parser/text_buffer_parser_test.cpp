/*
 * Checks a parser that walks a position through a character buffer it is given, in narrow and wide
 * form. Skips and reads move the position only on success, and finds move it to the match, or past
 * it when asked. The number tests use tables that hold the result, the value and the characters
 * consumed, so a failed read can be shown to change nothing. Q23 and Offset supply the expected
 * values and positions. The last tests cover saved states, positions outside the buffer, which are
 * reported and clamped, and UTF-16 text.
 */
#include "baselib/buffers/text_buffer_parser.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Fixed point with 23 fraction bits: 12.5 becomes 12.5 * 8388608 = 104857600. The argument must be
// at least 0 and below 512, since 512 * 2^23 is 2^32 and no longer fits. The cast drops what is
// left below the last bit.
constexpr std::uint32_t Q23(double v)
{
    return static_cast<std::uint32_t>(v * (1 << 23));
}

// Characters consumed since the start of the buffer, the measure the tests use to tell whether a
// call moved the position.
int Offset(const CTEXT_BUFFER_PARSER& p)
{
    return static_cast<int>(p.at() - p.begin());
}

TEST(TextBufferParser, ConstructorsCoverTheirBuffer)
{
    const char text[] = "abc";
    EXPECT_EQ(CTEXT_BUFFER_PARSER(text).Remaining(), 3);
    EXPECT_EQ(CTEXT_BUFFER_PARSER(text, 2).Remaining(), 2);
    // A negative count gives an empty parser rather than one that reaches backwards.
    EXPECT_EQ(CTEXT_BUFFER_PARSER(text, -5).Remaining(), 0);
    EXPECT_EQ(CTEXT_BUFFER_PARSER(text + 1, text + 3).Remaining(), 2);
    EXPECT_EQ(CTEXT_BUFFER_PARSER(text + 3, text + 1).Remaining(), 0); // reversed: empty
    const std::vector<char> v = {'x', 'y'};
    EXPECT_EQ(CTEXT_BUFFER_PARSER(v.begin(), v.end()).Remaining(), 2);
    const CSTRING s("hello");
    EXPECT_EQ(CTEXT_BUFFER_PARSER(CSTRING_RANGE(s)).Remaining(), 5);
    CTEXT_BUFFER_PARSER empty;
    EXPECT_TRUE(empty.AtEnd());
    EXPECT_EQ(empty.Remaining(), 0);
    EXPECT_FALSE(empty.SkipChar('a'));
    EXPECT_EQ(empty.FindChar('a'), nullptr);
    std::uint32_t u;
    EXPECT_FALSE(empty.ReadUnsigned(u));
    // Skipping blanks succeeds even when there are none, unlike the other skips and reads on an
    // empty buffer.
    EXPECT_TRUE(empty.SkipBlanks());
}

TEST(TextBufferParser, SkipsMoveOnlyOnAMatch)
{
    CTEXT_BUFFER_PARSER p("key=yes;1 \t\r\n x");
    EXPECT_FALSE(p.SkipText("kez"));
    EXPECT_FALSE(p.SkipText("key=yes;1 \t\r\n xx")); // longer than what remains
    EXPECT_TRUE(p.SkipText(""));
    EXPECT_TRUE(p.SkipText("key"));
    EXPECT_FALSE(p.SkipChar(':'));
    EXPECT_TRUE(p.SkipChar('='));
    bool flag = false;
    // The next character is 'y', neither of the two given, so the read fails and flag keeps its
    // value. Of the two characters, the first stands for false and the second for true, as the
    // later read of '1' shows.
    EXPECT_FALSE(p.ReadFlag(flag, 'n', 'x'));
    // The count limits the match to the "y", which moves the position from 4 to 5 and leaves "es"
    // for the set tests below.
    EXPECT_TRUE(p.SkipText("yes", 1));
    EXPECT_EQ(Offset(p), 5);
    int index = -1;
    EXPECT_FALSE(p.SkipOneOf(index, "abc"));
    EXPECT_TRUE(p.SkipOneOf(index, "xse"));
    // The index is the place of the matched character in the set: 'e' is third in "xse", so 2.
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(p.SkipOneOf("s"));
    EXPECT_TRUE(p.SkipChar(';'));
    EXPECT_TRUE(p.ReadFlag(flag, '0', '1'));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(p.SkipBlanks());
    EXPECT_TRUE(p.SkipChar('x'));
    EXPECT_TRUE(p.AtEnd());

    CTEXT_BUFFER_PARSER blanks(" \t\r\n \n");
    EXPECT_TRUE(blanks.SkipBlanks());
    EXPECT_TRUE(blanks.AtEnd());
}

TEST(TextBufferParser, CountedSetMayHoldTheZeroCharacter)
{
    const char text[] = {'\0', 'a'};
    CTEXT_BUFFER_PARSER p(text, 2);
    int index = -1;
    // The explicit count of 2 lets the set include its zero; a set measured up to its terminator
    // would hold only the 'a'.
    EXPECT_TRUE(p.SkipOneOf(index, "a\0", 2));
    EXPECT_EQ(index, 1);
}

TEST(TextBufferParser, ForwardFinds)
{
    CTEXT_BUFFER_PARSER p("abcabc");
    const char* b = p.begin();
    // Without the second argument the position stops at the start of the match, here 2; with true
    // it goes past the match, so "bc" found at 4 leaves it at 6, the end.
    EXPECT_EQ(p.FindText("ca"), b + 2);
    EXPECT_EQ(Offset(p), 2);
    EXPECT_EQ(p.FindText("bc", true), b + 4);
    EXPECT_TRUE(p.AtEnd());
    p.SetPosition(b + 1);
    EXPECT_EQ(p.FindText("x"), nullptr);
    EXPECT_EQ(p.FindText("abcabcd"), nullptr);
    // Empty text is found at the current position, so nothing moves.
    EXPECT_EQ(p.FindText(""), b + 1);
    EXPECT_EQ(Offset(p), 1);
    EXPECT_EQ(p.FindChar('a', true), b + 3);
    EXPECT_EQ(Offset(p), 4);
    EXPECT_EQ(p.FindChar('a'), nullptr);
    EXPECT_EQ(Offset(p), 4);
}

TEST(TextBufferParser, BackwardFindsStayInsideTheRest)
{
    CTEXT_BUFFER_PARSER p("abcabc");
    const char* b = p.begin();
    // The search takes the last match in the rest of the buffer, yet the position still moves
    // forward to it, from 0 to 3. Repeating the search from there finds the same match, because a
    // match may start right at the position.
    EXPECT_EQ(p.FindTextBackward("abc"), b + 3);
    EXPECT_EQ(Offset(p), 3);
    EXPECT_EQ(p.FindTextBackward("abc", true), b + 3);
    EXPECT_TRUE(p.AtEnd());
    p.SetPosition(b + 1);
    EXPECT_EQ(p.FindTextBackward("a"), b + 3);
    p.SetPosition(b + 4);
    EXPECT_EQ(p.FindTextBackward("abc"), nullptr); // "abc" at 3 starts before at
    EXPECT_EQ(p.FindCharBackward('a'), nullptr);
    EXPECT_EQ(p.FindCharBackward('b', true), b + 4);
    EXPECT_EQ(Offset(p), 5);
    p.SetPosition(b);
    // Empty text matches last at the very end, so the backward search moves there, while the
    // forward one stays where it is.
    EXPECT_EQ(p.FindTextBackward(""), p.end());
    EXPECT_TRUE(p.AtEnd());
}

TEST(TextBufferParser, FindNthMovesPastTheNthOrNotAtAll)
{
    CTEXT_BUFFER_PARSER p("abcb");
    const char* b = p.begin();
    // Asking for zero occurrences succeeds at once and returns the current position.
    EXPECT_EQ(p.FindNth("b", 0), b);
    // There are only two, and the position must not be left after the second when the third is
    // missing.
    EXPECT_EQ(p.FindNth("b", 3), nullptr);
    EXPECT_EQ(Offset(p), 0);
    EXPECT_EQ(p.FindNth("b", 2), b + 3);
    EXPECT_TRUE(p.AtEnd());
    p.SetPosition(b);
    EXPECT_EQ(p.FindNthChar('c', 1), b + 2);
    EXPECT_EQ(Offset(p), 3);
}

TEST(TextBufferParser, ReadUntil)
{
    CTEXT_BUFFER_PARSER p("a=1;b=2");
    CSTRING_RANGE r = p.ReadUntil('=');
    // ReadUntil leaves the '=' unread, so it has to be skipped separately; ReadUntilAndSkip takes
    // its ';' along without putting it in the range.
    EXPECT_EQ(CSTRING(r), CSTRING("a"));
    EXPECT_TRUE(p.SkipChar('='));
    r = p.ReadUntilAndSkip(';');
    EXPECT_EQ(CSTRING(r), CSTRING("1"));
    EXPECT_TRUE(p.SkipChar('b'));
    r = p.ReadUntilAndSkip(';'); // no ';': the rest
    EXPECT_EQ(CSTRING(r), CSTRING("=2"));
    EXPECT_TRUE(p.AtEnd());
    EXPECT_TRUE(p.ReadUntil(';').IsEmpty());
}

TEST(TextBufferParser, ReadUnsigned)
{
    // A maxDigits of -1 sets no limit. With a limit the read stops there and succeeds, so "12345"
    // with at most 3 digits gives 123 and leaves "45".
    struct CASE
    {
        const char* text;
        int minDigits, maxDigits;
        bool ok;
        std::uint32_t value;
        int consumed;
    } cases[] = {
        {"4294967295", 1, -1, true, 4294967295u, 10},
        {"4294967296", 1, -1, false, 0, 0}, // one past the largest
        {"99999999999", 1, -1, false, 0, 0},
        {"0012x", 1, -1, true, 12, 4},
        {"x1", 1, -1, false, 0, 0},
        {"", 0, -1, false, 0, 0},
        {"x", 0, -1, false, 0, 0}, // no digit at all fails even with no minimum
        {"12345", 2, 3, true, 123, 3},
        {"1", 2, 3, false, 0, 0},
        {"12", 3, 5, false, 0, 0}, // maxDigits is cut to what remains
    };
    for (const CASE& c : cases)
    {
        CTEXT_BUFFER_PARSER p(c.text);
        // A marker that no row expects as a result: after a failed read it must still be there,
        // which proves that the output is written only on success.
        std::uint32_t v = 7;
        EXPECT_EQ(p.ReadUnsigned(v, c.minDigits, c.maxDigits), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
        EXPECT_EQ(Offset(p), c.consumed) << c.text;
    }
}

TEST(TextBufferParser, ReadFraction)
{
    constexpr std::uint32_t kUnchecked = UINT32_MAX;
    // Values are fractions of 2^31: "5" means 0.5 and gives 2^30, "25" gives 2^29. Ten nines lie
    // less than half a step below 1 and round up to 2^31 itself, so callers can receive a full
    // one.
    struct CASE
    {
        const char* text;
        int minDigits, maxDigits;
        bool ok;
        std::uint32_t value;
        int consumed;
    } cases[] = {
        {"5", 1, -1, true, 1u << 30, 1},
        {"5x", 2, 2, false, 0, 0},
        {"25", 2, 2, true, 1u << 29, 2},
        {"9999999999", 1, -1, true, 1u << 31, 10},
        {"99999999999999", 1, -1, true, 1u << 31, 14}, // digits past the tenth are skipped
        {"000000000000001", 1, -1, true, 0, 15},
        {"1234", 1, 2, true, kUnchecked, 2}, // value checked below
        {"x", 1, -1, false, 0, 0},
    };
    for (const CASE& c : cases)
    {
        CTEXT_BUFFER_PARSER p(c.text);
        std::uint32_t v = 7;
        EXPECT_EQ(p.ReadFraction(v, c.minDigits, c.maxDigits), c.ok) << c.text;
        if (c.ok && c.value != kUnchecked)
        {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(Offset(p), c.consumed) << c.text;
    }
    CTEXT_BUFFER_PARSER p("1234");
    std::uint32_t v;
    ASSERT_TRUE(p.ReadFraction(v, 1, 2));
    // 0.12 * 2^31 is 257698037.76, rounded to 257698038; only the first two digits count.
    EXPECT_EQ(v, static_cast<std::uint32_t>(0.12 * 2147483648.0 + 0.5));
    CTEXT_BUFFER_PARSER q("25");
    ASSERT_TRUE(q.ReadFractionQ23(v));
    EXPECT_EQ(v, Q23(0.25));
    CTEXT_BUFFER_PARSER exact("123");
    // Four digits are required and only three are there. The failed read leaves the position
    // alone, so the next call can still take all three.
    EXPECT_FALSE(exact.ReadFraction(v, 2 + 2));
    EXPECT_TRUE(exact.ReadFraction(v, 3));
}

TEST(TextBufferParser, ReadFixedQ23)
{
    // The whole part or the fraction may be missing, but not both. The value must stay below 512
    // after rounding: 511.9999999999 carries into 512 and fails, although its whole part fits.
    struct CASE
    {
        const char* text;
        bool ok;
        std::uint32_t value;
        int consumed;
    } cases[] = {
        {"12.5", true, Q23(12.5), 4},
        {".25", true, 2097152, 3},
        {"5.", true, Q23(5), 2}, // the point is consumed
        {"5.x", true, Q23(5), 2},
        {"511.5", true, Q23(511.5), 5},
        {"511.9999999999", false, 0, 0}, // rounds to 512
        {"512", false, 0, 0},
        {".", false, 0, 0},
        {"", false, 0, 0},
        {"-1", false, 0, 0},
        {"4294967296.5", false, 0, 0},
    };
    for (const CASE& c : cases)
    {
        CTEXT_BUFFER_PARSER p(c.text);
        std::uint32_t v = 7;
        EXPECT_EQ(p.ReadFixedQ23(v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
        EXPECT_EQ(Offset(p), c.consumed) << c.text;
    }
}

TEST(TextBufferParser, ReadSignedFixedQ23)
{
    // Here 256 * 2^23 is 2^31, so -256 fits exactly as INT32_MIN while +256 is one too large. A
    // sign without a number after it is not consumed either.
    struct CASE
    {
        const char* text;
        bool ok;
        std::int32_t value;
        int consumed;
    } cases[] = {
        {"-12.5", true, -static_cast<std::int32_t>(Q23(12.5)), 5},
        {"+12.5", true, static_cast<std::int32_t>(Q23(12.5)), 5},
        {"12.5", true, static_cast<std::int32_t>(Q23(12.5)), 4},
        {"-256.0", true, INT32_MIN, 6},
        {"-256", true, INT32_MIN, 4},
        {"256.0", false, 0, 0},
        {"+256", false, 0, 0},
        {"255.9", true, static_cast<std::int32_t>(Q23(255.9)), 5},
        {"-", false, 0, 0},
        {"+-1", false, 0, 0},
        {"-300", false, 0, 0},
    };
    for (const CASE& c : cases)
    {
        CTEXT_BUFFER_PARSER p(c.text);
        std::int32_t v = 7;
        EXPECT_EQ(p.ReadSignedFixedQ23(v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7) << c.text;
        EXPECT_EQ(Offset(p), c.consumed) << c.text;
    }
}

TEST(TextBufferParser, NumbersStopAtTheBufferEnd)
{
    // The digits go on in memory, but the parser's buffer ends after two.
    const char text[] = "1234.5678";
    CTEXT_BUFFER_PARSER p(text, 2);
    std::uint32_t v;
    EXPECT_TRUE(p.ReadUnsigned(v));
    EXPECT_EQ(v, 12u);
    // Starts at the '5' after the point and covers that one character, so the result is 0.5 and
    // not 0.5678.
    CTEXT_BUFFER_PARSER f(text + 5, 1);
    EXPECT_TRUE(f.ReadFraction(v));
    EXPECT_EQ(v, static_cast<std::uint32_t>(0.5 * 2147483648.0 + 0.5));
    CTEXT_BUFFER_PARSER q(text, 5);
    EXPECT_FALSE(q.ReadFixedQ23(v)); // 1234 does not fit
    EXPECT_EQ(q.Remaining(), 5);
}

TEST(TextBufferParser, SaveAndRestoreState)
{
    CTEXT_BUFFER_PARSER p("abc");
    p.SkipChar('a');
    const auto state = p.SaveState();
    p.SkipText("bc");
    EXPECT_TRUE(p.AtEnd());
    const auto atEnd = p.SaveState();
    p.RestoreState(state);
    EXPECT_EQ(Offset(p), 1);
    // Created after the plain moves so that it watches just the two restores to valid places: the
    // end and the beginning must both pass without a report.
    ASSERTION_CAPTURE capture;
    p.RestoreState(atEnd); // the end is a valid position
    EXPECT_TRUE(p.AtEnd());
    p.SetPosition(p.begin());
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(TextBufferParser, PositionsOutsideTheBufferAreReportedAndClamped)
{
    const char text[] = "abcdef";
    CTEXT_BUFFER_PARSER p(text + 1, 3); // "bcd"
    ASSERTION_CAPTURE capture;
    // One past the parser's end but still inside the array, so comparing the pointers is well
    // defined. The position is cut back to the end, and one before the start is raised to the
    // beginning.
    p.SetPosition(text + 5);
    EXPECT_EQ(p.at(), p.end());
    EXPECT_EQ(p.FindChar('e'), nullptr); // nothing beyond the buffer is read
    p.SetPosition(text);
    EXPECT_EQ(p.at(), p.begin());
    p.RestoreState(CTEXT_BUFFER_PARSER::STATE(text + 6));
    EXPECT_EQ(p.at(), p.end());
    const auto entries = capture.Entries();
    // Stops the test if the count is wrong, since the checks below index into the entries. The
    // first two come from SetPosition and the third from RestoreState, which has its own condition
    // text.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NE(entries[0].find("_begin<=__at && __at<=_end"), std::string::npos);
    EXPECT_NE(entries[2].find("_begin<=__state.at() && __state.at()<=_end"), std::string::npos);
}

TEST(TextBufferParser, WideFormBehavesAlike)
{
    WTEXT_BUFFER_PARSER p(u" \t\u00e9=-12.5;\u4e2d\u6587\u4e2d");
    EXPECT_TRUE(p.SkipBlanks());
    EXPECT_TRUE(p.SkipChar(u'\u00e9'));
    EXPECT_TRUE(p.SkipChar(u'='));
    std::int32_t v;
    ASSERT_TRUE(p.ReadSignedFixedQ23(v));
    EXPECT_EQ(v, -static_cast<std::int32_t>(Q23(12.5)));
    // The range ends before the first U+4E2D, which is skipped; the backward search then finds the
    // second one, the last unit of the text.
    EXPECT_EQ(WSTRING(p.ReadUntilAndSkip(u'\u4e2d')), WSTRING(u";"));
    EXPECT_EQ(p.FindTextBackward(u"\u4e2d"), p.end() - 1);
    // 0x3030 shares its low byte with '0': digits are whole 16-bit units.
    WTEXT_BUFFER_PARSER digits(u"7\u3037");
    std::uint32_t u;
    EXPECT_TRUE(digits.ReadUnsigned(u));
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(digits.Remaining(), 1);
}

} // namespace
