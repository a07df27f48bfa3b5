/*
 * Checks a printf-like formatter that knows the type of its arguments, by comparing its output
 * with literal texts and with std::snprintf. Arguments are captured as typed values, so a
 * conversion can adapt to what it is given instead of misreading it. The same formatting is
 * reached through a form that returns a string, a form that fills a bounded buffer, and V forms
 * that take arguments captured beforehand. Narrow output is UTF-8, wide output is UTF-16. The
 * random test at the end ties the string and buffer forms together.
 */
#include "baselib/buffers/string_tmpl.h"
#include "baselib/text/format.h"

#include "comma_locale.h"

#include <clocale>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Both strings are already computed when a table is built, so whatever the formatting depends on,
// such as the locale, must be in place before the table.
struct ROW
{
    std::string expected;
    std::string actual;
};

TEST(Format, IntegerConversions)
{
    // Typed as 64 bits on purpose: without a size prefix the argument's own width decides, so %x
    // prints sixteen digits for it and eight with the l prefix.
    const std::int64_t minus1 = -1;
    // Size prefixes cut the value to their width: 70000 - 65536 = 4464 for h, 300 - 256 = 44 for
    // hh, and 5000000000 - 4294967296 = 705032704 for l. Zero is special twice: %.0d prints
    // nothing for it and %#x leaves out the prefix.
    const ROW rows[] = {
        {"42", FormatToStd("%d", 42)},
        {"   42", FormatToStd("%5d", 42)},
        {"42   |", FormatToStd("%-5d|", 42)},
        {"00042", FormatToStd("%05d", 42)},
        {"-0042", FormatToStd("%05d", -42)},
        {"+42", FormatToStd("%+d", 42)},
        {" 42", FormatToStd("% d", 42)},
        {"007", FormatToStd("%.3d", 7)},
        {"  007", FormatToStd("%05.3d", 7)}, // a precision turns the 0 flag off
        {"", FormatToStd("%.0d", 0)},
        {"ff FF 0xff 0XFF", FormatToStd("%x %X %#x %#X", 255, 255, 255, 255)},
        {"0", FormatToStd("%#x", 0)},
        {"10 010 0", FormatToStd("%o %#o %#o", 8, 8, 0)},
        {"4294967295", FormatToStd("%u", -1)},
        {"ffffffffffffffff", FormatToStd("%x", minus1)},
        {"ffffffff", FormatToStd("%lx", minus1)}, // l is 32 bits
        {"705032704", FormatToStd("%lu", std::int64_t(5000000000))},
        {"5000000000", FormatToStd("%I64u", std::int64_t(5000000000))},
        {"-9223372036854775808", FormatToStd("%I64d", INT64_MIN)},
        {"18446744073709551615", FormatToStd("%llu", UINT64_MAX)},
        {"4464 44", FormatToStd("%hd %hhu", 70000, 300)},
        {"-1", FormatToStd("%I32d", 0xFFFFFFFFu)},
        {"65", FormatToStd("%d", 'A')},
        {"1 0", FormatToStd("%d %d", true, false)},
    };
    for (const ROW& r : rows)
        EXPECT_EQ(r.actual, r.expected);
}

TEST(Format, FloatingConversionsUseADotWhateverTheLocale)
{
    // Has to outlive the table below, since its destructor switches LC_NUMERIC back.
    const COMMA_LOCALE comma;
    if (!comma.Available())
        GTEST_SKIP() << "localedef cannot build a comma locale here";
    // Proves that the comma is really in force; without it the rows could pass while testing
    // nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const ROW rows[] = {
        {"3.14", FormatToStd("%.2f", 3.14159)},
        {"   3.142", FormatToStd("%8.3f", 3.14159)},
        {"2.50    |", FormatToStd("%-8.2f|", 2.5)},
        {"+1.5", FormatToStd("%+.1f", 1.5)},
        {"1.234568e+04", FormatToStd("%e", 12345.678)},
        {"1.2E+04", FormatToStd("%.1E", 12345.678)},
        {"0.0001 1e+20", FormatToStd("%g %g", 0.0001, 1e20)},
        {"2.000000", FormatToStd("%f", 2)},                    // an integer for %f converts
        {"0.500000", FormatToStd("%lf", 0.5f)},                // floats widen
        {"2.50000 0x1.4p+1", FormatToStd("%#g %a", 2.5, 2.5)}, // through the C library
    };
    for (const ROW& r : rows)
        EXPECT_EQ(r.actual, r.expected);
}

