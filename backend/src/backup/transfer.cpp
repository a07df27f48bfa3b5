// Content transfers between the PC store and the device (zevr_backup.h).
//
// One object at a time: its files and then its object file are copied as
// ".filepart" under the journal, flushed, and renamed into place; a "Move"
// removes the source at ZEVR_CloseObject, object file first.
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "../device_connector.h"
#include "backend/install_records.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "backup_internal.h"
#include "baselib/debugtools/debug_logger.h"

namespace fs = std::filesystem;

namespace backend_detail
{
namespace
{

struct PENDING_MOVE
{
    std::string sourceRoot;
    std::string id;
};

std::mutex g_moveLock;
std::map<uint32_t, PENDING_MOVE> g_moves; // handle -> a move whose copy landed

std::string StoreRoot()
{
    return WorkingDirUtf8() + "/store";
}

std::string DeviceRoot()
{
    DEVICE_INFO device;
    if (ZEVR_GetConnectedDevice(device).Failed())
        return {};
    return U16ToUtf8(device.rootPath);
}

// Where the object of handle lives: its root and id; false for an unknown handle.
bool Locate(uint32_t handle, std::string& root, std::string& id, bool& onDevice)
{
    OBJECT_PTR object = Connector().Content().Find(handle);
    if (!object)
        return false;
    id = object->id;
    onDevice = false;
    // The update disc's objects are only ever copied from.
    root = Connector().Content().DiscRootOf(handle);
    if (!root.empty())
        return true;
    for (const OBJECT_PTR& listed : Connector().Content().GetObjects(true))
    {
        if (listed->handle == handle)
            onDevice = true;
    }
    root = onDevice ? DeviceRoot() : StoreRoot();
    return !root.empty();
}

// The files other objects at root list than the one of id.
std::set<std::string> FilesOfOthers(const std::string& root, const std::string& id)
{
    std::set<std::string> files;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(root + "/content", error))
    {
        std::string name = item.path().filename().string();
        if (!IsObjectFile("content/" + name))
            continue;
        std::string other = name.substr(0, name.size() - 7);
        if (other == id)
            continue;
        for (const std::string& path : ObjectFiles(root, other))
            files.insert(path);
    }
    return files;
}

void FireObjectStatus(uint32_t handle, uint64_t done, uint64_t total, const ZEVSTATUS& status,
                      const std::string& file)
{
    DATA_PROGRESS progress;
    progress.id = handle;
    progress.curr_completed = UINT64_PAIR::From(done);
    progress.itemTotal = UINT64_PAIR::From(total);
    progress.overallDone = progress.curr_completed;
    progress.overallTotal = progress.itemTotal;
    progress.status = status;
    progress.ignoreFlag = status.Succeeded() ? 1 : 0;
    std::u16string name = Utf8ToU16(file).value_or(u"");
    progress.SetFileName(name.c_str());
    ZEVR_FireEvent(reinterpret_cast<const void*>(uintptr_t(handle)), ZEV_EVENT_TRANSFER_OBJECT_STATUS,
                   reinterpret_cast<intptr_t>(&progress), nullptr);
}

ZEVSTATUS Failed(const ZEVSTATUS_CONSTANT& constant, const std::string& why)
{
    ZEVSTATUS status(constant);
    status.message = WSTRING(Utf8ToU16(why).value_or(u"").c_str());
    DebugLog({"backend", 2, __FILE__}, "transfer: %s", why.c_str());
    return status;
}

// A failure of a step on the device at deviceRoot (none when empty): told as
// the device's disconnection when it is gone, rather than as the file it cut.
ZEVSTATUS SideFailed(const std::string& deviceRoot, const std::string& why)
{
    if (!deviceRoot.empty() && ::access((deviceRoot + "/quorvex_device.txt").c_str(), F_OK) != 0)
    {
        ZEVSTATUS gone = Failed(ZEVSTATUS_DEVICE_ENOT_CONNECTED, "the device was disconnected (" + why + ")");
        gone.message = WSTRING(u"the device was disconnected");
        return gone;
    }
    return Failed(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
}

// Nothing is written to a write-protected device; without a device the copy says so itself.
ZEVSTATUS WritableDevice()
{
    ZEVSTATUS status = ZEVR_CheckDeviceWritable();
    return status == ZEVSTATUS_DEVICE_EWRITE_PROTECTED ? Failed(ZEVSTATUS_DEVICE_EWRITE_PROTECTED, "the device is write-protected")
                                                       : ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
}

// An earlier transfer's step that waits for its device: told, and nothing done.
ZEVSTATUS Waiting()
{
    return Failed(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                  "an earlier transfer is not finished yet: it waits for its device to come back");
}

ZEVSTATUS CopyObject(uint32_t handle, bool toDevice, bool move)
{
    if (!FinishWaitingTransfer())
        return Waiting();
    std::string sourceRoot;
    std::string id;
    bool onDevice = false;
    if (!Locate(handle, sourceRoot, id, onDevice))
        return Failed(ZEVSTATUS_CONTENT_ENOT_FOUND, "unknown object " + std::to_string(handle));
    std::string targetRoot = toDevice ? DeviceRoot() : StoreRoot();
    if (targetRoot.empty())
        return Failed(ZEVSTATUS_DEVICE_ENOT_CONNECTED, "no device");
    const bool fromDisc = !Connector().Content().DiscRootOf(handle).empty();
    if (fromDisc && move)
        return Failed(ZEVSTATUS_SYSTEM_EMISUSAGE, id + " is on the update disc: it can only be copied");
    if (!fromDisc && onDevice == toDevice)
        return Failed(ZEVSTATUS_SYSTEM_EMISUSAGE, id + " is there already");

    JOURNAL_ENTRY entry;
    entry.id = id;
    entry.newFiles = ObjectFiles(sourceRoot, id);
    std::string objectFile = "content/" + id + ".object";
    entry.newFiles.push_back(objectFile);
    std::set<std::string> others = FilesOfOthers(targetRoot, id);
    const TREE_WRITER target(targetRoot);
    uint64_t total = 0;
    for (const std::string& path : entry.newFiles)
    {
        if (others.count(path))
            return Failed(ZEVSTATUS_TRANSFER_RELATED_FAILED, path + " belongs to another object");
        if (std::string why = target.Check(path); !why.empty())
            return Failed(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
        std::error_code error;
        uint64_t size = fs::file_size(sourceRoot + "/" + path, error);
        if (error)
            return Failed(ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND, "missing " + path);
        total += size;
    }
    std::set<std::string> written(entry.newFiles.begin(), entry.newFiles.end());
    for (const std::string& path : ObjectFiles(targetRoot, id))
    {
        if (!written.count(path))
            entry.oldFiles.push_back(path);
    }
    struct statvfs info
    {
    };
    const bool measured = ::statvfs(targetRoot.c_str(), &info) == 0;
    if (const uint64_t free = uint64_t(info.f_bavail) * info.f_frsize; measured && free < total)
        return Failed(ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE,
                      "there is no room for " + id + (toDevice ? " on the device" : " on the PC") + ": it needs " +
                          std::to_string((total + (1u << 20) - 1) >> 20) + " MB, " +
                          std::to_string((free + (1u << 20) - 1) >> 20) + " MB are free");

    INSTALL_JOURNAL journal(TransferJournalPath());
    MakeParents(TransferJournalPath());
    if (!journal.Save(targetRoot, {entry}))
        return Failed(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "the transfer journal cannot be written");
    // The device's side of the copy: pulled in the middle, it is told as such
    // rather than as the file the copy cut.
    const std::string deviceRoot = toDevice ? targetRoot : onDevice ? sourceRoot : std::string();
    auto undo = [&]
    {
        // A target device gone meanwhile keeps its parts until it is back: the journal undoes them then.
        if (toDevice && ::access((targetRoot + "/quorvex_device.txt").c_str(), F_OK) != 0)
            return;
        for (const std::string& path : entry.newFiles)
            target.RemovePart(path);
        journal.Clear();
    };
    uint64_t done = 0;
    for (const std::string& path : entry.newFiles)
    {
        uint64_t before = done;
        // Not flushed one by one: the volume is flushed once below.
        std::string why = target.CopyIn(sourceRoot + "/" + path, path, true, nullptr,
                                        [&](uint64_t copied) { done = before + copied; }, false);
        if (!why.empty())
        {
            undo();
            return SideFailed(deviceRoot, why);
        }
        FireObjectStatus(handle, done, total, ZEVSTATUS_TRANSFER_SUCCESS, path);
    }
    entry.state = JOURNAL_ENTRY::PLACING;
    if (!SyncVolumeOf(targetRoot) || !journal.Save(targetRoot, {entry}))
    {
        undo();
        return SideFailed(deviceRoot, "the transfer journal cannot be written");
    }
    // Cut off while placing, the copy is finished from its journal on the device's return.
    if (std::string why = PlaceStep(targetRoot, entry); !why.empty())
        return SideFailed(deviceRoot, why);
    journal.Clear();
    if (move)
    {
        std::lock_guard<std::mutex> lock(g_moveLock);
        g_moves[handle] = {sourceRoot, id};
    }
    DebugLog({"backend", 3, __FILE__}, "transferred %s to %s", id.c_str(), targetRoot.c_str());
    return ZEVSTATUS_TRANSFER_SUCCESS;
}

void QueueCopy(uint32_t handle, bool toDevice, const char16_t* word, ZEV_COMPLETION_FUNCTOR* completion)
{
    bool move = word != nullptr && std::u16string_view(word) == u"Move";
    BackupWorker().Post(
        [handle, toDevice, move, completion]
        {
            // A move takes the object off the device too.
            ZEVSTATUS status = toDevice || move ? WritableDevice() : ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
            if (status.Succeeded())
                status = CopyObject(handle, toDevice, move);
            if (status.Failed())
                FireObjectStatus(handle, 0, 0, status, "");
            // The listings learn the new object before anyone looks again.
            Connector().GetContent(nullptr, true);
            if (completion != nullptr)
            {
                completion->Invoke(status, intptr_t(handle), 0);
                delete completion;
            }
        });
}

// Removes the object id at root (object file first) under the journal; the
// files other objects list stay.
ZEVSTATUS RemoveObject(const std::string& root, const std::string& id)
{
    if (!FinishWaitingTransfer())
        return Waiting();
    std::string objectFile = root + "/content/" + id + ".object";
    if (::access(objectFile.c_str(), F_OK) != 0)
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    JOURNAL_ENTRY entry;
    entry.state = JOURNAL_ENTRY::REMOVING;
    entry.id = id;
    entry.oldFiles.push_back("content/" + id + ".object");
    std::set<std::string> others = FilesOfOthers(root, id);
    for (const std::string& path : ObjectFiles(root, id))
    {
        if (!others.count(path))
            entry.oldFiles.push_back(path);
    }
    INSTALL_JOURNAL journal(TransferJournalPath());
    MakeParents(TransferJournalPath());
    if (!journal.Save(root, {entry}))
        return ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED;
    // Cut off midway, the removal is finished from its journal on the device's return.
    if (std::string why = PlaceStep(root, entry); !why.empty())
        return SideFailed(root == StoreRoot() ? std::string() : root, why);
    journal.Clear();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS Clear(uint32_t handle, bool device)
{
    std::string root;
    std::string id;
    bool onDevice = false;
    if (!Locate(handle, root, id, onDevice))
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    // The update disc is never written: its handles clear only copies' leftovers.
    const bool fromDisc = !Connector().Content().DiscRootOf(handle).empty();
    ZEVSTATUS status = ZEVSTATUS_SYSTEM_SUCCESS;
    if (!fromDisc && onDevice == device)
    {
        status = RemoveObject(root, id);
    }
    else
    {
        // A handle of the other side: only the leftovers of its failed copy.
        std::string other = device ? DeviceRoot() : StoreRoot();
        if (other.empty())
            return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
        const TREE_WRITER leftovers(other);
        leftovers.RemovePart("content/" + id + ".object");
        for (const std::string& path : ObjectFiles(root, id))
            leftovers.RemovePart(path);
    }
    Connector().GetContent(nullptr, true);
    return status;
}

} // namespace
} // namespace backend_detail

using namespace backend_detail;

ZEVSTATUS ZEVR_CopyFilePlacementChecker(std::list<_TRANSFERDETAILS>& details,
                                        std::map<std::u16string, uint64_t>& driveSizes)
{
    driveSizes.clear();
    DEVICE_INFO device;
    ZEVSTATUS status = ZEVR_GetConnectedDevice(device);
    if (status.Failed())
        return status;
    ZEVR_GetFreeSpaceByDrive(driveSizes, 1);
    std::u16string storage = driveSizes.empty() ? u"internal" : driveSizes.begin()->first;
    uint64_t free = driveSizes.empty() ? 0 : driveSizes.begin()->second;
    uint64_t needed = 0;
    for (_TRANSFERDETAILS& entry : details)
    {
        _ZEVROBJECT object;
        if (ZEVR_GetObjectByHandle(entry.handle, object, 1).Failed())
            return ZEVSTATUS_CONTENT_ENOT_FOUND;
        OBJECT_PTR found = Connector().Content().Find(entry.handle);
        entry.size = found ? int64_t(found->size) : 0;
        entry.target = storage;
        entry.path.clear();
        entry.rootType = IMOUNT_INFO::ROOT_TYPE_INTERNAL;
        needed += uint64_t(entry.size);
    }
    return needed < free ? ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS)
                         : ZEVSTATUS(ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE);
}

ZEVSTATUS ZEVR_ClearDeviceObject(uint32_t handle)
{
    ZEVSTATUS status = WritableDevice();
    return status.Failed() ? status : Clear(handle, true);
}

ZEVSTATUS ZEVR_ClearStoreObject(uint32_t handle)
{
    return Clear(handle, false);
}

ZEVSTATUS ZEVR_CloseObject(uint32_t handle, int)
{
    PENDING_MOVE move;
    {
        std::lock_guard<std::mutex> lock(g_moveLock);
        auto found = g_moves.find(handle);
        if (found == g_moves.end())
            return ZEVSTATUS_SYSTEM_SUCCESS;
        move = found->second;
        g_moves.erase(found);
    }
    ZEVSTATUS status = RemoveObject(move.sourceRoot, move.id);
    Connector().GetContent(nullptr, true);
    return status;
}

ZEVSTATUS ZEVR_RestoreObject(uint32_t handle, int, const char16_t* word, const std::u16string&,
                             IMOUNT_INFO::ROOT_TYPE, ZEV_COMPLETION_FUNCTOR* completion, void*)
{
    QueueCopy(handle, true, word, completion);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_SaveObject(uint32_t handle, int, const char16_t* word, ZEV_COMPLETION_FUNCTOR* completion,
                          void*)
{
    QueueCopy(handle, false, word, completion);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_MoveObject(uint32_t handle, int, const char16_t*, const std::u16string&, const std::u16string&,
                          IMOUNT_INFO::ROOT_TYPE, ZEV_COMPLETION_FUNCTOR* completion, void*)
{
    // The move ends itself: its completion closes nothing.
    BackupWorker().Post(
        [handle, completion]
        {
            ZEVSTATUS status = WritableDevice();
            if (status.Succeeded())
                status = CopyObject(handle, true, true);
            // The copy landed; a source that cannot be removed is the move's failure too.
            if (status.Succeeded())
                status = ZEVR_CloseObject(handle, 0);
            if (status.Failed())
                FireObjectStatus(handle, 0, 0, status, "");
            Connector().GetContent(nullptr, true);
            if (completion != nullptr)
            {
                completion->Invoke(status, intptr_t(handle), 0);
                delete completion;
            }
        });
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_SaveObjectDVD(uint32_t handle, int, const char16_t*, ZEV_COMPLETION_FUNCTOR* completion, void*)
{
    QueueCopy(handle, false, u"Copy", completion);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_InstallObjectDVD(uint32_t handle, int, const char16_t*, ZEV_COMPLETION_FUNCTOR* completion,
                                void*)
{
    QueueCopy(handle, true, u"Copy", completion);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}
