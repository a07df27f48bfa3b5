/*
 * Pins HexDigitValue and CharToLower for narrow and 16-bit characters, including inputs that are
 * neither hex digits nor letters.
 */
#include "baselib/text/char_helpers.h"

#include <gtest/gtest.h>

TEST(CharHelpersTest, HexDigitValues)
{
    // Other characters are not rejected: 'g' gives 103 - 87 = 16 and a space 32 - 87 = -55, so
    // callers must check the range.
    const struct
    {
        char c;
        int value;
    } cases[] = {{'0', 0},  {'7', 7},  {'9', 9},  {'a', 10}, {'F', 15},
                 {'f', 15}, {'g', 16}, {'z', 35}, {' ', -55}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(HexDigitValue(c.c), c.value) << c.c;
        EXPECT_EQ(HexDigitValue(static_cast<char16_t>(c.c)), c.value) << c.c;
    }
}

TEST(CharHelpersTest, LowerCasing)
{
    EXPECT_EQ(CharToLower('Z'), 'z');
    EXPECT_EQ(CharToLower('@'), '@');
    EXPECT_EQ(CharToLower('['), '[');
    EXPECT_EQ(CharToLower('\xC9'), '\xC9'); // narrow accented letters stay
    EXPECT_EQ(CharToLower(u'\u00C9'), u'\u00E9');
    EXPECT_EQ(CharToLower(u'Q'), u'q');
}
