// Start-up and memory of the program against a bare Qt window with a web view,
// on the same machine in the same run: each iteration starts both, headless
// with folders of their own, times each from its start to its first painted
// window, lets it idle on its first page and reads its peak memory (VmHWM, of
// the process alone and with its browser helpers). A second benchmark times
// the program until its window stops changing (its last paint, with nothing
// painted for kQuiet after it: the start's popups and pages included) against
// the bare window's first page (its web view's page loaded and painted).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "win32/registry_store.h"
#include "win32/winreg.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

// How long a started program idles on its first page before its memory is read.
constexpr auto kIdle = std::chrono::seconds(4);
// How long nothing may change before the program's window counts as settled.
constexpr auto kQuiet = std::chrono::seconds(3);

struct RUN
{
    double startMs = -1;   // to the first painted window; -1 when it never came
    double settledMs = -1; // to the last change of its windows (when asked for)
    double pageMs = -1;    // the bare window: to its web view's first page, shown
    double mainMs = 0;     // to main(): loading and static set-up
    double appMs = 0;      // to the application object
    double hwmMib = 0;     // VmHWM of the process
    double treeHwmMib = 0; // the same summed with every descendant's
};

// A kB field ("VmHWM:") of /proc/<pid>/status, 0 when gone.
double StatusKib(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(field.size()));
    }
    return 0;
}

