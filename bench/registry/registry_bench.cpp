// Registry values read and written per second.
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

} // namespace
