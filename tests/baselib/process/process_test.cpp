/*
 * Starts real programs from /bin and checks start results, the search by name, termination and the
 * end notification. The end of a process is noticed while the test only sleeps, so the tests poll
 * for it with a time limit. Splitting of the argument text is checked without starting anything.
 */
#include "baselib/platform/process.h"

#include "baselib/debugtools/assert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Atomic because the handler raises it while the test loop is reading it.
std::atomic<int> g_Ended{0};
int CountEnd(uintptr_t)
{
    ++g_Ended;
    return 0;
}

// The caller owns the objects a search puts in the list. The match is worked out first, as it
// reads them, then they are deleted and the list is emptied for the next search.
bool Contains(std::vector<PROCESS*>& list, pid_t pid)
{
    const bool found =
        std::any_of(list.begin(), list.end(), [&](PROCESS* p) { return p->GetProcessId() == pid; });
    for (PROCESS* p : list)
        delete p;
    list.clear();
    return found;
}
} // namespace

TEST(ProcessTest, StartFindAndTerminate)
{
    // Thirty seconds keep the process alive through all the searches below.
    PROCESS sleeper(false, u"sleep", PATH(u"/bin"), u"30");
    ASSERT_EQ(sleeper.Start(), PROCESS::DONE);
    EXPECT_TRUE(sleeper.IsRunning());
    EXPECT_EQ(sleeper.Start(), PROCESS::ALREADY_STARTED);

    std::vector<PROCESS*> found;
    // The name is matched without regard to case, and an empty PATH does not restrict the folder.
    PROCESS::FindProcesses(u"SLEEP", PATH(), found);
    EXPECT_TRUE(Contains(found, sleeper.GetProcessId()));
    // Started through /bin yet found under /usr/bin, as on systems where /bin is a link to it.
    PROCESS::FindProcesses(u"sleep", PATH(u"/usr/bin"), found);
    EXPECT_TRUE(Contains(found, sleeper.GetProcessId()));
    PROCESS::FindProcesses(u"sleep", PATH(u"/no/such/folder"), found);
    EXPECT_FALSE(Contains(found, sleeper.GetProcessId()));

    EXPECT_EQ(sleeper.Terminate(), PROCESS::DONE);
    EXPECT_FALSE(sleeper.IsRunning());
    // The first Terminate already gave up the process, so there is none left to end.
    EXPECT_EQ(sleeper.Terminate(), PROCESS::NO_PROCESS);
}

TEST(ProcessTest, StartFailuresLeaveNoProcess)
{
    PROCESS missing(false, u"no-such-program", PATH(u"/bin"), u"");
    EXPECT_EQ(missing.Start(), PROCESS::NOT_FOUND);
    EXPECT_FALSE(missing.IsRunning());
    EXPECT_EQ(missing.Terminate(), PROCESS::NO_PROCESS);

    ASSERTION_CAPTURE capture;
    PROCESS quick(false, u"true", PATH(u"/bin"), u"");
    // Asking for a synchronous start is reported, but the program is started all the same and the
    // call gives DONE.
    EXPECT_EQ(quick.Start(true), PROCESS::DONE);
    EXPECT_EQ(capture.Count(), 1u); // "!bSynchron"
    // Waits at most 500 times 10 ms, about five seconds, and leaves as soon as the process has
    // ended.
    for (int i = 0; i < 500 && quick.IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(quick.IsRunning());
}

TEST(ProcessTest, TerminationHandlerRunsWhenTheProcessEnds)
{
    g_Ended = 0;
    REACTOR* reactor = reinterpret_cast<REACTOR*>(&g_Ended); // only its presence is checked
    PROCESS quick(false, u"sleep", PATH(u"/bin"), u"0.05");
    // Set before Start, so that even a very short run cannot end without its handler.
    quick.SetTerminationHandler(reactor, new FUNCTION_FUNCTOR(CountEnd, 0));
    ASSERT_EQ(quick.Start(), PROCESS::DONE);
    for (int i = 0; i < 500 && g_Ended == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_Ended, 1);
    EXPECT_FALSE(quick.IsRunning());
}

TEST(ProcessTest, ArgumentsAreSplitNeverInterpreted)
{
    // The parser sees a "b c" d\"e  $HOME;rm. Quotes join words, a backslash keeps a quote as
    // text, two spaces make no empty part, and the dollar and semicolon stay plain characters.
    const std::vector<CSTRING> parts = PROCESS::SplitArguments(u"a \"b c\" d\\\"e  $HOME;rm");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_STREQ(parts[0].c_str(), "a");
    EXPECT_STREQ(parts[1].c_str(), "b c");
    EXPECT_STREQ(parts[2].c_str(), "d\"e");
    EXPECT_STREQ(parts[3].c_str(), "$HOME;rm");
}
