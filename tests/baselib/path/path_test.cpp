/*
 * Checks the two forms of a path. PATH holds wide text, keeps backslashes as written until
 * Normalize and takes both slash and backslash as separators; UTF8_PATH holds UTF-8 and turns
 * backslashes into slashes when it is built or joined, so a PATH converted to it has the form the
 * file functions take. Tables of cases drive the tests for parts, splitting, normalizing, joining
 * and prefixes, with Narrow and Items turning results into std::string, so that they compare by
 * content and print readably. Drive letters have no special meaning in the expected results.
 */
#include <gtest/gtest.h>

#include <concepts>
#include <string>
#include <vector>

#include "baselib/debugtools/assert.h"
#include "baselib/path.h"

namespace
{

// Expected texts are plain char literals, so wide results are turned into UTF-8 first; U+00E9
// becomes the bytes C3 A9.
std::string Narrow(const WSTRING& s)
{
    return std::string(WideToUtf8(s).c_str());
}

// Copies the texts out, since the list holds pointers and comparing those would compare addresses.
std::vector<std::string> Items(const WSTRLIST& list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list.GetCount(); ++i)
        items.push_back(Narrow(*list[i]));
    return items;
}

std::vector<std::string> Items(const CSTRLIST& list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list.GetCount(); ++i)
        items.emplace_back(list[i]->c_str());
    return items;
}

// The layout crosses the back-end interface as a WSTRING; == would compare
// addresses through the conversions, so it does not exist.
static_assert(sizeof(PATH) == sizeof(WSTRING));
static_assert(!std::equality_comparable<PATH>);

TEST(Path, TheEmptyPathHasEmptyParts)
{
    PATH path;
    EXPECT_TRUE(path.GetDirectory().IsEmpty());
    EXPECT_TRUE(path.GetFileName().IsEmpty());
    EXPECT_TRUE(path.GetExtension().IsEmpty());
    EXPECT_TRUE(path.GetTitle().IsEmpty());
    // An empty path splits into no components, not into one empty component.
    EXPECT_TRUE(path.Split()->IsEmpty());
    EXPECT_TRUE(path.Normalize().IsEmpty());
    // No separator is added to an empty left side, which would make x absolute.
    EXPECT_EQ(Narrow(path / u"x"), "x");
}

TEST(Path, PartsReadBothSeparators)
{
    // The directory ends before the last separator, except that a root separator is kept. The
    // extension starts after the last dot of the file name alone: "b.tar.gz" gives "gz" and the
    // title "b.tar", ".profile" is all extension, and the dot in "a.d/file" does not count.
    struct CASE
    {
        const char16_t* path;
        const char* directory;
        const char* fileName;
        const char* extension;
        const char* title;
    } const cases[] = {
        {u"/dir/file", "/dir", "file", "", "file"},
        {u"/file", "/", "file", "", "file"},
        {u"\\file", "\\", "file", "", "file"},
        {u"dir/", "dir", "", "", ""},
        {u"file", "", "file", "", "file"},
        {u"skin\\defaultskin.json", "skin", "defaultskin.json", "json", "defaultskin"},
        {u"/home/u\\data/a.b/c.txt", "/home/u\\data/a.b", "c.txt", "txt", "c"},
        {u"a/b.tar.gz", "a", "b.tar.gz", "gz", "b.tar"},
        {u"a/.profile", "a", ".profile", "profile", ""},
        {u"a/b.", "a", "b.", "", "b"},
        {u"a.d/file", "a.d", "file", "", "file"},
        {u"a.d\\file", "a.d", "file", "", "file"},
    };
    for (const auto& c : cases)
    {
        const PATH path(c.path);
        const std::string name = Narrow(WSTRING(c.path));
        EXPECT_EQ(Narrow(path.GetDirectory()), c.directory) << name;
        EXPECT_EQ(Narrow(path.GetFileName()), c.fileName) << name;
        EXPECT_EQ(Narrow(path.GetExtension()), c.extension) << name;
        EXPECT_EQ(Narrow(path.GetTitle()), c.title) << name;
    }
}

