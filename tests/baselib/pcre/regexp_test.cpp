/*
 * Checks a regular expression class that takes and returns UTF-16 text while PCRE works on UTF-8,
 * so positions have to be translated back and the subjects mix characters of one to four bytes. A
 * pattern is compiled first, then used to match, replace or split; without a compiled pattern
 * those calls find nothing. Match and MatchAll return objects the caller has to delete, or null
 * when nothing matched, hence the unique_ptr around them. Several tests exist for searches that
 * might not end: empty matches, \K in lookarounds and runaway backtracking.
 */
#include "baselib/pcre/regexp.h"

#include <gtest/gtest.h>
#include <pcre.h>

#include <memory>
#include <string>

#include "baselib/debugtools/assert.h"

namespace
{
std::u16string Std(const WSTRING& s)
{
    return std::u16string(s.c_str(), static_cast<size_t>(s.GetLength()));
}

std::u16string Item(const WSTRLIST& list, int i)
{
    return Std(*list[i]);
}

// A pattern that does not compile fails the test but still returns the object, on which later
// calls find nothing.
std::unique_ptr<REGEXP> Compiled(const char16_t* pattern, int options = 0)
{
    auto re = std::make_unique<REGEXP>();
    EXPECT_TRUE(re->Compile(WSTRING(pattern), options));
    return re;
}
} // namespace

TEST(Regexp, InvalidPatternFailsCleanlyAndLaterCompileWorks)
{
    REGEXP re;
    ASSERT_TRUE(re.Compile(WSTRING(u"a+"), 0));
    EXPECT_TRUE(re.GetError().IsEmpty());

    // A failed compile drops the earlier program: "a+" would match "aaa", yet nothing does below.
    // GetPattern goes on giving "a+".
    EXPECT_FALSE(re.Compile(WSTRING(u"("), 0));
    EXPECT_FALSE(re.IsCompiled());
    EXPECT_FALSE(re.GetError().IsEmpty());
    EXPECT_EQ(Std(re.GetPattern()), u"a+"); // the last pattern that compiled
    EXPECT_FALSE(re.IsMatch(WSTRING(u"aaa")));
    EXPECT_EQ(re.Match(WSTRING(u"aaa")), nullptr);
    EXPECT_EQ(re.MatchAll(WSTRING(u"aaa")), nullptr);
    WSTRLIST groups;
    EXPECT_EQ(re.MatchGroups(WSTRING(u"aaa"), groups), 0);
    WSTRING subject(u"aaa");
    EXPECT_EQ(re.Replace(subject, WSTRING(u"b")), -1);
    EXPECT_EQ(Std(subject), u"aaa");

    EXPECT_TRUE(re.Compile(WSTRING(u"b+"), 0));
    EXPECT_TRUE(re.IsCompiled());
    EXPECT_TRUE(re.GetError().IsEmpty());
    EXPECT_TRUE(re.IsMatch(WSTRING(u"abbc")));
}

TEST(Regexp, NeverCompiledObjectGivesEmptyResults)
{
    REGEXP re;
    EXPECT_FALSE(re.IsCompiled());
    // No error here, unlike after a failed compile, so an empty error does not mean that there is
    // a pattern.
    EXPECT_TRUE(re.GetError().IsEmpty());
    EXPECT_FALSE(re.IsMatch(WSTRING(u"")));
    EXPECT_EQ(re.Match(WSTRING(u"x")), nullptr);
}

TEST(Regexp, RepeatedMatchFindsNumberedParagraphs)
{
    const auto re = Compiled(u"^[1-9][0-9]*\\.", PCRE_MULTILINE);
    const WSTRING text(u"1. first\n2. second");
    std::unique_ptr<REGEXP_MATCH> m(re->Match(text, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 0);
    EXPECT_EQ(m->length, 2);
    // The second search starts at the end of the first match, but positions count from the start
    // of the text: 9, not 7.
    m.reset(re->Match(text, m->start + m->length));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 9);
    EXPECT_EQ(m->length, 2);
    m.reset(re->Match(text, m->start + m->length));
    EXPECT_FALSE(m);
}

