// The device connector: looks at the places a device may be, connects and
// drops the device with their events, and answers the device and content calls.
// It runs on the back end's thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/event_records.h"
#include "backend/zevr_device.h"
#include "backend_thread.h"
#include "content_index.h"
#include "device_files.h"
#include "mount_watch.h"

namespace backend_detail
{

// What identifies a descriptor's version on disk.
struct FILE_STAMP
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;
    bool operator==(const FILE_STAMP&) const = default;
};

class CONNECTOR final : private BACKEND_LOOP
{
public:
    CONNECTOR() : mThread(*this) {}

    BACKEND_THREAD& Thread() { return mThread; }
    CONTENT_INDEX& Content() { return mContent; }

    void Restart();
    void Reconnect();
    // Set on the thread, so a look that is running when the suspend comes ends
    // before the call returns and none starts after it.
    void Suspend(bool suspend);
    void Rescan();
    void Stop() { mThread.Stop(); }

    ZEVSTATUS GetDevice(DEVICE_INFO& device);
    // The connected device, else one of a newer format that is there.
    ZEVSTATUS GetAnyDevice(DEVICE_INFO& device);
    bool IsConnected();
    // Asked where a job that writes to the device starts: success only with a
    // device connected that is not write-protected.
    ZEVSTATUS CheckWritable();
    // The update disc's root, empty without one.
    std::string DiscRoot();
    ZEVSTATUS GetSpace(std::map<std::u16string, uint64_t>& sizes, bool free);
    ZEVSTATUS Detach();
    ZEVSTATUS GetContent(ZEV_COMPLETION_FUNCTOR* completion, bool refresh);
    // The connected device's objects as the listing has them, read again first
    // on the thread (only object files that changed are opened), with the
    // change event a refresh fires; empty without a device. The read starts at
    // the call; the objects come from the future's get(), so a caller can do
    // other work meanwhile (from the thread itself the read is done at once).
    std::future<std::vector<OBJECT_PTR>> DeviceObjectsNow();

private:
    // BACKEND_LOOP
    void OnStarting() override;
    int WatchedFile() override { return mWatch.File(); }
    int TimeoutMs() override;
    void OnWake(bool watched) override;
    void OnThreadEnd() override { mWatch.Close(); }
    void OnStopped() override;

    void DetachVolume(const DEVICE_INFO& asked);
    void Fire(ZEVEventType id, intptr_t first = 0);
    void Scan();
    void SetIncompatible(const std::optional<DEVICE_INFO>& device);
    // Looks for the update disc; fires ZEV_EVENT_DVD_CHANGED when it came, went or changed.
    void ScanDisc();
    const DVD_CONTENT* KeepDiscContent();
    bool ReadContent();
    void Connect(const DEVICE_DESCRIPTION& device, const CANDIDATE& candidate, const FILE_STAMP& stamp);
    void Disconnect();
    const ZEV_EXPIRED_CONTENT_LIST* KeepExpiredList();

    BACKEND_THREAD mThread;
    CONTENT_INDEX mContent;

    // Used on the thread only.
    MOUNT_WATCH mWatch;
    std::atomic<bool> mWatching{false};
    std::atomic<bool> mSuspended{false};
    std::chrono::steady_clock::time_point mNextScan;
    std::string mConnectedRoot;
    FILE_STAMP mConnectedStamp;
    std::set<std::string> mRefused; // descriptors refused at the last look
    std::set<std::string> mRefusedDiscs;
    std::string mDiscRoot; // under the state lock
    FILE_STAMP mDiscStamp;

    // What the calls read, under the state lock.
    std::mutex mStateLock;
    bool mConnected = false;
    DEVICE_DESCRIPTION mDevice;
    std::optional<DEVICE_INFO> mIncompatible; // a device of a newer format, while it is there
    std::string mBlockDevice;

    std::mutex mPayloadLock;
    std::vector<std::unique_ptr<ZEV_EXPIRED_CONTENT_LIST>> mExpiredLists;
    std::vector<std::unique_ptr<DVD_CONTENT>> mDiscContents;
};

// The process's connector; it outlives every caller, even at exit.
CONNECTOR& Connector();

} // namespace backend_detail
