// The backup manager on the back end's folder device, with the registry store
// of the test's own and a recorder of the manager's events.
#pragma once

#include <cstring>
#include <functional>
#include <memory>

#include "backup/backup_manager.h"
#include "backup_fixture.h"
#include "baselib/listof.h"
#include "baselib/lumcore/autogcom.h"
#include "framework/gcom_init.h"
#include "registry/iregistry.h"
#include "shell/module_exports.h"
#include "win32/registry_store.h"

// Lets a test run a CBackupManager against the folder device and look at what it reports. Each
// test gets its own registry files, subscribes one recorder to the events of kAppEvents and then
// makes the manager; the recorder keeps the events in order and can run a hook on each. Work goes
// on after the manager's calls return, so a test waits with Idle before it reads the results.
struct APP_EVENT
{
    ZEVEventType id = 0;
    intptr_t first = 0;
};

// Records the manager's events; frees the heap status of ZEV_EVENT_ERROR as its receiver.
class APP_RECORDER final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        // The text is copied out before the delete. The event recorded below keeps the pointer
        // only as a number, which must not be followed any more.
        if (id == ZEV_EVENT_ERROR)
        {
            auto* status = reinterpret_cast<ZEVSTATUS*>(first);
            mLastError = status->message.c_str();
            delete status;
        }
        std::function<void(ZEVEventType)> hook;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mEvents.push_back({id, first});
            // The hook is copied under the lock but called after it: a hook may fire further
            // events that come back into Invoke, and a std::mutex cannot be locked twice by one
            // thread.
            hook = mHook;
        }
        if (hook)
            hook(id);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    int Count(ZEVEventType id)
    {
        std::lock_guard<std::mutex> lock(mLock);
        return int(std::count_if(mEvents.begin(), mEvents.end(), [id](auto& e) { return e.id == id; }));
    }
    // Searches from the newest event back. -1 means the event has not come since the last Clear,
    // which keeps it apart from 0, the value of a finish without a record.
    intptr_t Last(ZEVEventType id)
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (auto it = mEvents.rbegin(); it != mEvents.rend(); ++it)
        {
            if (it->id == id)
                return it->first;
        }
        return -1;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mEvents.clear();
    }
    void SetHook(std::function<void(ZEVEventType)> hook)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mHook = std::move(hook);
    }
    std::u16string mLastError;

private:
    std::mutex mLock;
    std::vector<APP_EVENT> mEvents;
    std::function<void(ZEVEventType)> mHook;
};

// SetUp and TearDown both walk this list; an event left out of it never reaches the recorder and
// counts as 0.
inline const std::vector<ZEVEventType> kAppEvents = {
    ZEV_EVENT_BACKUP_STARTED,          ZEV_EVENT_BACKUP_FINISHED,   ZEV_EVENT_RESTORE_STARTED,
    ZEV_EVENT_RESTORE_FINISHED,        ZEV_EVENT_BACKUP_FAILED,     ZEV_EVENT_RESTORE_FAILED,
    ZEV_EVENT_BACKUP_CALLBACK,         ZEV_EVENT_BACKUP_PROGRESS,   ZEV_EVENT_BACKUP_CONNECTION_LOST,
    ZEV_EVENT_RESTORE_CONNECTION_LOST, ZEV_EVENT_BACKUP_ERROR_INFO, ZEV_EVENT_ERROR,
    ZEV_EVENT_BACKUP_DIR_CHANGED};

inline const char16_t* kDeviceKey = u"Software\\Quorvex\\Pellora\\backup\\DEV-1";

class BackupManagerTest : public BackupFixture
{
protected:
    void SetUp() override
    {
        BackupFixture::SetUp();
        ::setenv("QUORVEX_REGISTRY_FILE", (mDir / "user.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (mDir / "machine.txt").c_str(), 1);
        WriteText(mDir / "machine.txt", "");
        // Reopened only after both variables point into this test's folder, and again in TearDown,
        // so that no store stays open on the files of a past test.
        win32::RegistryStoreReopen();
        // The program's start: the module takes the repository and its services.
        static bool started = (InitModule(GCOMInit()), true);
        (void)started;
        Start();
        for (ZEVEventType id : kAppEvents)
            ZEVR_SubscribeEvent(nullptr, id, &mApp, false);
        mManager = std::make_unique<CBackupManager>();
    }
    void TearDown() override
    {
        // A running backup must end while the manager and the recorder are still there.
        ZEVR_WaitForBackupIdle();
        mManager.reset();
        for (ZEVEventType id : kAppEvents)
            ZEVR_UnsubscribeEvent(nullptr, id, &mApp, false);
        BackupFixture::TearDown();
        win32::RegistryStoreReopen();
    }

    std::vector<uint8_t> Value(const char16_t* name)
    {
        AUTOGCOM<IREGISTRY> registry;
        std::vector<uint8_t> bytes(8192);
        DWORD size = DWORD(bytes.size());
        if (!registry->GetBinary(kDeviceKey, name, bytes.data(), &size))
            return {};
        bytes.resize(size);
        return bytes;
    }

    // Waits for the backup side twice, since back-end work that ends in between may leave it
    // something more to finish.
    void Idle()
    {
        ZEVR_WaitForBackupIdle();
        ZEVR_WaitForBackendIdle();
        ZEVR_WaitForBackupIdle();
    }

    APP_RECORDER mApp;
    std::unique_ptr<CBackupManager> mManager;
};

// Reads the state from the stored bytes, 1576 to 1579 of the current layout, without going through
// Parse. Any other size, such as the empty vector of a missing value, gives -1.
inline int32_t StateOf(const std::vector<uint8_t>& bytes)
{
    int32_t state = -1;
    if (bytes.size() == BACKUP_RECORD::CURRENT_SIZE)
        std::memcpy(&state, bytes.data() + 1576, 4);
    return state;
}
