/*
 * Checks the parsers by both of their results: the value, and the end pointer that shows how much
 * text was consumed. The narrow and wide forms are checked separately because they treat a signed
 * overflow differently.
 */
#include "baselib/platform/int64_parsers.h"

#include <gtest/gtest.h>

#include <string>

TEST(Int64ParsersTest, BasesSignsAndEnds)
{
    // An overflowing digit is left unread: the last row keeps 922337203685477580 and consumes 18
    // of its 19 characters. Base 16 skips no prefix, so "0x1F" ends at the x after one zero.
    const struct
    {
        const char* text;
        int base;
        int64_t value;
        int consumed;
    } cases[] = {{"  -42x", 10, -42, 5},
                 {"+17", 10, 17, 3},
                 {"0x1F", 0, 31, 4},
                 {"0xZ", 0, 0, 1},
                 {"017", 0, 15, 3},
                 {"0x1F", 16, 0, 1},
                 {"ff", 16, 255, 2},
                 {"9", 8, 0, 0},
                 {"9223372036854775807", 10, INT64_MAX, 19},
                 {"9223372036854775808", 10, 922337203685477580, 18}};
    for (const auto& c : cases)
    {
        const char* end = nullptr;
        EXPECT_EQ(ParseInt64(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
}

TEST(Int64ParsersTest, UnsignedAndWideForms)
{
    const char* end = nullptr;
    EXPECT_EQ(ParseUInt64("18446744073709551615", &end, 10), UINT64_MAX);
    EXPECT_EQ(*end, 0);
    // The 20th digit would pass the maximum, so the parse stops in front of it.
    EXPECT_EQ(ParseUInt64("18446744073709551616", &end, 10), 1844674407370955161u);
    EXPECT_EQ(*end, '6');
    const char16_t* wend = nullptr;
    const char16_t* text = u" 9223372036854775808";
    EXPECT_EQ(ParseInt64(text, &wend, 10), INT64_MIN); // wide forms compare unsigned
    EXPECT_EQ(*wend, 0);
    // The minus wraps modulo 2^64, so -1 gives the largest value.
    EXPECT_EQ(ParseUInt64(u"-1", &wend, 10), UINT64_MAX);
}