TEST(Format, StringsAndCharactersInNarrowFormats)
{
    const CSTRING c = "cs";
    // Two characters that take three bytes as UTF-8, because U+00E4 is encoded as C3 A4.
    const WSTRING w = u"w\u00E4";
    // A surrogate pair becomes one four-byte sequence, and half a pair becomes U+FFFD, bytes EF BF
    // BD, so that the output stays valid UTF-8. Null pointers of either width print as (null).
    const ROW rows[] = {
        {"abc", FormatToStd("%s", "abc")},
        {"  abc|abc  |", FormatToStd("%5s|%-5s|", "abc", "abc")},
        {"ab", FormatToStd("%.2s", "abcdef")},
        {"w\xC3\xA4", FormatToStd("%S", w)},
        {"w\xC3\xA4", FormatToStd("%ls", u"w\u00E4")},
        {"w\xC3\xA4", FormatToStd("%s", w)}, // the argument knows its width
        {"cs", FormatToStd("%hs", c)},
        {"std", FormatToStd("%s", std::string("std"))},
        {"(null) (null)",
         FormatToStd("%s %S", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr))},
        {"\xF0\x9F\x98\x80", FormatToStd("%S", u"\U0001F600")},
        {"\xEF\xBF\xBD", FormatToStd("%S", u"\xD83D")},
        {"x \xC3\xA9 A \xC3\xA9", FormatToStd("%c %C %c %lc", 'x', u'\u00E9', 65, 0xE9)},
        {"   x", FormatToStd("%4c", 'x')},
    };
    for (const ROW& r : rows)
        EXPECT_EQ(r.actual, r.expected);
}

TEST(Format, WideFormats)
{
    EXPECT_EQ(FormatToStd(u"%s|%S", u"wide", "narrow"), u"wide|narrow");
    EXPECT_EQ(FormatToStd(u"%s", "\xC3\x84\xC3\x96"), u"\u00C4\u00D6"); // narrow text is UTF-8
    EXPECT_EQ(FormatToStd(u"%c%C%c", u'x', 'y', '\x80'), u"xy\u0080");  // bytes widen unsigned
    EXPECT_EQ(FormatToStd(u"%5d|%-3x|%I64u", 42, 10, UINT64_MAX), u"   42|a  |18446744073709551615");
    EXPECT_EQ(FormatToStd(u"%.2f%%", 1.5), u"1.50%");
    // Precision counts 16-bit units here. The emoji needs two, so a limit of 1 yields nothing and
    // a limit of 2 the whole pair.
    EXPECT_EQ(FormatToStd(u"[%.1s]", u"\U0001F600x"), u"[]"); // a pair is not split
    EXPECT_EQ(FormatToStd(u"[%.2s]", u"\U0001F600x"), u"[\U0001F600]");
    // For narrow text the limit counts bytes. The first character needs two, and output stops
    // there instead of going on to the z.
    EXPECT_EQ(FormatToStd(u"[%.1S]", "\xC3\xA9z"), u"[]"); // nor a UTF-8 sequence
}

