// The install of one package over loopback beside "curl -o" and a plain Qt
// Network download of the same file from the same server, and the step that
// writes onto the device beside "cp" of the same file.
// $QUORVEX_BENCH_INSTALL_MB sets the package size (default 200). The install
// runs with the download cache kept (Arg 0) and discarded (Arg 1). Each measured
// run reports "x_curl" (curl in the same rounds), "x_plain" or "x_cp": the baseline's time over its own
// (1 is as fast; the install's goal is at least 0.85 of curl).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "backend/iinstall_manager.h"
#include "backend/zevr.h"
#include "backend/ipackage_state_manager.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_install.h"
#include "install/install_files.h"
#include "run_program.h"
#include "service/demo_service.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace
{

size_t PackageBytes()
{
    const char* text = std::getenv("QUORVEX_BENCH_INSTALL_MB");
    long mb = text != nullptr ? std::strtol(text, nullptr, 10) : 200;
    return size_t(mb > 0 ? mb : 1) << 20;
}

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The service, the device and the back end's folders, made once.
struct SCENE
{
    TempDir dir{"quorvex-bench-install"};
    DemoService service;
    std::string url;
    std::string fileUrl;
    std::map<std::string, double> baseline;

    SCENE()
    {
        static int argc = 1;
        static char name[] = "bench_backend_install";
        static char* argv[] = {name, nullptr};
        static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
        (void)app;
        size_t bytes = PackageBytes();
        std::string data(bytes, '\0');
        std::mt19937_64 random(7);
        for (size_t i = 0; i + 8 <= bytes; i += 8)
        {
            uint64_t value = random();
            std::memcpy(&data[i], &value, 8);
        }
        fs::path root = dir / "service";
        Write(root / "packages/bench_map/1/maps/bench.map", data);
        std::string sha = QCryptographicHash::hash(QByteArray::fromRawData(data.data(), qsizetype(bytes)),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .toStdString();
        Write(root / "service.json",
              R"({"format": 1, "name": "bench", "catalogue": "/devices/{swid}/catalogue.json",
                                        "regions": "/regions.json"})");
        Write(root / "regions.json", R"({"format": 1, "regions": []})");
        std::string size = std::to_string(bytes);
        Write(root / "devices/BENCH-1/catalogue.json",
              R"({"format": 1, "packages": [{"id": "bench_map", "kind": "map", "region": "", "name": "Bench",
                  "versions": [{"version": "1", "label": "Latest", "size": )" +
                  size + R"(, "rights": [{"deal": "included", "expiry": 0}],
                  "object": {"type": "x-map/map", "name": "Bench", "version": "1"},
                  "files": [{"path": "maps/bench.map", "size": )" +
                  size + R"(, "sha256": ")" + sha +
                  R"(", "url": "/packages/bench_map/1/maps/bench.map"}]}]}]})");
        url = service.Start(QString::fromStdString(root.string())).toString().toStdString();
        fileUrl = url + "packages/bench_map/1/maps/bench.map";
        Write(dir / "device/quorvex_device.txt", "format = 1\nswid = BENCH-1\ndisplay_name = Bench\n");
        Write(dir / "mounts", "");
        Write(dir / "runtime/config/backend.cfg", "[devices]\nfolder_1 = \"" + (dir / "device").string() +
                                                      "\"\nmount_table = \"" + (dir / "mounts").string() +
                                                      "\"\n[service]\nurl = \"" + url + "\"\n");
        ::setenv("QUORVEX_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        ZEVR_LoadConfig();
        ZEVR_Initialize(u"bench");
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
    }
};

SCENE& Scene()
{
    // The scene lives to the end (the back end's threads use it); its folder,
    // hundreds of megabytes, goes at exit.
    static SCENE* scene = [] {
        auto* made = new SCENE();
        static const std::string folder = made->dir.String();
        std::atexit([] {
            std::error_code error;
            fs::remove_all(folder, error);
        });
        return made;
    }();
    return *scene;
}