TEST(Regexp, PositionsCountWideUnitsWhateverTheUtf8Length)
{
    struct Case
    {
        const char16_t* subject;
        // Counted in UTF-16 units: in the third case x is at byte 5 but at unit 2.
        int start;
    } cases[] = {
        {u"x", 0},
        {u"\u00E4x", 1},       // two UTF-8 bytes
        {u"\u00E4\u20ACx", 2}, // two and three bytes
        {u"\U0001F600x", 2},   // a surrogate pair: four bytes, two units
        {u"\xD800x", 1},       // a lone surrogate still lets the text match
        {u"a\x7FFE"
         u"bx",
         3}, // a dropped unit still counts
    };
    const auto re = Compiled(u"x");
    for (const auto& c : cases)
    {
        std::unique_ptr<REGEXP_MATCH> m(re->Match(WSTRING(c.subject)));
        ASSERT_TRUE(m) << c.start;
        EXPECT_EQ(m->start, c.start);
        EXPECT_EQ(m->length, 1);
    }
    const auto any = Compiled(u"\u20AC.\\w");
    std::unique_ptr<REGEXP_MATCH> m(any->Match(WSTRING(u"\u00E4\u20AC\U0001F600z")));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 1);
    // One unit for the euro sign, two for the surrogate pair and one for z; in UTF-8 it would be 8
    // bytes.
    EXPECT_EQ(m->length, 4);
}

TEST(Regexp, MatchGroupsAndAbsentGroups)
{
    // Group 2 takes no part in "ab": MatchGroups gives it as an empty text, Match as start -1 and
    // length 0.
    const auto re = Compiled(u"(a)(x)?(b)");
    WSTRLIST groups;
    groups.Add(new WSTRING(u"old"));
    EXPECT_EQ(re->MatchGroups(WSTRING(u"zab"), groups), 4);
    ASSERT_EQ(groups.GetCount(), 4);
    EXPECT_EQ(Item(groups, 0), u"ab");
    EXPECT_EQ(Item(groups, 1), u"a");
    EXPECT_EQ(Item(groups, 2), u"");
    EXPECT_EQ(Item(groups, 3), u"b");

    std::unique_ptr<REGEXP_MATCH> m(re->Match(WSTRING(u"zab")));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->count, 4);
    EXPECT_EQ(m->starts[2], -1);
    EXPECT_EQ(m->lengths[2], 0);
    EXPECT_EQ(m->starts[3], 2);
    EXPECT_EQ(m->starts[4], -1);

    EXPECT_EQ(re->MatchGroups(WSTRING(u"nothing"), groups), 0);
    EXPECT_EQ(groups.GetCount(), 0);

    // The subject may be an item of the list that receives the groups.
    groups.Add(new WSTRING(u"xaby"));
    // The old items are deleted for the new ones, so the subject has to be read before that.
    EXPECT_EQ(re->MatchGroups(*groups[0], groups), 4);
    ASSERT_EQ(groups.GetCount(), 4);
    EXPECT_EQ(Item(groups, 0), u"ab");
}

TEST(Regexp, MoreThanNineGroupsReportNoMatch)
{
    const auto re = Compiled(u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)");
    EXPECT_EQ(re->Match(WSTRING(u"abcdefghij")), nullptr);
}

TEST(Regexp, MatchHonoursStartAndCut)
{
    const auto re = Compiled(u"c$");
    // The cut at 3 leaves "abc", so $ matches after c. With -1 the text is whole and d follows c;
    // starting at the cut leaves nothing to search.
    std::unique_ptr<REGEXP_MATCH> m(re->Match(WSTRING(u"abcd"), 0, 3));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 2);
    EXPECT_FALSE(re->Match(WSTRING(u"abcd"), 0, -1));
    EXPECT_FALSE(re->Match(WSTRING(u"abcd"), 3, 3));
    // Positions outside the text are reported and clamped, never read past it.
    m.reset(re->Match(WSTRING(u"abc"), 0, 99));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 2);
    EXPECT_FALSE(re->Match(WSTRING(u"abc"), 99));
}

