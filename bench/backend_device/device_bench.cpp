// The back end on a device folder of many content objects: listing the
// device's packages, reading its content again, and the time from connect to
// a filled listing. Reading again runs beside baselines over the same files;
// the counters are the read's time over theirs:
// - "x_stat": a walk that stat()s each object file and its data file, on one thread;
// - "x_find": find(1) listing both folders. It stats no file (it takes the
//   names and types readdir gives), so it does less than a read must: the
//   read has to see an object edited in place and a listed file grown;
// - "x_find_walk": the same find less the time of a find on an empty folder
//   (its start, which x_find counts against find);
// - "x_find_stat": find asked for what the read asks of each file, its size
//   and change time ("-printf '%s %C@'"): one lstat() a file, as the read.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/zevr.h"
#include "bench_device.h"
#include "run_program.h"
#include "temp_dir.h"


namespace
{

using CLOCK = std::chrono::steady_clock;

// A runtime folder, data folder and device folder of n objects, made once per n.
class BENCH_DEVICE
{
public:
    explicit BENCH_DEVICE(int objects) : mTemp("quorvex-bench-device"), mDir(mTemp.String())
    {
        MakeBenchDevice(mDir, objects);
    }

    void Start() { StartBenchBackend(mDir); }

    std::string DeviceDir() const { return mDir + "/device"; }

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

// The baseline: stat() of every object file and of the data file it lists.
size_t StatWalk(const std::string& device)
{
    const std::string content = device + "/content/";
    const std::string data = device + "/data/";
    size_t bytes = 0;
    DIR* folder = ::opendir(content.c_str());
    if (folder == nullptr)
        return 0;
    while (dirent* entry = ::readdir(folder))
    {
        std::string name = entry->d_name;
        const size_t suffix = sizeof(".object") - 1;
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, ".object") != 0)
            continue;
        struct stat info;
        if (::stat((content + name).c_str(), &info) == 0)
            bytes += static_cast<size_t>(info.st_size);
        if (::stat((data + name.substr(0, name.size() - suffix) + ".bin").c_str(), &info) == 0)
            bytes += static_cast<size_t>(info.st_size);
    }
    ::closedir(folder);
    return bytes;
}

// find(1) over both folders (with more of its arguments), its output dropped.
bool FindWalk(const std::string& device, std::vector<std::string> more = {})
{
    std::vector<std::string> args = {"find", device + "/content", device + "/data"};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(args, true);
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

// Each round reads the content again, then walks the same files with stat()
// and with find, so all see the same cache; the round's time is the read's.
void BM_ReadDeviceContentAgain(benchmark::State& state)
{
    BENCH_DEVICE& device = Device(static_cast<int>(state.range(0)));
    device.Start();
    const std::string empty = device.DeviceDir() + "/empty";
    std::filesystem::create_directories(empty);
    double readSeconds = 0, statSeconds = 0, findSeconds = 0, startSeconds = 0, findStatSeconds = 0;
    auto since = [](CLOCK::time_point& from)
    {
        const CLOCK::time_point now = CLOCK::now();
        const double seconds = std::chrono::duration<double>(now - from).count();
        from = now;
        return seconds;
    };
    for (auto _ : state)
    {
        auto at = CLOCK::now();
        ZEVR_RefreshDeviceContents(nullptr);
        ZEVR_WaitForBackendIdle();
        const double seconds = since(at);
        readSeconds += seconds;
        benchmark::DoNotOptimize(StatWalk(device.DeviceDir()));
        statSeconds += since(at);
        if (!FindWalk(device.DeviceDir()))
            state.SkipWithError("find did not run");
        findSeconds += since(at);
        if (!RunProgram({"find", empty}, true))
            state.SkipWithError("find did not run");
        startSeconds += since(at);
        if (!FindWalk(device.DeviceDir(), {"-printf", "%s %C@\n"}))
            state.SkipWithError("find did not run");
        findStatSeconds += since(at);
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    auto over = [&](double seconds) { return seconds > 0 ? readSeconds / seconds : 0; };
    state.counters["x_stat"] = over(statSeconds);
    state.counters["x_find"] = over(findSeconds);
    state.counters["x_find_walk"] = over(findSeconds - startSeconds);
    state.counters["x_find_stat"] = over(findStatSeconds);
    ZEVR_Shutdown();
}
BENCHMARK(BM_ReadDeviceContentAgain)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
