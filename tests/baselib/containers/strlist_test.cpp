/*
 * Checks string lists in their narrow and 16-bit forms: splitting text into items, joining items
 * back and finding one. Most splitting rules sit in one table, whose rows pair the three option
 * flags with the expected items. Separate tests cover splitting a list again, splitting text that
 * the list itself owns, and the item limit. Items turns a list into plain strings so that whole
 * results can be compared at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/debugtools/assert.h"
#include "baselib/strlist.h"

namespace
{

std::vector<std::string> Items(const CSTRLIST& list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list.GetCount(); ++i)
        items.emplace_back(list[i]->c_str(), size_t(list[i]->GetLength()));
    return items;
}

struct SPLIT_CASE
{
    const char* text;
    const char* separators;
    // Keeps empty fields: "a,,b" gives "a", "", "b" when set and "a", "b" when not.
    bool allowEmpty;
    // Puts the separators into the list too. A run of them is one item, so "a, b" split at comma
    // and space yields ", " between "a" and "b".
    bool needSeparators;
    // Matters when empty fields are not asked for: "a, ,b" keeps its " " item only when this is
    // set. With separators kept, it also leaves a closing "" after the last field.
    bool keepBlank;
    std::vector<std::string> expected;
};

TEST(Strlist, SplitsFieldsAsAsked)
{
    // Separators are a set of characters, so ";," splits at either one. Empty text gives no items
    // at all, even where empty fields are allowed.
    const SPLIT_CASE cases[] = {
        {"a,,b", ",", true, false, true, {"a", "", "b"}},
        {"a,", ",", true, false, true, {"a", ""}},
        {",a", ",", true, false, true, {"", "a"}},
        {",,,", ",", true, false, true, {"", "", "", ""}},
        {"a,,b", ",", true, false, false, {"a", "", "b"}},
        {"a,,b", ",", false, false, false, {"a", "b"}},
        {"a,b,", ",", false, false, false, {"a", "b"}},
        {"a, b", ", ", false, true, true, {"a", ", ", "b", ""}},
        {"a, b", ", ", false, true, false, {"a", ", ", "b"}},
        {",a", ",", false, true, true, {",", "a", ""}},
        {"a, ,b", ",", false, false, false, {"a", "b"}},
        {"a, ,b", ",", false, false, true, {"a", " ", "b"}},
        {" a ;\tb", ";", false, false, false, {" a ", "\tb"}},
        {"a;b", ";,", false, false, false, {"a", "b"}},
        {"plain", ",", true, false, true, {"plain"}},
        {"", ",", true, false, true, {}},
    };
    for (const auto& c : cases)
    {
        CSTRLIST list(CSTRING(c.text), CSTRING_RANGE(c.separators), c.allowEmpty, c.needSeparators,
                      c.keepBlank);
        EXPECT_EQ(Items(list), c.expected) << '"' << c.text << '"';
    }
}

TEST(Strlist, SplitReplacesTheContent)
{
    CSTRLIST list(CSTRING("x y z"), CSTRING_RANGE(" "));
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.Split(CSTRING("q"), CSTRING_RANGE(" ")));
    EXPECT_EQ(Items(list), std::vector<std::string>{"q"});
}

TEST(Strlist, SplitMayTakeItsTextFromTheListItself)
{
    // Emptying the list first must not free the text being split.
    CSTRLIST list(CSTRING("a-b c-d"), CSTRING_RANGE(" "));
    ASSERT_EQ(list.GetCount(), 2);
    // The argument is a reference to "c-d" inside the list that is about to be emptied.
    EXPECT_TRUE(list.Split(*list[1], CSTRING_RANGE("-")));
    EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "d"}));
    CSTRLIST separators(CSTRING("x|y ,"), CSTRING_RANGE(" "));
    // Here both the text "x|y" and the separator "," belong to the list. The text has no comma, so
    // it comes back as one item.
    EXPECT_TRUE(separators.Split(*separators[0], CSTRING_RANGE(separators[1]->c_str())));
    EXPECT_EQ(Items(separators), (std::vector<std::string>{"x|y"}));
}

TEST(Strlist, EmptyFieldsWithSeparatorStringsAreReportedButSplit)
{
    ASSERTION_COUNTER counter;
    CSTRLIST list(CSTRING("a,b"), CSTRING_RANGE(","), true, true, true);
    // Asking for empty fields and separators together is reported once, then split as if only
    // separators were wanted.
    EXPECT_EQ(counter.GetCount(), 1);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", ",", "b", ""}));
}

TEST(Strlist, SplitPastTheLimitKeepsWhatFitsAndSaysSo)
{
    std::string text;
    for (int i = 0; i < 32000; ++i)
        text += "x,";
    ASSERTION_COUNTER counter;
    CSTRLIST list;
    EXPECT_FALSE(list.Split(CSTRING(text.c_str()), CSTRING_RANGE(",")));
    // The text has 32000 fields, more than a list takes. Items up to the limit stay, and one
    // report covers all that were dropped.
    EXPECT_EQ(list.GetCount(), 31582);
    EXPECT_EQ(counter.GetCount(), 1);
}

TEST(Strlist, JoinsFromAnIndex)
{
    WSTRLIST list(WSTRING(u"x y z"), WSTRING_RANGE(u" "));
    EXPECT_EQ(list.Join(WSTRING(u"/"), 0), WSTRING(u"x/y/z"));
    EXPECT_EQ(list.Join(WSTRING(u"/"), 1), WSTRING(u"y/z"));
    EXPECT_EQ(list.Join(WSTRING(u", "), 2), WSTRING(u"z"));
    // An index equal to the item count gives empty text.
    EXPECT_TRUE(list.Join(WSTRING(u"/"), 3).IsEmpty());
    EXPECT_TRUE(WSTRLIST().Join(WSTRING(u"/")).IsEmpty());
}

TEST(Strlist, FindGivesTheFirstEqualItem)
{
    CSTRLIST list(CSTRING("b a b A"), CSTRING_RANGE(" "));
    EXPECT_EQ(list.Find(CSTRING("b")), 0);
    EXPECT_EQ(list.Find(CSTRING("a")), 1);
    // Case matters, or the "a" at index 1 would be found first.
    EXPECT_EQ(list.Find(CSTRING("A")), 3);
    EXPECT_EQ(list.Find(CSTRING("ab")), -1);
    EXPECT_EQ(list.Find(CSTRING("")), -1);
}

} // namespace
