// The device connector: the back end's own thread, the mount-table and folder
// watch, connect and disconnect with their events, and the content calls.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "backend_internal.h"
#include "backend_text.h"
#include "baselib/debugtools/debug_logger.h"
#include "device_files.h"

#ifndef QUORVEX_DEMO_DEVICE_DIR
#define QUORVEX_DEMO_DEVICE_DIR ""
#endif

extern char** environ;

namespace backend_detail
{
namespace
{

constexpr int kMinimumIntervalMs = 1000;
constexpr int kMaximumIntervalMs = 24 * 3600 * 1000;
constexpr const char* kDefaultMountTable = "/proc/self/mounts";

struct MOUNT_ENTRY
{
    std::string device;
    std::string mountPoint;
};

// A place that may hold a device.
struct CANDIDATE
{
    std::string root;
    int32_t connectionKind;
    std::string blockDevice; // volumes only
};

// What identifies a descriptor's version on disk.
struct FILE_STAMP
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;
    bool operator==(const FILE_STAMP&) const = default;
};

std::optional<FILE_STAMP> StampOf(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FILE_STAMP{info.st_dev, info.st_ino, info.st_size,
                      int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Mount-table fields escape blanks, tabs, line breaks and "\" as octal.
std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7')
        {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        }
        else
        {
            out.push_back(field[i]);
        }
    }
    return out;
}

// Volumes of file systems a navigation device or memory card may carry; the
// others (virtual and network file systems, the root) are never looked into.
std::vector<MOUNT_ENTRY> ParseMountTable(const std::string& text)
{
    static const std::set<std::string> kFileSystems = {"vfat",    "exfat",   "msdos", "ntfs",    "ntfs3",
                                                       "fuseblk", "hfsplus", "udf",   "iso9660", "ext2",
                                                       "ext3",    "ext4",    "btrfs", "xfs",     "f2fs"};
    std::vector<MOUNT_ENTRY> entries;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> fields;
        size_t position = 0;
        while (fields.size() < 3 && position < line.size())
        {
            size_t blank = line.find_first_of(" \t", position);
            if (blank != position)
                fields.push_back(
                    line.substr(position, blank == std::string::npos ? std::string::npos : blank - position));
            if (blank == std::string::npos)
                break;
            position = blank + 1;
        }
        if (fields.size() < 3 || kFileSystems.count(fields[2]) == 0)
            continue;
        MOUNT_ENTRY entry{Unescape(fields[0]), Unescape(fields[1])};
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/' || entry.mountPoint == "/")
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The kernel's "removable" flag of a block device or of its disk.
bool IsRemovableBlockDevice(const std::string& device)
{
    if (device.compare(0, 5, "/dev/") != 0)
        return false;
    char resolved[PATH_MAX];
    if (::realpath(device.c_str(), resolved) == nullptr)
        return false;
    std::string name = resolved;
    name = name.substr(name.rfind('/') + 1);
    std::string sys = "/sys/class/block/" + name;
    char sysResolved[PATH_MAX];
    if (::realpath(sys.c_str(), sysResolved) == nullptr)
        return false;
    for (std::string folder : {std::string(sysResolved), std::string(sysResolved) + "/.."})
    {
        auto flag = ReadWholeFile(folder + "/removable", 16);
        if (flag)
            return Trim(*flag) == "1" || (*flag)[0] == '1';
    }
    return false;
}

// Runs a program without a shell; true when it ran and exited with 0.
bool RunProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR)
    {
    }
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ExpandFolder(const std::u16string& value)
{
    std::string text = U16ToUtf8(value);
    auto replace = [&text](const std::string& name, const std::string& by)
    {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + by.size()))
            text.replace(at, name.size(), by);
    };
    const char* demo = std::getenv("QUORVEX_DEMO_DEVICE_DIR");
    replace("%demo_device%", demo != nullptr && demo[0] != '\0' ? demo : QUORVEX_DEMO_DEVICE_DIR);
    replace("%runtime%", U16ToUtf8(ZEVR_GetRuntimeDir()));
    replace("%workingdir%", WorkingDirUtf8());
    if (!text.empty() && text[0] != '/')
        text = U16ToUtf8(ZEVR_GetRuntimeDir()) + "/" + text;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

