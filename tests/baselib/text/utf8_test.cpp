#include "baselib/buffers/string_tmpl.h"
#include "baselib/text/wide_text.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

std::u16string Wide(const char* bytes, int count)
{
    const WSTRING w = Utf8ToWide(bytes, count);
    return std::u16string(w.c_str(), static_cast<std::size_t>(w.length()));
}

std::string Narrow(const std::u16string& units)
{
    const CSTRING c = WideToUtf8(units.data(), static_cast<int>(units.size()));
    return std::string(c.c_str(), static_cast<std::size_t>(c.length()));
}

struct DECODE_ROW
{
    std::string bytes;
    std::u16string units;
};

TEST(Utf8, DecodesWellFormedAndReplacesMalformedInput)
{
    const DECODE_ROW rows[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // four bytes give a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"a\xC3", u"a\uFFFD"}, // lead byte without its continuation
        {"\xE9", u"\u00E9"},   // a single byte is read in the ANSI code page
        {"\x80", u"\u20AC"},
        {"\x81", u"\u0081"},
        {"\xE9z", u"\uFFFDz"},                   // two bytes or more are UTF-8
        {"\x80x", u"\uFFFDx"},                   // stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong form
        {"\xED\xA0\xBD", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xE2\x82x", u"\uFFFDx"},   // truncated sequence keeps the next byte
        {"\xF0\x9F\x98", u"\uFFFD"}, // cut at the end: nothing read past it
    };
    for (const DECODE_ROW& r : rows)
        EXPECT_EQ(Wide(r.bytes.data(), static_cast<int>(r.bytes.size())), r.units) << r.bytes;
}

// One codec decides both: text is valid exactly when it decodes without a
// replacement (a U+FFFD written as such is valid).
TEST(Utf8, ValidMeansDecodedWithoutReplacement)
{
    struct ROW
    {
        std::string bytes;
        std::u16string units;
        bool valid;
    } const rows[] = {
        {"a\x7F", u"a\x7F", true},
        {"\xC2\x80", u"\u0080", true},
        {"\xED\x9F\xBF", u"\uD7FF", true}, // the last character before the surrogates
        {"\xEE\x80\x80", u"\uE000", true}, // the first after them
        {"\xEF\xBF\xBD", u"\uFFFD", true}, // U+FFFD itself
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
        {"\xC0\x80", u"\uFFFD\uFFFD", false},                              // overlong zero (C0 lead)
        {"\xC1\xBF", u"\uFFFD\uFFFD", false},                              // overlong (C1 lead)
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},                    // overlong in three bytes
        {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},          // overlong in four bytes
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},                    // an encoded high surrogate
        {"\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD", false},                    // an encoded low surrogate
        {"\xED\xA0\xBD\xED\xB8\x80", std::u16string(6, u'\uFFFD'), false}, // a CESU-8 pair
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},          // above U+10FFFF
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},          // leads F5-FF
        {"\xF8\x88\x80\x80\x80", std::u16string(5, u'\uFFFD'), false},
        {"\xFE\xFF", u"\uFFFD\uFFFD", false},
        {"\xE2\x82x", u"\uFFFDx", false}, // cut off before a plain byte
    };
    for (const ROW& r : rows)
    {
        EXPECT_EQ(IsValidUtf8(r.bytes.data(), static_cast<int>(r.bytes.size())), r.valid) << r.bytes;
        EXPECT_EQ(Wide(r.bytes.data(), static_cast<int>(r.bytes.size())), r.units) << r.bytes;
    }
}

TEST(Utf8, NeverReadsPastTheCount)
{
    const char bytes[] = "\xE2\x82\xAC\xE2\x82\xAC";
    EXPECT_EQ(Wide(bytes, 4), u"\u20AC\uFFFD");
    EXPECT_EQ(Wide(bytes, 0), u"");
    EXPECT_TRUE(Utf8ToWide(nullptr, 5).IsEmpty());
}

TEST(Utf8, ResultEndsAtTheFirstZero)
{
    EXPECT_EQ(Wide("a\0b", 3), u"a");
    EXPECT_TRUE(Utf8ToWide("\0", 1).IsEmpty());
    EXPECT_EQ(Narrow(std::u16string(u"a\0b", 3)), "a");
}

struct ENCODE_ROW
{
    std::u16string units;
    std::string bytes;
};

TEST(Utf8, EncodesPairsAndReplacesLoneSurrogates)
{
    const ENCODE_ROW rows[] = {
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\xD83D", "\xEF\xBF\xBD"},   // lone high surrogate
        {u"\xDE00x", "\xEF\xBF\xBDx"}, // lone low surrogate
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {u"a\u109Fb", "ab"}, // the marker character is dropped
    };
    for (const ENCODE_ROW& r : rows)
        EXPECT_EQ(Narrow(r.units), r.bytes);
}

TEST(Utf8, RoundTripsEveryPlane)
{
    std::u16string all;
    for (char32_t cp = 1; cp < 0x110000; cp += 0x35)
    {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (cp == 0x109F)
            continue;
        if (cp < 0x10000)
            all.push_back(static_cast<char16_t>(cp));
        else
        {
            all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    const CSTRING utf8 = WideToUtf8(all.data(), static_cast<int>(all.size()));
    EXPECT_EQ(Wide(utf8.c_str(), utf8.length()), all);
    // Long inputs leave the stack buffer.
    const std::u16string big(10000, u'\u20AC');
    EXPECT_EQ(WideToUtf8(big.data(), static_cast<int>(big.size())).length(), 30000);
}

TEST(CodePage, Windows1252BothWays)
{
    const char bytes[] = "A\x80\x9F\xE9\x81";
    const WSTRING w = AnsiToWide(bytes, 5);
    EXPECT_EQ(w, WSTRING(u"A\u20AC\u0178\u00E9\u0081"));
    const CSTRING back = WideToAnsi(w.c_str(), w.length());
    EXPECT_EQ(back, CSTRING(bytes));
    EXPECT_EQ(WideToAnsi(u"\u4E2D", 1), CSTRING("?"));
}

TEST(WidthConversions, NoCodePage)
{
    EXPECT_EQ(ToCSTRING(WSTRING(u"A\u00E9\u20AC")), CSTRING("A\xE9\xAC"));
    EXPECT_EQ(ToWSTRING(CSTRING("A\xE9")), WSTRING(u"A\u00E9")); // unsigned widening
    const CSTRING c("copy");
    EXPECT_NE(ToCSTRING(c).c_str(), c.c_str());
}

} // namespace

#include <random>
#include <vector>

namespace
{

// Random bytes decode to something that encodes and decodes to itself; the
// input sits in a heap block of its exact size so a read past it is caught.
TEST(Utf8, RandomBytesDecodeStably)
{
    std::mt19937 rng(777);
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                         0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0x8F};
    for (int round = 0; round < 3000; ++round)
    {
        const std::size_t n = rng() % 9;
        std::vector<char> bytes(n);
        for (char& b : bytes)
            b = static_cast<char>(interesting[rng() % sizeof interesting]);
        const WSTRING once = Utf8ToWide(bytes.data(), static_cast<int>(n));
        const CSTRING encoded = WideToUtf8(once);
        const WSTRING twice = Utf8ToWide(encoded);
        EXPECT_EQ(twice, once);
        EXPECT_LE(once.length(), static_cast<int>(n));
    }
}

} // namespace
