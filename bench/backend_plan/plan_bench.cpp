// The install plan the wizard shows (the install items, then their sizes) on a
// device of many content objects, beside listing the same device again
// ("x_listing": the plan's time over the listing's); and the catalogue of many
// packages read and planned, beside reading its JSON with nlohmann-json
// ("x_nlohmann": our time over nlohmann's). Both yardsticks run in the same
// rounds as what they measure.
// $QUORVEX_BENCH_PLAN_OBJECTS: the device sizes (default 1000,10000,100000);
// $QUORVEX_BENCH_CATALOGUE_PACKAGES: the catalogue size (default 50000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "backend/iinstall_manager.h"
#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_install.h"
#include "bench_device.h"
#include "install/catalogue.h"
#include "service/demo_service.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace
{

using CLOCK = std::chrono::steady_clock;

double Since(CLOCK::time_point start)
{
    return std::chrono::duration<double>(CLOCK::now() - start).count();
}

std::vector<int64_t> Sizes(const char* variable, const char* fallback)
{
    const char* text = std::getenv(variable);
    std::stringstream list(text != nullptr && *text != '\0' ? text : fallback);
    std::vector<int64_t> sizes;
    for (std::string part; std::getline(list, part, ',');)
        sizes.push_back(std::max<int64_t>(1, std::strtoll(part.c_str(), nullptr, 10)));
    return sizes;
}

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A catalogue of n packages, one version of one file each; the first objects of
// the bench device ("object_<i>") get a newer version than they have, so the
// plan holds updates as well as new content.
std::string CatalogueText(int64_t packages)
{
    static const char* kKinds[] = {"map", "poi", "voice", "speedcam"};
    std::string text = R"({"format": 1, "packages": [)";
    for (int64_t i = 0; i < packages; ++i)
    {
        const std::string id = "object_" + std::to_string(i);
        text += i == 0 ? "" : ",";
        text += R"({"id": ")" + id + R"(", "kind": ")" + kKinds[i % 4] + R"(", "region": "EU", "name": "Object )" +
                std::to_string(i) + R"(", "description": "Content package number )" + std::to_string(i) +
                R"( of the bench catalogue", "versions": [{"version": "2026.Q2", "label": "Latest", "released": 1767225600, "size": 7, "rights": [{"deal": "included", "expiry": 0}], "object": {"type": "x-map/map", "name": "Object )" +
                std::to_string(i) + R"(", "version": "2026.Q2", "country": "EU"}, "files": [{"path": "data/)" + id +
                R"(.bin", "size": 7, "sha256": "2d8f0a8b4a0f6c1e5a6f8e2c1b3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f", "url": "/packages/)" +
                id + R"(/data.bin"}]}]})";
    }
    return text + "]}";
}

// A device of objects, a service whose catalogue names packages of them, and
// the back end started on both.
class SCENE
{
public:
    SCENE(int64_t objects, int64_t packages) : mTemp("quorvex-bench-plan"), mDir(mTemp.String())
    {
        static int argc = 1;
        static char name[] = "bench_backend_plan";
        static char* argv[] = {name, nullptr};
        static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
        (void)app;
        mCatalogue = CatalogueText(packages);
        const fs::path service = fs::path(mDir) / "service";
        Write(service / "service.json", R"({"format": 1, "name": "bench", "catalogue": "/devices/{swid}/catalogue.json",
                                              "regions": "/regions.json"})");
        Write(service / "regions.json", R"({"format": 1, "regions": []})");
        Write(service / ("devices/BENCH-" + std::to_string(objects) + "/catalogue.json"), mCatalogue);
        mUrl = mService.Start(QString::fromStdString(service.string())).toString().toStdString();
        MakeBenchDevice(mDir, int(objects));
        std::ofstream(mDir + "/runtime/config/backend.cfg", std::ios::app) << "[service]\nurl = \"" << mUrl << "\"\n";
    }

    void Start()
    {
        StartBenchBackend(mDir);
        ZEVR_WaitForBackendIdle();
    }

    const std::string& Catalogue() const { return mCatalogue; }
    const std::string& Url() const { return mUrl; }