class PACKAGE_STATE_IMPL final : public PACKAGE_STATE
{
public:
    explicit PACKAGE_STATE_IMPL(int kind, bool expired = false) : mKind(kind), mExpired(expired) {}
    int IsExpired() const override { return mExpired ? 1 : 0; }
    uint32_t GetFlags(int, int) const override { return 0; }
    int GetKind() const override { return mKind; }

private:
    int mKind;
    bool mExpired;
};

class CONNECTOR final : public IPackageStateManager
{
public:
    // --- the thread -----------------------------------------------------------
    void EnsureThread()
    {
        // From our own callbacks, also while a stop joins the thread.
        if (IsOwnThread())
            return;
        std::unique_lock<std::mutex> lock(mThreadLock);
        EnsureThreadLocked(lock);
    }

    void Stop()
    {
        std::unique_lock<std::mutex> lock(mThreadLock);
        if (IsOwnThread())
        {
            // Called from one of our own callbacks: the loop ends after it, and
            // the next stop or start joins the thread.
            mStopping = true;
            DropState();
            return;
        }
        if (mJoining)
        {
            mJoined.wait(lock, [this] { return !mJoining; });
            return;
        }
        if (mThread.joinable())
            JoinThread(lock, true);
    }

    bool IsOwnThread() const { return std::this_thread::get_id() == mThreadId.load(); }

    // Queues task on the thread, starting it when needed. From another thread the
    // task is queued either before a stop's own task (and runs) or on the thread
    // started after the stop, never on a thread that has finished its queue.
    void Post(std::function<void()> task)
    {
        if (IsOwnThread())
        {
            Push(std::move(task));
            return;
        }
        std::unique_lock<std::mutex> lock(mThreadLock);
        EnsureThreadLocked(lock);
        Push(std::move(task));
    }

    // Runs task on the thread and waits for it (inline when already there).
    void RunAndWait(std::function<void()> task)
    {
        EnsureThread();
        if (IsOwnThread())
        {
            task();
            return;
        }
        std::mutex doneLock;
        std::condition_variable doneSignal;
        bool done = false;
        Post(
            [&]
            {
                task();
                std::lock_guard<std::mutex> lock(doneLock);
                done = true;
                doneSignal.notify_all();
            });
        std::unique_lock<std::mutex> lock(doneLock);
        doneSignal.wait(lock, [&] { return done; });
    }

    // --- the device connector ----------------------------------------------------
    void Restart()
    {
        EnsureThread();
        Post(
            [this]
            {
                if (mConnected)
                    Disconnect();
                mWatching = true;
                OpenMountTable();
                Scan();
            });
    }

    void Reconnect()
    {
        EnsureThread();
        Post(
            [this]
            {
                if (!mWatching || mSuspended)
                    return;
                if (mConnected)
                    Disconnect();
                Scan();
            });
    }

    // Set on the thread, so a look that is running when the suspend comes ends
    // before the call returns and none starts after it.
    void Suspend(bool suspend)
    {
        if (suspend)
        {
            RunAndWait([this] { mSuspended = true; });
            return;
        }
        EnsureThread();
        Post(
            [this]
            {
                mSuspended = false;
                if (mWatching)
                    Scan();
            });
    }

    void Rescan()
    {
        RunAndWait(
            [this]
            {
                if (mWatching)
                    Scan();
            });
    }

