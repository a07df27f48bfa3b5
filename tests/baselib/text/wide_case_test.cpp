/*
 * Checks the case mapping of single UTF-16 units against hand-picked rows, then by a sweep over a
 * range of Latin letters, and last through the comparison built on it. Units without a case
 * partner, such as digits, ideographs and surrogates, must come back unchanged.
 */
#include "baselib/text/wide_case.h"

#include <gtest/gtest.h>

namespace
{

// One input unit with both of its expected mappings; a unit already in the wanted case maps to
// itself.
struct CASE_ROW
{
    char16_t in;
    char16_t lower;
    char16_t upper;
};

TEST(WideCase, MapsEachScriptAndTable)
{
    const CASE_ROW rows[] = {
        {u'A', u'a', u'A'},       {u'z', u'z', u'Z'},       {u'5', u'5', u'5'},
        {u'@', u'@', u'@'},       {0x0410, 0x0430, 0x0410}, {0x0401, 0x0451, 0x0401},
        {0x0450, 0x0450, 0x0400}, {0x0391, 0x03B1, 0x0391}, {0x03C2, 0x03C2, 0x03A3},
        {0x03C3, 0x03C3, 0x03A3}, {0xFF21, 0xFF41, 0xFF21}, {0xFF5A, 0xFF5A, 0xFF3A},
        {0x00C9, 0x00E9, 0x00C9}, {0x00E9, 0x00E9, 0x00C9}, {0x00D7, 0x00D7, 0x00D7},
        {0x0178, 0x00FF, 0x0178}, {0x00FF, 0x00FF, 0x0178}, {0x00DF, 0x00DF, 0x00DF},
        {0x0139, 0x013A, 0x0139}, {0x013A, 0x013A, 0x0139}, {0x0181, 0x0253, 0x0181},
        {0x0253, 0x0253, 0x0181}, {0x01EA, 0x01EB, 0x01EA}, {0x01EB, 0x01EB, 0x01EA},
        {0x4E2D, 0x4E2D, 0x4E2D}, {0xD83D, 0xD83D, 0xD83D},
    };
    for (const CASE_ROW& r : rows)
    {
        EXPECT_EQ(ToLowerWide(r.in), r.lower) << std::hex << unsigned(r.in);
        EXPECT_EQ(ToUpperWide(r.in), r.upper) << std::hex << unsigned(r.in);
    }
}

TEST(WideCase, TablesAreMirrors)
{
    // Every table entry maps back: lower(upper(x)) == x for the lower-case side.
    for (char16_t c = 0x00C0; c < 0x0260; ++c)
    {
        const char16_t up = ToUpperWide(c);
        if (up != c)
        {
            // Only units changed by the upper mapping are tested, so c is a lower-case letter
            // here: 0x00E9 goes to 0x00C9 and must return to 0x00E9. The partner may lie far away,
            // as with 0x00FF and 0x0178.
            EXPECT_EQ(ToLowerWide(up), c) << std::hex << unsigned(c);
        }
    }
}

TEST(WideCase, CompareCharNoCaseComparesUpperForms)
{
    EXPECT_EQ(CompareCharNoCase(u'a', u'A'), 0);
    EXPECT_EQ(CompareCharNoCase(0x00E9, 0x00C9), 0);
    EXPECT_LT(CompareCharNoCase(u'a', u'B'), 0);
    EXPECT_GT(CompareCharNoCase(u'z', u'Y'), 0);
}

} // namespace
