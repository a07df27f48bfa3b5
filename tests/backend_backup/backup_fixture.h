// A back end of the test's own on a small folder device with a few content
// objects, and a recorder of the backup and transfer events.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "backend/install_records.h"
#include "backend/zevr.h"
#include "backend/zevr_backup.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

// A flat copy of what an event carried, so that a test can look at it after the firing call has
// returned. A kind of -1 or a handle of 0 means that the event's type does not fill that field.
struct BACKUP_EVENT
{
    ZEVEventType id = 0;
    int64_t total = 0;
    int64_t done = 0;
    uint32_t status = 0;
    int32_t kind = -1;
    uint32_t handle = 0;
};

// Events arrive on the thread that fires them while the test reads on its own, so mLock guards
// both the list and the hook. A test normally waits for the jobs to go idle and then reads the
// events.
class BACKUP_RECORDER final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        BACKUP_EVENT event;
        event.id = id;
        // The first argument is a pointer whose type depends on the id. For ids outside these two
        // branches it is not touched, and the event keeps its default values.
        if (id == ZEV_EVENT_BACKUP_STATUS || id == ZEV_EVENT_COPY_PROGRESS)
        {
            auto* data = reinterpret_cast<const BACKUP_PROGRESS_DATA*>(first);
            event.total = data->total;
            event.done = data->done;
            event.status = data->status.code;
            event.kind = data->kind;
        }
        else if (id == ZEV_EVENT_TRANSFER_OBJECT_STATUS)
        {
            auto* data = reinterpret_cast<const DATA_PROGRESS*>(first);
            event.handle = data->id;
            event.status = data->status.code;
            event.done = int64_t(data->curr_completed.Value());
            event.total = int64_t(data->itemTotal.Value());
        }
        // The hook is copied under the lock and called after its release. Called inside, a hook
        // that uses Count or Events would lock mLock a second time and hang. The event is already
        // in the list when the hook runs.
        std::function<void(const BACKUP_EVENT&)> hook;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mEvents.push_back(event);
            hook = mHook;
            mChanged.notify_all();
        }
        if (hook)
            hook(event);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

    // Returns a copy, so the caller can walk it without the lock while further events come in.
    std::vector<BACKUP_EVENT> Events()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mEvents;
    }
    // Drops the events but keeps the hook, so a test can set its hook first and clear just before
    // it starts the job.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.clear();
    }
    int Count(ZEVEventType id)
    {
        std::lock_guard<std::mutex> lock(mLock);
        return int(std::count_if(mEvents.begin(), mEvents.end(), [id](auto& e) { return e.id == id; }));
    }
    // Called on the firing thread after each event is recorded.
    void SetHook(std::function<void(const BACKUP_EVENT&)> hook)
    {
        // Passing nullptr stores an empty function, which Invoke skips; this is how a test takes
        // its hook off.
        std::lock_guard<std::mutex> lock(mLock);
        mHook = std::move(hook);
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<BACKUP_EVENT> mEvents;
    std::function<void(const BACKUP_EVENT&)> mHook;
};

// A completion that keeps its status.
class KEPT_COMPLETION final : public ZEV_COMPLETION_FUNCTOR
{
public:
    // Both pointers belong to the caller and must stay valid until the job has ended, hence the
    // wait for idle before the code is read. The tests pass the object with new and do not delete
    // it themselves.
    explicit KEPT_COMPLETION(uint32_t* code, int* calls = nullptr) : mCode(code), mCalls(calls) {}
    ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t, uintptr_t) override
    {
        *mCode = status.code;
        if (mCalls != nullptr)
            ++*mCalls;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

private:
    uint32_t* mCode;
    int* mCalls;
};

