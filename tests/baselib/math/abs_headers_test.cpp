// The string helpers and the fixed-point helpers both offer Abs: a file
// including both must compile and see one overload set.
#include "baselib/buffers/string_tmpl.h"
#include "baselib/math/fixpnum_functions.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
TEST(AbsOverloads, OneSetFromBothHeaders)
{
    EXPECT_EQ(Abs(std::int32_t{-7}), 7);
    EXPECT_EQ(Abs(INT32_MIN), INT32_MIN); // wraps, no overflow trap
    EXPECT_EQ(Abs(std::int16_t{-3}), 3);
    EXPECT_EQ(Abs(std::int64_t{-5000000000}), 5000000000);
    EXPECT_EQ(Abs(FIXPNUM_32_16(-2, 0)).Data, 2);
}
} // namespace