void BM_PlainQtDownload(benchmark::State& state)
{
    SCENE& scene = Scene();
    QNetworkAccessManager manager;
    fs::path target = scene.dir / "plain.bin";
    double seconds = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        QFile file(QString::fromStdString(target.string()));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QString::fromStdString(scene.fileUrl))));
        // Read through one buffer: a fresh array per chunk costs page faults
        // that would make the baseline slower than a careful plain download.
        std::vector<char> buffer(1u << 20);
        auto drain = [&]
        {
            for (qint64 got; (got = reply->read(buffer.data(), qint64(buffer.size()))) > 0;)
                file.write(buffer.data(), got);
        };
        QObject::connect(reply, &QNetworkReply::readyRead, drain);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        drain();
        file.flush();
        ::fsync(file.handle());
        file.close();
        reply->deleteLater();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    scene.baseline["plain"] = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations() * PackageBytes()));
}
BENCHMARK(BM_PlainQtDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

// Download, checksum and write onto the device, through the install manager.
// Each round fetches the same file with "curl -o" first, so the install and its
// yardstick meet the same load; "x_curl" is curl's time over the install's.
void BM_InstallOverLoopback(benchmark::State& state)
{
    SCENE& scene = Scene();
    IInstallManager* manager = nullptr;
    ZEVR_GetInstallManager(manager);
    IPackageStateManager* states = nullptr;
    ZEVR_GetAbstractionLayer(states);
    states->SetDiscardCache(state.range(0) != 0);
    const std::string curlTarget = (scene.dir / "curl.bin").string();
    double seconds = 0, curl = 0;
    for (auto _ : state)
    {
        fs::remove(scene.dir / "device/content/bench_map.object");
        fs::remove(scene.dir / "device/maps/bench.map");
        ZEVR_RescanDevices();
        std::vector<INSTALL_ITEM*> items;
        manager->GetInstallItems(items, nullptr, false);
        for (INSTALL_ITEM* item : items)
            item->action = INSTALL_ACTION_LATEST;
        auto start = std::chrono::steady_clock::now();
        if (!RunProgram({"curl", "-s", "-o", curlTarget, scene.fileUrl}))
            state.SkipWithError("curl did not run");
        curl += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        manager->StartInstall(items, false);
        ZEVR_WaitForInstallEnd();
        const double round = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += round;
        state.SetIterationTime(round);
    }
    if (!fs::exists(scene.dir / "device/maps/bench.map"))
        state.SkipWithError("the install did not write the file");
    state.SetBytesProcessed(int64_t(state.iterations() * PackageBytes()));
    if (seconds > 0)
        state.counters["x_curl"] = curl / seconds;
    auto plain = scene.baseline.find("plain");
    if (plain != scene.baseline.end() && seconds > 0)
        state.counters["x_plain"] = plain->second / (seconds / double(state.iterations()));
    states->SetDiscardCache(false);
}
BENCHMARK(BM_InstallOverLoopback)
    ->ArgName("discard_cache")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_WriteWithCp(benchmark::State& state)
{
    SCENE& scene = Scene();
    std::string source = (scene.dir / "service/packages/bench_map/1/maps/bench.map").string();
    std::string target = (scene.dir / "cp-target.map").string();
    double seconds = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        if (!RunProgram({"cp", source, target}))
            state.SkipWithError("cp did not run");
        // Flushed like the install's copy, so both pay for the disk.
        int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync(fd);
            ::close(fd);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    scene.baseline["cp"] = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations() * PackageBytes()));
}
BENCHMARK(BM_WriteWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The install's device step: a copy to "<path>.filepart", flushed, then renamed.
void BM_WriteOntoDevice(benchmark::State& state)
{
    SCENE& scene = Scene();
    std::string source = (scene.dir / "service/packages/bench_map/1/maps/bench.map").string();
    std::string target = (scene.dir / "device-target.map").string();
    double seconds = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        if (!backend_detail::CopyFileData(source, target + backend_detail::kPartSuffix, nullptr, nullptr, true) ||
            !backend_detail::RenameDurably(target + backend_detail::kPartSuffix, target))
            state.SkipWithError("the copy failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * PackageBytes()));
    auto cp = scene.baseline.find("cp");
    if (cp != scene.baseline.end() && seconds > 0)
        state.counters["x_cp"] = cp->second / (seconds / double(state.iterations()));
}
BENCHMARK(BM_WriteOntoDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