TEST(Format, MismatchedOrMissingArgumentsAreSafe)
{
    // A conversion without an argument prints nothing. Stars take arguments in order, ahead of the
    // value: 5 and 42 give "   42", -5 and 42 align to the left as "42   ", and 2 with "abcdef"
    // gives "ab". Pointers are padded to sixteen digits, and null gets no prefix even with '#'.
    const ROW rows[] = {
        {"1 and ", FormatToStd("%d and %s", 1)},
        {"", FormatToStd("%s%d%f%c%p")},
        {"3 files", FormatToStd("%s files", 3)}, // a translated text as format
        {"x", FormatToStd("%d", "x")},           // a string for %d prints the string
        {"3", FormatToStd("%d", 3.9)},           // a double for %d is truncated
        {"2.5", FormatToStd("%s", 2.5)},
        {"%y %", FormatToStd("%y %", 1)},                        // unknown and unfinished copied
        {"%q% %5%|%I64%|1", FormatToStd("%q% %5%|%I64%|%d", 1)}, // a sized '%' too, using no argument
        {"100%", FormatToStd("100%")},
        {"ab", FormatToStd("a%nb", 5)}, // %n never writes
        {"   42|42   |ab", FormatToStd("%*d|%*d|%.*s", 5, 42, -5, 42, 2, "abcdef")},
        {"0000000000001234", FormatToStd("%p", reinterpret_cast<void*>(0x1234))},
        {"0X0000000000001234|0000000000000000",
         FormatToStd("%#p|%#p", reinterpret_cast<void*>(0x1234), nullptr)},
        {"(null)", FormatToStd("%s", nullptr)},
    };
    for (const ROW& r : rows)
        EXPECT_EQ(r.actual, r.expected);
}

TEST(Format, BufferFormCutsAndReportsTheFullLength)
{
    char buf[5] = {'x', 'x', 'x', 'x', 'x'};
    // The result is the length of the uncut text, so a value not below the capacity means the text
    // was cut: 8 against 5 here, with four characters and the terminator kept.
    EXPECT_EQ(FormatToBuffer(buf, sizeof buf, "%s", "abcdefgh"), 8u);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(FormatToBuffer(buf, 0, "%d", 12345), 5u);
    EXPECT_STREQ(buf, "abcd"); // capacity 0 writes nothing
    char16_t wbuf[4];
    EXPECT_EQ(FormatToBuffer(wbuf, 4, u"%d", 7), 1u);
    EXPECT_EQ(std::u16string(wbuf), u"7");
    // A null format acts like an empty one: the length is 0 and the buffer is still terminated.
    EXPECT_EQ(FormatToBufferV(buf, sizeof buf, static_cast<const char*>(nullptr), {}), 0u);
    EXPECT_STREQ(buf, "");
}

// A logger-like forwarder: the V form carries the arguments unchanged.
template <class... A> std::string Forward(const char* format, const A&... args)
{
    // Captured arguments can point into the caller's text, so they are consumed within this one
    // expression, while args are still alive.
    return FormatToStdV(format, MakeFormatArgs(args...));
}

// Qualifies as an argument because c_str() returns a plain pointer; the literal behind it outlives
// the object.
struct NAMED
{
    const char16_t* c_str() const { return u"named"; }
};

// A c_str() that returns a string object would leave the captured pointer
// dangling once that temporary is gone, so such a class is no argument.
struct BY_VALUE
{
    CSTRING c_str() const { return CSTRING("temporary"); }
};
static_assert(!std::is_constructible_v<FORMAT_ARG, const BY_VALUE&>);
// The counterpart to the check above, which would also hold if no class were accepted at all.
static_assert(std::is_constructible_v<FORMAT_ARG, const NAMED&>);

TEST(Format, ClassesWithCStrPrintTheirText)
{
    EXPECT_EQ(FormatToStd("%s", NAMED{}), "named");
    EXPECT_EQ(FormatToStd(u"%s", NAMED{}), u"named");
}

TEST(Format, ArgumentsForwardAsOneValue)
{
    EXPECT_EQ(Forward("%s=%d", CSTRING("n"), 5), "n=5");
    // An empty argument pack has to work as well.
    EXPECT_EQ(Forward("none"), "none");
}

} // namespace

