#pragma once
// The kill tests' child: this very test program started again to run one test
// case (the child's work) with a few more environment entries, then killed
// without warning. KillPlan gives the seeded random points and names the seed
// and point in every failure under it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Starts this program running only the test case filter names ("Suite.Case"),
// with env added to this process's environment (an entry of env wins).
inline pid_t SpawnSelf(const std::string& filter, const std::vector<std::string>& env)
{
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string flag = "--gtest_filter=" + filter;
    std::vector<std::string> entries = env;
    for (char** e = environ; *e != nullptr; ++e)
        entries.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {self.data(), flag.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return child;
}

// SIGKILL, then waits until the child is gone.
inline void KillAndReap(pid_t child)
{
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Waits for a child's own end; its exit code, or 128 + the signal.
inline int WaitForChild(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The random kill points of one kill test. The seed is QUORVEX_KILL_SEED when
// set (to replay a failure), else fresh; Round() puts the seed, the round and
// the point into every failure until the next Round().
class KillPlan
{
public:
    KillPlan()
    {
        const char* given = std::getenv("QUORVEX_KILL_SEED");
        mSeed = given != nullptr ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
        mRandom.seed(mSeed);
    }
    unsigned Seed() const { return mSeed; }

    // A point in [fromMs, toMs) for round, with its trace.
    int Round(int round, int fromMs, int toMs)
    {
        int point = fromMs + int(mRandom() % unsigned(toMs - fromMs));
        mTrace.reset();
        mTrace.emplace(__FILE__, __LINE__,
                       "QUORVEX_KILL_SEED=" + std::to_string(mSeed) + " round " + std::to_string(round) +
                           ": killed " + std::to_string(point) + " ms after the start");
        return point;
    }
    // Sleeps until point after start.
    static void SleepUntil(std::chrono::steady_clock::time_point start, int pointMs)
    {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(pointMs));
    }

private:
    unsigned mSeed = 0;
    std::mt19937 mRandom;
    std::optional<::testing::ScopedTrace> mTrace;
};
