// Registry values read and written per second, and the file primitives' copy
// throughput beside cp of the same files. The copied tree is 200 MB unless
// QUORVEX_BENCH_COPY_MB says otherwise.
#include "baselib/filehandling/filehandling.h"
#include "registry/win32_registry.h"
#include "win32/registry_store.h"
#include "win32/winreg.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A scratch folder for the whole run, with its own registry store.
const std::string& Scratch()
{
    // Never destroyed: the clean-up at exit still needs the name.
    static const std::string* dir = []
    {
        char pattern[] = "/tmp/quorvex-bench-XXXXXX";
        auto* made = new std::string(::mkdtemp(pattern) ? pattern : "");
        ::setenv("QUORVEX_REGISTRY_FILE", (*made + "/registry.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (*made + "/none.txt").c_str(), 1);
        win32::RegistryStoreReopen();
        std::atexit(
            []
            {
                if (!Scratch().empty())
                    OS::DeleteDirectory(PATH(Utf8ToWide(Scratch().c_str())), false);
            });
        return made;
    }();
    return *dir;
}

void BM_RegistrySetDWORD(benchmark::State& state)
{
    Scratch();
    WIN32_REGISTRY registry;
    DWORD i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.SetDWORD(u"Software\\Bench", u"value", i++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistrySetDWORD);

void BM_RegistryGetDWORD(benchmark::State& state)
{
    Scratch();
    WIN32_REGISTRY registry;
    registry.SetDWORD(u"Software\\Bench", u"value", 7);
    DWORD value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.GetDWORD(u"Software\\Bench", u"value", &value));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryGetDWORD);

// Reads through one open key, without the open and close of the tools.
void BM_RegistryQueryOpenKey(benchmark::State& state)
{
    Scratch();
    WIN32_REGISTRY().SetString(u"Software\\Bench", u"text", u"a value of some length");
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Bench", 0, KEY_READ, &key);
    char16_t buffer[64];
    for (auto _ : state)
    {
        DWORD size = sizeof buffer;
        benchmark::DoNotOptimize(
            RegQueryValueExW(key, u"text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
    }
    RegCloseKey(key);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryQueryOpenKey);

// A tree of 4 MB files (the last one smaller) in two folders.
struct TREE
{
    std::string source;
    uint64_t bytes = 0;
};

const TREE& SourceTree()
{
    static const TREE tree = []
    {
        TREE t;
        const char* env = std::getenv("QUORVEX_BENCH_COPY_MB");
        uint64_t megabytes = env && std::atoi(env) > 0 ? uint64_t(std::atoi(env)) : 200;
        t.source = Scratch() + "/source";
        OS::CreateDirectory(PATH(Utf8ToWide((t.source + "/a").c_str())));
        OS::CreateDirectory(PATH(Utf8ToWide((t.source + "/b").c_str())));
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + 7);
        uint64_t left = megabytes;
        for (int n = 0; left > 0; ++n)
        {
            uint64_t fileMb = left < 4 ? left : 4;
            std::ofstream out(t.source + (n % 2 ? "/a/" : "/b/") + "file" + std::to_string(n) + ".bin",
                              std::ios::binary);
            for (uint64_t m = 0; m < fileMb; ++m)
                out.write(block.data(), std::streamsize(block.size()));
            left -= fileMb;
            t.bytes += fileMb << 20;
        }
        return t;
    }();
    return tree;
}

void RemoveCopy(const std::string& target)
{
    OS::DeleteDirectory(PATH(Utf8ToWide(target.c_str())), false);
}

void BM_CopyDirectory(benchmark::State& state)
{
    const TREE& tree = SourceTree();
    std::string target = Scratch() + "/copy-os";
    for (auto _ : state)
    {
        state.PauseTiming();
        RemoveCopy(target);
        state.ResumeTiming();
        if (!OS::CopyDirectory(PATH(Utf8ToWide(tree.source.c_str())), PATH(Utf8ToWide(target.c_str()))))
            state.SkipWithError("CopyDirectory failed");
    }
    RemoveCopy(target);
    state.SetBytesProcessed(int64_t(state.iterations() * tree.bytes));
}
BENCHMARK(BM_CopyDirectory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyWithCp(benchmark::State& state)
{
    const TREE& tree = SourceTree();
    std::string target = Scratch() + "/copy-cp";
    std::string command = "cp -r '" + tree.source + "' '" + target + "'";
    for (auto _ : state)
    {
        state.PauseTiming();
        RemoveCopy(target);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
    }
    RemoveCopy(target);
    state.SetBytesProcessed(int64_t(state.iterations() * tree.bytes));
}
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