namespace
{

// The floating conversions agree with the C library in the C locale.
TEST(Format, FloatingAgreesWithTheCLibrary)
{
    // Chosen for rounding and sign: 2.5 and 0.5 are ties under %.0f, 0.125 is one at two decimals,
    // 999.9995 can carry into a new digit, and -0.0 must keep its minus.
    const double values[] = {0.0,        -0.0, 1.0,  -1.5,       0.125, 3.14159265358979, 2.5, 0.05,
                             123456.789, 1e-5, 1e20, -9.99e-300, 1e300, 6.02214076e23,    0.5, 999.9995};
    const char* formats[] = {"%f",   "%e",     "%g",       "%E",    "%G",   "%.0f",    "%.1e",
                             "%.3g", "%10.2f", "%-10.2f|", "%+f",   "% e",  "%010.3f", "%+012.4e",
                             "%.0e", "%#.0f",  "%#g",      "%.15g", "%.0g", "%20.10G", "%-+8.1f|"};
    for (const char* f : formats)
        for (double v : values)
        {
            // The longest text comes from 1e300 with %f: 301 digits, the dot and six decimals,
            // plus a possible sign, which fits.
            char expected[512];
            // std::snprintf follows LC_NUMERIC, so this comparison relies on COMMA_LOCALE having
            // restored the earlier locale.
            std::snprintf(expected, sizeof expected, f, v);
            EXPECT_EQ(FormatToStd(f, v), expected) << f << " " << v;
        }
    // Infinities are padded with blanks even when the 0 flag is set, as in the %08.2f case.
    const double specials[] = {1.0 / 0.0, -1.0 / 0.0};
    for (const char* f : {"%f", "%E", "%08.2f", "%+g", "%-6f|"})
        for (double v : specials)
        {
            char expected[64];
            std::snprintf(expected, sizeof expected, f, v);
            EXPECT_EQ(FormatToStd(f, v), expected) << f << " " << v;
        }
}

} // namespace

#include <random>

namespace
{

// Random formats over random arguments: the bounded and the unbounded forms
// agree, and nothing reads or writes outside (the sanitizer build checks).
TEST(Format, RandomFormatsAreSafeAndConsistent)
{
    // The fixed seed repeats the same sequence in each run, so a failing format can be reproduced.
    std::mt19937 rng(12345);
    // The '%' is repeated to make conversions frequent among the random characters.
    const char alphabet[] = "%%%%-+ #0123456789.*hlLIwzjt64dsSxXcCpfegnaA%k ";
    const CSTRING narrow("narrow");
    const WSTRING wide(u"w\U0001F600de");
    for (int round = 0; round < 3000; ++round)
    {
        std::string format;
        const int length = static_cast<int>(rng() % 12);
        // Leaves out the literal's terminator, which would otherwise end the format early.
        for (int i = 0; i < length; ++i)
            format.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        const int pick = static_cast<int>(rng() % 4);
        std::string all;
        // The number and types of arguments are fixed at compile time, so the random choice is
        // made between four written-out calls. The second switch must pass the same lists, or the
        // comparison below means nothing.
        switch (pick)
        {
        case 0:
            all = FormatToStd(format.c_str());
            break;
        case 1:
            all = FormatToStd(format.c_str(), 7, -3.5, "text", wide);
            break;
        case 2:
            all = FormatToStd(format.c_str(), narrow, 'c', INT64_MIN, nullptr, 12);
            break;
        default:
            // Half a surrogate pair as a character argument, to reach the replacement path.
            all = FormatToStd(format.c_str(), u'\xD800', 1e300, 0u, std::string("s"));
            break;
        }
        // Between 1 and 8 characters. Zero is excluded because size() - 1 would wrap around below
        // and there would be no room for a terminator.
        std::vector<char> small(rng() % 8 + 1);
        std::size_t n = 0;
        switch (pick)
        {
        case 0:
            n = FormatToBuffer(small.data(), small.size(), format.c_str());
            break;
        case 1:
            n = FormatToBuffer(small.data(), small.size(), format.c_str(), 7, -3.5, "text", wide);
            break;
        case 2:
            n = FormatToBuffer(small.data(), small.size(), format.c_str(), narrow, 'c', INT64_MIN, nullptr,
                               12);
            break;
        default:
            n = FormatToBuffer(small.data(), small.size(), format.c_str(), u'\xD800', 1e300, 0u,
                               std::string("s"));
            break;
        }
        ASSERT_EQ(n, all.size()) << format;
        // With 20 characters of output and a buffer of 8, the first 7 are compared and the
        // terminator is expected at index 7.
        const std::size_t kept = std::min(n, small.size() - 1);
        EXPECT_EQ(std::string(small.data(), kept), all.substr(0, kept)) << format;
        EXPECT_EQ(small[kept], 0) << format;
    }
}

} // namespace
