/*
 * Pins MulDiv's rounding and its zero-divisor result: 202*13/8 = 328.25 gives 328, 236*13/8 =
 * 383.5 gives 384, and 5*1/0 gives -1.
 */
#include "ui/dialog.h"
#include "ui/types.h"

#include <gtest/gtest.h>

TEST(MulDiv, RoundsHalfAwayFromZero)
{
    struct Case
    {
        int n, num, den, expected;
    } cases[] = {{202, 13, 8, 328}, {22, 13, 8, 36}, {3, 1, 2, 2},
                 {-3, 1, 2, -2},    {5, 1, 0, -1},   {236, 13, 8, 384}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.expected) << c.n << "*" << c.num << "/" << c.den;
}
