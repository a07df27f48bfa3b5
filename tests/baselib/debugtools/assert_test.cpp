/*
 * Exercises failure reporting from the outside: the exact text of a report, the failure counters,
 * the ignore list, the extra handlers that may vote for a break, and the replaceable report
 * function. Most tests put an ASSERTION_CAPTURE in place, trigger failures and compare the
 * collected entries. The handler is one shared instance, so a change made by one test stays until
 * something undoes it. The last test triggers checks inside other library classes and compares the
 * condition text.
 */
#include "baselib/debugtools/assert.h"

#include "baselib/allocless_list.h"
#include "baselib/datetime/datetime.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/listof.h"
#include "baselib/program_argument_handler.h"
#include "baselib/status/zeverror.h"
#include "baselib/thread/counted_lock.h"
#include "temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// Goes past the macros, so a test can choose the file, line and condition text freely. The result
// says whether a break is requested.
bool Fail(const char* file, int line, const char* condition, const char* message = nullptr)
{
    return ASSERTION_HANDLER::AssertionFailed(ASSERTION_HANDLER::GetInstance(), file, line, condition,
                                              message);
}

// Points the handler at an ignore list for one test and empties it after.
// The tests run as parallel processes, so each process has a file of its own.
class IGNORE_FILE
{
public:
    explicit IGNORE_FILE(const std::string& content)
        : mPath(std::filesystem::temp_directory_path() /
                ("ignored_asserts_" + std::to_string(::getpid()) + ".txt"))
    {
        // The stream is a temporary, closed at the end of this statement, so the text is written
        // out before LoadIgnoreList reads the file.
        std::ofstream(mPath) << content;
        ASSERTION_HANDLER::GetInstance()->LoadIgnoreList(mPath.c_str());
    }
    // Runs also when an ASSERT_ check leaves the test early, so the list cannot mark failures as
    // ignored in a later test of the same process.
    ~IGNORE_FILE()
    {
        ASSERTION_HANDLER::GetInstance()->LoadIgnoreList("");
        std::filesystem::remove(mPath);
    }

private:
    std::filesystem::path mPath;
};

TEST(Assertion, ReportNamesFileLineMessageAndCondition)
{
    ASSERTION_CAPTURE capture;
    Fail("src/a.cpp", 12, "p != 0", "Load(): no parser");
    Fail("src/a.cpp", 13, "x > 1");
    Fail("src/a.cpp", 14, "y", "");
    const std::vector<std::string> e = capture.Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], "Assertion failed! src/a.cpp:12\nLoad(): no parser\nCondition: p != 0");
    EXPECT_EQ(e[1], "Assertion failed! src/a.cpp:13\nCondition: x > 1");
    EXPECT_EQ(e[2], "Assertion failed! src/a.cpp:14\nCondition: y"); // an empty message is no message
}

TEST(Assertion, MacrosYieldTheConditionAndFormatTheMessage)
{
    ASSERTION_CAPTURE capture;
    const int state = 3;
    EXPECT_TRUE(ASSERT(state == 3));
    EXPECT_FALSE(ASSERT(state == 4));
    EXPECT_FALSE(ASSERT_MSG(false, "unreachable state %d", state));
    const std::vector<std::string> e = capture.Entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NE(e[0].find("Condition: state == 4"), std::string::npos);
    EXPECT_NE(e[0].find("assert_test.cpp:"), std::string::npos);
    EXPECT_NE(e[1].find("\nunreachable state 3\nCondition: false"), std::string::npos);
}

TEST(Assertion, LongMessagesAreCutAt4095Characters)
{
    ASSERTION_CAPTURE capture;
    const std::string longText(5000, 'm');
    ASSERT_MSG(false, "%s", longText.c_str());
    const std::string entry = capture.Entries().at(0);
    // The message is the second line of the entry, so its length is the distance from the first
    // line break to the next.
    const std::size_t start = entry.find('\n') + 1;
    EXPECT_EQ(entry.find('\n', start) - start, 4095u);
}

TEST(Assertion, CounterCountsAndSuppressesTheBreakVote)
{
    ASSERTION_CAPTURE capture;
    // The total runs over the whole process, so just its growth is compared. The inner counter
    // sees its own one failure, while the outer one sees that too and ends at 3: nesting neither
    // hides nor doubles a failure.
    const long before = ASSERTION_HANDLER::GetFailureCount();
    {
        ASSERTION_COUNTER counter;
        Fail("a.cpp", 1, "one");
        Fail("a.cpp", 2, "two");
        EXPECT_EQ(counter.GetCount(), 2);
        {
            ASSERTION_COUNTER inner;
            Fail("a.cpp", 3, "three");
            EXPECT_EQ(inner.GetCount(), 1);
        }
        EXPECT_EQ(counter.GetCount(), 3);
    }
    EXPECT_EQ(ASSERTION_HANDLER::GetFailureCount() - before, 3);
}