// Every live descendant of root.
std::vector<pid_t> Descendants(pid_t root)
{
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        parents[pid_t(std::stoi(name))] = parent;
    }
    std::vector<pid_t> found{root};
    for (size_t i = 0; i < found.size(); ++i)
    {
        for (const auto& [pid, parent] : parents)
        {
            if (parent == found[i])
                found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

class Session
{
public:
    Session()
    {
        for (const char* name : {"run", "config", "data", "cache", "home"})
            fs::create_directories(mDir / name);
        fs::permissions(mDir / "run", fs::perms::owner_all, fs::perm_options::replace);
        // A user who accepted the licence before: the main frame comes at once.
        ::unsetenv("QUORVEX_REGISTRY_FILE");
        ::setenv("XDG_CONFIG_HOME", (mDir / "config").c_str(), 1);
        win32::RegistryStoreReopen();
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvex\\engine", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) == ERROR_SUCCESS)
        {
            const std::u16string version = u"1.0";
            const DWORD accepted = 1;
            RegSetValueExW(key, u"version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                           DWORD((version.size() + 1) * sizeof(char16_t)));
            RegSetValueExW(key, u"eula_ok", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&accepted),
                           sizeof(accepted));
            RegCloseKey(key);
        }
        win32::RegistryStoreReopen();
    }

    // Starts program in folder, waits for its "painted", then (untilSettled)
    // for its windows to stop changing, or idles and reads its memory; ends
    // it with its helpers.
    RUN Run(const std::string& program, const fs::path& folder, bool untilSettled = false)
    {
        std::vector<std::string> env{
            "QT_QPA_PLATFORM=offscreen",
            "HOME=" + (mDir / "home").string(),
            "XDG_RUNTIME_DIR=" + (mDir / "run").string(),
            "XDG_CONFIG_HOME=" + (mDir / "config").string(),
            "XDG_DATA_HOME=" + (mDir / "data").string(),
            "XDG_CACHE_HOME=" + (mDir / "cache").string(),
            "PATH=/usr/bin:/bin",
        };
        if (const char* temp = std::getenv("TMPDIR"))
            env.push_back(std::string("TMPDIR=") + temp);
        // QUORVEX_STARTUP_LOG=<folder>: each run's standard error goes to a file
        // there, and the probe names what it paints, for reading a start's steps.
        const char* log = std::getenv("QUORVEX_STARTUP_LOG");
        std::string logFile;
        if (log != nullptr && *log != 0)
        {
            env.push_back("QUORVEX_PROBE_TELL=1");
            logFile = (fs::path(log) / (fs::path(program).filename().string() + "-" + std::to_string(++mRuns) +
                                        ".log"))
                          .string();
        }
        std::vector<char*> envp;
        for (std::string& line : env)
            envp.push_back(line.data());
        envp.push_back(nullptr);
        std::string name = program;
        char* argv[] = {name.data(), nullptr};

        int out[2];
        RUN run;
        if (::pipe2(out, O_CLOEXEC) != 0)
            return run;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.empty() ? "/dev/null" : logFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A group of its own, so that its browser helpers end with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t child = 0;
        const Clock::time_point start = Clock::now();
        const int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(out[1]);
        if (spawned != 0)
        {
            ::close(out[0]);
            return run;
        }
        // Lines "<what> <steady clock in ns>" until "painted", then (untilSettled)
        // until no "changed" came for kQuiet.
        std::string said;
        const Clock::time_point deadline = start + std::chrono::seconds(60);
        Clock::time_point lastChange = Clock::now();
        size_t changes = 0;
        for (;;)
        {
            const bool painted = said.find("painted ") != std::string::npos;
            if (Clock::now() >= deadline || (painted && (!untilSettled || Clock::now() - lastChange >= kQuiet)))
                break;
            pollfd wait{out[0], POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            said.append(buffer, size_t(got));
            size_t now = 0;
            for (size_t at = said.find("changed "); at != std::string::npos; at = said.find("changed ", at + 1))
                ++now;
            if (now != changes || !painted)
                lastChange = Clock::now(), changes = now;
        }
        std::map<std::string, double> at;
        std::istringstream lines(said);
        const long long origin = std::chrono::nanoseconds(start.time_since_epoch()).count();
        if (!logFile.empty())
            std::ofstream(logFile, std::ios::app) << "spawned " << origin << "\n" << said;
        std::string line;
        // The program may print lines of its own.
        while (std::getline(lines, line))
        {
            std::istringstream fields(line);
            std::string what;
            long long stamp = 0;
            if (fields >> what >> stamp && fields.eof())
                at[what] = double(stamp - origin) / 1e6; // the last of each
        }
        if (at.count("painted"))
        {
            run.startMs = at["painted"];
            run.mainMs = at["main"];
            run.appMs = at["app"];
            run.settledMs = std::max(run.startMs, at.count("changed") ? at["changed"] : 0.0);
            if (at.count("page"))
                run.pageMs = at["page"];
        }
        if (at.count("painted") && !untilSettled)
        {
            std::this_thread::sleep_for(kIdle);
            run.hwmMib = StatusKib(child, "VmHWM:") / 1024;
            run.treeHwmMib = run.hwmMib;
            for (pid_t helper : Descendants(child))
                run.treeHwmMib += StatusKib(helper, "VmHWM:") / 1024;
        }
        ::close(out[0]);
        ::kill(-child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return run;
    }

private:
    TempDir mDir{"quorvex-startup"};
    int mRuns = 0;
};

void BM_StartUpAgainstBareWindow(benchmark::State& state)
{
    Session session;
    const fs::path runtime = QUORVEX_RUNTIME_FOLDER;
    // Once each untimed, so that both find their files in the page cache.
    session.Run(QUORVEX_PROBE, runtime);
    session.Run(QUORVEX_BARE_WINDOW, runtime);
    double program = 0, bare = 0, programHwm = 0, bareHwm = 0, programTree = 0, bareTree = 0;
    double programMain = 0, bareMain = 0, programApp = 0, bareApp = 0;
    int runs = 0;
    for (auto _ : state)
    {
        RUN ours = session.Run(QUORVEX_PROBE, runtime);
        RUN yardstick = session.Run(QUORVEX_BARE_WINDOW, runtime);
        if (ours.startMs < 0 || yardstick.startMs < 0)
        {
            state.SkipWithError(ours.startMs < 0 ? "the program painted no main frame"
                                                 : "the bare window was never painted");
            return;
        }
        state.SetIterationTime(ours.startMs / 1000);
        program += ours.startMs, bare += yardstick.startMs;
        programMain += ours.mainMs, bareMain += yardstick.mainMs;
        programApp += ours.appMs, bareApp += yardstick.appMs;
        programHwm += ours.hwmMib, bareHwm += yardstick.hwmMib;
        programTree += ours.treeHwmMib, bareTree += yardstick.treeHwmMib;
        ++runs;
    }
    if (runs == 0)
        return;
    state.counters["program_ms"] = program / runs;
    state.counters["bare_ms"] = bare / runs;
    state.counters["start_ratio"] = program / bare;
    state.counters["program_main_ms"] = programMain / runs;
    state.counters["bare_main_ms"] = bareMain / runs;
    state.counters["program_app_ms"] = programApp / runs;
    state.counters["bare_app_ms"] = bareApp / runs;
    state.counters["program_hwm_mib"] = programHwm / runs;
    state.counters["bare_hwm_mib"] = bareHwm / runs;
    state.counters["hwm_ratio"] = programHwm / bareHwm;
    state.counters["tree_hwm_ratio"] = programTree / bareTree;
}
BENCHMARK(BM_StartUpAgainstBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program until its window stops changing (licence accepted, demo device,
// demo service: the first page, its popups and the pages' fills) against the
// bare window's first page (loaded and painted, not merely its first paint),
// each iteration both, medians of the run.
void BM_StartUpUntilSettledAgainstBareWindow(benchmark::State& state)
{
    Session session;
    const fs::path runtime = QUORVEX_RUNTIME_FOLDER;
    session.Run(QUORVEX_PROBE, runtime, true);
    session.Run(QUORVEX_BARE_WINDOW, runtime, true);
    std::vector<double> settled, painted, bare, barePaint;
    for (auto _ : state)
    {
        RUN ours = session.Run(QUORVEX_PROBE, runtime, true);
        RUN yardstick = session.Run(QUORVEX_BARE_WINDOW, runtime, true);
        if (ours.startMs < 0 || yardstick.pageMs < 0)
        {
            state.SkipWithError(ours.startMs < 0 ? "the program painted no main frame"
                                                 : "the bare window never showed its page");
            return;
        }
        state.SetIterationTime(ours.settledMs / 1000);
        settled.push_back(ours.settledMs), painted.push_back(ours.startMs);
        bare.push_back(yardstick.pageMs), barePaint.push_back(yardstick.startMs);
    }
    if (settled.empty())
        return;
    auto median = [](std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    state.counters["settled_ms"] = median(settled);
    state.counters["painted_ms"] = median(painted);
    state.counters["bare_page_ms"] = median(bare);
    state.counters["bare_painted_ms"] = median(barePaint);
    state.counters["settle_ratio"] = median(settled) / median(bare);
}
BENCHMARK(BM_StartUpUntilSettledAgainstBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
