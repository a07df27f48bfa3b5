// From a device's connect to its packages in the back-end controller's list,
// for a small and a large device, beside the back end's own calls for the
// same (connect, content read, both package lists: "x_backend", the
// controller's time over theirs) and beside the connect alone ("x_connect":
// the controller reads the content once more after the connect, as it must).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "backend/zevr.h"
#include "bench_device.h"
#include "framework/gcom_init.h"
#include "shell/main_app_control.h"
#include "shell/module_exports.h"
#include "temp_dir.h"

namespace
{

using CLOCK = std::chrono::steady_clock;

class BENCH_DEVICE
{
public:
    explicit BENCH_DEVICE(int objects) : mTemp("quorvex-bench-control"), mDir(mTemp.String())
    {
        MakeBenchDevice(mDir, objects);
    }

    void Start()
    {
        ::setenv("QUORVEX_RUNTIME_DIR", (mDir + "/runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir + "/xdg").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_FILE", (mDir + "/registry.sqlite3").c_str(), 1);
        static bool module = []
        {
            InitModule(GCOMInit());
            return true;
        }();
        (void)module;
        ZEVR_LoadConfig();
        ZEVR_Initialize(u"bench");
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
    }

private:
    TempDir mTemp;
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

// The back end's own: reconnect (and read the content again when asked),
// then the device's packages in hand.
double BackendRound(size_t objects, bool readAgain)
{
    const auto start = CLOCK::now();
    ZEVR_RestartDeviceManager();
    ZEVR_WaitForBackendIdle();
    if (readAgain)
    {
        ZEVR_GetContent(nullptr);
        ZEVR_WaitForBackendIdle();
    }
    std::list<_ZEVROBJECT> packages;
    std::list<_ZEVROBJECT> store;
    ZEVR_GetPackages(packages, u"DEVICE");
    ZEVR_GetPackages(store, u"STORE");
    const double seconds = std::chrono::duration<double>(CLOCK::now() - start).count();
    return packages.size() == objects ? seconds : -1;
}

// Through the controller: reconnect, then its listing done and its list full.
double ControllerRound(CMainAppControl& control, size_t objects)
{
    const auto start = CLOCK::now();
    ZEVR_RestartDeviceManager();
    for (int i = 0; i < 100000; ++i)
    {
        ZEVR_WaitForBackendIdle();
        if (!control.HasPendingOperations() && control.GetDevicePackages().size() == objects)
            return std::chrono::duration<double>(CLOCK::now() - start).count();
        std::this_thread::yield();
    }
    return -1;
}

void BM_ConnectToListedThroughController(benchmark::State& state)
{
    const size_t objects = size_t(state.range(0));
    Device(int(objects)).Start();
    CMainAppControl control;
    control.Subscribe();
    double controllerSeconds = 0, backendSeconds = 0, connectSeconds = 0;
    for (auto _ : state)
    {
        const double through = ControllerRound(control, objects);
        // The controller's subscriptions stay: the back end's rounds below
        // must not pay for its handlers, so they are dropped meanwhile.
        control.Unsubscribe();
        const double own = BackendRound(objects, true);
        const double connect = BackendRound(objects, false);
        control.Subscribe();
        if (through < 0 || own < 0 || connect < 0)
        {
            state.SkipWithError("device not listed");
            break;
        }
        controllerSeconds += through;
        backendSeconds += own;
        connectSeconds += connect;
        state.SetIterationTime(through);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["x_backend"] = backendSeconds > 0 ? controllerSeconds / backendSeconds : 0;
    state.counters["x_connect"] = connectSeconds > 0 ? controllerSeconds / connectSeconds : 0;
    control.Unsubscribe();
    ZEVR_Shutdown();
}
BENCHMARK(BM_ConnectToListedThroughController)
    ->Arg(7)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
