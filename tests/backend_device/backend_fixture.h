// A back end of the test's own: a runtime folder with a configuration written
// by the test, an XDG data folder for the working folder, a device folder and a
// mount table, all in a temporary folder; and a recorder of the back end's events.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/zevr.h"
#include "temp_dir.h"

// Runs a real back end inside a temporary folder and records the events it sends. SetUp writes the
// configuration and sets the environment, Start loads that configuration, subscribes the recorder
// and sets off device detection, and Stop undoes the subscriptions and shuts down. Events reach
// the recorder through Invoke and wait in a mutex-guarded list until the test takes them. A test's
// own WriteConfig call belongs before Start, which is where the configuration is loaded.
struct RECORDED_EVENT
{
    ZEVEventType id;
    intptr_t first;
    bool onBackendThread;
};

class EVENT_RECORDER final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        // The thread check has to run here, inside the delivering call; asked later from the test,
        // it would describe the test's thread.
        mEvents.push_back({id, first, ZEVR_IsBackendThread()});
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

    // Hands over the events so far and leaves the list empty, so each call returns only what
    // arrived since the last one. The result is built before the lock is released.
    std::vector<RECORDED_EVENT> Take()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return std::move(mEvents);
    }
    std::vector<ZEVEventType> TakeIds()
    {
        std::vector<ZEVEventType> ids;
        // Take locks the mutex itself, and std::mutex is not recursive, so locking it in this
        // method as well would deadlock. Taking the ids also discards the other recorded fields.
        for (const RECORDED_EVENT& event : Take())
            ids.push_back(event.id);
        return ids;
    }

private:
    std::mutex mLock;
    std::vector<RECORDED_EVENT> mEvents;
};

// Start and Stop both walk this list, so an id added here is subscribed and unsubscribed alike. An
// id missing here never reaches the recorder, so every id in ConnectSequence must also be present.
inline const std::vector<ZEVEventType>& DeviceEventIds()
{
    static const std::vector<ZEVEventType> ids = {ZEV_EVENT_DEVICE_CONNECTED,
                                                  ZEV_EVENT_DEVICE_DISCONNECTED,
                                                  ZEV_EVENT_DEVICE_CHANGED,
                                                  ZEV_EVENT_DEVICE_INFO_READY,
                                                  ZEV_EVENT_DEVICE_READY,
                                                  ZEV_EVENT_DEVICE_CONTENT_CHANGED,
                                                  ZEV_EVENT_CONTENT_LIST_READY,
                                                  ZEV_EVENT_EXPIRED_CONTENT,
                                                  ZEV_EVENT_DEVICE_CONTENT_READY,
                                                  ZEV_EVENT_900087,
                                                  ZEV_EVENT_900100};
    return ids;
}

// The events of one connect, in the order they come.
inline const std::vector<ZEVEventType>& ConnectSequence()
{
    static const std::vector<ZEVEventType> ids = {
        ZEV_EVENT_DEVICE_CONNECTED,       ZEV_EVENT_DEVICE_INFO_READY,
        ZEV_EVENT_DEVICE_CHANGED,         ZEV_EVENT_DEVICE_READY,
        ZEV_EVENT_DEVICE_CONTENT_CHANGED, ZEV_EVENT_900087,
        ZEV_EVENT_EXPIRED_CONTENT,        ZEV_EVENT_900100};
    return ids;
}

class BackendFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mTemp = std::make_unique<TempDir>("quorvex-backend");
        mDir = mTemp->String();
        std::filesystem::create_directories(mDir + "/runtime/config");
        std::filesystem::create_directories(mDir + "/xdg");
        ::setenv("QUORVEX_RUNTIME_DIR", (mDir + "/runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir + "/xdg").c_str(), 1);
        // The mount table starts empty, and the device folder is not created, so a test begins
        // with no device files until it writes some.
        WriteFile(MountTable(), "");
        WriteConfig("");
    }

    void TearDown() override
    {
        // The back end is shut down before the TempDir object that owns its folders is destroyed.
        Stop();
        mTemp.reset();
    }

    // A configuration naming the device folder and the test's mount table, plus extra lines.
    void WriteConfig(const std::string& extra)
    {
        // Each call replaces the whole file. The extra text follows the [devices] keys, so plain
        // keys land in that section and other settings need their own section header.
        WriteFile(mDir + "/runtime/config/backend.cfg", "[devices]\nfolder_1 = \"" + DeviceDir() +
                                                            "\"\nmount_table = \"" + MountTable() + "\"\n" +
                                                            extra);
    }

    void Start()
    {
        ZEVR_LoadConfig();
        ZEVR_LoadAreaConfig();
        // A failed ASSERT only returns from Start; the test body goes on unless it checks for a
        // fatal failure. mSubscribed is then still false, so Stop skips unsubscribing.
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        for (ZEVEventType id : DeviceEventIds())
            ZEVR_SubscribeEvent(nullptr, id, &mRecorder, false);
        mSubscribed = true;
        // Subscribing comes before the restart and rescan so that events raised by these two calls
        // are not missed.
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
    }

    void Stop()
    {
        // The flag makes a second Stop, such as the one in TearDown after a test's own, skip
        // unsubscribing; ZEVR_Shutdown is still called each time.
        if (mSubscribed)
        {
            for (ZEVEventType id : DeviceEventIds())
                ZEVR_UnsubscribeEvent(nullptr, id, &mRecorder, false);
            mSubscribed = false;
        }
        ZEVR_Shutdown();
    }

    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of this statement, so the text is flushed before
        // the method returns.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    static std::string Descriptor(const std::string& swid = "TEST-1")
    {
        return "format = 1\nswid = " + swid +
               "\ndisplay_name = Test Navigator\nbrand = abc\nbrand_text = ABC\nmodel = T-1\n"
               "report_text = Test report\nreport_number_1 = 7\nreport_number_2 = 9\nkind = 2\n"
               "transfer_allowed = 1\nstorage_card = 1\nsecond_sd_card = 1\npending_content = 0\n"
               "missing_storages = sdcard2\nstorage_name = main\n";
    }

    // A content object under root/content with one file of the given size.
    static void WriteObject(const std::string& root, const std::string& id, const std::string& type,
                            const std::string& name, size_t bytes, const std::string& extra = "")
    {
        // The files entry is relative to root: id "m1" gives content/m1.object, which names
        // data/m1.bin. Reusing an id under the same root overwrites both files.
        WriteFile(root + "/content/" + id + ".object", "format = 1\ntype = " + type + "\nname = " + name +
                                                           "\nfiles = data/" + id + ".bin\n" + extra);
        WriteFile(root + "/data/" + id + ".bin", std::string(bytes, 'x'));
    }

    std::string DeviceDir() const { return mDir + "/device"; }
    std::string MountTable() const { return mDir + "/mounts"; }
    // Only builds the path, below the XDG_DATA_HOME folder set in SetUp; nothing here creates it.
    std::string StoreDir() const { return mDir + "/xdg/quorvex/workingdir/store"; }
    const std::string& Dir() const { return mDir; }

    EVENT_RECORDER mRecorder;

private:
    std::unique_ptr<TempDir> mTemp;
    std::string mDir;
    bool mSubscribed = false;
};
