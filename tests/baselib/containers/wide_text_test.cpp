/*
 * Checks the free functions for 16-bit text, along with UTF-8 validation. Tables of input and
 * expected result cover the plain functions, while the token tests follow a TOKEN_LIST as it is
 * filled, sorted and handed over. SplitTokens appends to the list it is given and can report where
 * the first token of the text ended up. Several functions accept null, and the tests pin down what
 * each returns for it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/text/wchar16.h"
#include "baselib/text/wide_text.h"

namespace
{

std::vector<std::u16string> Items(const TOKEN_LIST& list)
{
    std::vector<std::u16string> items;
    for (int i = 0; i < list.GetCount(); ++i)
        items.emplace_back(list[i]);
    return items;
}

TEST(WideText, Utf8ValidityFollowsTheLeadBytes)
{
    struct CASE
    {
        // A std::string carries its own length, so a cut-off sequence ends exactly where the row
        // ends. In the last row the "a" is a separate literal because \x80a would be read as one
        // longer hex escape.
        std::string bytes;
        bool valid;
    } const cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"ok\xC3", false},   // lead byte at the very end
        {"\xE2\x82", false}, // cut off
        {"\x80", false},     // a continuation cannot lead
        {"\xC3\x41", false}, // no continuation after the lead
        {"\xF0\x9F\x98\x80"
         "a",
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes.data(), int(c.bytes.size())), c.valid) << c.bytes;

    const char e_acute[] = "\xC3\xA9";
    // With a count of 1 only the lead byte C3 is seen, so the sequence is incomplete although its
    // second byte follows in memory.
    EXPECT_FALSE(IsValidUtf8(e_acute, 1)); // nothing past the count is read
    EXPECT_TRUE(IsValidUtf8("\xC3\xA9"));
    EXPECT_FALSE(IsValidUtf8(nullptr));
    EXPECT_FALSE(IsValidUtf8("a", -1));
}

TEST(WideText, DupWideStringCopiesOnTheCHeap)
{
    const char16_t text[] = u"caf\u00e9";
    char16_t* copy = DupWideString(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_EQ(std::u16string(copy), std::u16string(text));
    // The copy comes from the C heap and belongs to the caller, so it must go back through free
    // and not delete[].
    std::free(copy);
    EXPECT_EQ(DupWideString(nullptr), nullptr);
    // Empty text is not treated like null: it gives an allocated string holding just the
    // terminator.
    char16_t* empty = DupWideString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    std::free(empty);
}

TEST(WideText, NumberTextAllowsOneSignAndOnePoint)
{
    // Only minus signs and points are judged, so empty text, "1 000" and even "x" pass. "1-2"
    // fails with a single minus, because the sign must come first.
    struct CASE
    {
        const char16_t* text;
        bool number;
    } const cases[] = {
        {u"-1.5", true}, {u"12", true},     {u"", true},     {u".5", true},    {u"5.", true},
        {u"1-2", false}, {u"1.2.3", false}, {u"--1", false}, {u"1 000", true}, {u"x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNumberText(WSTRING(c.text)), c.number) << std::string(c.text, c.text + wcslen(c.text));
}

TEST(WideText, CountsTokensBetweenSeparators)
{
    // A run of separators counts as one gap, so the two spaces before c add no empty token.
    EXPECT_EQ(CountTokens(u"a b  c", u" "), 3);
    EXPECT_EQ(CountTokens(u"  a,b ", u" ,"), 2);
    EXPECT_EQ(CountTokens(u"   ", u" "), 0);
    EXPECT_EQ(CountTokens(u"", u" "), 0);
    EXPECT_EQ(CountTokens(nullptr, u" "), 0);
    // Without separators the whole text is one token, spaces included.
    EXPECT_EQ(CountTokens(u"a b", nullptr), 1);
}

TEST(WideText, SplitTokensLowerCasesAndFindsTheFirstToken)
{
    TOKEN_LIST list;
    // 99 is not a result any of these calls can give, so the check below shows that the index was
    // written.
    int index = 99;
    SplitTokens(list, u"Stra\u00DFe ONE,\u00C9t\u00E9", u" ,", 0, true, &index);
    EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"stra\u00DFe", u"one", u"\u00E9t\u00E9"}));
    EXPECT_EQ(index, 0);

    TOKEN_LIST repeated;
    SplitTokens(repeated, u"x y x", u" ", 0, false, &index);
    EXPECT_EQ(index, 2); // the last token equal to the first

    TOKEN_LIST none;
    SplitTokens(none, u"  ", u" ", 1, false, &index);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(WideText, SplitTokensSortsLongerFirst)
{
    TOKEN_LIST list;
    int index = 99;
    // The 1 asks for sorting by falling length. The index is looked up after that, so "a", first
    // in the text, is reported at 2.
    SplitTokens(list, u"a ccc bb", u" ", 1, false, &index);
    EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"ccc", u"bb", u"a"}));
    EXPECT_EQ(index, 2); // "a" after sorting

    SplitTokens(list, u"dddd", u" ", 1, false, nullptr); // appends, then sorts the whole list
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(std::u16string(list[0]), u"dddd");
}

TEST(WideText, SplitTokensKeepsLongTokensWhole)
{
    const std::u16string longToken(300, u'k');
    TOKEN_LIST list;
    SplitTokens(list, (u"a " + longToken).c_str(), u" ", 0, false, nullptr);
    ASSERT_EQ(list.GetCount(), 2);
    // The joined text was a temporary that is gone by now, so the list must hold its own copy of
    // all 300 characters.
    EXPECT_EQ(std::u16string(list[1]), longToken);
}

TEST(WideText, MakeTokenListOwnsItsList)
{
    int index = 99;
    TOKEN_LIST_HOLDER holder = MakeTokenList(u"one two", nullptr, 0, false, &index);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(Items(*holder), std::vector<std::u16string>{u"one two"});
    EXPECT_EQ(index, 0);

    TOKEN_LIST_HOLDER taken = std::move(holder);
    // Moving hands over the list and leaves the source null, so there is one owner at a time.
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(taken->GetCount(), 1);

    TOKEN_LIST_HOLDER split = MakeTokenList(u"one two", u" ", 0, false, nullptr);
    EXPECT_EQ(split->GetCount(), 2);
}

TEST(WideText, CompareIgnoringMarkersSkipsCaretsAndMarkers)
{
    struct CASE
    {
        const char16_t* a;
        const char16_t* b;
        int expected;
    } const cases[] = {
        {u"a^b", u"ab", 0},   {u"a\u109Fb", u"ab", 0}, {u"ab", u"^a^b^", 0},
        {u"abc", u"abd", -1}, {u"b", u"a", 1},         {u"", u"", 0},
        {u"a", u"", 1},       {u"", u"a", -1},         {u"\u00E9", u"e", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareIgnoringMarkers(c.a, c.b), c.expected);
}

TEST(WideText, RemovesMarkersGroupsDigitsAndReplacesCharacters)
{
    EXPECT_EQ(RemoveMarkers(WSTRING(u"\u109Fa\u109Fb\u109F")), WSTRING(u"ab"));
    // Carets stay here, unlike in CompareIgnoringMarkers.
    EXPECT_EQ(RemoveMarkers(WSTRING(u"a^b")), WSTRING(u"a^b"));

    // Groups of three are counted from the right, and no separator is put in front: 123456 becomes
    // 123,456.
    const std::pair<const char16_t*, const char16_t*> groups[] = {
        {u"1234567", u"1,234,567"}, {u"123456", u"123,456"}, {u"1234", u"1,234"},
        {u"123", u"123"},           {u"12", u"12"},          {u"", u""},
    };
    for (const auto& [text, grouped] : groups)
        EXPECT_EQ(GroupDigits(WSTRING(text), u','), WSTRING(grouped));

    EXPECT_EQ(ReplaceChar(WSTRING(u"a.b.c"), u'.', WSTRING(u"::")), WSTRING(u"a::b::c"));
    EXPECT_EQ(ReplaceChar(WSTRING(u"a.b"), u'.', WSTRING()), WSTRING(u"ab"));
    EXPECT_EQ(ReplaceChar(WSTRING(u"abc"), u'.', WSTRING(u"-")), WSTRING(u"abc"));
}

TEST(WideText, QsortComparisonsTakePointersToTextPointers)
{
    const char16_t* wide[] = {u"bb", u"a", u"cccc"};
    // qsort passes the address of each element, so the comparison receives pointers to text
    // pointers and must dereference once more.
    std::qsort(wide, 3, sizeof(wide[0]), &CompareByLengthDescending);
    EXPECT_EQ(std::u16string(wide[0]), u"cccc");
    EXPECT_EQ(std::u16string(wide[2]), u"a");

    const char* narrow[] = {"beta", "Alpha", "alpha2"};
    std::qsort(narrow, 3, sizeof(narrow[0]), &CompareNarrowNoCase);
    EXPECT_STREQ(narrow[0], "Alpha");
    EXPECT_STREQ(narrow[1], "alpha2");
    EXPECT_STREQ(narrow[2], "beta");
}

} // namespace
