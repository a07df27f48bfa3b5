/*
 * Exercises free text functions by comparing their results with literal texts: entity and URL
 * coding, conversion between 8-bit and 16-bit characters, bounded copies, line reading and word
 * filtering. Several functions take both narrow and wide text, and the Std overloads bring either
 * string class into a standard string for comparison. The Dup functions hand over memory that the
 * caller releases with std::free. Input that is expected to assert runs while an ASSERTION_CAPTURE
 * is alive, which lets the test count the assertions.
 */
#include "baselib/text/stringutils.h"

#include "baselib/debugtools/assert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
std::string Std(const CSTRING& s)
{
    return std::string(s.c_str(), s.length());
}
std::u16string Std(const WSTRING& s)
{
    return std::u16string(s.c_str(), s.length());
}
} // namespace

TEST(StringUtilsTest, EntityEscaping)
{
    // The second column selects which characters are replaced. One that is listed but has no
    // entity is dropped, so "axb" with 'x' in the set gives "ab", while '<' stays as it is when
    // the set holds just '&'.
    const struct
    {
        const char* text;
        const char* set;
        const char* escaped;
    } cases[] = {{"a<b&c", "<&", "a&lt;b&amp;c"},
                 {"axb", "<&x", "ab"},
                 {"\"'<>&", "\"'<>&", "&quot;&apos;&lt;&gt;&amp;"},
                 {"a<b", "&", "a<b"},
                 {"", "<", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Std(EscapeEntities(CSTRING(c.text), c.set)), c.escaped) << c.text;
    EXPECT_EQ(Std(EscapeEntities(WSTRING(u"x<y"), u"<")), u"x&lt;y");
}

TEST(StringUtilsTest, EntityUnescaping)
{
    // Names match in either case, and whatever is not recognised is copied unchanged, including
    // numeric references and an entity without its semicolon. A stray '&' directly before an
    // entity keeps that entity from being decoded.
    const struct
    {
        const char* text;
        const char* plain;
    } cases[] = {{"&lt;&gt;&amp;", "<>&"}, {"&&amp;", "&&amp;"},    {"tail &amp", "tail &amp"},
                 {"&AMP;", "&"},           {"a&nbsp;b", "a b"},     {"a & b; c", "a & b; c"},
                 {"&#65;", "&#65;"},       {"&quot;&apos;", "\"'"}, {"&unknown;x", "&unknown;x"}};
    for (const auto& c : cases)
        EXPECT_EQ(Std(UnescapeEntities(CSTRING(c.text))), c.plain) << c.text;
    EXPECT_EQ(Std(UnescapeEntities(WSTRING(u"&lt;\u00E9&gt;"))), u"<\u00E9>");
}

TEST(StringUtilsTest, DigitTestsAndMarkedPath)
{
    // Empty text holds no character that fails the test, so it counts as all digits although it
    // contains none. Callers that need a number must check for empty text themselves.
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_FALSE(ContainsDigit(""));
    EXPECT_TRUE(IsAllDigits(u"0123"));
    EXPECT_FALSE(IsAllDigits(CSTRING("12a")));
    EXPECT_TRUE(ContainsDigit(WSTRING(u"ab3")));
    EXPECT_EQ(Std(ComposeMarkedPath(WSTRING(u"PC"), WSTRING(u"maps/x"))), u"\u00A7PC\u00A7\\maps/x");
}

TEST(StringUtilsTest, UrlEncoding)
{
    EXPECT_EQ(Std(UrlEncode(CSTRING("a b/c"))), "a+b%2fc");
    EXPECT_EQ(Std(UrlEncode(CSTRING("AZaz09_.!*'()~-"))), "AZaz09_.!*'()%7e-");
    // A byte above 0x7F must come out as two hex digits, without sign extension where char is
    // signed.
    EXPECT_EQ(Std(UrlEncode(CSTRING("\xE9"))), "%e9");
    EXPECT_EQ(Std(UrlDecode(CSTRING("a+b%2Fc"))), "a b/c");
    EXPECT_EQ(Std(UrlDecode(UrlEncode(CSTRING("x&y=\xFF z")))), "x&y=\xFF z");

    ASSERTION_CAPTURE capture;
    EXPECT_EQ(Std(UrlDecode(CSTRING("%zz"))), "");
    // Stops the test here if nothing was captured, because the next line indexes the first entry.
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_NE(capture.Entries()[0].find("Condition: *pEnd==0"), std::string::npos);
    // An escape cut off by the end of the text is dropped, and what came before it is kept.
    EXPECT_EQ(Std(UrlDecode(CSTRING("ab%4"))), "ab");
    EXPECT_EQ(Std(UrlDecode(CSTRING("ab%"))), "ab");
}

TEST(StringUtilsTest, ByteWiseConversions)
{
    // Narrowing keeps the low byte of each character, so U+0141 turns into 0x41, the letter A.
    char* narrow = WideToNarrowDup(u"A\u00E9\u0141");
    EXPECT_STREQ(narrow, "A\xE9\x41");
    std::free(narrow);
    EXPECT_EQ(WideToNarrowDup(nullptr), nullptr);
    EXPECT_EQ(NarrowToWideDup(nullptr), nullptr);
    // The byte widens as unsigned: 0xE9 becomes U+00E9 and not U+FFE9.
    char16_t* wide = NarrowToWideDup("a\xE9");
    EXPECT_EQ(std::u16string(wide), u"a\u00E9");
    std::free(wide);

    char16_t* dupN = NarrowToWideDupN("abcdef", 3);
    EXPECT_EQ(std::u16string(dupN), u"abc");
    std::free(dupN);
    char* narrowN = WideToNarrowDupN(u"abcdef", 2);
    EXPECT_STREQ(narrowN, "ab");
    std::free(narrowN);
    char16_t* wideDup = WideDupN(u"hello", 4);
    EXPECT_EQ(std::u16string(wideDup), u"hell");
    std::free(wideDup);

    char16_t buffer[8];
    // A marker just behind the three characters that may be written; it shows that the cut copy
    // adds no terminator.
    buffer[3] = u'#';
    CopyWideUpTo(buffer, u"abcdef", 3);
    EXPECT_EQ(std::u16string(buffer, 4), u"abc#"); // not terminated when cut
    CopyWideUpTo(buffer, u"ab", 3);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(FindWideChar(u"abcabc", u'c', 6) - u"abcabc", 0 + 2);
    // The limit of 2 ends the search before the 'c' at index 2.
    EXPECT_EQ(FindWideChar(u"abc", u'c', 2), nullptr);

    char small[4];
    EXPECT_STREQ(SafeStrCopy(small, "abcdef", sizeof small), "abc");
    const int a = 5, b = 7;
    EXPECT_LT(CompareInts(&a, &b), 0);
}

TEST(StringUtilsTest, LinesOutOfMemory)
{
    // One call consumes the line and its CR LF and moves the cursor on; the empty line between the
    // two texts is skipped rather than returned.
    char text[] = "one\r\n\r\ntwo";
    char* cursor = text;
    char line[16];
    ASSERT_EQ(ReadLineFromBuffer(line, sizeof line, &cursor), 1);
    EXPECT_STREQ(line, "one");
    ASSERT_EQ(ReadLineFromBuffer(line, sizeof line, &cursor), 1);
    EXPECT_STREQ(line, "two");
    EXPECT_EQ(ReadLineFromBuffer(line, sizeof line, &cursor), 0);

    // A line longer than the destination is cut, never written beyond it.
    char16_t wideText[] = u"abcdefgh\nxy";
    char16_t* wideCursor = wideText;
    char16_t wideLine[4] = {};
    ASSERTION_CAPTURE capture;
    // The capacity counts characters, terminator included, so 4 leaves room for "abc". The rest of
    // the long line is discarded with one assertion, and the next call starts at "xy".
    ASSERT_EQ(ReadLineFromBuffer(wideLine, 4, &wideCursor), 1);
    EXPECT_EQ(std::u16string(wideLine), u"abc");
    EXPECT_EQ(capture.Count(), 1u);
    ASSERT_EQ(ReadLineFromBuffer(wideLine, 4, &wideCursor), 1);
    EXPECT_EQ(std::u16string(wideLine), u"xy");
}

TEST(StringUtilsTest, WordFilter)
{
    // Each blank-separated filter word must occur somewhere in the text, in either case. For the
    // unspaced script one shared character is enough: the first of the two filter characters
    // matches, so that text stays.
    const struct
    {
        const char16_t* text;
        const char16_t* filter;
        bool filteredOut;
    } cases[] = {{u"Main Street", u"mai str", false}, {u"Main Street", u"mai x", true},
                 {u"Main Street", u"", false},        {u"Main Street", u"STREET", false},
                 {u"\u6771", u"\u6771\u4EAC", false}, {u"\u5927", u"\u6771\u4EAC", true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsFilteredOut(WSTRING(c.text), WSTRING(c.filter)), c.filteredOut)
            << Std(WideToUtf8(WSTRING(c.text)).c_str()) << " / "
            << Std(WideToUtf8(WSTRING(c.filter)).c_str());
    EXPECT_TRUE(IsUnspacedWord(WSTRING(u"\u0E01\u0E02")));
    EXPECT_FALSE(IsUnspacedWord(WSTRING(u"\u6771 \u4EAC")));
    EXPECT_FALSE(IsUnspacedWord(WSTRING(u"abc")));
}
