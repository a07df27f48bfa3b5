/*
 * Checks the conversion between katakana and hiragana, then the ordering of single kana and of
 * whole strings. Conversion runs first on lone characters and then on strings, where comparing
 * c_str() addresses shows whether a block was shared or a new one was made. Ordering is pinned by
 * chosen pairs, by sorting the complete range 0x3040 to 0x30FF, and by short strings. The tests
 * share no state, so their order does not matter.
 */
#include "baselib/debugtools/assert.h"
#include "baselib/unicode/japanese.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{

TEST(KanaConversion, CharactersAtTheEdgesOfTheConvertibleRanges)
{
    struct ROW
    {
        char16_t in;
        char16_t toHiragana;
        char16_t toKatakana;
    };
    // Partners lie 0x60 apart, so 0x30AB - 0x60 = 0x304B. A character already in the target
    // script, or without a partner, must come back unchanged.
    const ROW rows[] = {
        {0x30AB, 0x304B, 0x30AB}, // katakana ka
        {0x304B, 0x304B, 0x30AB}, // hiragana ka
        {0x30A1, 0x3041, 0x30A1}, // first convertible katakana
        {0x30F4, 0x3094, 0x30F4}, // last convertible katakana (vu)
        {0x3041, 0x3041, 0x30A1}, {0x3094, 0x3094, 0x30F4},
        {0x30F5, 0x30F5, 0x30F5}, // small katakana ka has no hiragana partner here
        {0x3095, 0x3095, 0x3095}, // nor small hiragana ka a katakana one
        {0x30A0, 0x30A0, 0x30A0}, {0x3040, 0x3040, 0x3040},
        {0x30FC, 0x30FC, 0x30FC}, // prolonged sound mark
        {u'A', u'A', u'A'},
    };
    // A count of zero at the end shows that characters without a partner are ordinary input and
    // raise no assertion.
    ASSERTION_COUNTER counter;
    for (const ROW& row : rows)
    {
        EXPECT_EQ(row.toHiragana, KatakanaToHiragana(row.in)) << std::hex << int(row.in);
        EXPECT_EQ(row.toKatakana, HiraganaToKatakana(row.in)) << std::hex << int(row.in);
    }
    EXPECT_EQ(0, counter.GetCount());
}

TEST(KanaConversion, StringWithoutConvertibleCharactersIsSharedNotCopied)
{
    // 0x30FC and 0x30F5 are in the katakana block but do not convert, so testing only for the
    // block would make a needless copy.
    const WSTRING text(u"abc\u30FC\u30F5\u3042");
    const WSTRING same = KatakanaToHiragana(text);
    EXPECT_EQ(text.c_str(), same.c_str());
    const WSTRING hira(u"abc");
    EXPECT_EQ(hira.c_str(), HiraganaToKatakana(hira).c_str());
    EXPECT_TRUE(KatakanaToHiragana(WSTRING()).IsEmpty());
}

TEST(KanaConversion, MixedStringConvertsEveryKanaAndLeavesTheSourceAlone)
{
    const WSTRING text(u"x\u30AB\u3042y\u30F3\u30FC\u30F5");
    // A second holder of the block: a conversion writing in place would change text, and one that
    // detached text first would break the address check below.
    const WSTRING copy = text;
    const WSTRING hira = KatakanaToHiragana(text);
    EXPECT_EQ(WSTRING(u"x\u304B\u3042y\u3093\u30FC\u30F5"), hira);
    EXPECT_EQ(WSTRING(u"x\u30AB\u3042y\u30F3\u30FC\u30F5"), text);
    EXPECT_EQ(text.c_str(), copy.c_str()); // the source block was not written
    EXPECT_EQ(WSTRING(u"x\u30AB\u30A2y\u30F3\u30FC\u30F5"), HiraganaToKatakana(text));
}

TEST(KanaCompare, PairsInsideAndOutsideTheKanaBlock)
{
    struct ROW
    {
        char16_t a;
        char16_t b;
        int expected;
    };
    const ROW rows[] = {
        {0x30A2, 0x3042, -1},                       // katakana a before hiragana a
        {0x3042, 0x30A2, 1},  {0x3042, 0x3044, -1}, // a before i
        {0x30A1, 0x30A2, -1},                       // small before normal
        {0x304B, 0x304C, -1},                       // ka before ga
        {0x304C, 0x30AD, -1},                       // ga before katakana ki
        {0x3093, 0x309E, -1},                       // n before the iteration marks
        {0x3040, 0x30A1, -1},                       // the unassigned first code point leads
        {0x3042, 0x3042, 0},  {u'A', 0x3042, -1},   // outside the block: by code point
        {0x3042, u'A', 1},    {0x3100, 0x3040, 1},  // above the block
        {0x30FF, 0x3100, -1}, {u'A', u'B', -1},
    };
    for (const ROW& row : rows)
        EXPECT_EQ(row.expected, KanaCompare(row.a, row.b)) << std::hex << int(row.a) << " " << int(row.b);
}

TEST(KanaCompare, IsATotalOrderOverTheWholeBlock)
{
    std::vector<char16_t> block;
    for (char16_t c = 0x3040; c <= 0x30FF; ++c)
        block.push_back(c);
    // Covers 192 * 192 pairs, including each character with itself, where only 0 equals its own
    // negative. It is asserted before the sort because std::sort has undefined behaviour with an
    // inconsistent comparison.
    for (char16_t a : block)
        for (char16_t b : block)
            ASSERT_EQ(KanaCompare(a, b), -KanaCompare(b, a));
    std::sort(block.begin(), block.end(), [](char16_t a, char16_t b) { return KanaCompare(a, b) < 0; });
    // The order is not that of the code points: 0x30FF comes third. Only these 14 leading and the
    // 7 trailing places are pinned by value.
    const std::vector<char16_t> head = {0x3040, 0x30A0, 0x30FF, 0x309F, 0x3098, 0x3097, 0x3096,
                                        0x3095, 0x309B, 0x3099, 0x309C, 0x309A, 0x30FB, 0x30A1};
    const std::vector<char16_t> tail = {0x30F3, 0x3093, 0x309E, 0x309D, 0x30FC, 0x30FD, 0x30FE};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), block.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), block.end() - tail.size()));
    for (std::size_t i = 1; i < block.size(); ++i)
        EXPECT_NE(block[i - 1], block[i]);
}

TEST(KanaStringCompare, LengthAndFirstDifferenceDecide)
{
    struct ROW
    {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    // The first differing position decides, and only a string that is a prefix of the other loses
    // by length. For 3042 304B against 3042 3044 3046 the second characters already give 1.
    const ROW rows[] = {
        {u"", u"", 0},
        {u"", u"\u30A2", -1},
        {u"\u30A2", u"", 1},
        {u"\u3042\u3044", u"\u3042\u3044", 0},
        {u"\u30A2\u30A4", u"\u3042\u3044", -1}, // katakana first
        {u"\u3042\u3044", u"\u3042\u3044\u3046", -1},
        {u"\u3042\u304B", u"\u3042\u3044", 1},
        {u"\u3042\u304B", u"\u3042\u3044\u3046", 1}, // the difference wins over the length
        {u"A\u3042", u"\u3042", -1},
    };
    for (const ROW& row : rows)
        EXPECT_EQ(row.expected, KanaStringCompare(row.a, row.b));
}

} // namespace
