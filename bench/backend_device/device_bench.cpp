// The back end on a device folder of many content objects: listing the
// device's packages, reading its content again, and the time from connect to
// a filled listing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "backend/zevr.h"

namespace
{

// A runtime folder, data folder and device folder of n objects, made once per n.
class BENCH_DEVICE
{
public:
    explicit BENCH_DEVICE(int objects)
    {
        char pattern[] = "/tmp/quorvex-bench-device-XXXXXX";
        mDir = ::mkdtemp(pattern);
        std::filesystem::create_directories(mDir + "/runtime/config");
        std::filesystem::create_directories(mDir + "/device/content");
        std::filesystem::create_directories(mDir + "/device/data");
        std::ofstream(mDir + "/runtime/config/backend.cfg")
            << "[devices]\nfolder_1 = \"" << mDir << "/device\"\nmount_table = \"" << mDir << "/mounts\"\n";
        std::ofstream(mDir + "/mounts") << "";
        std::ofstream(mDir + "/device/quorvex_device.txt")
            << "format = 1\nswid = BENCH-" << objects << "\ndisplay_name = Bench device\n";
        static const char* kTypes[] = {"x-map/map", "x-poi/poi", "x-guidance-voice/guidance-voice",
                                       "x-speedcam/speedcam"};
        for (int i = 0; i < objects; ++i)
        {
            std::string id = "object_" + std::to_string(i);
            std::ofstream(mDir + "/device/content/" + id + ".object")
                << "format = 1\ntype = " << kTypes[i % 4] << "\nname = Object " << i
                << "\ncountry = EU\nversion = 2026.Q1\nfiles = data/" << id << ".bin\n";
            std::ofstream(mDir + "/device/data/" + id + ".bin") << "payload";
        }
    }
    ~BENCH_DEVICE()
    {
        std::error_code error;
        std::filesystem::remove_all(mDir, error);
    }

    void Start()
    {
        ::setenv("QUORVEX_RUNTIME_DIR", (mDir + "/runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir + "/xdg").c_str(), 1);
        ZEVR_LoadConfig();
        ZEVR_Initialize(u"bench");
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
    }

private:
    std::string mDir;
};

BENCH_DEVICE& Device(int objects)
{
    static std::map<int, std::unique_ptr<BENCH_DEVICE>> devices;
    auto& device = devices[objects];
    if (!device)
        device = std::make_unique<BENCH_DEVICE>(objects);
    return *device;
}

void BM_ListDevicePackages(benchmark::State& state)
{
    Device(static_cast<int>(state.range(0))).Start();
    std::list<_ZEVROBJECT> packages;
    for (auto _ : state)
    {
        ZEVR_GetPackages(packages, u"DEVICE");
        benchmark::DoNotOptimize(packages.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ZEVR_Shutdown();
}
BENCHMARK(BM_ListDevicePackages)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadDeviceContentAgain(benchmark::State& state)
{
    Device(static_cast<int>(state.range(0))).Start();
    for (auto _ : state)
    {
        ZEVR_RefreshDeviceContents(nullptr);
        ZEVR_WaitForBackendIdle();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ZEVR_Shutdown();
}
BENCHMARK(BM_ReadDeviceContentAgain)->Arg(100)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

// From the connector's start (a disconnect, then the look that connects and
// fires the connect events) to the device's packages in hand.
void BM_ConnectToListed(benchmark::State& state)
{
    Device(static_cast<int>(state.range(0))).Start();
    std::list<_ZEVROBJECT> packages;
    for (auto _ : state)
    {
        ZEVR_RestartDeviceManager();
        ZEVR_WaitForBackendIdle();
        ZEVR_GetPackages(packages, u"DEVICE");
        if (packages.size() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("device not listed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    ZEVR_Shutdown();
}
BENCHMARK(BM_ConnectToListed)->Arg(100)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
