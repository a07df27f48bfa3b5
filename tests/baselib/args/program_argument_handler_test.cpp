/*
 * Checks how a command line is split into dash options and plain parameters, mostly through one
 * table whose rows each become a test. A row is parsed, read back through OptionsOf and
 * ParametersOf, and compared together with the report it should cause. What doesn't fit a row,
 * such as a null vector, a second Parse or the typed getters, has its own test. Reports are
 * counted with an ASSERTION_CAPTURE, which must exist before the call that causes them.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "baselib/debugtools/assert.h"
#include "baselib/program_argument_handler.h"

namespace
{

using OPTIONS = std::map<std::string, std::string>;
using TEXTS = std::vector<std::string>;

// A command line with all that Parse must leave behind; a failing row also fixes what was stored
// before the fault.
struct PARSE_CASE
{
    const char* name;
    std::vector<const char*> argv; // argv[0] is the program
    bool ok;
    OPTIONS options;
    TEXTS parameters;   // every place, empty ones included
    const char* report; // condition text of the one expected report, or null
};

// What the handler holds, read back through its own operations.
OPTIONS OptionsOf(const PROGRAM_ARGUMENT_HANDLER& handler, const OPTIONS& expected)
{
    // Only the names in expected are asked for and their values ignored; a name the handler lacks
    // stays out of the result.
    OPTIONS found;
    for (const auto& [name, value] : expected)
    {
        CSTRING text;
        if (handler.GetOption(name.c_str(), text))
            found[name] = text.c_str();
    }
    return found;
}

TEXTS ParametersOf(const PROGRAM_ARGUMENT_HANDLER& handler)
{
    TEXTS found;
    for (int i = 0; i < handler.GetParameterCount(); ++i)
        found.push_back(handler.GetParameter(i).c_str());
    return found;
}

// Parse stops at the first fault and keeps what it stored so far. The parameter list gets its full
// size at the first parameter: in OptionAfterParameterFails three entries are left from "one" on,
// so "-b" stops it with {"one", "", ""}. In LeadingEqualsFails "file" is not reached and the list
// stays empty.
const std::vector<PARSE_CASE> kCases = {
    {"ProgramOnly", {"prog"}, true, {}, {}, nullptr},
    {"FlagValueAndParameter",
     {"prog", "-a", "-b=5", "file"},
     true,
     {{"a", ""}, {"b", "5"}},
     {"file"},
     nullptr},
    {"FirstEqualsSplits", {"prog", "-a=b=c"}, true, {{"a", "b=c"}}, {}, nullptr},
    {"EmptyValue", {"prog", "-a="}, true, {{"a", ""}}, {}, nullptr},
    {"LaterOptionReplaces", {"prog", "-a=1", "-a=2", "-a"}, true, {{"a", ""}}, {}, nullptr},
    {"DoubleDashKeepsTheSecond", {"prog", "--long=x"}, true, {{"-long", "x"}}, {}, nullptr},
    {"ParametersInOrder", {"prog", "x", "", "y=1"}, true, {}, {"x", "", "y=1"}, nullptr},
    {"LoneMinusFails", {"prog", "-", "-a"}, false, {}, {}, "(\"Option.GetLength()==0\", false)"},
    {"LeadingEqualsFails",
     {"prog", "-a", "-=5", "file"},
     false,
     {{"a", ""}},
     {},
     "(\"EqualIndex==0||Option.GetLength()==EqualIndex\", false)"},
    {"OptionAfterParameterFails",
     {"prog", "-a", "one", "-b", "two"},
     false,
     {{"a", ""}},
     {"one", "", ""},
     "(\"Arguments[i][0]=='-'\", false)"},
    {"NullOptionEntryFails", {"prog", "-a", nullptr, "file"}, false, {{"a", ""}}, {}, "Arguments[i] != 0"},
    {"NullParameterEntryFails",
     {"prog", "one", nullptr, "two"},
     false,
     {},
     {"one", "", ""},
     "Arguments[i] != 0"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PARSE_CASE; failures then show the row's name instead of its bytes.
void PrintTo(const PARSE_CASE& c, std::ostream* os)
{
    *os << c.name;
}

class ParseTable : public testing::TestWithParam<PARSE_CASE>
{
};

TEST_P(ParseTable, GivesItsOptionsParametersAndReport)
{
    const PARSE_CASE& c = GetParam();
    PROGRAM_ARGUMENT_HANDLER handler;
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(handler.Parse(static_cast<int>(c.argv.size()), c.argv.data()), c.ok);

    // The names of every case are probed, so a stray option shows too.
    OPTIONS probes = c.options;
    // emplace leaves a name that is already there as it is.
    for (const char* name : {"a", "b", "-long", "missing", ""})
        probes.emplace(name, "");
    EXPECT_EQ(OptionsOf(handler, probes), c.options);
    EXPECT_FALSE(handler.HasOption("missing"));
    EXPECT_EQ(ParametersOf(handler), c.parameters);

    const auto entries = capture.Entries();
    if (c.report == nullptr)
        EXPECT_TRUE(entries.empty());
    else
    {
        // ASSERT, because the next line reads entries[0].
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_NE(entries[0].find(std::string("\nCondition: ") + c.report), std::string::npos) << entries[0];
    }
}

// The row's name ends the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ArgumentHandler, ParseTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PARSE_CASE>& info) { return info.param.name; });

// Each refused call makes one report, and the later valid one must leave the count at two.
TEST(ArgumentHandler, BadVectorsFailWithoutReadingThem)
{
    ASSERTION_CAPTURE capture;
    PROGRAM_ARGUMENT_HANDLER handler;
    EXPECT_FALSE(handler.Parse(2, nullptr));
    EXPECT_FALSE(handler.Parse(-1, nullptr));
    EXPECT_EQ(capture.Count(), 2u);

    // No entries at all (not even the program) is an empty command line.
    EXPECT_TRUE(handler.Parse(0, nullptr));
    EXPECT_EQ(handler.GetParameterCount(), 0);
    EXPECT_EQ(capture.Count(), 2u);
}

TEST(ArgumentHandler, ParseReplacesAnEarlierParse)
{
    PROGRAM_ARGUMENT_HANDLER handler;
    const char* first[] = {"prog", "-a=1", "x", "y"};
    const char* second[] = {"prog", "-b", "z"};
    ASSERT_TRUE(handler.Parse(4, first));
    ASSERT_TRUE(handler.Parse(3, second));
    EXPECT_FALSE(handler.HasOption("a"));
    EXPECT_TRUE(handler.HasOption("b"));
    EXPECT_EQ(ParametersOf(handler), (TEXTS{"z"}));
}

TEST(ArgumentHandler, ParameterIndexOutsideTheListGivesEmptyText)
{
    PROGRAM_ARGUMENT_HANDLER handler;
    const char* argv[] = {"prog", "file"};
    ASSERT_TRUE(handler.Parse(2, argv));
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(handler.GetParameter(0), "file");
    // With one parameter, index 1 is already outside; it and -1 each give one report.
    EXPECT_TRUE(handler.GetParameter(1).IsEmpty());
    EXPECT_TRUE(handler.GetParameter(-1).IsEmpty());
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_NE(capture.Entries()[0].find("Condition: (\"ParameterIndex>=mParameters.size()\", false)"),
              std::string::npos);
}

TEST(ArgumentHandler, IntOptionNeedsAWholeDecimalNumber)
{
    PROGRAM_ARGUMENT_HANDLER handler;
    const char* argv[] = {"prog",     "-n=42",   "-neg=-7",         "-hex=0x10",
                          "-tail=5x", "-empty=", "-big=2147483648", "-flag"};
    ASSERT_TRUE(handler.Parse(8, argv));
    const struct
    {
        const char* name;
        bool ok;
        int value;
    } cases[] = {{"n", true, 42},      {"neg", true, -7},  {"hex", false, 99},  {"tail", false, 99},
                 {"empty", false, 99}, {"big", false, 99}, {"flag", false, 99}, {"missing", false, 99}};
    for (const auto& c : cases)
    {
        // 99 shows that a refused option leaves the value alone. 2147483648 is one more than a
        // 32-bit int holds, and a flag without a value counts as no number.
        int value = 99;
        EXPECT_EQ(handler.GetOptionInt(c.name, value), c.ok) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST(ArgumentHandler, WideOptionWidensEachByte)
{
    PROGRAM_ARGUMENT_HANDLER handler;
    const char* argv[] = {"prog", "-skin=caf\xC3\xA9.json"};
    ASSERT_TRUE(handler.Parse(2, argv));
    WSTRING value = u"untouched";
    ASSERT_TRUE(handler.GetOptionWide("skin", value));
    // The UTF-8 bytes C3 A9 of one letter become two characters, since nothing is decoded.
    EXPECT_EQ(value, WSTRING(u"caf\u00C3\u00A9.json"));
    EXPECT_FALSE(handler.GetOptionWide("other", value));
    EXPECT_EQ(value, WSTRING(u"caf\u00C3\u00A9.json"));
    EXPECT_FALSE(handler.HasOption(nullptr));
    EXPECT_FALSE(handler.HasOption(""));
}

} // namespace
