// A backup and a restore of a device of mixed files beside "cp -r" of the same
// tree. $QUORVEX_BENCH_BACKUP_MB sets the device's size (default 500). Each
// measured run reports "x_cp": cp's time over its own (1 is as fast, the goal
// is at least 0.8). Both sides end with a flush of the volume, so both pay for
// the disk: the backup's manifest and the restore's renames wait for it. A
// restore counts until its done event: the old data it replaced are freed
// after that on the backup thread, which "free_ms" reports.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "backend/zevr.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_events.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace
{

size_t DeviceBytes()
{
    const char* text = std::getenv("QUORVEX_BENCH_BACKUP_MB");
    long mb = text != nullptr ? std::strtol(text, nullptr, 10) : 500;
    return size_t(mb > 0 ? mb : 1) << 20;
}

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void SyncVolume(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::syncfs(fd);
        ::close(fd);
    }
}

// A folder device of mixed files: 60 % in large files, 30 % in files of
// 1 MiB, 10 % in files of 32 KiB; one content object per ten files.
struct SCENE
{
    TempDir dir{"quorvex-bench-backup"};
    std::map<std::string, double> baseline;
    int next = 1;

    SCENE()
    {
        fs::path device = dir / "device";
        Write(device / "quorvex_device.txt", "format = 1\nswid = BENCH\ndisplay_name = Bench device\n");
        size_t total = DeviceBytes();
        std::vector<std::pair<std::string, size_t>> files;
        size_t large = std::max<size_t>(total * 6 / 10 / 8, 1);
        for (int i = 0; i < 8; ++i)
            files.emplace_back("maps/large" + std::to_string(i) + ".map", large);
        for (size_t i = 0; i < total * 3 / 10 / (1u << 20); ++i)
            files.emplace_back("poi/medium" + std::to_string(i) + ".poi", 1u << 20);
        for (size_t i = 0; i < total / 10 / (32u << 10); ++i)
            files.emplace_back("voice/small" + std::to_string(i) + ".voice", 32u << 10);
        std::string block(1u << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char((i * 2654435761u) >> 13);
        std::string list;
        for (size_t i = 0; i < files.size(); ++i)
        {
            std::ofstream out(device / files[i].first, std::ios::binary);
            if (!out)
            {
                fs::create_directories((device / files[i].first).parent_path());
                out.open(device / files[i].first, std::ios::binary);
            }
            for (size_t left = files[i].second; left > 0;)
            {
                size_t n = std::min(left, block.size());
                out.write(block.data(), std::streamsize(n));
                left -= n;
            }
            list += (list.empty() ? "" : ", ") + files[i].first;
            if (i % 10 == 9 || i + 1 == files.size())
            {
                Write(device / "content" / ("object" + std::to_string(i / 10) + ".object"),
                      "format = 1\ntype = x-map/map\nname = object" + std::to_string(i / 10) +
                          "\nfiles = " + list + "\n");
                list.clear();
            }
        }
        Write(dir / "mounts", "");
        Write(dir / "runtime/config/backend.cfg", "[devices]\nfolder_1 = \"" + device.string() +
                                                      "\"\nmount_table = \"" + (dir / "mounts").string() +
                                                      "\"\n");
        ::setenv("QUORVEX_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        ZEVR_LoadConfig();
        ZEVR_Initialize(u"bench");
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
        ZEVR_CreateBackupDeviceZEV();
    }

    // The back end lets go of the folders before they are removed.
    ~SCENE() { ZEVR_Shutdown(); }

    std::u16string Folder(int number) const
    {
        std::string path = (dir / "xdg/quorvex/backups/BENCH" / std::to_string(number)).string();
        return std::u16string(path.begin(), path.end());
    }
};

SCENE& Scene()
{
    // Destroyed at exit, which removes its folder of some hundred megabytes.
    static SCENE scene;
    return scene;
}

void BM_CopyTreeWithCp(benchmark::State& state)
{
    SCENE& scene = Scene();
    std::string source = (scene.dir / "device").string();
    std::string target = (scene.dir / "cp-target").string();
    double seconds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove_all(target);
        SyncVolume(scene.dir.Path());
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        if (!RunProgram({"cp", "-r", source, target}))
            state.SkipWithError("cp did not run");
        SyncVolume(target);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    scene.baseline["cp"] = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations() * DeviceBytes()));
}
BENCHMARK(BM_CopyTreeWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();

void Report(benchmark::State& state, double seconds)
{
    state.SetBytesProcessed(int64_t(state.iterations() * DeviceBytes()));
    auto cp = Scene().baseline.find("cp");
    if (cp != Scene().baseline.end() && seconds > 0)
        state.counters["x_cp"] = cp->second / (seconds / double(state.iterations()));
}

void BM_Backup(benchmark::State& state)
{
    SCENE& scene = Scene();
    double seconds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        int number = scene.next++;
        fs::remove_all(scene.dir / "xdg/quorvex/backups/BENCH");
        fs::create_directories(scene.dir / "xdg/quorvex/backups/BENCH");
        SyncVolume(scene.dir.Path());
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        ZEVR_BackupDevice(nullptr, scene.Folder(number), nullptr);
        ZEVR_WaitForBackupIdle();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!fs::exists(scene.dir / "xdg/quorvex/backups/BENCH" / std::to_string(number) / "backup.manifest"))
            state.SkipWithError("the backup did not complete");
    }
    Report(state, seconds);
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The moment of the last restore's done event.
class DONE_CLOCK final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType, intptr_t, uintptr_t) override
    {
        mAt = std::chrono::steady_clock::now();
        mSeen = true;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

    std::atomic<bool> mSeen{false};
    std::chrono::steady_clock::time_point mAt;
};

// A restore onto a device that lost its content files (the same work as cp's
// copy into a fresh folder), then one over the device's existing files.
void RunRestore(benchmark::State& state, bool overExisting)
{
    SCENE& scene = Scene();
    int number = scene.next++;
    ZEVR_BackupDevice(nullptr, scene.Folder(number), nullptr);
    ZEVR_WaitForBackupIdle();
    DONE_CLOCK done;
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_RESTORE_DONE, &done, false);
    double seconds = 0;
    double freeing = 0;
    for (auto _ : state)
    {
        if (!overExisting)
        {
            for (const char* folder : {"maps", "poi", "voice", "content"})
                fs::remove_all(scene.dir / "device" / folder);
        }
        SyncVolume(scene.dir.Path());
        done.mSeen = false;
        auto start = std::chrono::steady_clock::now();
        if (ZEVR_RestoreDevice(nullptr, scene.Folder(number), BACKUP_LAYOUT_VERSION, nullptr).Failed())
            state.SkipWithError("the restore did not start");
        ZEVR_WaitForBackupIdle();
        auto idle = std::chrono::steady_clock::now();
        if (!done.mSeen)
        {
            state.SkipWithError("the restore did not complete");
            break;
        }
        double took = std::chrono::duration<double>(done.mAt - start).count();
        state.SetIterationTime(took);
        seconds += took;
        freeing += std::chrono::duration<double>(idle - done.mAt).count();
    }
    ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_RESTORE_DONE, &done, false);
    Report(state, seconds);
    state.counters["free_ms"] = 1000 * freeing / double(std::max<int64_t>(state.iterations(), 1));
}

void BM_Restore(benchmark::State& state)
{
    RunRestore(state, false);
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RestoreOverExisting(benchmark::State& state)
{
    RunRestore(state, true);
}
BENCHMARK(BM_RestoreOverExisting)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