TEST(Path, SplitKeepsEmptyComponents)
{
    // n separators give n + 1 components, so "a//b" gives three and "/" gives two empty ones.
    struct CASE
    {
        const char16_t* path;
        std::vector<std::string> components;
    } const cases[] = {
        {u"a/b", {"a", "b"}}, {u"a\\b", {"a", "b"}}, {u"/a", {"", "a"}},       {u"a//b", {"a", "", "b"}},
        {u"a/", {"a", ""}},   {u"/", {"", ""}},      {u"a b/c", {"a b", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Items(*PATH(c.path).Split()), c.components) << Narrow(WSTRING(c.path));

    // Joining the components back gives the path with "/" separators.
    EXPECT_EQ(Narrow(PATH(*PATH(u"/usr\\share//x").Split()).GetWString()), "/usr/share//x");
}

TEST(Path, NormalizeFoldsSeparatorRunsAndFinalDots)
{
    // Separator runs become one slash and a final one is dropped unless it is the root. Final dots
    // go but their slash stays, so "a/./." gives "a/"; inner dots and ".." are kept. A lone "." is
    // kept as well.
    struct CASE
    {
        const char16_t* path;
        // The separator is added after the folding: "a/" becomes "a" and then "a/", while the root
        // keeps its slash and ends as "//".
        bool appendSeparator;
        const char* normal;
    } const cases[] = {
        {u"/home//user/", false, "/home/user"},
        {u"dir//sub\\", false, "dir/sub"},
        {u"skin\\defaultskin.json", false, "skin/defaultskin.json"},
        {u"//server/share", false, "/server/share"},
        {u"\\\\server\\share", false, "/server/share"},
        {u"///", false, "/"},
        {u"a/.", false, "a/"},
        {u"a/./.", false, "a/"},
        {u"/dir/.", false, "/dir/"},
        {u"/.", false, "/"},
        {u"a/./b", false, "a/./b"},
        {u"a/..", false, "a/.."},
        {u".", false, "."},
        {u"", false, ""},
        {u"a", true, "a/"},
        {u"a/", true, "a/"},
        {u"/", true, "//"},
    };
    for (const auto& c : cases)
    {
        PATH path(c.path);
        EXPECT_EQ(Narrow(path.Normalize(c.appendSeparator).GetWString()), c.normal)
            << Narrow(WSTRING(c.path));
    }
    EXPECT_EQ(Narrow(PATH::Normalize(WSTRING(u"a//b/")).GetWString()), "a/b");
    EXPECT_EQ(Narrow(PATH::Normalize(u"x\\.").GetWString()), "x/");
}

TEST(Path, AppendJoinsWithExactlyOneSeparator)
{
    // A separator is added when neither side has one, and one is dropped when both do: "a/" and
    // "//b" give "a//b". A component with a leading separator is joined on, it does not replace
    // the path.
    struct CASE
    {
        const char16_t* path;
        const char16_t* component;
        const char* joined;
    } const cases[] = {
        {u"a", u"b", "a/b"},      {u"a/", u"b", "a/b"},
        {u"a", u"/b", "a/b"},     {u"a/", u"/b", "a/b"},
        {u"a\\", u"b", "a\\b"}, // separators are not converted
        {u"a", u"\\b", "a\\b"},   {u"a/", u"//b", "a//b"},
        {u"/", u"/x", "/x"},      {u"/", u"x", "/x"},
        {u"", u"x", "x"},         {u"", u"/x/", "/x/"},
        {u"x", u"", "x"},         {u"x/", u"C:\\x", "x/C:\\x"}, // no drive letters on this system
        {u"/", u"C:/x", "/C:/x"},
    };
    for (const auto& c : cases)
    {
        PATH path(c.path);
        path /= WSTRING(c.component);
        EXPECT_EQ(Narrow(path.GetWString()), c.joined)
            << Narrow(WSTRING(c.path)) << " + " << Narrow(WSTRING(c.component));
    }
}

TEST(Path, JoinOperatorsTakeEveryPathForm)
{
    const PATH base(u"/data");
    EXPECT_EQ(Narrow(base / u"skin"), "/data/skin");
    EXPECT_EQ(Narrow(base / WSTRING(u"skin")), "/data/skin");
    EXPECT_EQ(Narrow(base / PATH(u"skin\\a.png")), "/data/skin\\a.png");
    EXPECT_EQ(Narrow(base / UTF8_PATH("caf\xC3\xA9/x")), "/data/caf\xC3\xA9/x");
    EXPECT_EQ(Narrow(PATH() / UTF8_PATH("x")), "x");
    EXPECT_EQ(Narrow(base.GetWString()), "/data"); // the left side is not changed

    PATH path(u"/a");
    // The UTF8_PATH turned its backslash when it was built, so b/c arrives here.
    path /= UTF8_PATH("b\\c");
    path /= PATH(u"d");
    EXPECT_EQ(Narrow(path), "/a/b/c/d");

    // A path joined with itself takes its text as it was before the join.
    PATH twice(u"a/b");
    const PATH& sameTwice = twice;
    // Both sides are the same object, so the text must be kept before the left side grows.
    twice /= sameTwice;
    EXPECT_EQ(Narrow(twice), "a/b/a/b");
    UTF8_PATH narrowTwice("a/b");
    const UTF8_PATH& sameNarrow = narrowTwice;
    narrowTwice /= sameNarrow;
    EXPECT_STREQ(narrowTwice.c_str(), "a/b/a/b");
}

TEST(Path, IsAbsoluteMeansALeadingSeparator)
{
    // A separator of either kind in first place is enough; a drive letter is not.
    EXPECT_TRUE(PATH::IsAbsolute(WSTRING(u"/x")));
    EXPECT_TRUE(PATH::IsAbsolute(WSTRING(u"\\x")));
    EXPECT_TRUE(PATH::IsAbsolute(WSTRING(u"/")));
    EXPECT_FALSE(PATH::IsAbsolute(WSTRING(u"x/y")));
    EXPECT_FALSE(PATH::IsAbsolute(WSTRING(u"")));
    EXPECT_FALSE(PATH::IsAbsolute(WSTRING(u"c:")));
    EXPECT_FALSE(PATH::IsAbsolute(WSTRING(u"Z:x")));
    EXPECT_FALSE(PATH::IsAbsolute(WSTRING(u"1:")));
}

TEST(Path, PrefixTestsIgnoreOneFinalSeparator)
{
    struct CASE
    {
        const char16_t* a;
        const char16_t* b;
        // IsPrefixOf compares text only: the two separators match each other, and case counts.
        bool aIsPrefixOfB;
        // True when either path is a prefix of the other, so "/a/b" against "/a" matches here but
        // not above.
        bool prefixMatches;
    } const cases[] = {
        {u"/a/", u"/a/b", true, true},    {u"/a/b", u"/a", false, true},     {u"/a", u"/a/", true, true},
        {u"/a", u"/ab", true, true}, // no component boundary is asked for
        {u"/a\\", u"/a/b", true, true},   {u"/a\\b", u"/a/b/c", true, true}, {u"/A", u"/a/b", false, false},
        {u"/a/c", u"/a/b", false, false}, {u"", u"/x", true, true},
    };
    for (const auto& c : cases)
    {
        const PATH a(c.a), b(c.b);
        EXPECT_EQ(a.IsPrefixOf(b), c.aIsPrefixOfB) << Narrow(WSTRING(c.a)) << " / " << Narrow(WSTRING(c.b));
        EXPECT_EQ(a.PrefixMatches(b), c.prefixMatches)
            << Narrow(WSTRING(c.a)) << " / " << Narrow(WSTRING(c.b));
        EXPECT_EQ(b.PrefixMatches(a), c.prefixMatches);
    }
}

TEST(Path, CompareNoCaseOrdersWithoutCase)
{
    EXPECT_EQ(PATH(u"/Dir/File").CompareNoCase(PATH(u"/dir/file")), 0);
    // By character codes "/a/b" would come last, as a is 97 and A is 65; without case, b against c
    // decides.
    EXPECT_LT(PATH(u"/a/b").CompareNoCase(PATH(u"/A/C")), 0);
    EXPECT_GT(PATH(u"/b").CompareNoCase(PATH(u"/A")), 0);
}

TEST(Utf8Path, ConvertsFromPathAndTurnsBackslashes)
{
    const UTF8_PATH path(PATH(u"/home/u\\caf\u00E9\\file.txt"));
    EXPECT_STREQ(path.c_str(), "/home/u/caf\xC3\xA9/file.txt");
    EXPECT_STREQ(path.GetDirectory().c_str(), "/home/u/caf\xC3\xA9");
    EXPECT_STREQ(path.GetFileName().c_str(), "file.txt");
    EXPECT_STREQ(path.GetExtension().c_str(), "txt");
    EXPECT_STREQ(path.GetTitle().c_str(), "file");
    // Back in wide form the slashes stay; the backslashes of the original are gone.
    EXPECT_EQ(Utf8ToWide(path), WSTRING(u"/home/u/caf\u00E9/file.txt"));

    EXPECT_STREQ(UTF8_PATH("skin\\defaultskin.json").c_str(), "skin/defaultskin.json");
    EXPECT_STREQ(UTF8_PATH(CSTRING("a\\b")).c_str(), "a/b");
    const UTF8_PATH copy = path;
    EXPECT_EQ(copy.GetString(), path.GetString());
}

// What the file primitives receive when a caller hands them a PATH.
std::string OsForm(const UTF8_PATH& path)
{
    return path.c_str();
}

TEST(Utf8Path, APathPassesAsItsOsForm)
{
    EXPECT_EQ(OsForm(PATH(u"skin\\defaultskin.json")), "skin/defaultskin.json");
    // The join keeps the backslash; the conversion to the parameter type turns it.
    EXPECT_EQ(OsForm(PATH(u"/data") / u"x\\y"), "/data/x/y");
}

TEST(Utf8Path, PartsUseTheSlashOnly)
{
    EXPECT_STREQ(UTF8_PATH("/file").GetDirectory().c_str(), "/");
    EXPECT_TRUE(UTF8_PATH("file").GetDirectory().IsEmpty());
    EXPECT_STREQ(UTF8_PATH("a.d/file").GetExtension().c_str(), "");
    EXPECT_STREQ(UTF8_PATH("a/.profile").GetTitle().c_str(), "");
    EXPECT_STREQ(UTF8_PATH("dir/").GetFileName().c_str(), "");
    // Four slashes give five components, three of them empty.
    EXPECT_EQ(Items(*UTF8_PATH("/a//b/").Split()), (std::vector<std::string>{"", "a", "", "b", ""}));
    EXPECT_TRUE(UTF8_PATH().Split()->IsEmpty());
}

TEST(Utf8Path, AppendTurnsBackslashesInTheComponent)
{
    EXPECT_STREQ((UTF8_PATH() / CSTRING("a\\b")).c_str(), "a/b");
    // The component is a bare text, so its backslash is turned by the join itself.
    EXPECT_STREQ((UTF8_PATH("x") / CSTRING("a\\b")).c_str(), "x/a/b");
    EXPECT_STREQ((UTF8_PATH("x/") / "/b").c_str(), "x/b");
    EXPECT_STREQ((UTF8_PATH("x") / "/b").c_str(), "x/b");
    EXPECT_STREQ((UTF8_PATH("x") / "").c_str(), "x");
    EXPECT_STREQ((UTF8_PATH("/data") / PATH(u"skin\\a.png")).c_str(), "/data/skin/a.png");
    EXPECT_STREQ((UTF8_PATH("/data") / UTF8_PATH("y")).c_str(), "/data/y");
}

TEST(Utf8Path, NormalizeReportsAPathThatWasNotNormal)
{
    {
        ASSERTION_COUNTER counter;
        UTF8_PATH path("a//b");
        // The result is normalized either way; the report says that the path had to be changed.
        EXPECT_STREQ(path.Normalize().c_str(), "a/b");
        EXPECT_EQ(counter.GetCount(), 1);
    }
    {
        ASSERTION_COUNTER counter;
        UTF8_PATH path("a/b");
        EXPECT_STREQ(path.Normalize().c_str(), "a/b");
        EXPECT_EQ(counter.GetCount(), 0);
    }
}

} // namespace
