/*
 * Checks that strings split into lists, can be searched from a given position, and join again with
 * a separator.
 */
#include "baselib/config/cstring_lists.h"

#include <gtest/gtest.h>

namespace
{

TEST(CStringLists, SplitFindAndJoin)
{
    auto fields = MakeFromSplit<std::vector<CSTRING>>(CSTRING("a,b,,c"), ",", true);
    EXPECT_EQ(int(fields.size()), CountFields(CSTRING("a,b,,c"), ",", true));
    EXPECT_EQ(FindString(fields, CSTRING("b")), 1);
    EXPECT_EQ(FindString(fields, CSTRING("b"), 2), -1);
    EXPECT_EQ(FindString(fields, CSTRING("zz")), -1);

    std::vector<CSTRING> refill{CSTRING("old")};
    FillFromSplit(refill, CSTRING("x y"), " ", false);
    // The old entry is gone: filling replaces the contents instead of appending.
    EXPECT_EQ(refill, (std::vector<CSTRING>{CSTRING("x"), CSTRING("y")}));

    EXPECT_EQ(JoinStrings(std::vector<CSTRING>{CSTRING("a"), CSTRING("b")}, ","), CSTRING("a,b"));
    // The empty first string brings no separator, so there is no leading comma.
    EXPECT_EQ(JoinStrings(std::list<CSTRING>{CSTRING(""), CSTRING("b")}, ","), CSTRING("b"));
    EXPECT_EQ(JoinStrings(std::set<CSTRING>{}, ","), CSTRING(""));
}

} // namespace
