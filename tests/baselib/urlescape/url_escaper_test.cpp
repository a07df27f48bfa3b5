/*
 * Runs short texts through the URL escaper and compares the result with hand-written %XX forms.
 * The table test sizes its buffer from the predicted length, so it also checks that prediction and
 * output agree. Separate tests cover a buffer one byte short and the single-character function.
 */
#include "baselib/text/url_escaper.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string Escaped(const char* text)
{
    UrlEscaper escaper;
    // The prediction leaves out the terminator, hence the + 1: "a b" needs 5 + 1 bytes. A
    // terminator not written would leave an 'x' at the end of the result.
    std::string buffer(static_cast<size_t>(escaper.EscapedLength(text)) + 1, 'x');
    int length = -1;
    EXPECT_TRUE(escaper.Escape(text, buffer.data(), buffer.size(), &length));
    EXPECT_EQ(length, escaper.EscapedLength(text));
    return std::string(buffer.c_str());
}
} // namespace

TEST(UrlEscaper, EscapesUnsafeAndNonPrintableBytes)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {" ", "%20"},
        {"%", "%25"},
        {"~", "%7E"},
        {"z", "z"},
        {"", ""},
        {"\xE9", "%E9"},
        {"\x01\x7F", "%01%7F"},
        {"{|}", "%7B%7C%7D"},
        {"a b&c=d/e?f", "a%20b%26c%3Dd%2Fe%3Ff"},
        {"\"<>\\^[]`+$,@:;!#'", "%22%3C%3E%5C%5E%5B%5D%60%2B%24%2C%40%3A%3B%21%23%27"},
        {"AZaz09-_.*()", "AZaz09-_.*()"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Escaped(c.in), c.out) << c.in;
}

TEST(UrlEscaper, EscapedLengthCountsThreePerUnsafeCharacter)
{
    UrlEscaper escaper;
    EXPECT_EQ(escaper.EscapedLength(""), 0);
    EXPECT_EQ(escaper.EscapedLength("ab c"), 6);
    EXPECT_EQ(escaper.EscapedLength("\xFF\x80"), 6);
}

TEST(UrlEscaper, RefusesBufferTooSmallWithoutWritingPastIt)
{
    UrlEscaper escaper;
    // The '#' lies just past the five bytes offered, so an overrun would change it.
    char buffer[6] = {'x', 'x', 'x', 'x', 'x', '#'};
    int length = -1;
    // "a b" needs 5 characters plus the terminator; offer 5.
    EXPECT_FALSE(escaper.Escape("a b", buffer, 5, &length));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[5], '#');
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(escaper.Escape("a b", buffer, 6, &length));
    EXPECT_STREQ(buffer, "a%20b");
}

TEST(UrlEscaper, EscapeUrlCharWritesTwoUpperCaseDigits)
{
    char out[4];
    EXPECT_TRUE(EscapeUrlChar('\x0A', out));
    EXPECT_STREQ(out, "%0A");
    // As a signed char this byte is negative; it must still give two digits.
    EXPECT_TRUE(EscapeUrlChar('\xE9', out));
    EXPECT_STREQ(out, "%E9");
}