TEST(Assertion, FailuresOnManyThreadsAreAllCounted)
{
    ASSERTION_CAPTURE capture;
    // Made on the main thread, yet it counts failures raised on the others: 4 threads times 50
    // rounds, with i never below 0, give 200. The threads must be joined before the count is read.
    ASSERTION_COUNTER counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 50; ++i)
                    ASSERT(i < 0);
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter.GetCount(), 200);
    EXPECT_EQ(capture.Count(), 200u);
}

struct PARSE_ROW
{
    const char* text;
    bool ok;
    const char* file;
    int line;
};

TEST(IgnoreList, LineParsing)
{
    const PARSE_ROW rows[] = {
        {"foo\\Bar.cpp:12\n", true, "foo/bar.cpp", 12},
        {"bar.cpp:*", true, "bar.cpp", -1},
        {":*", true, "", -1},
        {"a.cpp:  7x", true, "a.cpp", 7},
        {"a.cpp:x", true, "a.cpp", 0},
        {"C:\\src\\a.cpp:5", true, "c", 0},
        {"no colon here", false, "", 0},
    };
    for (const PARSE_ROW& r : rows)
    {
        IGNORED_ASSERTION e;
        EXPECT_EQ(ASSERTION_HANDLER::ParseIgnoreLine(r.text, e), r.ok) << r.text;
        if (r.ok)
        {
            EXPECT_EQ(e.file, r.file) << r.text;
            EXPECT_EQ(e.line, r.line) << r.text;
        }
    }
}

TEST(IgnoreList, MatchesPathSuffixesIgnoringCaseAndSeparators)
{
    IGNORE_FILE file("foo\\bar.cpp:12\nbaz.cpp:*\n");
    ASSERTION_CAPTURE capture;
    ASSERTION_COUNTER counter;
    Fail("C:\\Src\\Foo\\Bar.cpp", 12, "a");
    Fail("C:\\Src\\Foo\\Bar.cpp", 13, "b");
    Fail("/src/FooBaz.cpp", 99, "c"); // no component boundary in the suffix test
    const std::vector<std::string> e = capture.Entries();
    ASSERT_EQ(e.size(), 3u);
    // rfind with position 0 asks whether the entry starts with this text. The report shows the
    // path as the caller gave it, not the normalized form used for matching.
    EXPECT_EQ(e[0].rfind("Assertion failed (ignored)! C:\\Src\\Foo\\Bar.cpp:12", 0), 0u);
    EXPECT_EQ(e[1].rfind("Assertion failed! C:\\Src\\Foo\\Bar.cpp:13", 0), 0u);
    EXPECT_EQ(e[2].rfind("Assertion failed (ignored)!", 0), 0u);
    EXPECT_EQ(counter.GetCount(), 3); // ignored failures still count
}

TEST(IgnoreList, ReleasedListIgnoresNothing)
{
    // An empty file name is a suffix of any path and '*' takes any line, so this entry ignores
    // every failure.
    IGNORE_FILE file(":*\n");
    ASSERTION_CAPTURE capture;
    Fail("x.cpp", 1, "a");
    ASSERTION_HANDLER::GetInstance()->ReleaseIgnoreList();
    Fail("x.cpp", 1, "b");
    const std::vector<std::string> e = capture.Entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NE(e[0].find("(ignored)"), std::string::npos);
    EXPECT_EQ(e[1].find("(ignored)"), std::string::npos);
}

int gHandlerCalls = 0;
int gVote = 0;
int CountingHandler(const char*, int, const char*, const char*)
{
    ++gHandlerCalls;
    return gVote;
}
int QuietHandler(const char*, int, const char*, const char*)
{
    return 0;
}

TEST(Handlers, ThreeSlotsVoteAndAFourthIsRefused)
{
    ASSERTION_CAPTURE capture;
    ASSERTION_HANDLER* h = ASSERTION_HANDLER::GetInstance();
    // Nothing in this test takes the three handlers out again, so later failures in the same
    // process may still reach them; that is why gVote goes back to 0 at the end.
    h->AddHandler(&CountingHandler);
    h->AddHandler(&QuietHandler);
    h->AddHandler(&QuietHandler);
    EXPECT_EQ(capture.Count(), 0u);
    h->AddHandler(&QuietHandler);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_NE(capture.Entries()[0].find("ASSERTION_HANDLER: Too many handlers"), std::string::npos);
    EXPECT_NE(capture.Entries()[0].find("assert.cpp"), std::string::npos);

    gHandlerCalls = 0;
    gVote = 1;
    EXPECT_TRUE(Fail("v.cpp", 1, "vote"));
    EXPECT_EQ(gHandlerCalls, 1);
    {
        ASSERTION_COUNTER counter;
        EXPECT_FALSE(Fail("v.cpp", 2, "vote")); // no break request inside a counter
    }
    {
        IGNORE_FILE file(":*");
        EXPECT_FALSE(Fail("v.cpp", 3, "ignored"));
        // One call came from the first failure and one from inside the counter, where the handler
        // is still asked but its vote is dropped.
        EXPECT_EQ(gHandlerCalls, 2); // ignored failures reach no handler
    }
    gVote = 0;
}

