// Registry values read and written per second.
#include "baselib/filehandling/filehandling.h"
#include "registry/win32_registry.h"
#include "temp_dir.h"
#include "win32/registry_store.h"
#include "win32/winreg.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A scratch folder for the whole run, with its own registry store; removed
// with everything in it at exit.
const std::string& Scratch()
{
    static const TempDir dir("quorvex-bench");
    static const std::string path = []
    {
        std::string made = dir.String();
        ::setenv("QUORVEX_REGISTRY_FILE", (made + "/registry.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (made + "/none.txt").c_str(), 1);
        win32::RegistryStoreReopen();
        return made;
    }();
    return path;
}

// Nanoseconds per iteration of a benchmark loop, measured around it.
class LOOP_CLOCK
{
public:
    LOOP_CLOCK() : m_start(std::chrono::steady_clock::now()) {}
    double NanosecondsPer(const benchmark::State& state) const
    {
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - m_start;
        return state.iterations() ? spent.count() / double(state.iterations()) : 0;
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// The raw SQLite point read the store's reads are measured against.
double g_sqliteReadNs = 0;

// Sets the counter "x_sqlite_read": the benchmark's time per read over the
// raw SQLite point read's (when that one ran first).
void ReportRatio(benchmark::State& state, double ns)
{
    if (g_sqliteReadNs > 0)
        state.counters["x_sqlite_read"] = ns / g_sqliteReadNs;
}

// One value read straight from the store's file with a prepared statement: a
// connection of its own, the key's id known, no handle and no path.
void BM_SqlitePointRead(benchmark::State& state)
{
    Scratch();
    WIN32_REGISTRY().SetDWORD(u"Software\\Bench", u"value", 7);
    sqlite3* db = nullptr;
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_open_v2((Scratch() + "/registry.sqlite3").c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT b.id FROM keys a JOIN keys b ON b.parent = a.id"
                           " WHERE a.parent = 1 AND a.fold = 'SOFTWARE' AND b.fold = 'BENCH'",
                           -1, &find, nullptr) != SQLITE_OK ||
        sqlite3_step(find) != SQLITE_ROW ||
        sqlite3_prepare_v2(db, "SELECT data FROM vals WHERE key = ?1 AND fold = ?2", -1, &read, nullptr) !=
            SQLITE_OK)
    {
        state.SkipWithError("cannot read the store's file");
        sqlite3_finalize(find);
        sqlite3_close(db);
        return;
    }
    const sqlite3_int64 key = sqlite3_column_int64(find, 0);
    sqlite3_finalize(find);
    DWORD value = 0;
    LOOP_CLOCK clock;
    for (auto _ : state)
    {
        sqlite3_bind_int64(read, 1, key);
        sqlite3_bind_text(read, 2, "VALUE", 5, SQLITE_TRANSIENT);
        if (sqlite3_step(read) == SQLITE_ROW && sqlite3_column_bytes(read, 0) == 4)
            std::memcpy(&value, sqlite3_column_blob(read, 0), 4);
        sqlite3_reset(read);
        benchmark::DoNotOptimize(value);
    }
    g_sqliteReadNs = clock.NanosecondsPer(state);
    sqlite3_finalize(read);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SqlitePointRead);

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

// A value read through the registry tools, path and all.
void BM_RegistryGetDWORD(benchmark::State& state)
{
    Scratch();
    WIN32_REGISTRY registry;
    registry.SetDWORD(u"Software\\Bench", u"value", 7);
    DWORD value = 0;
    LOOP_CLOCK clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.GetDWORD(u"Software\\Bench", u"value", &value));
    ReportRatio(state, clock.NanosecondsPer(state));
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
    LOOP_CLOCK clock;
    for (auto _ : state)
    {
        DWORD size = sizeof buffer;
        benchmark::DoNotOptimize(
            RegQueryValueExW(key, u"text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
    }
    ReportRatio(state, clock.NanosecondsPer(state));
    RegCloseKey(key);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryQueryOpenKey);

} // namespace