TEST(Regexp, MatchAllAndReplaceEndOnEmptyMatches)
{
    // An empty match has to move the search on by one character, or it would not end. "a*" on
    // "baaac" matches empty at 0, "aaa" at 1, then empty at 4 and 5, which gives "-b--c-".
    struct Case
    {
        const char16_t* pattern;
        const char16_t* subject;
        // A backslash with a digit names a group, and a group the pattern lacks gives nothing; a
        // backslash before anything else stays as it is.
        const char16_t* replacement;
        const char16_t* result;
        int count;
    } cases[] = {
        {u"x*", u"abc", u"-", u"-a-b-c-", 4},
        {u"a*", u"baaac", u"-", u"-b--c-", 4},
        {u"", u"", u"-", u"-", 1},
        {u"^", u"ab", u"-", u"-ab", 1},
        {u"\\b", u"ab cd", u"|", u"|ab| |cd|", 4},
        {u"(?=\u20AC)", u"\u00E4\u20AC\u20AC", u"+", u"\u00E4+\u20AC+\u20AC", 2},
        {u"(\\w+)-(\\w+)", u"ab-cd", u"\\2 and \\1", u"cd and ab", 1},
        {u"(\\w+)-(\\w+)", u"ab-cd", u"[\\5]", u"[]", 1},
        {u"-", u"a-b", u"\\x\\", u"a\\x\\b", 1},
        {u"-", u"\u00E4-\U0001F600", u"\u20AC", u"\u00E4\u20AC\U0001F600", 1},
        {u"q", u"abc", u"-", u"abc", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
        const auto re = Compiled(c.pattern);
        WSTRING subject(c.subject);
        EXPECT_EQ(re->Replace(subject, WSTRING(c.replacement)), c.count);
        EXPECT_EQ(Std(subject), c.result);
        std::unique_ptr<REGEXP_MATCH_LIST> all(re->MatchAll(WSTRING(c.subject)));
        // MatchAll answers null, not an empty list, when nothing matched.
        EXPECT_EQ(all ? all->GetCount() : 0, c.count);
    }
}

TEST(Regexp, MatchAllListsPositions)
{
    const auto re = Compiled(u"\\d+");
    std::unique_ptr<REGEXP_MATCH_LIST> all(re->MatchAll(WSTRING(u"\u20AC12 3 456"), 0, -1));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->GetCount(), 3);
    EXPECT_EQ((*all)[0]->start, 1);
    EXPECT_EQ((*all)[0]->length, 2);
    EXPECT_EQ((*all)[1]->start, 4);
    EXPECT_EQ((*all)[2]->start, 6);
    EXPECT_EQ((*all)[2]->length, 3);
    // From 2 up to 7 only "2 3 4" is searched, so the outer numbers lose digits, but positions
    // still count from the start of the text.
    all.reset(re->MatchAll(WSTRING(u"\u20AC12 3 456"), 2, 7));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->GetCount(), 3);
    EXPECT_EQ((*all)[0]->start, 2);
    EXPECT_EQ((*all)[2]->length, 1);
}

TEST(Regexp, SplitKeepsSeparators)
{
    const auto re = Compiled(u",");
    WSTRLIST pieces;
    // Text and separators alternate, so n matches give 2n + 1 pieces; ",x," has two matches and
    // five pieces, the outer ones empty.
    EXPECT_EQ(re->Split(WSTRING(u"a,b"), pieces), 3);
    ASSERT_EQ(pieces.GetCount(), 3);
    EXPECT_EQ(Item(pieces, 0), u"a");
    EXPECT_EQ(Item(pieces, 1), u",");
    EXPECT_EQ(Item(pieces, 2), u"b");

    WSTRLIST whole;
    EXPECT_EQ(re->Split(WSTRING(u"ab"), whole), 1);
    ASSERT_EQ(whole.GetCount(), 1);
    EXPECT_EQ(Item(whole, 0), u"ab");

    WSTRLIST edges;
    EXPECT_EQ(re->Split(WSTRING(u",x,"), edges), 5);
    ASSERT_EQ(edges.GetCount(), 5);
    EXPECT_EQ(Item(edges, 0), u"");
    EXPECT_EQ(Item(edges, 4), u"");
}

TEST(Regexp, QuoteAndWildcards)
{
    EXPECT_EQ(Std(REGEXP::Quote(WSTRING(u"1+1=2?"))), u"1\\+1=2\\?");
    EXPECT_EQ(Std(REGEXP::Quote(WSTRING(u"[a](b){c}^$.|*\\"))), u"\\[a\\]\\(b\\)\\{c\\}\\^\\$\\.\\|\\*\\\\");
    // The star becomes ".*", the question mark ".", and the rest is quoted. Only the end is
    // anchored, so a match may begin anywhere in the name.
    EXPECT_EQ(Std(WildcardToRegex(WSTRING(u"*.txt"))), u".*\\.txt$");
    EXPECT_EQ(Std(WildcardToRegex(WSTRING(u"a?b(1)"))), u"a.b\\(1\\)$");

    REGEXP re;
    ASSERT_TRUE(re.Compile(WildcardToRegex(WSTRING(u"*.txt")), 0));
    EXPECT_TRUE(re.IsMatch(WSTRING(u"notes.txt")));
    EXPECT_FALSE(re.IsMatch(WSTRING(u"notes.txt.bak")));
    EXPECT_FALSE(re.IsMatch(WSTRING(u"notes_txt")));
    ASSERT_TRUE(re.Compile(REGEXP::Quote(WSTRING(u"1+1=2?")), 0));
    EXPECT_TRUE(re.IsMatch(WSTRING(u"is 1+1=2?")));
    // Unquoted, "1+1=2?" would match this text.
    EXPECT_FALSE(re.IsMatch(WSTRING(u"11=2")));
}

