// Translation through the cache and the localisation, beside a plain hash map,
// and the reading of the English pack.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/zevr.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/registration/factorymanager.h"
#include "baselib/text/inireader.h"
#include "framework/gcom_init.h"
#include "registry/iregistry.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "shell/module_exports.h"
#include "temp_dir.h"
#include "utf16_text.h"
#include "win32/registry_store.h"
#include "zip_writer.h"

namespace
{

// Times text translation with a cold and a warm cache, sets the warm case against an
// unordered_map, and times the reading of an English pack from its zip. Setup builds a temporary
// runtime folder with a generated pack of 10,000 texts, points the environment at it and starts
// the module, once per process, so each benchmark calls it first. The two translation benchmarks
// walk the same key list; the pack benchmark reads the file named by QUORVEX_ENGLISH_PACK instead
// of the generated one.
constexpr int kKeys = 10000;

struct SETUP
{
    // The order matters: folders, environment variables and pack have to be in place before
    // InitModule starts the module. The body can already use dir, because member initialisers run
    // before it.
    SETUP()
    {
        const std::string runtime = (dir / "runtime").string();
        const std::string packs = runtime + "/config/localization/zev";
        std::filesystem::create_directories(packs);
        ::setenv("QUORVEX_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_FILE", (dir / "registry.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (dir / "machine.txt").c_str(), 1);
        std::ofstream(dir / "machine.txt") << "";
        std::ofstream(runtime + "/config/system.cfg") << "[variables]\n%brand% = \"zev\"\n";
        win32::RegistryStoreReopen();

        std::u16string dictionary;
        for (int i = 0; i < kKeys; ++i)
        {
            std::string n = std::to_string(i);
            // The digits are plain ASCII, so widening them char by char is exact. Key 42 becomes
            // "Text number 42" and its dictionary line "Text number 42=Translated 42".
            keys.push_back(u"Text number " + std::u16string(n.begin(), n.end()));
            dictionary += keys.back() + u"=Translated " + std::u16string(n.begin(), n.end()) + u"\r\n";
        }
        WriteZip(packs + "/english.zip",
                 {{"info.ini", Utf16LeWithBom(u"[INFO]\r\nlanguagekey=ENG\r\nname=English\r\nlcid=809\r\n")},
                  {"i18n/Dictionary.lang", Utf16LeWithBom(dictionary)},
                  {"content.zev", Bytes("version = 1\ncontent_id = 1\n")}});
        // The program's start: the module takes the repository and its services.
        InitModule(GCOMInit());
    }
    TempDir dir{"quorvex-bench-shell"};
    std::vector<std::u16string> keys;
};

SETUP& Setup()
{
    // Kept while the back end may read its folder; removed as the process exits.
    static SETUP* setup = nullptr;
    if (setup == nullptr)
    {
        setup = new SETUP();
        // atexit takes only a plain function pointer; the lambda converts to one because setup is
        // static and needs no capture.
        std::atexit(
            []
            {
                delete setup;
                setup = nullptr;
            });
    }
    return *setup;
}

void BM_TranslateColdKeys(benchmark::State& state)
{
    SETUP& setup = Setup();
    for (auto _ : state)
    {
        state.PauseTiming();
        CMainAppControl::ClearTranslationCache();
        // This text is not one of setup.keys, so all 10,000 keys are still first-time lookups when
        // the timing resumes.
        CMainAppControl::TranslateText(u"load the pack"); // the reload is not part of the measure
        state.ResumeTiming();
        for (const std::u16string& key : setup.keys)
            benchmark::DoNotOptimize(CMainAppControl::TranslateText(key.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_TranslateColdKeys)->Unit(benchmark::kMillisecond);

// The cached translation of the 10,000 keys timed beside a std::unordered_map
// lookup of the same keys; "ratio" is cached / map (the goal: at most 2).
void BM_TranslateCachedBesideHashMap(benchmark::State& state)
{
    SETUP& setup = Setup();
    std::unordered_map<std::u16string, const char16_t*> map;
    // Besides filling the map, this translates every key once before the first timed pass, so the
    // loop below finds them cached. The map keeps the returned pointers, and the benchmark never
    // follows them.
    for (const std::u16string& key : setup.keys)
        map.emplace(key, CMainAppControl::TranslateText(key.c_str()));
    double translateSeconds = 0;
    double mapSeconds = 0;
    auto timed = [](auto&& loop)
    {
        auto start = std::chrono::steady_clock::now();
        loop();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    auto translate = [&]
    {
        for (const std::u16string& key : setup.keys)
            benchmark::DoNotOptimize(CMainAppControl::TranslateText(key.c_str()));
    };
    auto lookUp = [&]
    {
        // Every key was put in the map above, so find never returns end here.
        for (const std::u16string& key : setup.keys)
            benchmark::DoNotOptimize(map.find(key)->second);
    };
    bool translateFirst = true;
    for (auto _ : state)
    {
        // Taken in turns, so neither loop always finds the caches warmed by the other.
        double translated = 0;
        if (translateFirst)
        {
            translated = timed(translate);
            mapSeconds += timed(lookUp);
        }
        else
        {
            mapSeconds += timed(lookUp);
            translated = timed(translate);
        }
        translateFirst = !translateFirst;
        translateSeconds += translated;
        // Only the translation pass counts as iteration time, which UseManualTime takes from here;
        // the map pass shows up in the counters alone.
        state.SetIterationTime(translated);
    }
    const double lookups = double(state.iterations()) * kKeys;
    // Total seconds over total lookups: 10 iterations make 100,000 lookups, so 0.002 s in all
    // gives 20 ns per key.
    state.counters["cached_ns"] = translateSeconds / lookups * 1e9;
    state.counters["map_ns"] = mapSeconds / lookups * 1e9;
    // A map time of zero gives a ratio of 0 instead of a division by zero.
    state.counters["ratio"] = mapSeconds > 0 ? translateSeconds / mapSeconds : 0;
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_TranslateCachedBesideHashMap)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What reading the shipped English pack costs: its description, info.ini and
// dictionary out of the zip.
void BM_LoadEnglishPack(benchmark::State& state)
{
    Setup();
    const PATH pack(Utf8ToWide(CSTRING(QUORVEX_ENGLISH_PACK)));
    for (auto _ : state)
    {
        ZEV_CONTENT_DESCRIPTION* description = nullptr;
        ZEVR_ParseContentZevFromZip(pack.GetWString().c_str(), description);
        // The description is freed in every iteration, so none pile up over the run; if the
        // pointer is still null, the delete does nothing.
        delete description;
        IniReader info(false);
        IniReader dictionary(true);
        // The dictionary is not tried when info.ini fails to load.
        bool ok = info.LoadFromArchive(pack, u"info.ini") &&
                  dictionary.LoadFromArchive(pack, u"i18n/Dictionary.lang");
        if (!ok)
            state.SkipWithError("the English pack cannot be read");
        benchmark::DoNotOptimize(dictionary.GetValues().size());
    }
}
BENCHMARK(BM_LoadEnglishPack)->Unit(benchmark::kMicrosecond);

} // namespace
