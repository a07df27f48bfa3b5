// A back end of the test's own on a copy of the demo device, talking to a demo
// service started in this process on a copy of its data folder (so the upload
// box is the test's), with the UI-thread work queued for the test to run.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <zip.h>

#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "backend/zevr_install.h"
#include "backend/zevr_update.h"
#include "baselib/callbacks/ui_thread_queue.h"
#include "baselib/lumcore/isysmodel.h"
#include "baselib/lumcore/module_services.h"
#include "service/demo_service.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every entry of a zip archive by name.
inline std::map<std::string, std::string> ReadZip(const fs::path& path)
{
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        std::string bytes(size_t(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (file != nullptr)
        {
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
        entries[stat.name] = bytes;
    }
    zip_close(archive);
    return entries;
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// UI-thread calls of other threads, run when the test drains them.
class TEST_UI_QUEUE final : public UI_THREAD_QUEUE
{
public:
    void Post(UI_THREAD_CALL call) override
    {
        std::lock_guard<std::mutex> hold(mLock);
        mCalls.push_back(std::move(call));
    }
    void Drain()
    {
        std::vector<UI_THREAD_CALL> now;
        {
            std::lock_guard<std::mutex> hold(mLock);
            now.swap(mCalls);
        }
        for (UI_THREAD_CALL& call : now)
            call();
    }

private:
    std::mutex mLock;
    std::vector<UI_THREAD_CALL> mCalls;
};

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "backend_update_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

class UpdateFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        mPreviousQueue = SetUiThreadQueue(&mQueue);
        fs::copy(DemoService::DefaultDataDir().toStdString(), ServiceDir(), fs::copy_options::recursive);
        mBase = mService.Start(QString::fromStdString(ServiceDir().string()));
        ASSERT_FALSE(mBase.isEmpty()) << mService.LastError().toStdString();
        const char* device = std::getenv("QUORVEX_TEST_DEMO_DEVICE");
        ASSERT_NE(device, nullptr);
        fs::copy(device, DeviceDir(), fs::copy_options::recursive);
        fs::create_directories(mDir / "runtime/config");
        fs::create_directories(mDir / "xdg");
        WriteText(mDir / "mounts", "");
        ::setenv("QUORVEX_RUNTIME_DIR", (mDir / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir / "xdg").c_str(), 1);
        WriteConfig();
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        g_pSysModel = g_pRepository->Get<ISYSMODEL>();
    }

    void TearDown() override
    {
        // Also without a device: the back end's threads (downloads, the
        // account, the network) end with each test.
        ZEVR_Shutdown();
        g_pSysModel = nullptr;
        mQueue.Drain();
        SetUiThreadQueue(mPreviousQueue);
    }

    // The back end's configuration; loaded again, and the client told.
    void WriteConfig(const std::string& extra = "")
    {
        WriteText(mDir / "runtime/config/backend.cfg",
                  "[devices]\nfolder_1 = \"" + DeviceDir().string() + "\"\nmount_table = \"" +
                      (mDir / "mounts").string() + "\"\n[service]\nurl = \"" +
                      mBase.toString().toStdString() + "\"\n" + extra);
        ZEVR_LoadConfig();
        ZEVR_ResetServiceUrl();
    }

    void ConnectDevice()
    {
        mDeviceStarted = true;
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
        ASSERT_TRUE(ZEVR_IsDeviceConnected());
    }

    // Runs the queued UI-thread work until done() holds (at most 20 s).
    bool DrainUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            mQueue.Drain();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    template <class I> I* Component() { return g_pRepository->Get<I>(); }

    fs::path ServiceDir() const { return mDir / "service"; }
    fs::path DeviceDir() const { return mDir / "device"; }
    fs::path WorkingDir() const { return mDir / "xdg/quorvex/workingdir"; }
    std::string BaseUrl() const { return mBase.toString().toStdString(); }

    // The body of a GET of the service's page at path (at most 20 s).
    QByteArray Page(const QString& path)
    {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(mBase.resolved(QUrl(path)))));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        return reply->readAll();
    }

    TempDir mDir{"quorvex-update"};
    TEST_UI_QUEUE mQueue;
    UI_THREAD_QUEUE* mPreviousQueue = nullptr;
    DemoService mService;
    QUrl mBase;
    bool mDeviceStarted = false;
};