std::vector<std::string> gHooked;
void Hook(const char* entry)
{
    gHooked.emplace_back(entry);
    // A check failing inside the hook must not recurse into it.
    ASSERT(!"failing inside the report hook");
}

TEST(ReportHook, ReplacesTheDefaultAndIsRestored)
{
    gHooked.clear();
    const ASSERTION_REPORT_FUNC previous = ASSERTION_HANDLER::SetReportFunction(&Hook);
    Fail("h.cpp", 5, "hooked");
    ASSERTION_HANDLER::SetReportFunction(previous);
    ASSERT_EQ(gHooked.size(), 1u);
    EXPECT_EQ(gHooked[0], "Assertion failed! h.cpp:5\nCondition: hooked");
    EXPECT_EQ(ASSERTION_HANDLER::SetReportFunction(nullptr), previous);
    // Passing null had selected DefaultReport, as the value returned here shows; the same call
    // puts the earlier function back.
    EXPECT_EQ(ASSERTION_HANDLER::SetReportFunction(previous), &ASSERTION_HANDLER::DefaultReport);
}

} // namespace

#include "baselib/registration/factorymanager.h"

namespace
{

TEST(IgnoreList, ReleasedByTheFirstPhaseCleanups)
{
    ASSERTION_HANDLER::GetInstance();
    PHASE_REGISTRY* phase = FACTORY_MANAGER::GetPhase(0);
    ASSERT_NE(phase, nullptr);
    ASSERT_GE(phase->GetCleanupCount(), 1);
    IGNORE_FILE file(":*");
    ASSERTION_CAPTURE capture;
    Fail("p.cpp", 1, "before");
    phase->RunCleanups();
    Fail("p.cpp", 1, "after");
    const std::vector<std::string> e = capture.Entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NE(e[0].find("(ignored)"), std::string::npos);
    EXPECT_EQ(e[1].find("(ignored)"), std::string::npos);
}

} // namespace

// The reports of the library's own checks name the condition as its
// documentation writes it, spacing and pair form included, whatever the
// source formatting does to the expression.
TEST(LibraryChecks, ReportTheConditionAsDocumented)
{
    // Has the two link members that the list's check names in its condition text. The trigger adds
    // the node to a second list while it is still linked in the first.
    struct NODE
    {
        NODE* mALL_Next = nullptr;
        NODE* mALL_Prev = nullptr;
    };
    const TempDir folder("assert-texts");
    const std::string logPath = (folder / "limited.log").string();
    // The triggers use values just wrong enough for one check: 40000 is above 1<<15 = 32768,
    // parameter 3 is asked of a handler that was given none, and a day in 1969 lies before Unix
    // time.
    struct CASE
    {
        const char* condition;
        std::function<void()> trigger;
    } cases[] = {
        {"nNewAllocNum < (1<<15)",
         []
         {
             LISTOF<int*> list;
             list.SetAllocNum(40000);
         }},
        {"Item->mALL_Next==0&&Item->mALL_Prev==0",
         []
         {
             NODE node;
             ALLOCLESS_LIST<NODE> first, second;
             first.push_back(&node);
             second.push_back(&node);
             first.pop_front();
         }},
        {"(\"mFileCount < 2 || mFileCount > 26\", false)",
         [&] { LIMITED_FILE_LOG_SINK sink(5, "", logPath.c_str(), 1000, 1); }},
        {"(\"NULL == ErrorEntry.Str\", false)", [] { SetLastErrorText(ERROR_ENTRY{}); }},
        {"(\"ParameterIndex>=mParameters.size()\", false)",
         [] { PROGRAM_ARGUMENT_HANDLER().GetParameter(3); }},
        {"mCount>0", [] { COUNTED_LOCK().Release(); }},
        {"Res==static_cast<DWORD>(Res)", [] { DATETYPE(1969, 12, 31).ToUnixTime(); }},
        {"TIMETYPE::IsSet()", [] { DATETIMETYPE(DATETYPE(2009, 3, 15), TIMETYPE()) += TIMESPANTYPE(1); }},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.condition);
        ASSERTION_CAPTURE capture;
        c.trigger();
        const std::vector<std::string> entries = capture.Entries();
        ASSERT_FALSE(entries.empty());
        // Just the first report is compared, so a trigger may cause further ones.
        const std::string& entry = entries.front();
        const std::string tail = std::string("\nCondition: ") + c.condition;
        // The size test comes first, because the subtraction is unsigned and would wrap for an
        // entry shorter than the tail.
        EXPECT_TRUE(entry.size() >= tail.size() &&
                    entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0)
            << entry;
    }
}
