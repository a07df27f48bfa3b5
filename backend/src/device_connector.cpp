/*
 * Looks for a device and an update disc among the candidate mount places, keeps at most one of
 * each, and tells the rest of the program by events. Looks, connects, disconnects and content
 * reads run on mThread; OnWake starts a look when mounts change or the interval has passed. Scan
 * compares the descriptor file's stamp with the remembered one and calls Connect or Disconnect,
 * which update the content index and the state before they fire events. mStateLock guards the
 * state that calls from other threads copy out; it is not held during disk access or events.
 * Looking begins with Restart.
 */
#include "device_connector.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "backend/zevr_config.h"
#include "backend/zevr_events.h"
#include "backend_internal.h"
#include "backend_text.h"
#include "baselib/debugtools/debug_logger.h"

extern char** environ;

namespace backend_detail
{
namespace
{

constexpr int kMinimumIntervalMs = 1000;
// A day is 86400000 ms, which fits an int.
constexpr int kMaximumIntervalMs = 24 * 3600 * 1000;

std::optional<FILE_STAMP> StampOf(const std::string& path)
{
    struct stat info;
    // stat follows links, so the stamp is that of the file behind a link; anything but a regular
    // file counts as missing.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Device, inode, size and time together tell a replaced or rewritten file from the one seen
    // before. The seconds are widened to 64 bits before the product: 5 s and 7 ns give 5000000007.
    return FILE_STAMP{info.st_dev, info.st_ino, info.st_size,
                      int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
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
    // A signal may interrupt the wait; without the repeat the exit code would be lost and the
    // child left unreaped. The calling thread blocks until the program ends.
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR)
    {
    }
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Clamped before it narrows to int: a huge setting must not wrap to a small
// or negative interval and make the look run without pause.
int Interval()
{
    // A missing or non-integer setting gives 2000; 500 is raised to 1000.
    return static_cast<int>(std::clamp<int64_t>(GetConfigNumber("devices", "rescan_interval_ms", 2000),
                                                kMinimumIntervalMs, kMaximumIntervalMs));
}

} // namespace

void CONNECTOR::Restart()
{
    mThread.Ensure();
    mThread.Post(
        [this]
        {
            // Dropped first so that Scan reports even an unchanged device as a new connect.
            if (mConnected)
                Disconnect();
            mWatching = true;
            mWatch.Open();
            Scan();
            ScanDisc();
        });
}

void CONNECTOR::Reconnect()
{
    mThread.Ensure();
    mThread.Post(
        [this]
        {
            // Unlike Restart this does not begin the watching and leaves the disc alone: before
            // the first Restart, or while suspended, it does nothing.
            if (!mWatching || mSuspended)
                return;
            if (mConnected)
                Disconnect();
            Scan();
        });
}

void CONNECTOR::Suspend(bool suspend)
{
    if (suspend)
    {
        // The flag makes Scan and ScanDisc return at once. A connected device stays connected
        // meanwhile, even when it is pulled, and the Scan after the resume finds out. Content
        // reads go on.
        mThread.RunAndWait([this] { mSuspended = true; });
        return;
    }
    mThread.Ensure();
    mThread.Post(
        [this]
        {
            mSuspended = false;
            if (mWatching)
                Scan();
        });
}

void CONNECTOR::Rescan()
{
    mThread.RunAndWait(
        [this]
        {
            if (mWatching)
            {
                Scan();
                ScanDisc();
            }
        });
}

ZEVSTATUS CONNECTOR::GetDevice(DEVICE_INFO& device)
{
    std::lock_guard<std::mutex> lock(mStateLock);
    if (!mConnected)
        return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
    device = mDevice.info;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS CONNECTOR::GetAnyDevice(DEVICE_INFO& device)
{
    std::lock_guard<std::mutex> lock(mStateLock);
    if (!mConnected && !mIncompatible)
        return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
    device = mConnected ? mDevice.info : *mIncompatible;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

bool CONNECTOR::IsConnected()
{
    std::lock_guard<std::mutex> lock(mStateLock);
    return mConnected;
}

std::string CONNECTOR::DiscRoot()
{
    std::lock_guard<std::mutex> lock(mStateLock);
    return mDiscRoot;
}

ZEVSTATUS CONNECTOR::CheckWritable()
{
    std::string root;
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        if (!mConnected)
            return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
        if (mDevice.info.writeProtected)
            return ZEVSTATUS_DEVICE_EWRITE_PROTECTED;
        root = U16ToUtf8(mDevice.info.rootPath);
    }
    // Looked at again each time: a card the kernel remounted read-only after an
    // error stays connected, and nothing may start writing to it.
    return IsWriteProtected(root) ? ZEVSTATUS(ZEVSTATUS_DEVICE_EWRITE_PROTECTED)
                                  : ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
}

ZEVSTATUS CONNECTOR::GetSpace(std::map<std::u16string, uint64_t>& sizes, bool free)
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
    // f_bavail leaves out the blocks reserved for the superuser. Both counts are in units of
    // f_frsize: 1000 blocks of 4096 bytes give 4096000.
    uint64_t blocks = free ? info.f_bavail : info.f_blocks;
    sizes[*Utf8ToU16(storage)] = blocks * info.f_frsize;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS CONNECTOR::Detach()
{
    DEVICE_INFO device;
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        if (!mConnected)
            return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
        device = mDevice.info;
    }
    // A device that is a plain folder has nothing to unmount, so the call succeeds without doing
    // anything.
    if (device.connectionKind == DEVICE_CONNECTION_FOLDER)
        return ZEVSTATUS_SYSTEM_SUCCESS;
    if (!device.removable)
    {
        DebugLog({"backend", 2, __FILE__}, "volume \"%s\" is not removable: not detached",
                 U16ToUtf8(device.rootPath).c_str());
        return ZEVSTATUS_DEVICE_WARNING;
    }
    mThread.Ensure();
    // Success means the request is queued. The task holds a copy of the device, which DetachVolume
    // compares with the one connected by then.
    mThread.Post([this, device] { DetachVolume(device); });
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS CONNECTOR::GetContent(ZEV_COMPLETION_FUNCTOR* completion, bool refresh)
{
    mThread.Ensure();
    mThread.Post(
        [this, completion, refresh]
        {
            // The task owns the completion from here on and deletes it on each way out; a null one
            // is allowed. The call itself returns success, and the real status goes to the
            // completion.
            std::unique_ptr<ZEV_COMPLETION_FUNCTOR> owned(completion);
            if (mThread.Stopping())
            {
                // While stopping, the caller is still answered, so it does not wait for a
                // completion that would not come.
                if (owned)
                    owned->Invoke(ZEVSTATUS_SYSTEM_EINITIALIZE, 0, 0);
                return;
            }
            bool changed = ReadContent();
            bool connected = IsConnected();
            ZEVSTATUS status =
                connected ? ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS) : ZEVSTATUS(ZEVSTATUS_DEVICE_ENOT_CONNECTED);
            if (owned)
                owned->Invoke(status, 0, 0);
            if (!connected)
                return;
            // A refresh is told only when the device's objects changed; a plain read is told each
            // time.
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

std::future<std::vector<OBJECT_PTR>> CONNECTOR::DeviceObjectsNow()
{
    auto read = std::make_shared<std::promise<std::vector<OBJECT_PTR>>>();
    std::future<std::vector<OBJECT_PTR>> objects = read->get_future();
    auto task = [this, read]
    {
        // When stopping, the read is left out but the promise is still met, with what the index
        // holds at that time, so the future does not stay open.
        if (!mThread.Stopping() && ReadContent())
            Fire(ZEV_EVENT_DEVICE_CONTENT_CHANGED);
        read->set_value(IsConnected() ? mContent.GetObjects(true) : std::vector<OBJECT_PTR>());
    };
    // Run on the spot on the connector's own thread: a caller there that waited for a posted task
    // would block the thread that has to run it.
    if (mThread.IsOwnThread())
        task();
    else
        mThread.Post(std::move(task));
    return objects;
}

void CONNECTOR::OnStarting()
{
    EnsureRepository();
}

int CONNECTOR::TimeoutMs()
{
    if (!mWatching)
        return -1;
    auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(mNextScan - std::chrono::steady_clock::now());
    // A look that is overdue gives 0 and not a negative number, which could be mixed up with the
    // -1 above.
    return static_cast<int>(std::max<int64_t>(0, wait.count()));
}

void CONNECTOR::OnWake(bool mountsChanged)
{
    int interval = Interval();
    if (mountsChanged && mSuspended)
        (void)mWatch.Read(); // reading re-arms the kernel's change signal
    // The time is set here as well because a suspended Scan returns before it sets mNextScan; left
    // in the past, TimeoutMs would answer 0 again and again.
    if (mWatching && (mountsChanged || std::chrono::steady_clock::now() >= mNextScan))
    {
        Scan();
        ScanDisc();
        // Also while suspended: the next look waits its interval.
        mNextScan = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval);
    }
}

// The connected device is dropped silently; on the thread or after its end.
void CONNECTOR::OnStopped()
{
    {
        std::lock_guard<std::mutex> stateLock(mStateLock);
        mConnected = false;
    }
    {
        std::lock_guard<std::mutex> stateLock(mStateLock);
        mDiscRoot.clear();
    }
    mContent.Clear();
    mConnectedRoot.clear();
    mWatching = false;
    mSuspended = false;
}

// Only the volume the call was about, while it is still the connected device:
// the device may have gone, or another taken its place, since the call.
void CONNECTOR::DetachVolume(const DEVICE_INFO& asked)
{
    std::string blockDevice;
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        if (!mConnected || mDevice.info.swid != asked.swid || mDevice.info.rootPath != asked.rootPath ||
            !mDevice.info.removable)
            return;
        blockDevice = mBlockDevice;
    }
    // The Scan at the end may clear mConnectedRoot, so mountPoint is not to be used after it.
    const std::string& mountPoint = mConnectedRoot;
    if (blockDevice.compare(0, 5, "/dev/") != 0 || mountPoint.empty() || mountPoint[0] != '/')
        return;
    // umount is tried only when udisksctl could not be run or failed. Its "--" ends the options,
    // so the mount point is taken as a path whatever it begins with.
    bool done =
        RunProgram({"udisksctl", "unmount", "--block-device=" + blockDevice, "--no-user-interaction"}) ||
        RunProgram({"umount", "--", mountPoint});
    if (!done)
        DebugLog({"backend", 1, __FILE__}, "volume \"%s\" could not be detached", mountPoint.c_str());
    if (mWatching)
        Scan();
}

void CONNECTOR::Fire(ZEVEventType id, intptr_t first)
{
    if (!mThread.Stopping())
        ZEVR_FireEvent(nullptr, id, first, nullptr);
}

void CONNECTOR::Scan()
{
    if (mThread.Stopping() || mSuspended)
        return;
    // Set before the ways out below, so each of them leaves a next look planned.
    mNextScan = std::chrono::steady_clock::now() + std::chrono::milliseconds(Interval());
    std::vector<CANDIDATE> candidates = mWatch.Candidates();
    if (mConnected)
    {
        bool present = false;
        for (const CANDIDATE& candidate : candidates)
            present = present || candidate.root == mConnectedRoot;
        auto stamp = StampOf(mConnectedRoot + "/" + kDescriptorFile);
        // The device stays as it is when its place is still offered and its descriptor is the same
        // file. Otherwise it is dropped, and the same pass goes on to look for one, so a rewritten
        // descriptor gives a disconnect followed by a connect.
        if (present && stamp && *stamp == mConnectedStamp)
            return;
        DebugLog({"backend", 3, __FILE__}, "device at \"%s\" is gone or changed", mConnectedRoot.c_str());
        Disconnect();
    }
    std::optional<DEVICE_INFO> incompatible;
    bool reportIncompatible = false;
    // A refusal is remembered while its place keeps offering that file: a
    // device pulled and plugged in again is a new connect, told again.
    std::set<std::string> refused;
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
            const bool first = mRefused.count(key) == 0 && refused.count(key) == 0;
            // The key names place and version, such as "/media/a|5000000007|120|42" for root,
            // time, size and inode. An entry from the last look or from this one means the refusal
            // was logged already.
            refused.insert(key);
            if (first)
                DebugLog({"backend", 2, __FILE__}, "\"%s\" is not a device: %s", candidate.root.c_str(),
                         error.c_str());
            // A device made for a newer program is told to the user, once per version of its file.
            if (!incompatible && (incompatible = ReadIncompatibleDescriptor(candidate.root)))
                reportIncompatible = first;
            continue;
        }
        // The first readable descriptor wins and ends the pass. The refusals are forgotten, so
        // those still there are logged anew once this device is gone.
        mRefused.clear();
        device->info.connectionKind = candidate.connectionKind;
        // A device that is no volume does not count as removable, which also keeps DetachVolume
        // from unmounting it.
        device->info.removable = candidate.connectionKind == DEVICE_CONNECTION_VOLUME &&
                                 IsRemovableBlockDevice(candidate.blockDevice);
        device->info.writeProtected = candidate.readOnly || IsWriteProtected(candidate.root);
        SetIncompatible(std::nullopt);
        Connect(*device, candidate, *stamp);
        return;
    }
    mRefused = std::move(refused);
    // Set before the event, so a receiver that asks GetAnyDevice finds the device it is told
    // about.
    SetIncompatible(incompatible);
    if (incompatible && reportIncompatible)
        Fire(ZEV_EVENT_INCOMPATIBLE_DEVICE);
}

void CONNECTOR::SetIncompatible(const std::optional<DEVICE_INFO>& device)
{
    std::lock_guard<std::mutex> lock(mStateLock);
    mIncompatible = device;
}

void CONNECTOR::ScanDisc()
{
    if (mThread.Stopping() || mSuspended)
        return;
    std::string root;
    FILE_STAMP stamp;
    std::u16string name;
    for (const CANDIDATE& candidate : mWatch.DiscCandidates())
    {
        auto found = StampOf(candidate.root + "/" + kDiscDescriptorFile);
        if (!found)
            continue;
        if (candidate.root == mDiscRoot && *found == mDiscStamp)
            return; // the same disc as before
        std::string error;
        auto read = ReadDiscDescriptor(candidate.root, error);
        if (!read)
        {
            // These keys are not dropped when the disc goes, so a refused disc is logged once for
            // each time stamp of its file at that place.
            std::string key = "disc|" + candidate.root + "|" + std::to_string(found->modified);
            if (mRefusedDiscs.insert(key).second)
                DebugLog({"backend", 2, __FILE__}, "\"%s\" is not an update disc: %s", candidate.root.c_str(),
                         error.c_str());
            continue;
        }
        root = candidate.root;
        stamp = *found;
        name = *read;
        break;
    }
    if (root.empty() && mDiscRoot.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mDiscRoot = root;
    }
    mDiscStamp = stamp;
    if (root.empty())
    {
        mContent.SetDisc(nullptr, {});
        DebugLog({"backend", 3, __FILE__}, "update disc removed");
        Fire(ZEV_EVENT_DVD_CHANGED, 0);
        return;
    }
    // The index has to hold the disc before KeepDiscContent runs, since that takes the objects
    // from it.
    mContent.SetDisc(&root, U16ToUtf8(name));
    DebugLog({"backend", 3, __FILE__}, "update disc \"%s\" at \"%s\"", U16ToUtf8(name).c_str(), root.c_str());
    Fire(ZEV_EVENT_DVD_CHANGED, reinterpret_cast<intptr_t>(KeepDiscContent()));
}

// The disc's objects grouped by main type. Receivers copy it during the
// delivery; it lives until the process ends all the same (one per disc change).
const DVD_CONTENT* CONNECTOR::KeepDiscContent()
{
    auto content = std::make_unique<DVD_CONTENT>();
    for (const OBJECT_PTR& object : mContent.GetDiscObjects())
    {
        _ZEVROBJECT record;
        if (ZEVR_GetObjectByHandle(object->handle, record, 0).Failed())
            continue;
        auto type = object->properties.find(ZEV_PROP_CONTENT_TYPE);
        std::u16string group = type != object->properties.end() ? type->second.text : u"";
        // "a/b" is grouped under "a"; without a slash find gives npos and the whole type is kept.
        // An object without a type goes to the group with the empty name.
        group = group.substr(0, group.find(u'/'));
        (*content)[group].push_back(std::move(record));
    }
    std::lock_guard<std::mutex> lock(mPayloadLock);
    mDiscContents.push_back(std::move(content));
    return mDiscContents.back().get();
}

// Reads both locations again; true when the device's objects changed.
bool CONNECTOR::ReadContent()
{
    std::string root, swid;
    bool connected;
    {
        // Root and swid are copied together under the lock, and the disk is read after it. Without
        // a device the store is still read, and the result is false.
        std::lock_guard<std::mutex> lock(mStateLock);
        connected = mConnected;
        root = mConnectedRoot;
        swid = U16ToUtf8(mDevice.info.swid);
    }
    return mContent.Refresh(connected ? &root : nullptr, swid) && connected;
}

void CONNECTOR::Connect(const DEVICE_DESCRIPTION& device, const CANDIDATE& candidate, const FILE_STAMP& stamp)
{
    // Both run before the content is read, so the index lists the device as they leave it.
    RecoverInstallOnConnect(candidate.root);
    RecoverBackupSideOnConnect(candidate.root);
    mContent.Connect(candidate.root, U16ToUtf8(device.info.swid));
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mDevice = device;
        mBlockDevice = candidate.blockDevice;
        // Set after the index is filled, together with mDevice: a caller that sees the device
        // connected finds its objects.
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
    if (device.info.writeProtected)
    {
        // Receivers copy the list during the delivery; the text stays the connector's.
        const std::u16string drives = *Utf8ToU16(device.storageName) + u" (" + device.info.rootPath + u")";
        DebugLog({"backend", 2, __FILE__}, "device at \"%s\" is write-protected", candidate.root.c_str());
        Fire(ZEV_EVENT_WRITE_PROTECTED_DRIVE, reinterpret_cast<intptr_t>(drives.c_str()));
    }
    // The receivers read the names from the device's record.
    if (!device.info.missingStorages.empty())
        Fire(ZEV_EVENT_MISSING_STORAGE_CARD);
}

void CONNECTOR::Disconnect()
{
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        // Goes first, so calls from other threads are refused before the objects are dropped.
        // mDevice keeps the old record, so mConnected decides whether it counts.
        mConnected = false;
    }
    mContent.DropDevice();
    // Needs the root of the device that went, so mConnectedRoot is cleared after it.
    InstallDeviceGone(mConnectedRoot);
    mConnectedRoot.clear();
    DebugLog({"backend", 3, __FILE__}, "device disconnected");
    Fire(ZEV_EVENT_DEVICE_DISCONNECTED);
}

// Expired-content reports are queued by their receivers and read later: the
// lists live until the process ends (one small list per connect).
const ZEV_EXPIRED_CONTENT_LIST* CONNECTOR::KeepExpiredList()
{
    std::lock_guard<std::mutex> lock(mPayloadLock);
    mExpiredLists.push_back(std::make_unique<ZEV_EXPIRED_CONTENT_LIST>());
    return mExpiredLists.back().get();
}

CONNECTOR& Connector()
{
    static CONNECTOR* connector = new CONNECTOR(); // outlives every caller, even at exit
    return *connector;
}

void StopConnector()
{
    Connector().Stop();
}

} // namespace backend_detail
