/*
 * Checks the free functions that work on CSTRING and WSTRING: joining, ordering, natural
 * comparison, splitting, replacing, bounded copying and formatting. The tests feed small fixed
 * inputs and compare exact results, so an edge case is a row or a line of its own. Several run
 * both narrow and wide text through the same function name.
 */
#include "baselib/buffers/string_tmpl.h"

#include <gtest/gtest.h>
#include <list>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

namespace
{

TEST(Operators, ConcatenationAllocatesExactlyOnce)
{
    const CSTRING a("ab");
    const CSTRING r = a + "cd" + 'e';
    EXPECT_EQ(r, CSTRING("abcde"));
    // 2 + 2 + 1 characters, with no room to spare.
    EXPECT_EQ(r.GetAllocLength(), 5);
    EXPECT_EQ("x" + a, CSTRING("xab"));
    EXPECT_FALSE((CSTRING() + "").GetData()->is_allocated());
    const WSTRING w = WSTRING(u"w") + u"x" + u'y';
    EXPECT_EQ(u"<" + w, WSTRING(u"<wxy"));
}

TEST(Operators, OrderingAndEquality)
{
    EXPECT_LT(CompareStrings(CSTRING("ab"), CSTRING("abc")), 0);
    EXPECT_GT(CompareStrings(CSTRING("abc"), CSTRING("ab")), 0);
    EXPECT_EQ(CompareStrings(WSTRING(u"x"), WSTRING(u"x")), 0);
    EXPECT_LT(CompareStrings(CSTRING("a"), CSTRING("\xE9")), 0); // bytes compare unsigned
    EXPECT_TRUE(CSTRING("a") == "a");
    EXPECT_TRUE("a" == CSTRING("a"));
    EXPECT_TRUE(WSTRING(u"a") != WSTRING(u"b"));
    EXPECT_TRUE(CSTRING("a") < CSTRING("b"));
    std::map<CSTRING, int> m{{"b", 2}, {"a", 1}, {"ab", 3}};
    EXPECT_EQ(m.begin()->first, CSTRING("a"));
    EXPECT_EQ(std::next(m.begin())->first, CSTRING("ab"));
    std::unordered_set<WSTRING> u{WSTRING(u"k")};
    EXPECT_EQ(u.count(WSTRING(u"k")), 1u);
}

struct NATURAL_ROW
{
    const char* a;
    const char* b;
    int sign;
};

// Reduces a comparison result to -1, 0 or 1, as the rows fix only its sign: 7 gives 1 - 0 = 1, and
// -3 gives 0 - 1 = -1.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// A run of digits counts by value, so 10 follows 9 and 007 equals 7; a result of 0 therefore
// doesn't mean the same text. Each pair is also swapped, which must turn the sign round.
TEST(NaturalCompare, DigitRunsCompareAsNumbers)
{
    const NATURAL_ROW rows[] = {
        {"file9", "file10", -1},
        {"x2", "x10", -1},
        {"x", "x1", -1},
        {"1a", "a", -1},
        {"a007b", "a7b", 0},
        {"abc", "abd", -1},
        {"", "", 0},
        {"a", "", 1},
        {"v1.10", "v1.9", 1},
        {"a1b2", "a1b10", -1},
        {"20230101123456", "20230101123457", -1}, // longer than 32 bits
        {"99999999999", "4294967296", 1},
    };
    for (const NATURAL_ROW& r : rows)
    {
        EXPECT_EQ(Sign(NaturalCompare(r.a, r.b)), r.sign) << r.a << " / " << r.b;
        EXPECT_EQ(Sign(NaturalCompare(r.b, r.a)), -r.sign) << r.b << " / " << r.a;
        EXPECT_EQ(Sign(ToWSTRING(CSTRING(r.a)).CompareNatural(ToWSTRING(CSTRING(r.b)))), r.sign) << r.a;
    }
}

TEST(SplitString, FieldsTable)
{
    std::vector<CSTRING> v;
    // With true, empty fields are kept: "a,,b," has four, the last one after the final comma. Each
    // character of the separator text splits by itself, and without separators the whole text is
    // one field.
    SplitString(v, "a,,b,", ",", true);
    EXPECT_EQ(v, (std::vector<CSTRING>{"a", "", "b", ""}));
    v.clear();
    SplitString(v, "a,,b,", ",", false);
    EXPECT_EQ(v, (std::vector<CSTRING>{"a", "b"}));
    v.clear();
    SplitString(v, "", ",", true);
    EXPECT_EQ(v, (std::vector<CSTRING>{""}));
    v.clear();
    SplitString(v, "", ",", false);
    EXPECT_TRUE(v.empty());
    v.clear();
    SplitString(v, "a;b,c", ";,", false);
    EXPECT_EQ(v, (std::vector<CSTRING>{"a", "b", "c"}));
    v.clear();
    SplitString(v, "a;b", "", false);
    EXPECT_EQ(v, (std::vector<CSTRING>{"a;b"}));
    std::list<CSTRING> l;
    SplitString(l, "x y", " ", false);
    EXPECT_EQ(l.size(), 2u);
    std::set<CSTRING> s;
    SplitString(s, "b,a,b", ",", false);
    EXPECT_EQ(s, (std::set<CSTRING>{"a", "b"}));
}

TEST(ReplaceAll, Table)
{
    CSTRING t("xabyab");
    EXPECT_EQ(ReplaceAll(t, "ab", "z"), 2);
    EXPECT_EQ(t, CSTRING("xzyz"));
    EXPECT_EQ(ReplaceAll(t, "", "q"), 0);
    EXPECT_EQ(t, CSTRING("xzyz"));
    EXPECT_EQ(ReplaceAll(t, "none", "q"), 0);
    WSTRING w(u"aaaa");
    // Matches don't overlap and a replacement is not searched again: the four letters hold two
    // pairs, each becoming one letter.
    EXPECT_EQ(ReplaceAll(w, WSTRING(u"aa"), WSTRING(u"a")), 2);
    EXPECT_EQ(w, WSTRING(u"aa"));
    CSTRING self("ab");
    EXPECT_EQ(ReplaceAll(self, self, CSTRING("<ab>")), 1); // text and pattern are one string
    EXPECT_EQ(self, CSTRING("<ab>"));
}

TEST(CopyStringN, AlwaysTerminatesWithinSize)
{
    char buf[10];
    // The size includes the terminating zero, so 3 leaves two characters. The fourth argument
    // limits further: 2 leaves only "h" in a buffer of 10. Size 0 writes nothing at all.
    EXPECT_STREQ(CopyStringN(buf, "hello", 3), "he");
    EXPECT_STREQ(CopyStringN(buf, "hello", 10, 2), "h");
    EXPECT_STREQ(CopyStringN(buf, "hello", 10), "hello");
    buf[0] = 'z';
    CopyStringN(buf, "hello", 0);
    EXPECT_EQ(buf[0], 'z');
    char16_t wbuf[4];
    CopyStringN(wbuf, u"wide", 4);
    EXPECT_EQ(std::u16string(wbuf), u"wid");
}

TEST(FreeFormat, MakesNewStrings)
{
    EXPECT_EQ(Format("%d-%s", 1, "x"), CSTRING("1-x"));
    EXPECT_EQ(Format(u"%s=%d", WSTRING(u"k"), 2), WSTRING(u"k=2"));
    EXPECT_EQ(Abs(-5), 5);
    // 2147483648 does not fit in 32 bits, so the value comes back unchanged.
    EXPECT_EQ(Abs(INT32_MIN), INT32_MIN); // no overflow trap
    EXPECT_EQ(Min(3u, 2u), 2u);
}

} // namespace
