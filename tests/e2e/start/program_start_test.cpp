// The real program, started the way scripts/run.sh starts it (in the runtime
// folder, on the built-in defaults) but headless and with folders of its own:
// it opens its window, a second start ends at once while it answers and
// leaves the running instance's folders alone, and a close through its hidden
// window ends it normally.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/instance_guard.h"
#include "temp_dir.h"
#include "win32/registry_store.h"
#include "win32/winreg.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

class ProgramStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* source = std::getenv("QUORVEX_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        mRuntime = fs::path(source) / "data";
        for (const char* name : {"run", "config", "data", "cache", "home"})
            fs::create_directories(mDir / name);
        UseRuntimeFolder(mDir / "run");
        // A user who accepted the licence before: the frame comes at once.
        OpenProgramRegistry();
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvex\\engine", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::u16string version = u"1.0";
        const DWORD accepted = 1;
        ASSERT_EQ(RegSetValueExW(key, u"version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                                 DWORD((version.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, u"eula_ok", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&accepted),
                                 sizeof(accepted)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override
    {
        for (pid_t child : mChildren)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    // The runtime folder of the starts to come (private to the user, made when missing).
    void UseRuntimeFolder(const fs::path& folder)
    {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        mRunDir = folder;
        // This process reaches the program's hidden window through the same folder.
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }

    pid_t StartProgram(std::vector<std::string> arguments = {})
    {
        std::vector<std::string> env{
            "QT_QPA_PLATFORM=offscreen",
            "HOME=" + (mDir / "home").string(),
            "XDG_RUNTIME_DIR=" + mRunDir.string(),
            "XDG_CONFIG_HOME=" + (mDir / "config").string(),
            "XDG_DATA_HOME=" + (mDir / "data").string(),
            "XDG_CACHE_HOME=" + (mDir / "cache").string(),
            "PATH=/usr/bin:/bin",
        };
        env.insert(env.end(), mExtraEnv.begin(), mExtraEnv.end());
        // The temporary folder and the sanitizers' settings (their suppressions) carry over.
        for (const char* name : {"TMPDIR", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        {
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& line : env)
            envp.push_back(line.data());
        envp.push_back(nullptr);
        std::string program = mProgram;
        std::vector<char*> argv{program.data()};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // What it writes goes to files of its own, read by Output().
        const std::string index = std::to_string(mStarts++);
        const std::string out = (mDir / ("stdout-" + index)).string();
        const std::string err = (mDir / ("stderr-" + index)).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, mWorkDir.empty() ? mRuntime.c_str() : mWorkDir.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        EXPECT_EQ(::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        mChildren.push_back(child);
        mOutputs[child] = {out, err};
        return child;
    }
    // What the child wrote on its standard output (1) or standard error (2).
    std::string Output(pid_t child, int stream)
    {
        std::ifstream in(stream == 1 ? mOutputs[child].first : mOutputs[child].second);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Waits at most waitMs for the child's end; its exit status, or -1 while it runs.
    int WaitForEnd(pid_t child, int waitMs)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        do
        {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child)
            {
                std::erase(mChildren, child);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < deadline);
        return -1;
    }
    // Until the program answers the alive probe (a close asked for while it starts waits for its window).
    bool WaitUntilAnswering(pid_t child, int waitMs)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        while (Clock::now() < deadline)
        {
            intptr_t answer = 0;
            pid_t peer = 0;
            if (SendToHiddenWindow("PLM_CHECK_IF_ALIVE", 1000, answer, peer) == 1 && answer == 1 &&
                peer == child)
                return true;
            if (WaitForEnd(child, 100) != -1)
                return false;
        }
        return false;
    }

    // The starts to come run with the stall library before them (the program's UI thread held, or its
    // start slowed: tests/e2e/start/stall/); a stall's report appears as "<file>.held".
    void UseStall(const fs::path& file, const std::string& more = {})
    {
        mExtraEnv = {"LD_PRELOAD=" QUORVEX_UI_STALL, "QUORVEX_STALL_FILE=" + file.string()};
        if (!more.empty())
            mExtraEnv.push_back(more);
    }
    // The processor time the child's UI thread (its first thread) has used, in clock ticks; -1 when gone.
    long UiThreadTicks(pid_t child)
    {
        const std::string id = std::to_string(child);
        std::ifstream in("/proc/" + id + "/task/" + id + "/stat");
        std::string stat;
        std::getline(in, stat);
        // The fields after the command's closing parenthesis: state, then eleven more, then utime, stime.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields(stat.substr(close + 1));
        std::string skipped;
        for (int i = 0; i < 12; ++i)
            fields >> skipped;
        long user = 0, system = 0;
        fields >> user >> system;
        return fields ? user + system : -1;
    }
    // Until the child's start has run its course (its window up, the start's popups open): its UI
    // thread used next to nothing (at most 5 % of a processor) for a second.
    bool WaitUntilSettled(pid_t child, int waitMs)
    {
        const long perSecond = ::sysconf(_SC_CLK_TCK);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        long before = UiThreadTicks(child);
        while (before >= 0 && Clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const long now = UiThreadTicks(child);
            if (now >= 0 && (now - before) * 20 <= perSecond)
                return true;
            before = now;
        }
        return false;
    }
    // Holds the program's UI thread for ms (-1: for ever) once it next waits; false when it did not begin.
    bool HoldUiThread(const fs::path& file, int ms)
    {
        const fs::path part = file.string() + ".part";
        std::ofstream(part) << ms;
        fs::rename(part, file);
        return WaitForFile(file.string() + ".held", 10000);
    }
    bool WaitForFile(const fs::path& file, int waitMs)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        while (!fs::exists(file) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fs::exists(file);
    }

    // This process's registry calls go to the program's store.
    void OpenProgramRegistry()
    {
        ::unsetenv("QUORVEX_REGISTRY_FILE");
        ::setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
        win32::RegistryStoreReopen();
    }
    // The main window's width, which only a shown frame's close stores; 0 when there is none.
    DWORD StoredFrameWidth() { return StoredPlacement(u"MainFrameWidth"); }
    // One of the main window's placement values ("MainFrameLeft", ...), 0 when there is none.
    DWORD StoredPlacement(const char16_t* name)
    {
        OpenProgramRegistry();
        HKEY key = nullptr;
        DWORD width = 0;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvex\\Pellora", 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return 0;
        DWORD type = 0;
        DWORD size = sizeof(width);
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&width), &size) !=
            ERROR_SUCCESS)
            width = 0;
        RegCloseKey(key);
        return width;
    }

    // A normal start says nothing on standard output, and on standard error
    // only the program's own log lines may stand (none of the engine's), and
    // none of them an error, a warning or a failed check.
    void ExpectQuietStart(pid_t child)
    {
        EXPECT_EQ(Output(child, 1), "") << mProgram;
        const std::regex ownLine(R"(\[\d\d:\d\d:\d\d\(\d{3}\) +\S+ +(\S+)\] .*)");
        const std::string written = Output(child, 2);
        std::istringstream errors(written);
        for (std::string line; std::getline(errors, line);)
        {
            std::smatch parts;
            const bool own = std::regex_match(line, parts, ownLine);
            EXPECT_TRUE(own) << mProgram << " wrote what is not its own: " << line;
            EXPECT_FALSE(own && (parts[1] == "error" || parts[1] == "warning"))
                << mProgram << " logged at a normal start: " << line;
        }
        EXPECT_EQ(written.find("Assertion failed"), std::string::npos) << mProgram << " failed a check:\n"
                                                                         << written;
    }

    TempDir mDir{"quorvex-e2e-start"};
    fs::path mRuntime;
    fs::path mRunDir;
    // The program started and the folder it starts in (empty: the runtime folder).
    std::string mProgram = QUORVEX_PROGRAM;
    fs::path mWorkDir;
    // More environment lines of the starts to come.
    std::vector<std::string> mExtraEnv;
    std::vector<pid_t> mChildren;
    int mStarts = 0;
    std::map<pid_t, std::pair<std::string, std::string>> mOutputs;
};

TEST_F(ProgramStartTest, OpensItsWindowKeepsOneInstanceAndClosesOnRequest)
{
    const pid_t first = StartProgram();
    ASSERT_TRUE(WaitUntilAnswering(first, 60000)) << "the program did not come up";

    // A generated offline page of the running instance, which the second start must not remove.
    const fs::path page = mDir / "data" / "quorvex" / "workingdir" / "html" / "en_2057";
    fs::create_directories(page);

    const Clock::time_point start = Clock::now();
    const pid_t second = StartProgram();
    EXPECT_EQ(WaitForEnd(second, 10000), 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 1000);
    EXPECT_EQ(WaitForEnd(first, 0), -1);
    EXPECT_TRUE(fs::exists(page));

    // The start runs its course (the device read, the service's answers, the
    // pages filled, the start's popups) before the close: all of it logs nothing.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    intptr_t answer = 0;
    pid_t peer = 0;
    ASSERT_EQ(SendToHiddenWindow("WM_CLOSE", 5000, answer, peer), 1);
    EXPECT_EQ(WaitForEnd(first, 20000), 0);
    // The window was up and went through its own close.
    EXPECT_GT(StoredFrameWidth(), 0u);
    ExpectQuietStart(first);
}

// Under a runtime folder longer than a socket's address holds the first instance opened no hidden
// window: a second start found none, took the first for hung and ended it, an install under way with it.
// A first instance whose window cannot open at all (something in the way of its socket) is not taken
// for hung either.
TEST_F(ProgramStartTest, ASecondStartLeavesAFirstRunningWhereverItsWindowIs)
{
    fs::path longFolder = mDir / "run";
    for (int part = 0; part < 3; ++part)
        longFolder /= std::string(100, 'r');
    struct CASE
    {
        const char* name;
        fs::path runtime;
        bool windowBlocked;
    };
    const CASE cases[] = {
        {"a 300-character runtime folder", longFolder, false},
        {"no window", mDir / "run-blocked", true},
    };
    for (const CASE& c : cases)
    {
        UseRuntimeFolder(c.runtime);
        const fs::path instance = c.runtime / "quorvex";
        if (c.windowBlocked)
        {
            fs::create_directories(instance / kHiddenWindowTitle);
            fs::permissions(instance, fs::perms::owner_all, fs::perm_options::replace);
        }
        const pid_t first = StartProgram();
        if (c.windowBlocked)
        {
            // Up once its lock says that it serves without a window.
            const std::string said = std::to_string(first) + " without-window";
            std::string line;
            const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
            while (line != said && Clock::now() < deadline && WaitForEnd(first, 50) == -1)
            {
                std::ifstream lock(instance / kInstanceMutexName);
                std::getline(lock, line);
            }
            ASSERT_EQ(line, said) << c.name;
        }
        else
        {
            ASSERT_TRUE(WaitUntilAnswering(first, 60000)) << c.name << ": the program did not come up";
        }
        const pid_t second = StartProgram();
        EXPECT_EQ(WaitForEnd(second, 10000), 0) << c.name;
        EXPECT_EQ(WaitForEnd(first, 0), -1) << c.name;
        ASSERT_EQ(::kill(first, SIGTERM), 0);
        EXPECT_EQ(WaitForEnd(first, 20000), 0) << c.name;
    }
}

// A first instance whose UI thread is busy for a while (a long job: here 8 s in one of its waits) answers a
// second start in time and serves on; its answer waited on that thread without a limit, so the second
// start took it for hung and ended it, the job with it. One whose UI thread has served nothing for longer
// than that (held for ever) is still taken for hung: the second start ends it and serves.
TEST_F(ProgramStartTest, ASecondStartLeavesABusyFirstRunningAndReplacesAHungOne)
{
    struct CASE
    {
        const char* name;
        int holdMs;
        // Before the second start, beyond the moment the hold began.
        int waitMs;
        bool firstServesOn;
    };
    const CASE cases[] = {
        {"busy for 8 s", 8000, 0, true},
        {"hung", -1, kUiHungAfterMs + 1000, false},
    };
    for (const CASE& c : cases)
    {
        const fs::path stall = mDir / ("stall-" + std::to_string(&c - cases));
        UseStall(stall);
        const pid_t first = StartProgram();
        ASSERT_TRUE(WaitUntilAnswering(first, 60000)) << c.name << ": the program did not come up";
        ASSERT_TRUE(WaitUntilSettled(first, 60000)) << c.name << ": the program's start did not settle";
        mExtraEnv.clear();
        ASSERT_TRUE(HoldUiThread(stall, c.holdMs)) << c.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(c.waitMs));
        const pid_t second = StartProgram();
        const pid_t serving = c.firstServesOn ? first : second;
        if (c.firstServesOn)
        {
            EXPECT_EQ(WaitForEnd(second, 10000), 0) << c.name;
            ASSERT_EQ(WaitForEnd(first, 0), -1) << c.name;
        }
        else
        {
            // Asked to close, it cannot: it is killed after the close's wait.
            EXPECT_EQ(WaitForEnd(first, 20000), 128 + SIGKILL) << c.name;
            ASSERT_EQ(WaitForEnd(second, 0), -1) << c.name;
        }
        ASSERT_TRUE(WaitUntilAnswering(serving, 60000)) << c.name << ": the one left does not answer";
        ASSERT_EQ(::kill(serving, SIGTERM), 0);
        EXPECT_EQ(WaitForEnd(serving, 20000), 0) << c.name;
    }
}

// A first start slowed after it took its lock (here its browser's start takes 6 s longer, as on a loaded
// machine) is reached by a second start meanwhile, which ends. Its hidden window opened only after the
// browser's start: the second start waited its 4 s for it in vain, took the first for hung and ended it.
TEST_F(ProgramStartTest, ASecondStartDuringASlowFirstStartLeavesItRunning)
{
    const fs::path stall = mDir / "stall";
    UseStall(stall, "QUORVEX_STALL_GETENV=QTWEBENGINE_CHROMIUM_FLAGS:6000");
    const pid_t first = StartProgram();
    ASSERT_TRUE(WaitForFile(stall.string() + ".held", 30000)) << "the start was not slowed";
    mExtraEnv.clear();
    const pid_t second = StartProgram();
    EXPECT_EQ(WaitForEnd(second, 10000), 0);
    ASSERT_EQ(WaitForEnd(first, 0), -1);
    ASSERT_TRUE(WaitUntilAnswering(first, 60000)) << "the program did not come up";
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    EXPECT_EQ(WaitForEnd(first, 20000), 0);
}

// Starts at the same moment (a double or triple click on the launcher) leave one instance: the first
// one's window is not open yet when the others look for it, and the instance folder may not exist yet
// when they all make it. They took the first for hung, ended it and went on, or one took another
// folder and ran beside it: two of three beside each other on the same device and settings.
TEST_F(ProgramStartTest, StartsAtTheSameMomentLeaveOneInstance)
{
    std::vector<pid_t> left{StartProgram(), StartProgram(), StartProgram()};
    // The later starts end once they found the first one's window (its start takes a second or two).
    int ended = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (left.size() > 1 && Clock::now() < deadline)
    {
        for (auto it = left.begin(); it != left.end();)
        {
            const int code = WaitForEnd(*it, 0);
            if (code == -1)
            {
                ++it;
                continue;
            }
            EXPECT_EQ(code, 0) << "a start ended with " << code;
            ++ended;
            it = left.erase(it);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(ended, 2);
    ASSERT_EQ(left.size(), 1u) << "more than one instance runs, or none";
    // The one left stays.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const pid_t running = left.front();
    ASSERT_EQ(WaitForEnd(running, 0), -1);
    ASSERT_TRUE(WaitUntilAnswering(running, 60000)) << "the one instance does not answer";
    intptr_t answer = 0;
    pid_t peer = 0;
    ASSERT_EQ(SendToHiddenWindow("WM_CLOSE", 5000, answer, peer), 1);
    EXPECT_EQ(WaitForEnd(running, 20000), 0);
}

// A damaged stored placement (far off the screen, 100,000 pixels wide) opens the window on the screen
// (800 x 800 offscreen) at no more than its size, and the close stores what was shown.
TEST_F(ProgramStartTest, ADamagedStoredPlacementOpensTheWindowOnTheScreen)
{
    OpenProgramRegistry();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvex\\Pellora", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::pair<const char16_t*, DWORD> stored[] = {{u"MainFrameLeft", 1000000000},
                                                        {u"MainFrameTop", DWORD(-5000)},
                                                        {u"MainFrameWidth", 100000},
                                                        {u"MainFrameHeight", 700},
                                                        {u"MainFrameMaximized", 0}};
    for (const auto& [name, value] : stored)
        ASSERT_EQ(
            RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
            ERROR_SUCCESS);
    RegCloseKey(key);

    const pid_t child = StartProgram();
    ASSERT_TRUE(WaitUntilAnswering(child, 60000)) << "the program did not come up";
    intptr_t answer = 0;
    pid_t peer = 0;
    ASSERT_EQ(SendToHiddenWindow("WM_CLOSE", 5000, answer, peer), 1);
    EXPECT_EQ(WaitForEnd(child, 20000), 0);
    const LONG left = LONG(StoredPlacement(u"MainFrameLeft")), top = LONG(StoredPlacement(u"MainFrameTop"));
    const LONG width = LONG(StoredPlacement(u"MainFrameWidth")),
               height = LONG(StoredPlacement(u"MainFrameHeight"));
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_GT(width, 0);
    EXPECT_LE(left + width, 800);
    EXPECT_LE(top + height, 800);
}

TEST_F(ProgramStartTest, SkinKeptForASelfUpdateIsUsedOnceEvenBesideTheCommandLine)
{
    for (const bool onCommandLine : {false, true})
    {
        OpenProgramRegistry();
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvex\\Pellora", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::u16string skin = u"skin\\zevskin_demo.json";
        ASSERT_EQ(RegSetValueExW(key, u"UsedSkinBeforeSelfUpdate", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(skin.c_str()),
                                 DWORD((skin.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
        RegCloseKey(key);

        const pid_t program =
            StartProgram(onCommandLine ? std::vector<std::string>{"-SKIN=skin\\zevskin.json"}
                                       : std::vector<std::string>{});
        ASSERT_TRUE(WaitUntilAnswering(program, 60000)) << "the program did not come up";
        ASSERT_EQ(::kill(program, SIGTERM), 0);
        ASSERT_EQ(WaitForEnd(program, 20000), 0);

        OpenProgramRegistry();
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvex\\Pellora", 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        EXPECT_NE(RegQueryValueExW(key, u"UsedSkinBeforeSelfUpdate", nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS)
            << "command line: " << onCommandLine;
        RegCloseKey(key);
    }
}

TEST_F(ProgramStartTest, TerminateSignalClosesThroughTheFrame)
{
    // What another instance's close of a hung instance tries first, and what the session sends.
    const pid_t program = StartProgram();
    ASSERT_TRUE(WaitUntilAnswering(program, 60000)) << "the program did not come up";
    ASSERT_EQ(::kill(program, SIGTERM), 0);
    EXPECT_EQ(WaitForEnd(program, 20000), 0);
    EXPECT_GT(StoredFrameWidth(), 0u);
}

} // namespace

namespace
{

// Every file below root with its size and time, to see that a run changed nothing there.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Files(const fs::path& root)
{
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        if (entry.is_regular_file())
            files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
    }
    return files;
}

int Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

} // namespace

// Installed as the README says, into a prefix and from the Debian package, the
// program starts from / on its defaults, reaches its window with the demo
// device made in the user's data folder, and leaves its installation as it
// was; so does the build's program started from /. The desktop entry passes
// the freedesktop checks.
TEST_F(ProgramStartTest, InstalledProgramStartsFromTheRootWithTheDemoDevice)
{
    const fs::path prefix = mDir / "prefix";
    const fs::path root = mDir / "root";
    ASSERT_EQ(Shell("'" CMAKE_COMMAND "' --install '" QUORVEX_BUILD_DIR "' --prefix '" + prefix.string() + "'"), 0);
    ASSERT_EQ(Shell("desktop-file-validate '" + (prefix / "share/applications/quorvex.desktop").string() + "'"), 0);
    ASSERT_TRUE(fs::exists(prefix / "share/icons/hicolor/scalable/apps/quorvex.svg"));
    ASSERT_EQ(Shell("cd '" + mDir.Path().string() + "' && '" CPACK_COMMAND "' -G DEB --config '" QUORVEX_BUILD_DIR
                  "/CPackConfig.cmake' -B '" + (mDir / "package").string() + "'"),
              0);
    fs::path package;
    for (const fs::directory_entry& entry : fs::directory_iterator(mDir / "package"))
    {
        if (entry.path().extension() == ".deb")
            package = entry.path();
    }
    ASSERT_FALSE(package.empty()) << "cpack made no .deb";
    ASSERT_EQ(Shell("dpkg-deb -x '" + package.string() + "' '" + root.string() + "'"), 0);
    FILE* fields = ::popen(("dpkg-deb -f '" + package.string() + "' Depends").c_str(), "r");
    ASSERT_NE(fields, nullptr);
    char depends[4096] = {};
    const size_t read = std::fread(depends, 1, sizeof depends - 1, fields);
    ::pclose(fields);
    for (const char* needed : {"libqt6webenginewidgets6", "libqt6httpserver6", "libsqlite3", "libzip4",
                               "fonts-liberation"})
        EXPECT_NE(std::string(depends, read).find(needed), std::string::npos) << needed << " in: " << depends;

    struct CASE
    {
        std::string program;
        fs::path installation; // left as it was; empty: the build's own
    } cases[] = {
        {(prefix / "bin/quorvex").string(), prefix},
        {(root / "usr/bin/quorvex").string(), root},
        {QUORVEX_PROGRAM, {}},
    };
    for (const CASE& c : cases)
    {
        // A user's first start: nothing of the program in the data folder yet.
        fs::remove_all(mDir / "data");
        fs::create_directories(mDir / "data");
        const auto before = c.installation.empty() ? decltype(Files(prefix))() : Files(c.installation);
        mProgram = c.program;
        mWorkDir = "/";
        const pid_t program = StartProgram();
        ASSERT_TRUE(WaitUntilAnswering(program, 60000)) << c.program << " did not come up";
        const fs::path device = mDir / "data" / "quorvex" / "demo_device";
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        while (!fs::exists(device / "quorvex_device.txt") && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(fs::exists(device / "content")) << c.program << ": no demo device in the data folder";
        // The session's end, which asks nothing: a close asked for by another instance rightly asks
        // whether to quit while the device is still being read, as a start under the sanitizers may
        // still be doing here (the close on request has its own test above).
        ASSERT_EQ(::kill(program, SIGTERM), 0);
        // Beyond the 30 s the close gives running jobs:
        // under the sanitizers on a loaded machine the end took longer than 20 s.
        EXPECT_EQ(WaitForEnd(program, 45000), 0) << c.program;
        EXPECT_GT(StoredFrameWidth(), 0u) << c.program << " showed no window";
        ExpectQuietStart(program);
        if (!c.installation.empty())
        {
            EXPECT_TRUE(Files(c.installation) == before) << c.program << " wrote into its installation";
        }
    }
}
