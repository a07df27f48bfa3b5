/*
 * Checks the UTF-16 versions of the C string functions (length, copy, compare, search, in-place
 * change, number parsing) together with some narrow and fixed-width relatives. Expected values are
 * written out by hand, so the tests do not depend on a platform's own wide functions. The parsing
 * tests share the global errno, which they clear before a call whose effect on it matters. The
 * last test switches to a locale with a decimal comma to show that doubles are still read with a
 * point.
 */
#include "baselib/text/wchar16.h"

#include "comma_locale.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

TEST(Wchar16, LengthCopyAndCompare)
{
    char16_t buf[16];
    EXPECT_EQ(wcslen(u"abc"), 3u);
    EXPECT_EQ(wcslen(u""), 0u);
    wcscpy(buf, u"ab");
    wcscat(buf, u"cd");
    EXPECT_EQ(wcscmp(buf, u"abcd"), 0);
    wcsncat(buf, u"xyz", 1);
    EXPECT_EQ(wcscmp(buf, u"abcdx"), 0);
    EXPECT_LT(wcscmp(u"ab", u"abc"), 0);
    EXPECT_GT(wcscmp(u"\xFFFF", u"a"), 0); // units compare unsigned
    EXPECT_EQ(wcsncmp(u"abX", u"abY", 2), 0);
    char16_t* dup = _wcsdup(u"dup");
    EXPECT_EQ(wcscmp(dup, u"dup"), 0);
    std::free(dup);
}

TEST(Wchar16, NoCaseFoldsAsciiToLower)
{
    EXPECT_EQ(_wcsicmp(u"HeLLo", u"hello"), 0);
    EXPECT_NE(_wcsicmp(u"\x00C9", u"\x00E9"), 0); // only ASCII folds
    EXPECT_LT(_wcsicmp(u"_", u"A"), 0);           // '_' (0x5F) before 'a'
    EXPECT_EQ(_wcsnicmp(u"ABCx", u"abcy", 3), 0);
    EXPECT_EQ(_stricmp("ABC", "abc"), 0);
    EXPECT_LT(_stricmp("_", "A"), 0);
    EXPECT_EQ(_strnicmp("abQ", "ABz", 2), 0);
}

TEST(Wchar16, Searching)
{
    const char16_t* s = u"a,b;c,d";
    EXPECT_EQ(wcschr(s, u',') - s, 1);
    EXPECT_EQ(wcsrchr(s, u',') - s, 5);
    EXPECT_EQ(wcschr(s, u'x'), nullptr);
    // Searching for zero finds the terminator itself, at offset 7, the length of the text.
    EXPECT_EQ(wcschr(s, 0) - s, 7);
    EXPECT_EQ(wcsstr(s, u"c,d") - s, 4);
    EXPECT_EQ(wcsstr(s, u""), s);
    EXPECT_EQ(wcsstr(s, u"dd"), nullptr);
    EXPECT_EQ(wcsspn(u"aab", u"a"), 2u);
    EXPECT_EQ(wcscspn(s, u";"), 3u);
    EXPECT_EQ(wcspbrk(s, u";") - s, 3);
}

TEST(Wchar16, InPlaceChanges)
{
    char16_t buf[] = u"AbC";
    EXPECT_EQ(wcscmp(_wcsrev(buf), u"CbA"), 0);
    EXPECT_EQ(wcscmp(_wcslwr(buf), u"cba"), 0);
    EXPECT_EQ(wcscmp(_wcsupr(buf), u"CBA"), 0);
    char nb[] = "xyz";
    EXPECT_STREQ(_strrev(nb), "zyx");
    char16_t empty[] = u"";
    EXPECT_EQ(_wcsrev(empty)[0], 0);
}

TEST(Wchar16, IntegerParsing)
{
    // The end pointer has to land on the first unread character, or on the start of the text when
    // no number was found, as with "abc" in base 10.
    char16_t* end = nullptr;
    EXPECT_EQ(wcstol(u"  -42xyz", &end, 10), -42);
    EXPECT_EQ(*end, u'x');
    EXPECT_EQ(wcstol(u"0x1A", nullptr, 16), 26);
    EXPECT_EQ(wcstol(u"0x1A", nullptr, 0), 26);
    EXPECT_EQ(wcstol(u"017", nullptr, 0), 15);
    const char16_t* text = u"0xg";
    EXPECT_EQ(wcstol(text, &end, 16), 0);
    EXPECT_EQ(end, text + 1); // only the "0" is a number
    EXPECT_EQ(wcstol(u"abc", &end, 10), 0);
    EXPECT_EQ(*end, u'a');
    EXPECT_EQ(_wtoi(u"123"), 123);
    errno = 0;
    EXPECT_EQ(_wtoi(u"99999999999"), INT_MAX);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(_wtoi64(u"-9223372036854775808"), LLONG_MIN);
    // A minus sign is accepted and the value wraps, so -1 becomes the largest unsigned long.
    EXPECT_EQ(wcstoul(u"-1", nullptr, 10), ULONG_MAX);
}

TEST(Wchar16, ThirtyTwoBitParsersFollowTheMicrosoftRanges)
{
    // A successful parse does not reset errno, so it is cleared here and again after each expected
    // ERANGE; otherwise the next check for 0 would see the old error.
    errno = 0;
    EXPECT_EQ(StrToUInt32("-1", nullptr, 10), 4294967295u);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(StrToUInt32("4294967296", nullptr, 10), 4294967295u);
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    EXPECT_EQ(StrToInt32(u"-2147483648", nullptr, 10), INT32_MIN);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(StrToInt32(u"2147483648", nullptr, 10), INT32_MAX);
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    EXPECT_EQ(StrToUInt64("18446744073709551615", nullptr, 10), UINT64_MAX);
    EXPECT_EQ(errno, 0);
}

TEST(Wchar16, DoubleParsingIgnoresTheProcessLocale)
{
    const COMMA_LOCALE comma;
    if (!comma.Available())
        GTEST_SKIP() << "localedef cannot build a comma locale here";
    // Proves that the comma locale is really active; without it the checks below would pass even
    // for a parser that follows the locale.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    char16_t* end = nullptr;
    EXPECT_DOUBLE_EQ(wcstod(u"2.5x", &end), 2.5);
    EXPECT_EQ(*end, u'x');
    EXPECT_DOUBLE_EQ(_wtof(u" -1e3"), -1000.0);
    const char* nend = nullptr;
    EXPECT_DOUBLE_EQ(StrToDouble("0.125", &nend), 0.125);
    EXPECT_EQ(*nend, 0);
}

} // namespace