// Makes the parent folders and replaces an existing file; the temporary stream closes it within
// the statement.
inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A missing file reads as empty text, so a test that cares about the difference has to ask for
// existence too.
inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The content of every regular file below root, by relative path.
inline std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> files;
    // A missing folder gives an empty map; the iterator below would throw on it.
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        // Folders leave no entry, so two trees that differ in an empty folder compare equal.
        // Folder links are not entered, as the iterator does not follow them by default.
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(root).generic_string()] = ReadText(entry.path());
    }
    return files;
}

// One list for both subscribing and unsubscribing, so that the two cannot drift apart.
inline const std::vector<ZEVEventType>& BackupEventIds()
{
    static const std::vector<ZEVEventType> ids = {
        ZEV_EVENT_BACKUP_STATUS,    ZEV_EVENT_BACKUP_DONE,        ZEV_EVENT_RESTORE_DONE,
        ZEV_EVENT_COPY_PROGRESS,    ZEV_EVENT_COPY_MESSAGE,       ZEV_EVENT_TRANSFER_OBJECT_STATUS,
        ZEV_EVENT_DEVICE_CONNECTED, ZEV_EVENT_DEVICE_DISCONNECTED};
    return ids;
}

// SetUp lays out the device folder and the configuration and points the environment at them; the
// test then calls Start, which brings up the back end. A test may change the device's files before
// that call. TearDown undoes what Start did.
class BackupFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A child of the kill tests works in its parent's folder and makes none
        // of its own: it is killed, so nothing would remove one.
        const char* child = std::getenv("QUORVEX_BACKUP_CHILD_DIR");
        if (child == nullptr)
            mTemp = std::make_unique<TempDir>("quorvex-backup");
        mDir = child != nullptr ? fs::path(child) : mTemp->Path();
        if (child == nullptr)
        {
            // The device has to exist before the configuration that names it is read, which
            // happens in Start. The mount table is an empty file of the test's own, in place of
            // the machine's.
            MakeDevice(DeviceDir());
            WriteText(mDir / "mounts", "");
            WriteText(mDir / "runtime/config/backend.cfg", "[devices]\nfolder_1 = \"" + DeviceDir().string() +
                                                               "\"\nmount_table = \"" +
                                                               (mDir / "mounts").string() + "\"\n");
        }
        ::setenv("QUORVEX_RUNTIME_DIR", (mDir / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir / "xdg").c_str(), 1);
    }

    void TearDown() override
    {
        // Waits before unsubscribing, because a running job still fires into mRecorder, which goes
        // away with the fixture.
        ZEVR_WaitForBackupIdle();
        if (mStarted)
        {
            for (ZEVEventType id : BackupEventIds())
                ZEVR_UnsubscribeEvent(nullptr, id, &mRecorder, false);
            ZEVR_Shutdown();
        }
    }

    // An object "id" of type with files of the given sizes (bytes made from seed).
    static void WriteObject(const fs::path& root, const std::string& id, const std::string& type,
                            const std::vector<std::pair<std::string, size_t>>& files, char seed)
    {
        std::string list;
        for (const auto& [path, size] : files)
        {
            std::string bytes(size, seed);
            // Changes one byte in 997, so the content is not uniform. For seed 'a', byte 0 is 'a',
            // byte 997 is 'j' (997 % 13 = 9) and byte 1994 is 'f' (1994 % 13 = 5).
            for (size_t i = 0; i < size; i += 997)
                bytes[i] = char(seed + int(i % 13));
            WriteText(root / path, bytes);
            list += (list.empty() ? "" : ", ") + path;
        }
        // Written after the data files it lists, joined as in "maps/a1.map, maps/a2.map". These
        // paths are relative to the root, not to the content folder.
        WriteText(root / "content" / (id + ".object"),
                  "format = 1\ntype = " + type + "\nname = " + id + "\nfiles = " + list + "\n");
    }

    // At scale 1 the data files come to 40000 + 3000 + 20000 + 500 = 63500 bytes, 43000 of them in
    // map_a. Tests rely on these sizes and on the swid DEV-1, which names the backup's parent
    // folder.
    static void MakeDevice(const fs::path& root, size_t scale = 1)
    {
        WriteText(root / "quorvex_device.txt",
                  "format = 1\nswid = DEV-1\ndisplay_name = Test device\ntransfer_allowed = 1\n");
        WriteObject(root, "map_a", "x-map/map",
                    {{"maps/a1.map", 40000 * scale}, {"maps/a2.map", 3000 * scale}}, 'a');
        WriteObject(root, "voice_b", "x-guidance-voice/guidance-voice", {{"voice/b.voice", 20000 * scale}},
                    'b');
        WriteObject(root, "poi_c", "x-poi/poi", {{"poi/c.poi", 500 * scale}}, 'c');
    }

    // The recorder is subscribed before the device scan, so it also hears of the first connection.
    // A failed ASSERT leaves just this function; if Initialize fails, mStarted stays false and
    // TearDown does not shut down.
    void Start()
    {
        ZEVR_LoadConfig();
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        for (ZEVEventType id : BackupEventIds())
            ZEVR_SubscribeEvent(nullptr, id, &mRecorder, false);
        mStarted = true;
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
        ASSERT_TRUE(ZEVR_IsDeviceConnected());
    }

    fs::path DeviceDir() const { return mDir / "device"; }
    fs::path BackupDir() const { return mDir / "xdg/quorvex/backups"; }
    fs::path StoreDir() const { return mDir / "xdg/quorvex/workingdir/store"; }
    // "100" becomes ".../quorvex/backups/DEV-1/100". The path is widened char by char, which is
    // right for ASCII paths.
    std::u16string Folder(const std::string& number) const
    {
        std::string path = (BackupDir() / "DEV-1" / number).string();
        return std::u16string(path.begin(), path.end());
    }

    // Backs up into number and waits for the end; the events' ids.
    void Backup(const std::string& number)
    {
        // No completion is passed, so a caller learns the outcome from the recorder or from the
        // backup folder.
        ZEVR_CreateBackupDeviceZEV();
        ZEVR_BackupDevice(nullptr, Folder(number), nullptr);
        ZEVR_WaitForBackupIdle();
    }

    // voice_b copied into the PC store and removed from the device: an object
    // for a copy onto the device.
    void MoveVoiceToTheStore()
    {
        uint32_t stored = 0;
        ZEVR_SaveObject(HandleOf("voice_b", u"DEVICE"), 0, u"Copy", new KEPT_COMPLETION(&stored), nullptr);
        ZEVR_WaitForBackupIdle();
        // The device's copy is removed after the store's copy is known to be complete; a failed
        // save ends here with the object still on the device.
        ASSERT_EQ(stored, ZEVSTATUS_TRANSFER_SUCCESS.code);
        ASSERT_TRUE(ZEVR_ClearDeviceObject(HandleOf("voice_b", u"DEVICE")).Succeeded());
        ZEVR_WaitForBackupIdle();
    }

    // Waits until the back end is idle, then looks the id up in the listing of one location.
    // Returns 0 if the object is not there. The same object has to be looked up again after it has
    // moved to the other side.
    uint32_t HandleOf(const std::string& id, const char16_t* location)
    {
        ZEVR_WaitForBackendIdle();
        std::list<_ZEVROBJECT> objects;
        ZEVR_GetPackages(objects, location);
        for (const _ZEVROBJECT& object : objects)
        {
            if (object.GetPropertyString(ZEV_PROP_REMOVABLE_NAME, u"") ==
                std::u16string(id.begin(), id.end()))
                return object.handle;
        }
        return 0;
    }

    // Stays null in a child process, so nothing is removed when the child ends.
    std::unique_ptr<TempDir> mTemp;
    fs::path mDir;
    BACKUP_RECORDER mRecorder;
    // Set once the recorder is subscribed, and read by TearDown to decide whether there is
    // anything to undo.
    bool mStarted = false;
};