private:
    TempDir mTemp;
    std::string mDir;
    DemoService mService;
    std::string mUrl;
    std::string mCatalogue;
};

SCENE& Scene(int64_t objects, int64_t packages)
{
    static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<SCENE>> scenes;
    auto& scene = scenes[{objects, packages}];
    if (!scene)
        scene = std::make_unique<SCENE>(objects, packages);
    return *scene;
}

// The wizard's plan: the items with the default choices, then their sizes.
size_t Plan(IInstallManager& manager)
{
    std::vector<INSTALL_ITEM*> items;
    manager.GetInstallItems(items, nullptr, false);
    manager.CalculateSizes(items);
    return items.size();
}

// Each round lists the device again (the pages' read), then plans; the
// round's time is the plan's.
void BM_PlanBesideListing(benchmark::State& state)
{
    SCENE& scene = Scene(state.range(0), 100);
    scene.Start();
    IInstallManager* manager = nullptr;
    ZEVR_GetInstallManager(manager);
    double listing = 0, plan = 0;
    for (auto _ : state)
    {
        auto start = CLOCK::now();
        ZEVR_RefreshDeviceContents(nullptr);
        ZEVR_WaitForBackendIdle();
        listing += Since(start);
        start = CLOCK::now();
        size_t items = Plan(*manager);
        const double seconds = Since(start);
        plan += seconds;
        state.SetIterationTime(seconds);
        if (items < size_t(state.range(0)))
            state.SkipWithError("the plan does not hold every object");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["x_listing"] = listing > 0 ? plan / listing : 0;
    ZEVR_Shutdown();
}

// The catalogue's text read into the back end's form beside nlohmann-json.
void BM_ReadCatalogue(benchmark::State& state)
{
    const std::string text = CatalogueText(state.range(0));
    double ours = 0, theirs = 0;
    for (auto _ : state)
    {
        auto start = CLOCK::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(text).size());
        theirs += Since(start);
        start = CLOCK::now();
        backend_detail::CATALOGUE catalogue;
        std::string error;
        if (!backend_detail::ParseCatalogue(text, catalogue, error))
            state.SkipWithError(error.c_str());
        const double seconds = Since(start);
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["x_nlohmann"] = theirs > 0 ? ours / theirs : 0;
}

// The catalogue fetched from the service, read and planned against a device of
// 1,000 objects, beside nlohmann-json reading the same text.
void BM_PlanCatalogue(benchmark::State& state)
{
    SCENE& scene = Scene(1000, state.range(0));
    scene.Start();
    IInstallManager* manager = nullptr;
    ZEVR_GetInstallManager(manager);
    double ours = 0, theirs = 0;
    for (auto _ : state)
    {
        auto start = CLOCK::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(scene.Catalogue()).size());
        theirs += Since(start);
        start = CLOCK::now();
        size_t items = Plan(*manager);
        const double seconds = Since(start);
        ours += seconds;
        state.SetIterationTime(seconds);
        if (items < size_t(state.range(0)) || !ZEVR_GetLastCatalogueStatus().Succeeded())
            state.SkipWithError("the catalogue was not planned whole");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["x_nlohmann"] = theirs > 0 ? ours / theirs : 0;
    ZEVR_Shutdown();
}

const bool kRegistered = []
{
    auto* plan = benchmark::RegisterBenchmark("BM_PlanBesideListing", BM_PlanBesideListing);
    for (int64_t objects : Sizes("QUORVEX_BENCH_PLAN_OBJECTS", "1000,10000,100000"))
        plan->Arg(objects);
    plan->UseManualTime()->Unit(benchmark::kMillisecond);
    for (auto* bench : {benchmark::RegisterBenchmark("BM_ReadCatalogue", BM_ReadCatalogue),
                        benchmark::RegisterBenchmark("BM_PlanCatalogue", BM_PlanCatalogue)})
    {
        for (int64_t packages : Sizes("QUORVEX_BENCH_CATALOGUE_PACKAGES", "50000"))
            bench->Arg(packages);
        bench->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
