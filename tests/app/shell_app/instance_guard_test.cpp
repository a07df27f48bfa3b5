// One instance per user: the locks, the hidden window's answers, the take-over
// of a hung instance and the process finder. A "first instance" in another
// process is this test program started again with QUORVEX_TEST_FIRST_INSTANCE
// set: it takes the lock, opens its hidden window (which answers alive) and
// waits to be ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "baselib/callbacks/ui_thread_queue.h"
#include "shell/instance_guard.h"
#include "shell/vellicor_app.h"
#include "temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

// The first instance's side, run before the tests when asked for; with
// QUORVEX_TEST_NO_WINDOW set it holds the lock but opens no hidden window (an
// instance that hangs in its start).
[[maybe_unused]] const bool kRanAsFirstInstance = []
{
    const char* ready = std::getenv("QUORVEX_TEST_FIRST_INSTANCE");
    if (ready == nullptr || ready[0] == '\0')
        return false;
    CInstanceGuard guard;
    // QUORVEX_TEST_RESTARTING: it has started its replacement.
    if (std::getenv("QUORVEX_TEST_RESTARTING") != nullptr)
        guard.HoldRestartMutex();
    CHiddenWindow window;
    HIDDEN_WINDOW_TARGET target;
    target.checkIfAlive = [] { return intptr_t(1); };
    // QUORVEX_TEST_WINDOW_AFTER_MS: the window opens that long after the lock is taken (a start under way).
    const char* after = std::getenv("QUORVEX_TEST_WINDOW_AFTER_MS");
    if (after != nullptr)
    {
        std::ofstream(ready) << ::getpid();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(after)));
    }
    // As the program does when its window cannot be opened.
    if (std::getenv("QUORVEX_TEST_NO_WINDOW") == nullptr && !window.Start(target))
        guard.ServeWithoutWindow();
    if (after == nullptr)
        std::ofstream(ready) << ::getpid();
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::_Exit(0);
}();

// A second start's side, run when asked for: it decides with MayStart and writes "1" (it goes on,
// holding the lock for a minute) or "0" (it ends) to the file named by QUORVEX_TEST_SECOND_INSTANCE.
[[maybe_unused]] const bool kRanAsSecondInstance = []
{
    const char* report = std::getenv("QUORVEX_TEST_SECOND_INSTANCE");
    if (report == nullptr || report[0] == '\0')
        return false;
    CInstanceGuard guard;
    const bool goesOn = guard.IsOtherInstanceRunning() && guard.MayStart();
    const std::string temporary = std::string(report) + ".part";
    std::ofstream(temporary) << (goesOn ? "1" : "0");
    fs::rename(temporary, report);
    if (goesOn)
        std::this_thread::sleep_for(std::chrono::seconds(60));
    std::_Exit(0);
}();

// A restarted instance's side: it writes its arguments (one a line) and its
// current folder to the file named by QUORVEX_TEST_RESTARTED and ends.
[[maybe_unused]] const bool kRanAsRestarted = []
{
    const char* report = std::getenv("QUORVEX_TEST_RESTARTED");
    if (report == nullptr || report[0] == '\0')
        return false;
    std::ifstream commandLine("/proc/self/cmdline", std::ios::binary);
    std::string arguments((std::istreambuf_iterator<char>(commandLine)), std::istreambuf_iterator<char>());
    std::replace(arguments.begin(), arguments.end(), '\0', '\n');
    const std::string temporary = std::string(report) + ".part";
    std::ofstream(temporary) << fs::current_path().string() << "\n" << arguments;
    fs::rename(temporary, report);
    std::_Exit(0);
}();

