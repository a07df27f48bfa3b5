// Registry values read and written per second, each beside its raw SQLite
// twin on the same store (counter "x_sqlite": ours over the twin's time).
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

using CLOCK = std::chrono::steady_clock;

// The raw SQLite twin of our calls: one connection of its own on the store's
// file, prepared statements, the key's id known, no handle and no path.
class RAW_STORE
{
public:
    RAW_STORE()
    {
        sqlite3_stmt* find = nullptr;
        m_ok = sqlite3_open_v2((Scratch() + "/registry.sqlite3").c_str(), &m_db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
               sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) == SQLITE_OK &&
               sqlite3_busy_timeout(m_db, 10000) == SQLITE_OK &&
               sqlite3_prepare_v2(m_db,
                                  "SELECT b.id FROM keys a JOIN keys b ON b.parent = a.id"
                                  " WHERE a.parent = 1 AND a.fold = 'SOFTWARE' AND b.fold = 'BENCH'",
                                  -1, &find, nullptr) == SQLITE_OK &&
               sqlite3_step(find) == SQLITE_ROW &&
               sqlite3_prepare_v2(m_db, "SELECT data FROM vals WHERE key = ?1 AND fold = ?2", -1, &m_read,
                                  nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(
                   m_db,
                   "INSERT INTO vals(key, name, fold, len, type, data) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
                   " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
                   -1, &m_write, nullptr) == SQLITE_OK;
        if (m_ok)
            m_key = sqlite3_column_int64(find, 0);
        sqlite3_finalize(find);
    }
    ~RAW_STORE()
    {
        sqlite3_finalize(m_read);
        sqlite3_finalize(m_write);
        sqlite3_close(m_db);
    }
    bool Ok() const { return m_ok; }

    // The value's bytes into buffer (at most size); their count, or -1.
    int Read(const char* fold, void* buffer, int size)
    {
        sqlite3_bind_int64(m_read, 1, m_key);
        sqlite3_bind_text(m_read, 2, fold, -1, SQLITE_TRANSIENT);
        int bytes = -1;
        if (sqlite3_step(m_read) == SQLITE_ROW)
        {
            bytes = sqlite3_column_bytes(m_read, 0);
            if (bytes <= size)
                std::memcpy(buffer, sqlite3_column_blob(m_read, 0), static_cast<size_t>(bytes));
        }
        sqlite3_reset(m_read);
        return bytes;
    }

    // A DWORD value written in a transaction of its own.
    bool WriteDWORD(const char* name, const char* fold, DWORD value)
    {
        sqlite3_bind_int64(m_write, 1, m_key);
        sqlite3_bind_text(m_write, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m_write, 3, fold, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(m_write, 4, static_cast<sqlite3_int64>(std::strlen(name)));
        sqlite3_bind_int64(m_write, 5, REG_DWORD);
        sqlite3_bind_blob(m_write, 6, &value, 4, SQLITE_TRANSIENT);
        const bool done = sqlite3_step(m_write) == SQLITE_DONE;
        sqlite3_reset(m_write);
        return done;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_read = nullptr;
    sqlite3_stmt* m_write = nullptr;
    sqlite3_int64 m_key = 0;
    bool m_ok = false;
};

// Ours and the raw twin in alternating batches, so both see the same machine;
// the reported time is ours, the counter "x_sqlite" ours over the twin's.
template <class OURS, class RAW> void Paired(benchmark::State& state, OURS ours, RAW raw)
{
    constexpr int kBatch = 16;
    double oursSeconds = 0, rawSeconds = 0;
    for (auto _ : state)
    {
        const auto start = CLOCK::now();
        for (int i = 0; i < kBatch; ++i)
            ours();
        const auto middle = CLOCK::now();
        for (int i = 0; i < kBatch; ++i)
            raw();
        const auto end = CLOCK::now();
        const double mine = std::chrono::duration<double>(middle - start).count();
        oursSeconds += mine;
        rawSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(mine);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["x_sqlite"] = rawSeconds > 0 ? oursSeconds / rawSeconds : 0;
}

// A number written through the registry tools, path and all, beside the raw
// upsert of the same value.
void BM_RegistrySetDWORD(benchmark::State& state)
{
    Scratch();
    WIN32_REGISTRY registry;
    registry.SetDWORD(u"Software\\Bench", u"value", 7);
    RAW_STORE raw;
    if (!raw.Ok())
        return state.SkipWithError("cannot open the store's file");
    DWORD i = 0;
    Paired(
        state, [&] { benchmark::DoNotOptimize(registry.SetDWORD(u"Software\\Bench", u"value", i++)); },
        [&] { benchmark::DoNotOptimize(raw.WriteDWORD("raw", "RAW", i++)); });
}
BENCHMARK(BM_RegistrySetDWORD)->UseManualTime();

// A number read through the registry tools, path and all.
void BM_RegistryGetDWORD(benchmark::State& state)
{
    Scratch();
    WIN32_REGISTRY registry;
    registry.SetDWORD(u"Software\\Bench", u"value", 7);
    RAW_STORE raw;
    if (!raw.Ok())
        return state.SkipWithError("cannot open the store's file");
    DWORD value = 0;
    Paired(
        state, [&] { benchmark::DoNotOptimize(registry.GetDWORD(u"Software\\Bench", u"value", &value)); },
        [&] { benchmark::DoNotOptimize(raw.Read("VALUE", &value, 4)); });
}
BENCHMARK(BM_RegistryGetDWORD)->UseManualTime();

// A text read through the registry tools, path and all.
void BM_RegistryGetString(benchmark::State& state)
{
    Scratch();
    WIN32_REGISTRY registry;
    registry.SetString(u"Software\\Bench", u"text", u"a value of some length");
    RAW_STORE raw;
    if (!raw.Ok())
        return state.SkipWithError("cannot open the store's file");
    char16_t buffer[64];
    Paired(
        state, [&] { benchmark::DoNotOptimize(registry.GetString(u"Software\\Bench", u"text", buffer, 64)); },
        [&] { benchmark::DoNotOptimize(raw.Read("TEXT", buffer, sizeof buffer)); });
}
BENCHMARK(BM_RegistryGetString)->UseManualTime();

// A text read through one open key, without the tools.
void BM_RegistryQueryOpenKey(benchmark::State& state)
{
    Scratch();
    WIN32_REGISTRY().SetString(u"Software\\Bench", u"text", u"a value of some length");
    RAW_STORE raw;
    if (!raw.Ok())
        return state.SkipWithError("cannot open the store's file");
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Bench", 0, KEY_READ, &key);
    char16_t buffer[64];
    Paired(
        state,
        [&]
        {
            DWORD size = sizeof buffer;
            benchmark::DoNotOptimize(
                RegQueryValueExW(key, u"text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
        },
        [&] { benchmark::DoNotOptimize(raw.Read("TEXT", buffer, sizeof buffer)); });
    RegCloseKey(key);
}
BENCHMARK(BM_RegistryQueryOpenKey)->UseManualTime();

} // namespace