TEST(Regexp, RunawayPatternsEndWithoutMatch)
{
    // Exponential backtracking and deep recursion both stop at the match limits.
    const auto backtrack = Compiled(u"(a+)+$");
    // The nested plus can divide 40 letters in 2 to the power of 39 ways, and the "!" makes each
    // one fail.
    EXPECT_FALSE(backtrack->IsMatch(WSTRING(std::u16string(40, u'a') + u"!")));
    const auto deep = Compiled(u"(a|b)*c");
    // Each letter is another round of the group, and there is no c to end on.
    EXPECT_FALSE(deep->IsMatch(WSTRING(std::u16string(200000, u'a'))));
    // Ordinary work on long texts is unaffected.
    const auto simple = Compiled(u"a+c");
    EXPECT_TRUE(simple->IsMatch(WSTRING(std::u16string(200000, u'a') + u"c")));
}

TEST(Regexp, Utf8Converters)
{
    EXPECT_STREQ(RegexpToUtf8(u"\u00E4\u20AC").c_str(), "\xC3\xA4\xE2\x82\xAC");
    // The literal is split because a hex escape takes all hex digits that follow, and b is one.
    // The unit 7FFE is dropped.
    EXPECT_STREQ(RegexpToUtf8(u"a\x7FFE"
                              u"b")
                     .c_str(),
                 "ab");
    EXPECT_STREQ(RegexpToUtf8(u"\U0001F600").c_str(), "\xF0\x9F\x98\x80");
    EXPECT_STREQ(RegexpToUtf8(nullptr).c_str(), "");
    EXPECT_EQ(Std(RegexpFromUtf8("\xC3\xA4\xE2\x82\xAC")), u"\u00E4\u20AC");
    EXPECT_EQ(Std(RegexpFromUtf8("\xF0\x9F\x98\x80")), u"\U0001F600");
    EXPECT_EQ(Std(RegexpFromUtf8("a\xFF"
                                 "b\xE2\x82")),
              u"a\xFFFD"
              u"b\xFFFD"); // a cut-off sequence is one bad character, as in Utf8ToWide
    EXPECT_EQ(Std(RegexpFromUtf8("\xE9")), u"\u00E9"); // one byte: the ANSI code page, as in Utf8ToWide
    EXPECT_EQ(Std(RegexpFromUtf8(nullptr)), u"");
}

TEST(Regexp, SplitPastListLimitCountsWhatTheListHolds)
{
    const auto re = Compiled(u",");
    WSTRLIST pieces;
    ASSERTION_CAPTURE capture; // the full list reports each refused piece
    const int added = re->Split(WSTRING(std::u16string(20000, u',')), pieces);
    // All pieces would be 40001. The answer counts those the list took, so it can be used as an
    // index limit.
    EXPECT_EQ(added, pieces.GetCount());
    EXPECT_LT(added, 2 * 20000 + 1);
    EXPECT_GT(capture.Count(), 0u);
}

TEST(Regexp, KeepOutInsideLookaroundEndsAndGivesOrderedPositions)
{
    // "\K" inside a lookaround lets PCRE report a match that starts after its
    // end, or before the end of the previous match. Searches still end and
    // every reported piece lies inside the subject, in order.
    const auto ahead = Compiled(u"(?=ab\\K)");
    // \K moves the start to 2 while the lookahead leaves the end at 0; the match is reported as
    // empty at 2.
    std::unique_ptr<REGEXP_MATCH> one(ahead->Match(WSTRING(u"ab")));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->start, 2);
    EXPECT_EQ(one->length, 0);
    WSTRING subject(u"ab");
    EXPECT_EQ(ahead->Replace(subject, WSTRING(u"-")), 1);
    EXPECT_EQ(Std(subject), u"ab-");
    std::unique_ptr<REGEXP_MATCH_LIST> all(ahead->MatchAll(WSTRING(u"abab")));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->GetCount(), 2);

    for (const char16_t* pattern : {u"(?=ab\\K)", u"(?<=\\Ka)", u"(?<=\\K\\w)\\w"})
    {
        SCOPED_TRACE(std::string(pattern, pattern + std::char_traits<char16_t>::length(pattern)));
        const auto re = Compiled(pattern);
        const std::u16string text = u"abab";
        WSTRLIST pieces;
        const int n = re->Split(WSTRING(text.c_str()), pieces);
        EXPECT_EQ(n, pieces.GetCount());
        std::u16string joined;
        // Even places hold text and odd ones separators; joined, they must give the subject, so
        // nothing is lost or repeated.
        for (int i = 0; i < pieces.GetCount(); i += 2)
            joined += Item(pieces, i) + (i + 1 < pieces.GetCount() ? Item(pieces, i + 1) : u"");
        EXPECT_EQ(joined, text);
        WSTRING replaced(text.c_str());
        EXPECT_GE(re->Replace(replaced, WSTRING(u"")), 1);
    }
}