    // --- records -----------------------------------------------------------------
    ZEVSTATUS GetDevice(DEVICE_INFO& device)
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        if (!mConnected)
            return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
        device = mDevice.info;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    bool IsConnected()
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        return mConnected;
    }

    ZEVSTATUS GetSpace(std::map<std::u16string, uint64_t>& sizes, bool free)
    {
        std::string root, storage;
        {
            std::lock_guard<std::mutex> lock(mStateLock);
            if (!mConnected)
                return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
            root = U16ToUtf8(mDevice.info.rootPath);
            storage = mDevice.storageName;
        }
        struct statvfs info;
        if (::statvfs(root.c_str(), &info) != 0)
            return ZEVSTATUS_DEVICE_ERROR;
        uint64_t blocks = free ? info.f_bavail : info.f_blocks;
        sizes[*Utf8ToU16(storage)] = blocks * info.f_frsize;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    ZEVSTATUS Detach()
    {
        DEVICE_INFO device;
        {
            std::lock_guard<std::mutex> lock(mStateLock);
            if (!mConnected)
                return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
            device = mDevice.info;
        }
        if (device.connectionKind == DEVICE_CONNECTION_FOLDER)
            return ZEVSTATUS_SYSTEM_SUCCESS;
        if (!device.removable)
        {
            DebugLog({"backend", 2, __FILE__}, "volume \"%s\" is not removable: not detached",
                     U16ToUtf8(device.rootPath).c_str());
            return ZEVSTATUS_DEVICE_WARNING;
        }
        EnsureThread();
        Post([this, device] { DetachVolume(device); });
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    // --- content -----------------------------------------------------------------
    ZEVSTATUS GetContent(ZEV_COMPLETION_FUNCTOR* completion, bool refresh)
    {
        EnsureThread();
        Post(
            [this, completion, refresh]
            {
                std::unique_ptr<ZEV_COMPLETION_FUNCTOR> owned(completion);
                if (mStopping)
                {
                    if (owned)
                        owned->Invoke(ZEVSTATUS_SYSTEM_EINITIALIZE, 0, 0);
                    return;
                }
                bool changed = ReadContent();
                bool connected = IsConnected();
                ZEVSTATUS status = connected ? ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS)
                                             : ZEVSTATUS(ZEVSTATUS_DEVICE_ENOT_CONNECTED);
                if (owned)
                    owned->Invoke(status, 0, 0);
                if (!connected)
                    return;
                if (refresh)
                {
                    if (changed)
                        Fire(ZEV_EVENT_DEVICE_CONTENT_CHANGED);
                }
                else
                {
                    Fire(ZEV_EVENT_DEVICE_CONTENT_READY);
                    Fire(ZEV_EVENT_CONTENT_LIST_READY);
                }
            });
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    std::vector<OBJECT_PTR> GetObjects(bool device)
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        return device ? mDeviceObjects : mStoreObjects;
    }

    OBJECT_PTR FindObject(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        auto found = mByHandle.find(handle);
        return found == mByHandle.end() ? nullptr : found->second;
    }

    // --- IPackageStateManager ------------------------------------------------------
    bool IsInstallInProgress() override { return IsInstallRunning(); }
    void CancelInstall() override { CancelRunningInstall(); }
    void GetDeviceSoftwares(std::map<std::u16string, DEVICE_SOFTWARE>& softwares) override
    {
        softwares.clear();
        std::lock_guard<std::mutex> lock(mStateLock);
        for (const OBJECT_PTR& object : mDeviceObjects)
        {
            DEVICE_SOFTWARE software;
            software.handle = object->handle;
            auto type = object->properties.find(ZEV_PROP_CONTENT_TYPE);
            if (type != object->properties.end())
                software.type = type->second.text;
            auto version = object->info.find(u"META_CONTENT_DISPLAYVERSION");
            if (version != object->info.end())
                software.version = version->second;
            softwares[Utf8ToU16(object->id).value_or(u"")] = software;
        }
    }
    void DumpPackageList(int) override
    {
        for (bool device : {true, false})
        {
            for (const OBJECT_PTR& object : GetObjects(device))
                DebugLog({"backend", 3, __FILE__}, "package %u %s %s (%llu bytes)", object->handle,
                         device ? "DEVICE" : "STORE", object->id.c_str(),
                         static_cast<unsigned long long>(object->size));
        }
    }
    PACKAGE_STATE* GetPackageState(uint32_t handle) override
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        for (const OBJECT_PTR& object : mDeviceObjects)
        {
            if (object->handle == handle)
                return new PACKAGE_STATE_IMPL(PACKAGE_STATE::KIND_ON_DEVICE);
        }
        for (const OBJECT_PTR& object : mStoreObjects)
        {
            if (object->handle != handle)
                continue;
            for (const OBJECT_PTR& onDevice : mDeviceObjects)
            {
                if (onDevice->id == object->id)
                    return new PACKAGE_STATE_IMPL(PACKAGE_STATE::KIND_ON_DEVICE);
            }
            return new PACKAGE_STATE_IMPL(PACKAGE_STATE::KIND_INSTALL);
        }
        // A version the install side offers.
        bool expired = false;
        int kind = InstallPackageKind(handle, expired);
        return kind != 0 ? new PACKAGE_STATE_IMPL(kind, expired) : nullptr;
    }

