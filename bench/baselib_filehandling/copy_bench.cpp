// Recursive copy with the file primitives beside "cp -r" of the same tree, for
// a tree of large files (QUORVEX_BENCH_COPY_MB, 200 MB unless it says
// otherwise) and for many small ones (QUORVEX_BENCH_SMALL_FILES, 20,000 unless
// it says otherwise). Each copy reports "x_cp", its time over cp's.
#include "baselib/filehandling/filehandling.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{

const TempDir& Scratch()
{
    static const TempDir dir("quorvex-copy-bench");
    return dir;
}

uint64_t FromEnvironment(const char* name, uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text && std::atoll(text) > 0 ? uint64_t(std::atoll(text)) : fallback;
}

PATH ToPath(const std::string& native)
{
    return PATH(Utf8ToWide(native.c_str()));
}

struct TREE
{
    std::string source;
    uint64_t files = 0;
    uint64_t bytes = 0;
};

enum TREE_KIND
{
    LARGE_FILES = 0,
    SMALL_FILES = 1
};

// 4 MB files (the last one smaller) in two folders.
TREE MakeLargeTree()
{
    TREE t;
    t.source = (Scratch() / "large").string();
    OS::CreateDirectory(ToPath(t.source + "/a"));
    OS::CreateDirectory(ToPath(t.source + "/b"));
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 31 + 7);
    uint64_t left = FromEnvironment("QUORVEX_BENCH_COPY_MB", 200);
    for (int n = 0; left > 0; ++n)
    {
        const uint64_t fileMb = left < 4 ? left : 4;
        std::ofstream out(t.source + (n % 2 ? "/a/" : "/b/") + "file" + std::to_string(n) + ".bin",
                          std::ios::binary);
        for (uint64_t m = 0; m < fileMb; ++m)
            out.write(block.data(), std::streamsize(block.size()));
        left -= fileMb;
        t.bytes += fileMb << 20;
        ++t.files;
    }
    return t;
}

// Files of 100 bytes to 4 KB, 500 to a folder, as content trees hold them.
TREE MakeSmallTree()
{
    TREE t;
    t.source = (Scratch() / "small").string();
    const uint64_t count = FromEnvironment("QUORVEX_BENCH_SMALL_FILES", 20000);
    std::string content(4096, 'x');
    for (uint64_t n = 0; n < count; ++n)
    {
        const std::string folder = t.source + "/d" + std::to_string(n / 500);
        if (n % 500 == 0)
            OS::CreateDirectory(ToPath(folder));
        const size_t size = 100 + size_t(n * 397 % 4000);
        std::ofstream out(folder + "/f" + std::to_string(n) + ".dat", std::ios::binary);
        out.write(content.data(), std::streamsize(size));
        t.bytes += size;
        ++t.files;
    }
    return t;
}

const TREE& Tree(int kind)
{
    static const TREE large = MakeLargeTree();
    static const TREE small = MakeSmallTree();
    return kind == LARGE_FILES ? large : small;
}

void RemoveCopy(const std::string& target)
{
    OS::DeleteDirectory(ToPath(target), false);
}

// "cp -r source target" as a child with an argument vector: no shell reads the paths.
bool RunCp(const std::string& source, const std::string& target)
{
    std::vector<std::string> args = {"cp", "-r", source, target};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, "cp", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds per copy of each tree by cp, for the ratio of the copies after it.
std::map<int, double>& CpSeconds()
{
    static std::map<int, double> seconds;
    return seconds;
}

template <class COPY>
double TimeCopies(benchmark::State& state, const TREE& tree, const std::string& target, COPY copy)
{
    double total = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        RemoveCopy(target);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!copy(tree.source, target))
            state.SkipWithError("copy failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    RemoveCopy(target);
    state.SetBytesProcessed(int64_t(state.iterations() * tree.bytes));
    state.SetItemsProcessed(int64_t(state.iterations() * tree.files));
    return state.iterations() > 0 ? total / double(state.iterations()) : 0;
}

void BM_CopyWithCp(benchmark::State& state)
{
    const int kind = int(state.range(0));
    CpSeconds()[kind] = TimeCopies(state, Tree(kind), (Scratch() / "copy-cp").string(), RunCp);
}
// Registered first, so its figures are there for the ratio of the copy below.
BENCHMARK(BM_CopyWithCp)->Arg(LARGE_FILES)->Arg(SMALL_FILES)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyDirectory(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const double seconds = TimeCopies(state, Tree(kind), (Scratch() / "copy-os").string(),
                                      [](const std::string& source, const std::string& target)
                                      { return OS::CopyDirectory(ToPath(source), ToPath(target)); });
    const auto cp = CpSeconds().find(kind);
    if (cp != CpSeconds().end() && cp->second > 0)
        state.counters["x_cp"] = seconds / cp->second;
}
BENCHMARK(BM_CopyDirectory)->Arg(LARGE_FILES)->Arg(SMALL_FILES)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
