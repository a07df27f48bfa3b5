// The back-end controller on the real back end: a runtime folder with the
// back end's configuration, a copy of the demo device, a working folder and a
// registry store in a temporary folder, the demo service in this process, the
// framework started as the program starts it, and a recording UI port.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "backend/zevr.h"
#include "backend/zevr_account.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_install.h"
#include "event_recorder.h"
#include "framework/gcom_init.h"
#include "recording_ui_port.h"
#include "service/demo_service.h"
#include "shell/main_app_control.h"
#include "shell/module_exports.h"
#include "temp_dir.h"
#include "win32/registry_store.h"

namespace fs = std::filesystem;

struct SEEN_EVENT
{
    ZEVEventType id = 0;
    intptr_t first = 0;
    uintptr_t second = 0;
    std::u16string text; // the wide text a word points to, where the event has one
    std::thread::id thread;
};

// Records the events of the given ids, with a wait for one of them.
class EVENT_LOG final : public EVENT_RECORDER<SEEN_EVENT>
{
public:
    std::vector<ZEVEventType> Ids()
    {
        std::vector<ZEVEventType> ids;
        for (const SEEN_EVENT& event : Events())
            ids.push_back(event.id);
        return ids;
    }
    int Count(ZEVEventType id, intptr_t first)
    {
        int n = 0;
        for (const SEEN_EVENT& event : Events())
            n += event.id == id && event.first == first ? 1 : 0;
        return n;
    }
    // Waits up to 20 s for an event of that id; the event, or one of id 0.
    SEEN_EVENT WaitFor(ZEVEventType id) { return WaitForRecord(id).value_or(SEEN_EVENT{}); }

protected:
    SEEN_EVENT Make(ZEVEventType id, intptr_t first, uintptr_t second) override
    {
        SEEN_EVENT event{id, first, second, {}, std::this_thread::get_id()};
        if (id == ZEV_EVENT_SETTING_CHANGED && first != 0)
            event.text = reinterpret_cast<const char16_t*>(first);
        if (id == ZEV_EVENT_DIR_MOVE_TARGET_OK && second != 0)
            event.text = reinterpret_cast<const char16_t*>(second);
        // The log is the receiver that takes the request over.
        if (id == ZEV_EVENT_SELF_UPDATE_AVAILABLE)
            delete reinterpret_cast<SELF_UPDATE_REQUEST*>(first);
        return event;
    }
};

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The demo service, once per test program. Qt Network wants an application object.
inline DemoService& Service()
{
    static int argc = 1;
    static char name[] = "app_shell_control_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    static DemoService* service = []
    {
        auto* started = new DemoService();
        started->Start(DemoService::DefaultDataDir());
        return started;
    }();
    return *service;
}

// One folder tree for the whole program: the framework's "app" file system
// keeps the runtime folder it started with.
class ControlEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ::setenv("QUORVEX_RUNTIME_DIR", (Dir() / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (Dir() / "xdg").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_FILE", (Dir() / "registry.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (Dir() / "machine.txt").c_str(), 1);
        WriteMachineSeed("");
        fs::create_directories(Dir() / "xdg");
        const char* device = std::getenv("QUORVEX_TEST_DEMO_DEVICE");
        ASSERT_NE(device, nullptr);
        fs::copy(device, DeviceDir(), fs::copy_options::recursive);
        // Two maps whose names show the rules of the information texts.
        for (const char* name : {"Dev map", "Dev map lower"})
        {
            const std::string id = std::string(name) == "Dev map" ? "map_dev" : "map_dev_lower";
            WriteText(DeviceDir() / "content" / (id + ".object"),
                      std::string("format = 1\ntype = x-map/map\nname = ") + name +
                          "\ncountry = DE\nsubregion = Bavaria\nversion = 2026.Q2\ncopyright = Test "
                          "Maps\ncomment = " +
                          (id == "map_dev" ? "Development build" : "development build") + "\nfiles = maps/" +
                          id + ".map\n");
            WriteText(DeviceDir() / "maps" / (id + ".map"), "map");
        }
        WriteText(Dir() / "mounts", "");
        WriteText(Dir() / "runtime/config/system.cfg", "[variables]\n%brand% = \"zev\"\n");
        WriteConfig("");
        InitModule(GCOMInit());
    }

    static const TempDir& Dir()
    {
        // One folder per process, kept while the back end may still read it;
        // removed as the process exits, so test runs leave nothing behind.
        static TempDir* dir = nullptr;
        static const bool made = []
        {
            dir = new TempDir("quorvex-control");
            std::atexit(
                []
                {
                    delete dir;
                    dir = nullptr;
                });
            return true;
        }();
        (void)made;
        return *dir;
    }
    static fs::path DeviceDir() { return Dir() / "device"; }
    static fs::path WorkingDir() { return Dir() / "xdg/quorvex/workingdir"; }

    // The back end's configuration: the device folder, the test's mount table,
    // the demo service, plus lines of the test.
    static void WriteConfig(const std::string& extra)
    {
        WriteText(Dir() / "runtime/config/backend.cfg",
                  "[devices]\nfolder_1 = \"" + DeviceDir().string() + "\"\nmount_table = \"" +
                      (Dir() / "mounts").string() + "\"\n[service]\nurl = \"" +
                      Service().BaseUrl().toString().toStdString() + "\"\n" + extra);
        ZEVR_LoadConfig();
    }
    static void WriteMachineSeed(const std::string& text)
    {
        WriteText(Dir() / "machine.txt", text);
        win32::RegistryStoreReopen();
    }
};

class ControlFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Service().BaseUrl().isEmpty()) << Service().LastError().toStdString();
        for (ZEVEventType id : kWatched)
            ZEVR_SubscribeEvent(nullptr, id, &mEvents, false);
    }
    void TearDown() override
    {
        for (ZEVEventType id : kWatched)
            ZEVR_UnsubscribeEvent(nullptr, id, &mEvents, false);
        // The start asks the service in the background (configuration,
        // reachability): those exchanges end before the back end does, so no
        // request is still on the network threads when the program exits.
        ZEVR_WaitForAccountIdle();
        ZEVR_WaitForBackendIdle();
        ZEVR_Shutdown();
    }

    // UI ready as the side bar fires it, on this thread (the tests' UI thread);
    // returns when the device's content is listed.
    void StartBackEnd(CMainAppControl& control)
    {
        control.Subscribe();
        ZEVR_FireEvent(nullptr, ZEV_EVENT_UI_READY, 0, nullptr);
        ZEVR_RescanDevices();
        ZEVR_WaitForBackendIdle();
    }

    static constexpr ZEVEventType kWatched[] = {
        ZEV_EVENT_BACKEND_STARTED,   ZEV_EVENT_SERVICE_READY,        ZEV_EVENT_REFRESH,
        ZEV_EVENT_SETTING_CHANGED,   ZEV_EVENT_DIR_MOVE_TARGET_OK,   ZEV_EVENT_DIR_MOVE_CHECK_FAILED,
        ZEV_EVENT_STATUS_MESSAGE_UI, ZEV_EVENT_SELF_UPDATE_QUESTION, ZEV_EVENT_SELF_UPDATE_AVAILABLE,
        ZEV_EVENT_EXIT_PROGRAM,      ZEV_EVENT_DEVICE_CONNECTED,     ZEV_EVENT_OPEN_URL};

    RECORDING_UI_PORT mPort;
    EVENT_LOG mEvents;
};