private:
    void EnsureThreadLocked(std::unique_lock<std::mutex>& lock)
    {
        mJoined.wait(lock, [this] { return !mJoining; });
        if (mThread.joinable())
        {
            if (!mStopping)
                return;
            JoinThread(lock, false); // stopped from its own callback, it is ending
        }
        EnsureRepository();
        {
            std::lock_guard<std::mutex> queueLock(mQueueLock);
            mWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        }
        mStopping = false;
        ++mGeneration;
        mThread = std::thread([this] { Run(); });
    }

    // Joins the thread with the lock released (asking it to stop first where
    // needed). Meanwhile callers on other threads wait for the end of the join
    // instead of starting a second thread beside the one that is ending.
    void JoinThread(std::unique_lock<std::mutex>& lock, bool askStop)
    {
        mJoining = true;
        // A thread that ends by itself leaves the task unrun: the generation keeps
        // it from stopping the next thread.
        uint64_t generation = mGeneration;
        lock.unlock();
        if (askStop)
            Push(
                [this, generation]
                {
                    if (mGeneration == generation)
                        mStopping = true;
                });
        mThread.join();
        {
            std::lock_guard<std::mutex> queueLock(mQueueLock);
            ::close(mWake);
            mWake = -1;
        }
        DropState();
        lock.lock();
        mJoining = false;
        mJoined.notify_all();
    }

    // The connected device is dropped silently; on the thread or after its end.
    void DropState()
    {
        {
            std::lock_guard<std::mutex> stateLock(mStateLock);
            mConnected = false;
            mDeviceObjects.clear();
            mStoreObjects.clear();
            mByHandle.clear();
        }
        mConnectedRoot.clear();
        mWatching = false;
        mSuspended = false;
    }

    void Push(std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        mQueue.push_back(std::move(task));
        uint64_t one = 1;
        if (mWake >= 0)
            (void)::write(mWake, &one, sizeof(one));
    }

    void Run()
    {
        mThreadId = std::this_thread::get_id();
        ::pthread_setname_np(::pthread_self(), "backend");
        while (!mStopping)
        {
            int interval = Interval();
            auto now = std::chrono::steady_clock::now();
            int timeout = -1;
            if (mWatching)
                timeout = static_cast<int>(std::max<int64_t>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(mNextScan - now).count()));
            pollfd fds[2] = {{mWake, POLLIN, 0}, {mMountFd, POLLPRI, 0}};
            int count = ::poll(fds, mMountFd >= 0 ? 2 : 1, timeout);
            if (count > 0 && (fds[0].revents & POLLIN))
            {
                uint64_t value;
                (void)::read(mWake, &value, sizeof(value));
            }
            RunQueue();
            if (mStopping)
                break;
            bool mountsChanged = mMountFd >= 0 && count > 0 && (fds[1].revents & (POLLPRI | POLLERR));
            if (mountsChanged && mSuspended)
                (void)ReadMountTable(); // reading re-arms the kernel's change signal
            if (mWatching && (mountsChanged || std::chrono::steady_clock::now() >= mNextScan))
            {
                Scan();
                // Also while suspended: the next look waits its interval.
                mNextScan = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval);
            }
        }
        RunQueue(); // waiters and completions still queued get their answer
        if (mMountFd >= 0)
            ::close(mMountFd);
        mMountFd = -1;
        mThreadId = std::thread::id();
    }

    // Only the volume the call was about, while it is still the connected device:
    // the device may have gone, or another taken its place, since the call.
    void DetachVolume(const DEVICE_INFO& asked)
    {
        std::string blockDevice;
        {
            std::lock_guard<std::mutex> lock(mStateLock);
            if (!mConnected || mDevice.info.swid != asked.swid || mDevice.info.rootPath != asked.rootPath ||
                !mDevice.info.removable)
                return;
            blockDevice = mBlockDevice;
        }
        const std::string& mountPoint = mConnectedRoot;
        if (blockDevice.compare(0, 5, "/dev/") != 0 || mountPoint.empty() || mountPoint[0] != '/')
            return;
        bool done =
            RunProgram({"udisksctl", "unmount", "--block-device=" + blockDevice, "--no-user-interaction"}) ||
            RunProgram({"umount", "--", mountPoint});
        if (!done)
            DebugLog({"backend", 1, __FILE__}, "volume \"%s\" could not be detached", mountPoint.c_str());
        if (mWatching)
            Scan();
    }

    // Clamped before it narrows to int: a huge setting must not wrap to a small
    // or negative interval and make the look run without pause.
    static int Interval()
    {
        return static_cast<int>(std::clamp<int64_t>(GetConfigNumber("devices", "rescan_interval_ms", 2000),
                                                    kMinimumIntervalMs, kMaximumIntervalMs));
    }

    void RunQueue()
    {
        while (true)
        {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mQueueLock);
                if (mQueue.empty())
                    return;
                task = std::move(mQueue.front());
                mQueue.pop_front();
            }
            task();
        }
    }

    void Fire(ZEVEventType id, intptr_t first = 0)
    {
        if (!mStopping)
            ZEVR_FireEvent(nullptr, id, first, nullptr);
    }

    // The kernel's own table tells changes by POLLPRI; a file of ours is read again
    // at each look instead.
    void OpenMountTable()
    {
        if (mMountFd >= 0)
            ::close(mMountFd);
        mMountFd = -1;
        mMountTable = kDefaultMountTable;
        for (const auto& [key, value] : GetConfigTexts("devices"))
        {
            if (key == "mount_table" && !value.empty())
                mMountTable = U16ToUtf8(value);
        }
        if (mMountTable.compare(0, 6, "/proc/") == 0)
            mMountFd = ::open(mMountTable.c_str(), O_RDONLY | O_CLOEXEC);
    }

    std::string ReadMountTable()
    {
        if (mMountFd < 0)
            return ReadWholeFile(mMountTable, 16u << 20).value_or(std::string());
        std::string text;
        ::lseek(mMountFd, 0, SEEK_SET);
        char buffer[8192];
        ssize_t got;
        while ((got = ::read(mMountFd, buffer, sizeof(buffer))) > 0)
            text.append(buffer, static_cast<size_t>(got));
        return text;
    }

    std::vector<CANDIDATE> Candidates()
    {
        std::vector<CANDIDATE> candidates;
        for (const auto& [key, value] : GetConfigTexts("devices"))
        {
            if (key.compare(0, 6, "folder") == 0 && !value.empty())
                candidates.push_back({ExpandFolder(value), DEVICE_CONNECTION_FOLDER, {}});
        }
        for (const MOUNT_ENTRY& entry : ParseMountTable(ReadMountTable()))
            candidates.push_back({entry.mountPoint, DEVICE_CONNECTION_VOLUME, entry.device});
        return candidates;
    }

    void Scan()
    {
        if (mStopping || mSuspended)
            return;
        mNextScan = std::chrono::steady_clock::now() + std::chrono::milliseconds(Interval());
        std::vector<CANDIDATE> candidates = Candidates();
        if (mConnected)
        {
            bool present = false;
            for (const CANDIDATE& candidate : candidates)
                present = present || candidate.root == mConnectedRoot;
            auto stamp = StampOf(mConnectedRoot + "/" + kDescriptorFile);
            if (present && stamp && *stamp == mConnectedStamp)
                return;
            DebugLog({"backend", 3, __FILE__}, "device at \"%s\" is gone or changed", mConnectedRoot.c_str());
            Disconnect();
        }
        for (const CANDIDATE& candidate : candidates)
        {
            std::string descriptor = candidate.root + "/" + kDescriptorFile;
            auto stamp = StampOf(descriptor);
            if (!stamp)
                continue;
            std::string error;
            auto device = ReadDeviceDescriptor(candidate.root, error);
            if (!device)
            {
                // Said once per version of the file, not at every look.
                std::string key = candidate.root + "|" + std::to_string(stamp->modified) + "|" +
                                  std::to_string(stamp->size) + "|" + std::to_string(stamp->inode);
                if (mRefused.insert(key).second)
                    DebugLog({"backend", 2, __FILE__}, "\"%s\" is not a device: %s", candidate.root.c_str(),
                             error.c_str());
                continue;
            }
            device->info.connectionKind = candidate.connectionKind;
            device->info.removable = candidate.connectionKind == DEVICE_CONNECTION_VOLUME &&
                                     IsRemovableBlockDevice(candidate.blockDevice);
            Connect(*device, candidate, *stamp);
            return;
        }
    }

    // Objects get handles that stay theirs for the life of the process.
    uint32_t HandleFor(const std::string& key)
    {
        auto [entry, added] = mHandles.emplace(key, mNextHandle);
        if (added)
            ++mNextHandle;
        return entry->second;
    }

    std::vector<OBJECT_PTR> Number(std::vector<std::shared_ptr<CONTENT_OBJECT>> read,
                                   const std::string& prefix)
    {
        std::vector<OBJECT_PTR> objects;
        objects.reserve(read.size());
        for (auto& object : read)
        {
            object->handle = HandleFor(prefix + object->id);
            objects.push_back(std::move(object));
        }
        return objects;
    }

    static bool SameObjects(const std::vector<OBJECT_PTR>& a, const std::vector<OBJECT_PTR>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (!(*a[i] == *b[i]))
                return false;
        }
        return true;
    }

    // Reads both locations again; true when the device's objects changed.
    bool ReadContent()
    {
        auto store = ReadContentObjects(WorkingDirUtf8() + "/store");
        std::string root, swid;
        bool connected;
        {
            std::lock_guard<std::mutex> lock(mStateLock);
            connected = mConnected;
            root = mConnectedRoot;
            swid = U16ToUtf8(mDevice.info.swid);
        }
        std::vector<std::shared_ptr<CONTENT_OBJECT>> device;
        if (connected)
            device = ReadContentObjects(root);
        std::lock_guard<std::mutex> lock(mStateLock);
        std::vector<OBJECT_PTR> storeObjects = Number(std::move(store), "STORE:");
        std::vector<OBJECT_PTR> deviceObjects = Number(std::move(device), "DEVICE:" + swid + "/");
        bool changed = connected && !SameObjects(deviceObjects, mDeviceObjects);
        mStoreObjects = std::move(storeObjects);
        if (mConnected)
            mDeviceObjects = std::move(deviceObjects);
        Index();
        return changed;
    }

    void Index()
    {
        mByHandle.clear();
        for (const OBJECT_PTR& object : mDeviceObjects)
            mByHandle[object->handle] = object;
        for (const OBJECT_PTR& object : mStoreObjects)
            mByHandle[object->handle] = object;
    }

    void Connect(const DEVICE_DESCRIPTION& device, const CANDIDATE& candidate, const FILE_STAMP& stamp)
    {
        auto objects = ReadContentObjects(candidate.root);
        auto store = ReadContentObjects(WorkingDirUtf8() + "/store");
        {
            std::lock_guard<std::mutex> lock(mStateLock);
            mDeviceObjects = Number(std::move(objects), "DEVICE:" + U16ToUtf8(device.info.swid) + "/");
            mStoreObjects = Number(std::move(store), "STORE:");
            Index();
            mDevice = device;
            mBlockDevice = candidate.blockDevice;
            mConnected = true;
        }
        mConnectedRoot = candidate.root;
        mConnectedStamp = stamp;
        DebugLog({"backend", 3, __FILE__}, "device \"%s\" (%s) connected at \"%s\"",
                 U16ToUtf8(device.info.displayName).c_str(), U16ToUtf8(device.info.swid).c_str(),
                 candidate.root.c_str());
        Fire(ZEV_EVENT_DEVICE_CONNECTED);
        Fire(ZEV_EVENT_DEVICE_INFO_READY, static_cast<intptr_t>(ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS).code));
        Fire(ZEV_EVENT_DEVICE_CHANGED);
        Fire(ZEV_EVENT_DEVICE_READY, 1);
        Fire(ZEV_EVENT_DEVICE_CONTENT_CHANGED);
        Fire(ZEV_EVENT_900087);
        Fire(ZEV_EVENT_EXPIRED_CONTENT, reinterpret_cast<intptr_t>(KeepExpiredList()));
        Fire(ZEV_EVENT_900100);
    }

    void Disconnect()
    {
        {
            std::lock_guard<std::mutex> lock(mStateLock);
            mConnected = false;
            mDeviceObjects.clear();
            Index();
        }
        mConnectedRoot.clear();
        DebugLog({"backend", 3, __FILE__}, "device disconnected");
        Fire(ZEV_EVENT_DEVICE_DISCONNECTED);
    }

    // Expired-content reports are queued by their receivers and read later: the
    // lists live until the process ends (one small list per connect).
    const ZEV_EXPIRED_CONTENT_LIST* KeepExpiredList()
    {
        std::lock_guard<std::mutex> lock(mPayloadLock);
        mExpiredLists.push_back(std::make_unique<ZEV_EXPIRED_CONTENT_LIST>());
        return mExpiredLists.back().get();
    }

    // The thread and its queue.
    std::mutex mThreadLock;
    std::condition_variable mJoined;
    bool mJoining = false;                // a stop joins the thread (under mThreadLock)
    std::atomic<uint64_t> mGeneration{0}; // counts the threads started
    std::thread mThread;
    std::atomic<std::thread::id> mThreadId{};
    std::atomic<bool> mStopping{false};
    int mWake = -1;
    std::mutex mQueueLock;
    std::deque<std::function<void()>> mQueue;

    // Used on the thread only.
    std::atomic<bool> mWatching{false};
    std::atomic<bool> mSuspended{false};
    std::chrono::steady_clock::time_point mNextScan;
    std::string mMountTable = kDefaultMountTable;
    int mMountFd = -1;
    std::string mConnectedRoot;
    FILE_STAMP mConnectedStamp;
    std::set<std::string> mRefused;

    // What the calls read, under the state lock.
    std::mutex mStateLock;
    bool mConnected = false;
    DEVICE_DESCRIPTION mDevice;
    std::string mBlockDevice;
    std::vector<OBJECT_PTR> mDeviceObjects;
    std::vector<OBJECT_PTR> mStoreObjects;
    std::unordered_map<uint32_t, OBJECT_PTR> mByHandle;
    std::map<std::string, uint32_t> mHandles;
    uint32_t mNextHandle = 1;

    std::mutex mPayloadLock;
    std::vector<std::unique_ptr<ZEV_EXPIRED_CONTENT_LIST>> mExpiredLists;
};

