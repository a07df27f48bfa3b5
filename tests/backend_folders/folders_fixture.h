// A back end of the test's own for the folder, import and extras calls: an XDG
// data folder, a runtime folder with the test's configuration and a device
// folder, all in a temporary folder; recorders for completions and events.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "backend/zevr_folders.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

inline std::u16string U16(const std::string& text)
{
    return std::u16string(text.begin(), text.end()); // the tests' paths are ASCII
}

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Records each call of a completion; Wait blocks until count calls came.
class COMPLETION_RECORDER final : public ZEV_COMPLETION_FUNCTOR
{
public:
    ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t first, uintptr_t) override
    {
        std::lock_guard<std::mutex> hold(mLock);
        mStatuses.push_back(status);
        mFirst.push_back(first);
        mChanged.notify_all();
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

    bool Wait(size_t count = 1)
    {
        std::unique_lock<std::mutex> hold(mLock);
        return mChanged.wait_for(hold, std::chrono::seconds(20), [&] { return mStatuses.size() >= count; });
    }
    std::vector<ZEVSTATUS> Statuses()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mStatuses;
    }
    std::vector<intptr_t> Firsts()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mFirst;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<ZEVSTATUS> mStatuses;
    std::vector<intptr_t> mFirst;
};

// What a subscriber saw of one event: its id and what its payload said.
struct SEEN_EVENT
{
    ZEVEventType id = 0;
    intptr_t first = 0;
    uint64_t total = 0, done = 0; // of a progress record
    std::u16string text;          // of a message or a progress record's item text
};

class EVENT_LOG final : public ZEV_EVENT_FUNCTOR
{
public:
    explicit EVENT_LOG(std::vector<ZEVEventType> ids) : mIds(std::move(ids))
    {
        for (ZEVEventType id : mIds)
            ZEVR_SubscribeEvent(nullptr, id, this, false);
    }
    ~EVENT_LOG() override
    {
        for (ZEVEventType id : mIds)
            ZEVR_UnsubscribeEvent(nullptr, id, this, false);
    }
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override;
    bool IsBoundTo(const void*) const override { return false; }

    std::vector<SEEN_EVENT> Events()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mEvents;
    }
    std::vector<SEEN_EVENT> Of(ZEVEventType id)
    {
        std::vector<SEEN_EVENT> found;
        for (const SEEN_EVENT& event : Events())
        {
            if (event.id == id)
                found.push_back(event);
        }
        return found;
    }

private:
    std::vector<ZEVEventType> mIds;
    std::mutex mLock;
    std::vector<SEEN_EVENT> mEvents;
};

class FoldersFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A child of the kill tests works in its parent's folders and makes none
        // of its own: it is killed, so nothing would remove one.
        if (const char* child = std::getenv("QUORVEX_FOLDERS_CHILD_DIR"))
            mDir = child;
        else
        {
            mTemp = std::make_unique<TempDir>("quorvex-folders");
            mDir = mTemp->Path();
        }
        ::setenv("QUORVEX_RUNTIME_DIR", (mDir / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir / "xdg").c_str(), 1);
        WriteText(mDir / "mounts", "");
        WriteConfig("");
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
    }

    void TearDown() override
    {
        ZEVR_WaitForFolderMove();
        ZEVR_SetFolderMoveHook({});
        ZEVR_Shutdown();
    }

    void WriteConfig(const std::string& extra)
    {
        WriteText(mDir / "runtime/config/backend.cfg", "[devices]\nfolder_1 = \"" + DeviceDir().string() +
                                                           "\"\nmount_table = \"" +
                                                           (mDir / "mounts").string() + "\"\n" + extra);
        ZEVR_LoadConfig();
    }

    // A device folder with a descriptor; connected through the back end's thread.
    void ConnectDevice()
    {
        WriteText(DeviceDir() / "quorvex_device.txt",
                  "format = 1\nswid = TEST-1\ndisplay_name = Test Navigator\nstorage_name = main\n");
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
        ASSERT_TRUE(ZEVR_IsDeviceConnected());
    }

    static std::string Working()
    {
        std::u16string folder;
        ZEVR_GetWorkingDir(folder);
        return std::string(folder.begin(), folder.end());
    }
    static std::string Backup()
    {
        std::u16string folder = ZEVR_GetBackupDir();
        return std::string(folder.begin(), folder.end());
    }

    fs::path DeviceDir() const { return mDir / "device"; }
    const fs::path& Dir() const { return mDir; }

    std::unique_ptr<TempDir> mTemp;
    fs::path mDir;
};

inline ZEVSTATUS EVENT_LOG::Invoke(ZEVEventType id, intptr_t first, uintptr_t)
{
    SEEN_EVENT event;
    event.id = id;
    event.first = first;
    if (id == ZEV_EVENT_COPY_PROGRESS && first != 0)
    {
        const auto* data = reinterpret_cast<const COPY_PROGRESS_DATA*>(first);
        event.total = CopyProgressTotal(*data);
        event.done = CopyProgressDone(*data);
    }
    else if (id == ZEV_EVENT_COPY_MESSAGE && first != 0)
        event.text = reinterpret_cast<const WSTRING*>(first)->c_str();
    std::lock_guard<std::mutex> hold(mLock);
    mEvents.push_back(event);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}