long ElapsedMs(Clock::time_point since)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class InstanceGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", mDir.String().c_str(), 1);
        mFolder = GetInstanceFolder();
        ASSERT_EQ(mFolder, (mDir / "quorvex").string());
    }
    void TearDown() override
    {
        for (pid_t child : mChildren)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    // Starts this program as the first instance (of the profile whose folders
    // the environment lines name, this test's runtime folder by default) and
    // waits until it holds its lock and, with a window, its hidden window is open.
    pid_t StartFirstInstance(bool window = true, std::vector<std::string> folders = {}, int windowAfterMs = -1,
                             bool restarting = false)
    {
        const std::string ready = (mDir / ("ready-" + std::to_string(mChildren.size()))).string();
        std::vector<std::string> env{"QUORVEX_TEST_FIRST_INSTANCE=" + ready};
        if (folders.empty())
            folders.push_back("XDG_RUNTIME_DIR=" + mDir.String());
        env.insert(env.end(), folders.begin(), folders.end());
        if (!window)
            env.push_back("QUORVEX_TEST_NO_WINDOW=1");
        if (windowAfterMs >= 0)
            env.push_back("QUORVEX_TEST_WINDOW_AFTER_MS=" + std::to_string(windowAfterMs));
        if (restarting)
            env.push_back("QUORVEX_TEST_RESTARTING=1");
        const pid_t child = StartSelf(env);
        for (int i = 0; i < 500 && !fs::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(fs::exists(ready)) << "the first instance did not start";
        return child;
    }
    // This test program again, with only the given environment; ended at the test's end.
    pid_t StartSelf(std::vector<std::string> env)
    {
        std::vector<char*> envp;
        for (std::string& line : env)
            envp.push_back(line.data());
        envp.push_back(nullptr);
        std::string self = GetOwnExecutablePath();
        char* argv[] = {self.data(), nullptr};
        pid_t child = 0;
        EXPECT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        mChildren.push_back(child);
        return child;
    }
    // Whether the child ended (and reaps it).
    bool Ended(pid_t child)
    {
        int status = 0;
        return ::waitpid(child, &status, WNOHANG) == child;
    }

    TempDir mDir{"quorvex-instance"};
    std::string mFolder;
    std::vector<pid_t> mChildren;
};

TEST_F(InstanceGuardTest, FolderIsClosedToOthersAndRefusedWhenItIsNot)
{
    EXPECT_EQ(fs::status(mFolder).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::permissions(mFolder, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
    // A folder others can enter is not used; the temporary folder's own one is.
    EXPECT_NE(GetInstanceFolder(), mFolder);
}

// Starts at the same moment make the missing folder at the same moment. Each must get it: one whose
// mkdir found it just made took the temporary folder's instead, so its lock was another one and it ran
// beside the first instance (three starts at once left two instances running).
TEST_F(InstanceGuardTest, StartsMakingTheFolderAtOnceAllGetIt)
{
    constexpr int kStarts = 8;
    for (int round = 0; round < 200; ++round)
    {
        fs::remove_all(mFolder);
        std::atomic<int> waiting{kStarts};
        std::vector<std::string> folders(kStarts);
        std::vector<std::thread> starts;
        for (int i = 0; i < kStarts; ++i)
        {
            starts.emplace_back(
                [&, i]
                {
                    // All of them at once, as near as threads get.
                    --waiting;
                    while (waiting > 0)
                    {
                    }
                    folders[i] = GetInstanceFolder();
                });
        }
        for (std::thread& start : starts)
            start.join();
        for (const std::string& folder : folders)
            ASSERT_EQ(folder, mFolder) << "round " << round;
    }
}

TEST_F(InstanceGuardTest, EveryRunningInstanceKeepsTheOthersSeeingOne)
{
    auto first = std::make_unique<CInstanceGuard>();
    EXPECT_FALSE(first->IsOtherInstanceRunning());
    EXPECT_FALSE(first->IsRestartPending());
    CInstanceGuard second;
    EXPECT_TRUE(second.IsOtherInstanceRunning());
    // The first ends; the second, which took over, still counts for a third.
    first.reset();
    CInstanceGuard third;
    EXPECT_TRUE(third.IsOtherInstanceRunning());
}

TEST_F(InstanceGuardTest, StaleLockAndWindowOfACrashedInstanceDoNotBlock)
{
    // What a killed instance leaves behind: its lock files and its socket's file.
    std::ofstream((fs::path(mFolder) / kInstanceMutexName).string());
    std::ofstream((fs::path(mFolder) / kRestartMutexName).string());
    std::ofstream((fs::path(mFolder) / kHiddenWindowTitle).string());
    CInstanceGuard guard;
    EXPECT_FALSE(guard.IsOtherInstanceRunning());
    EXPECT_FALSE(guard.IsRestartPending());
    CHiddenWindow window;
    HIDDEN_WINDOW_TARGET target;
    target.checkIfAlive = [] { return intptr_t(1); };
    ASSERT_TRUE(window.Start(target));
    intptr_t answer = 0;
    pid_t peer = 0;
    EXPECT_EQ(SendToHiddenWindow("PLM_CHECK_IF_ALIVE", 1000, answer, peer), 1);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(peer, ::getpid());
}

TEST_F(InstanceGuardTest, HiddenWindowAnswersOnlyItsTwoRequests)
{
    std::atomic<int> closes{0};
    CHiddenWindow window;
    HIDDEN_WINDOW_TARGET target;
    target.checkIfAlive = [] { return intptr_t(0); };
    target.requestClose = [&] { ++closes; };
    ASSERT_TRUE(window.Start(target));
    struct CASE
    {
        const char* request;
        int reached;
    };
    const CASE cases[] = {{"PLM_CHECK_IF_ALIVE", 1}, {"WM_CLOSE", 1}, {"WM_DESTROY", 0}, {"", 0}};
    for (const CASE& c : cases)
    {
        intptr_t answer = -1;
        pid_t peer = 0;
        EXPECT_EQ(SendToHiddenWindow(c.request, 1500, answer, peer), c.reached) << c.request;
        if (c.reached == 1)
        {
            EXPECT_EQ(answer, 0) << c.request;
        }
    }
    EXPECT_EQ(closes, 1);
    window.Stop();
    intptr_t answer = 0;
    pid_t peer = 0;
    EXPECT_EQ(SendToHiddenWindow("PLM_CHECK_IF_ALIVE", 500, answer, peer), -1);
}

TEST_F(InstanceGuardTest, RestartClosesTheOldInstanceThroughItsWindow)
{
    CInstanceGuard old;
    old.HoldRestartMutex();
    std::atomic<int> closes{0};
    CHiddenWindow window;
    HIDDEN_WINDOW_TARGET target;
    target.checkIfAlive = [] { return intptr_t(1); };
    target.requestClose = [&] { ++closes; };
    ASSERT_TRUE(window.Start(target));

    CInstanceGuard replacement;
    EXPECT_TRUE(replacement.IsOtherInstanceRunning());
    ASSERT_TRUE(replacement.IsRestartPending());
    // It takes over although the old instance answers alive.
    EXPECT_TRUE(replacement.MayStart());
    EXPECT_EQ(closes, 1);
}

// An old instance that could not open its window (something in the way of its socket) was not reached
// by its replacement's close, and both ran on beside each other. It is asked to close through its process.
TEST_F(InstanceGuardTest, RestartClosesAnOldInstanceWithoutItsWindow)
{
    fs::create_directory(fs::path(mFolder) / kHiddenWindowTitle);
    const pid_t old = StartFirstInstance(true, {}, -1, true);
    CInstanceGuard replacement;
    ASSERT_TRUE(replacement.IsRestartPending());
    EXPECT_TRUE(replacement.MayStart());
    bool ended = false;
    for (int i = 0; i < 250 && !ended; ++i)
    {
        ended = Ended(old);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ended);
}

TEST_F(InstanceGuardTest, RestartStartsThisProgramFromAnArgumentVector)
{
    const fs::path report = mDir / "restarted.txt";
    const fs::path runtime = mDir / "runtime folder";
    fs::create_directories(runtime);
    ::setenv("QUORVEX_TEST_RESTARTED", report.c_str(), 1);
    CInstanceGuard guard;
    // Blanks, quotes and shell marks stay inside the one argument.
    guard.Restart(u"my skins/it's \"blue\"; $(x).json", runtime.u16string());
    ::unsetenv("QUORVEX_TEST_RESTARTED");
    for (int i = 0; i < 500 && !fs::exists(report); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(report.string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::vector<std::string> expected{runtime.string(), GetOwnExecutablePath(),
                                            "/skin=my skins/it's \"blue\"; $(x).json"};
    EXPECT_EQ(lines, expected);
    // The restarting instance holds the restart lock while it lives.
    CInstanceGuard next;
    EXPECT_TRUE(next.IsRestartPending());
    // The restarted program ends right after its report.
    ::waitpid(-1, nullptr, 0);
}

TEST_F(InstanceGuardTest, SecondStartEndsAtOnceWhileTheFirstAnswers)
{
    const pid_t first = StartFirstInstance();
    CInstanceGuard second;
    ASSERT_TRUE(second.IsOtherInstanceRunning());
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(second.MayStart());
    EXPECT_LT(ElapsedMs(start), 1000);
    EXPECT_FALSE(Ended(first));
}

// A first instance still in its start has no hidden window yet: the second start waits for it and ends,
// where it took the first for hung, ended it and went on (a double click on the launcher ended the
// first start; three starts at once left two instances running beside each other).
TEST_F(InstanceGuardTest, SecondStartWaitsForAFirstStillOpeningItsWindow)
{
    const pid_t first = StartFirstInstance(true, {}, 600);
    CInstanceGuard second;
    ASSERT_TRUE(second.IsOtherInstanceRunning());
    EXPECT_FALSE(second.MayStart());
    EXPECT_FALSE(Ended(first));
}

// A socket's address holds 107 bytes. Under a long runtime or temporary folder the first instance's
// window was not opened at all: the second start found none, took the first for hung and ended it.
TEST_F(InstanceGuardTest, SecondStartReachesAFirstUnderAFolderOfAnyLength)
{
    const size_t socketName = std::string("/").size() + std::string(kHiddenWindowTitle).size();
    const std::string tempFolderName = "/quorvex-" + std::to_string(::geteuid());
    struct CASE
    {
        const char* variable;
        // The socket's path in the instance folder under that folder.
        size_t socketPathLength;
    };
    const CASE cases[] = {
        {"XDG_RUNTIME_DIR", 108}, // the shortest that did not fit
        {"XDG_RUNTIME_DIR", 400},
        {"TMPDIR", 400}, // no runtime folder: the temporary one's instance folder
    };
    const char* savedTemp = std::getenv("TMPDIR");
    const std::string temp = savedTemp != nullptr ? savedTemp : "";
    for (const CASE& c : cases)
    {
        const bool runtime = std::string(c.variable) == "XDG_RUNTIME_DIR";
        const size_t instanceFolder = runtime ? std::string("/quorvex").size() : tempFolderName.size();
        const size_t length = c.socketPathLength - socketName - instanceFolder;
        // Parts of at most 200 characters below this test's folder, up to the length asked for.
        fs::path folder = mDir.Path() / ("case-" + std::to_string(&c - cases));
        if (folder.string().size() + 2 > length)
        {
            // Under a long temporary folder already: the longer rows still run.
            std::cout << "[  NOTE    ] the test's folder is too long for a " << c.socketPathLength
                      << "-byte socket path\n";
            continue;
        }
        while (folder.string().size() < length)
            folder /= std::string(std::min<size_t>(200, length - folder.string().size() - 1), 'f');
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(folder.string().size(), length);
        const std::string value = folder.string();
        const pid_t first = StartFirstInstance(true, runtime ? std::vector<std::string>{"XDG_RUNTIME_DIR=" + value}
                                                             : std::vector<std::string>{"TMPDIR=" + value});
        if (runtime)
            ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
        else
        {
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("TMPDIR", value.c_str(), 1);
        }
        {
            CInstanceGuard second;
            EXPECT_TRUE(second.IsOtherInstanceRunning()) << value.size() << " " << c.variable;
            EXPECT_FALSE(second.MayStart()) << c.socketPathLength << " " << c.variable;
            EXPECT_FALSE(Ended(first)) << c.socketPathLength << " " << c.variable;
        }
        ::setenv("XDG_RUNTIME_DIR", mDir.String().c_str(), 1);
        if (savedTemp != nullptr)
            ::setenv("TMPDIR", temp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
}

// A first instance whose window cannot be opened (here something else is in the way of its socket)
// cannot be asked whether it is alive, so it was taken for hung and ended: an install under way was
// ended by a second click. It serves on, and the second start ends.
TEST_F(InstanceGuardTest, FirstInstanceWithoutItsWindowIsNotTakenForHung)
{
    fs::create_directory(fs::path(mFolder) / kHiddenWindowTitle);
    const pid_t first = StartFirstInstance();
    CInstanceGuard second;
    ASSERT_TRUE(second.IsOtherInstanceRunning());
    EXPECT_FALSE(second.MayStart());
    EXPECT_FALSE(Ended(first));
}

// Two starts that waited on the same hung instance both ended it and both went on; the first to take
// over now serves the user and the other ends.
TEST_F(InstanceGuardTest, OfTwoStartsReplacingAHungInstanceOneGoesOn)
{
    const pid_t hung = StartFirstInstance(false);
    const std::string report = (mDir / "second-start").string();
    StartSelf({"QUORVEX_TEST_SECOND_INSTANCE=" + report, "XDG_RUNTIME_DIR=" + mDir.String()});
    CInstanceGuard mine;
    ASSERT_TRUE(mine.IsOtherInstanceRunning());
    const bool minesGoesOn = mine.MayStart();
    for (int i = 0; i < 750 && !fs::exists(report); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string said;
    std::ifstream(report) >> said;
    ASSERT_FALSE(said.empty()) << "the other start did not decide";
    EXPECT_NE(minesGoesOn, said == "1");
    EXPECT_TRUE(Ended(hung));
}

TEST_F(InstanceGuardTest, StoppedFirstInstanceIsReplacedAfterTheWaits)
{
    const pid_t first = StartFirstInstance();
    ASSERT_EQ(::kill(first, SIGSTOP), 0);
    // The stop lands asynchronously; until it did, the first instance could still answer.
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
    ASSERT_TRUE(WIFSTOPPED(status));
    CInstanceGuard second;
    ASSERT_TRUE(second.IsOtherInstanceRunning());
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(second.MayStart());
    // The probe's wait, the polite close's wait (a stopped process ignores it), the pause.
    EXPECT_GE(ElapsedMs(start), kAliveProbeWaitMs + kCloseProcessWaitMs + kTakeOverSleepMs - 100);
    EXPECT_TRUE(Ended(first));
}

TEST_F(InstanceGuardTest, OnlyTheInstanceThisProfilesLockNamesIsEnded)
{
    // The same program for the same user in another profile, and this
    // profile's instance, which holds the lock but does not answer.
    const fs::path otherRuntime = mDir / "other profile";
    fs::create_directories(otherRuntime);
    fs::permissions(otherRuntime, fs::perms::owner_all, fs::perm_options::replace);
    const pid_t other = StartFirstInstance(true, {"XDG_RUNTIME_DIR=" + otherRuntime.string()});
    const pid_t mine = StartFirstInstance(false);
    const fs::path lock = fs::path(mFolder) / kInstanceMutexName;
    struct CASE
    {
        const char* name;
        // What the lock says; empty: what the instance wrote.
        std::string lockText;
        bool mineEnds;
        bool goesOn = true;
    };
    const CASE cases[] = {
        // A lock that names a process which does not hold it (an id reused, a
        // file written by hand) or no process at all ends nobody.
        {"another profile's instance", std::to_string(other) + "\n", false},
        {"another profile's instance, without a window", std::to_string(other) + " without-window\n", false},
        {"no process", "", false},
        {"a damaged id", std::to_string(mine) + "x\n", false},
        // An instance that says it has no window is not ended, and the start ends.
        {"the instance, without a window", std::to_string(mine) + " without-window\n", false, false},
        {"the instance", std::to_string(mine) + "\n", true},
    };
    for (const CASE& c : cases)
    {
        std::ofstream(lock, std::ios::trunc) << c.lockText;
        CInstanceGuard second;
        ASSERT_TRUE(second.IsOtherInstanceRunning()) << c.name;
        EXPECT_EQ(second.MayStart(), c.goesOn) << c.name;
        EXPECT_FALSE(Ended(other)) << c.name;
        if (c.mineEnds)
            EXPECT_TRUE(Ended(mine)) << c.name;
        else
            EXPECT_FALSE(Ended(mine)) << c.name;
    }
}

TEST_F(InstanceGuardTest, TheServingInstanceWritesItsIdIntoTheLock)
{
    const fs::path lock = fs::path(mFolder) / kInstanceMutexName;
    auto readLock = [&]
    {
        std::ifstream in(lock);
        pid_t id = 0;
        in >> id;
        return id;
    };
    const pid_t first = StartFirstInstance(false);
    EXPECT_EQ(readLock(), first);
    CInstanceGuard second;
    EXPECT_EQ(second.GetOtherProcessId(), first);
    // A second instance that would end leaves the lock alone; one that takes over names itself.
    EXPECT_EQ(readLock(), first);
    EXPECT_TRUE(second.MayStart());
    EXPECT_EQ(readLock(), ::getpid());
}

// --- the main frame's answers -------------------------------------------------------

// Work for a UI thread that never gets to it: one busy with a long job, or past its loop at the end.
class HELD_UI_QUEUE final : public UI_THREAD_QUEUE
{
public:
    void Post(UI_THREAD_CALL call) override
    {
        std::lock_guard<std::mutex> hold(mLock);
        mHeld.push_back(std::move(call));
    }

private:
    std::mutex mLock;
    std::vector<UI_THREAD_CALL> mHeld;
};

// The alive answer waited for the UI thread without a limit. A UI thread busy for longer than a second
// start's wait got its instance ended as hung; and past the loop at the end, the hidden window's stop
// waited for ever for an answer the UI thread no longer gave: the program did not end. The answer comes
// in time, alive (the UI thread served something a moment ago).
TEST(MainFrameTargetTest, AnswersInTimeWhileTheUiThreadServesNothing)
{
    HELD_UI_QUEUE held;
    UI_THREAD_QUEUE* const before = SetUiThreadQueue(&held);
    SetMainFrameReady(true);
    const HIDDEN_WINDOW_TARGET target = MakeMainFrameTarget();
    auto result = std::make_shared<std::promise<intptr_t>>();
    std::future<intptr_t> answer = result->get_future();
    // Left behind, not joined, if it never answers.
    std::thread([result, check = target.checkIfAlive] { result->set_value(check()); }).detach();
    const bool answered =
        answer.wait_for(std::chrono::milliseconds(kAliveProbeWaitMs + 2000)) == std::future_status::ready;
    SetMainFrameReady(false);
    SetUiThreadQueue(before);
    ASSERT_TRUE(answered) << "no answer while the UI thread serves nothing";
    EXPECT_EQ(answer.get(), 1);
}

// --- the process finder -----------------------------------------------------------

class ProcessFinderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (pid_t child : mChildren)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    // A sleeping program of the given path (a copy of sleep).
    pid_t Start(const fs::path& program)
    {
        fs::create_directories(program.parent_path());
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        std::string path = program.string();
        char seconds[] = "30";
        char* argv[] = {path.data(), seconds, nullptr};
        pid_t child = 0;
        EXPECT_EQ(::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);
        mChildren.push_back(child);
        // Until the child runs the copy rather than this program.
        for (int i = 0; i < 200 && !CProcessFinder(path).IsSameProgram(child); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return child;
    }
    bool Ended(pid_t child)
    {
        int status = 0;
        return ::waitpid(child, &status, WNOHANG) == child;
    }

    TempDir mDir{"quorvex-finder"};
    std::vector<pid_t> mChildren;
};

TEST_F(ProcessFinderTest, OnlyTheSameProgramFileIsFoundAndClosed)
{
    const fs::path mine = mDir / "a" / "quorvex-probe";
    const fs::path namesake = mDir / "b" / "quorvex-probe";
    const pid_t own = Start(mine);
    const pid_t other = Start(namesake);
    CProcessFinder finder(mine.string());

    pid_t found = 0;
    const int handle = finder.FindProcess("quorvex-probe", 0, found);
    ASSERT_GE(handle, 0);
    ::close(handle);
    EXPECT_EQ(found, own);
    // Excluded, a differently named file, or a namesake elsewhere: nothing.
    EXPECT_LT(finder.FindProcess("quorvex-probe", own, found), 0);
    EXPECT_LT(finder.FindProcess("Quorvex-probe", 0, found), 0);
    EXPECT_FALSE(finder.CloseProcessId(other));

    EXPECT_TRUE(finder.CloseProcess("quorvex-probe", 0));
    EXPECT_TRUE(Ended(own));
    EXPECT_FALSE(Ended(other));
    EXPECT_FALSE(finder.CloseProcess("quorvex-probe", 0));
}

} // namespace