CONNECTOR& Connector()
{
    static CONNECTOR* connector = new CONNECTOR(); // outlives every caller, even at exit
    return *connector;
}

void FillObject(const CONTENT_OBJECT& source, _ZEVROBJECT& object)
{
    object.handle = source.handle;
    object.properties.clear();
    for (const auto& [id, value] : source.properties)
    {
        switch (value.kind)
        {
        case PROPERTY_VALUE::TEXT:
            object.properties.emplace_back(RK_TYPE_STRING).value.SetString(value.text);
            break;
        case PROPERTY_VALUE::INT:
            object.properties.emplace_back(RK_TYPE_INT).value.SetInt(static_cast<int32_t>(value.number));
            break;
        case PROPERTY_VALUE::INT64:
            object.properties.emplace_back(RK_TYPE_INT64).value.SetInt64(value.number);
            break;
        case PROPERTY_VALUE::BOOL:
            object.properties.emplace_back(RK_TYPE_BOOL).value.SetBool(value.number != 0);
            break;
        }
        object.properties.back().id = _ZEVPROPID(id);
    }
}

} // namespace

void StopConnector()
{
    Connector().Stop();
}

} // namespace backend_detail

using namespace backend_detail;

ZEVSTATUS ZEVR_RestartDeviceManager()
{
    Connector().Restart();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetConnectedDevice(DEVICE_INFO& device)
{
    return Connector().GetDevice(device);
}

ZEVSTATUS ZEVR_GetDevice(DEVICE_INFO& device)
{
    return Connector().GetDevice(device);
}

int ZEVR_IsDeviceConnected()
{
    return Connector().IsConnected() ? 1 : 0;
}

ZEVSTATUS ZEVR_DetachDeviceVolume()
{
    return Connector().Detach();
}

ZEVSTATUS ZEVR_GetFreeSpaceByDrive(std::map<std::u16string, uint64_t>& sizes, int)
{
    return Connector().GetSpace(sizes, true);
}

ZEVSTATUS ZEVR_GetTotalSpaceByDrive(std::map<std::u16string, uint64_t>& sizes)
{
    return Connector().GetSpace(sizes, false);
}

ZEVSTATUS ZEVR_ReconnectDevice()
{
    Connector().Reconnect();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_SuspendDeviceConnector()
{
    Connector().Suspend(true);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_ResumeDeviceConnector()
{
    Connector().Suspend(false);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

bool ZEVR_IsDeviceScanCompleted()
{
    return Connector().IsConnected();
}

ZEVSTATUS ZEVR_GetStoreSpace(uint64_t& freeBytes, uint64_t& totalBytes)
{
    std::string folder = WorkingDirUtf8();
    struct statvfs info;
    if (::statvfs(folder.c_str(), &info) != 0)
        return ZEVSTATUS_SYSTEM_ERROR;
    freeBytes = uint64_t(info.f_bavail) * info.f_frsize;
    totalBytes = uint64_t(info.f_blocks) * info.f_frsize;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

void ZEVR_RescanDevices()
{
    Connector().Rescan();
}

void ZEVR_WaitForBackendIdle()
{
    Connector().RunAndWait([] {});
}

bool ZEVR_IsBackendThread()
{
    return Connector().IsOwnThread();
}

ZEVSTATUS ZEVR_GetContent(ZEV_COMPLETION_FUNCTOR* completion)
{
    return Connector().GetContent(completion, false);
}

ZEVSTATUS ZEVR_RefreshDeviceContents(ZEV_COMPLETION_FUNCTOR* completion)
{
    return Connector().GetContent(completion, true);
}

ZEVSTATUS ZEVR_GetPackages(std::list<_ZEVROBJECT>& packages, const std::u16string& location)
{
    packages.clear();
    bool device = location == u"DEVICE";
    if (!device && location != u"STORE")
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    if (device && !Connector().IsConnected())
        return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
    for (const OBJECT_PTR& object : Connector().GetObjects(device))
        FillObject(*object, packages.emplace_back());
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetContentInfo(const _ZEVROBJECT& object, std::map<std::u16string, std::u16string>& info)
{
    OBJECT_PTR found = Connector().FindObject(object.handle);
    if (!found)
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    for (const auto& [key, value] : found->info)
        info[key] = value;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_GetObjectByHandle(uint32_t handle, _ZEVROBJECT& object, int)
{
    OBJECT_PTR found = handle != 0 ? Connector().FindObject(handle) : nullptr;
    if (!found)
    {
        object.handle = 0;
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    }
    FillObject(*found, object);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

namespace
{
// Content types by main type: the icon index and whether the short name is shown.
struct TYPE_ROW
{
    const char16_t* mainType;
    int icon;
    bool simpleName;
};
const TYPE_ROW kTypes[] = {
    {u"x-map", 0, false},      {u"x-poi", 1, false},         {u"x-guidance-voice", 2, true},
    {u"x-landmark", 3, false}, {u"x-speedcam", 4, false},    {u"x-skin", 5, true},
    {u"x-software", 6, true},  {u"x-gui-language", 7, true},
};

const TYPE_ROW* FindType(const std::u16string& type)
{
    std::u16string main = type.substr(0, type.find(u'/'));
    for (const TYPE_ROW& row : kTypes)
    {
        if (main == row.mainType)
            return &row;
    }
    return nullptr;
}
} // namespace

bool ZEVR_HasSimpleName(const std::u16string& type)
{
    const TYPE_ROW* row = FindType(type);
    return row != nullptr && row->simpleName;
}

int ZEVR_GetIconTypeIdx(const WSTRING& type)
{
    const TYPE_ROW* row = FindType(std::u16string(type.c_str()));
    return row != nullptr ? row->icon : -1;
}

ZEVSTATUS ZEVR_GetAbstractionLayer(IPackageStateManager*& manager)
{
    manager = &Connector();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}
