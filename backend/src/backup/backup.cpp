// Backups, restores and their deletion on real folders (zevr_backup.h).
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "../backend_internal.h"
#include "../backend_text.h"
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

constexpr const char* kManifest = "backup.manifest";
constexpr const char* kDescriptor = "quorvex_device.txt";
// Bytes between two progress events of one file.
constexpr uint64_t kProgressStep = 8u << 20;

// A backup or restore queued or running; Stop sets its flag.
struct OPERATION
{
    std::atomic<bool> stop{false};
};

std::mutex g_opLock;
std::vector<std::shared_ptr<OPERATION>> g_operations; // queued or running, under g_opLock

std::shared_ptr<OPERATION> AddOperation()
{
    auto op = std::make_shared<OPERATION>();
    std::lock_guard<std::mutex> lock(g_opLock);
    g_operations.push_back(op);
    return op;
}

void EndOperation(const std::shared_ptr<OPERATION>& op)
{
    std::lock_guard<std::mutex> lock(g_opLock);
    std::erase(g_operations, op);
}

std::string NativePath(const std::u16string& text)
{
    std::string path = U16ToUtf8(text);
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsDigits(const std::string& text)
{
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsRealFolder(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// folder as "<backup folder>/<swid>/<digits>" when it has that shape strictly
// inside the backup folder, with no link below the backup folder; else empty.
std::string CheckedBackupFolder(const std::string& folder, std::string* swidOut = nullptr)
{
    fs::path path = fs::path(folder).lexically_normal();
    if (!path.is_absolute())
        return {};
    std::error_code error;
    std::string base = BackupDirUtf8();
    for (const fs::path& root : {fs::path(base).lexically_normal(), fs::canonical(base, error)})
    {
        if (root.empty())
            continue;
        fs::path relative = path.lexically_relative(root);
        std::vector<std::string> parts;
        for (const fs::path& part : relative)
            parts.push_back(part.string());
        if (parts.size() != 2 || !IsSafeName(parts[0]) || !IsDigits(parts[1]))
            continue;
        std::string device = (root / parts[0]).string();
        if (fs::exists(device, error) && !IsRealFolder(device))
            return {};
        if (swidOut != nullptr)
            *swidOut = parts[0];
        return (root / parts[0] / parts[1]).string();
    }
    return {};
}

uint64_t FreeBytes(const std::string& path)
{
    struct statvfs info
    {
    };
    if (::statvfs(path.c_str(), &info) != 0)
        return 0;
    return uint64_t(info.f_bavail) * info.f_frsize;
}

bool IsCompleteBackup(const std::string& folder)
{
    std::optional<std::string> text = ReadWholeFile(folder + "/" + kManifest, 64 * 1024);
    std::map<std::string, std::string> values;
    std::string error;
    return text && ParseKeyValues(*text, values, error) && values["format"] == "1";
}

// Fires the status of one step of kind.
void FireStatus(int32_t kind, int64_t total, int64_t done, const ZEVSTATUS& status, bool toDrive)
{
    BACKUP_PROGRESS_DATA data;
    data.total = total;
    data.done = done;
    data.status = status;
    data.kind = kind;
    if (toDrive && status.Succeeded())
        ZEVR_FireEvent(nullptr, ZEV_EVENT_COPY_PROGRESS, reinterpret_cast<intptr_t>(&data), nullptr);
    else
        ZEVR_FireEvent(nullptr, ZEV_EVENT_BACKUP_STATUS, reinterpret_cast<intptr_t>(&data), nullptr);
    if (toDrive && status.Failed())
    {
        WSTRING message(status.message.IsEmpty() ? status.name : status.message);
        ZEVR_FireEvent(nullptr, ZEV_EVENT_COPY_MESSAGE, reinterpret_cast<intptr_t>(&message), nullptr);
    }
}

ZEVSTATUS Failure(const ZEVSTATUS_CONSTANT& constant, const std::string& why)
{
    ZEVSTATUS status(constant);
    status.message = WSTRING(Utf8ToU16Lossy(why).c_str());
    DebugLog({"backend", 2, __FILE__}, "backup side: %s", why.c_str());
    return status;
}

// The failure's message as the backup page shows it, after "Backup error on "
// or "Restore error on ": the place first, then why.
void NamePlace(ZEVSTATUS& status, const std::u16string& place)
{
    if (!place.empty())
        status.message = WSTRING((place + u": " + std::u16string(status.message.c_str())).c_str());
}

std::string Megabytes(uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// The user's words for what a backup or restore could not take.
std::string NotTaken(const std::string& done, const std::vector<std::string>& leftOut)
{
    constexpr size_t kNamed = 20;
    std::string text = "These files cannot be " + done + ":";
    for (size_t i = 0; i < leftOut.size() && i < kNamed; ++i)
        text += (i == 0 ? " " : ", ") + leftOut[i];
    if (leftOut.size() > kNamed)
        text += " and " + std::to_string(leftOut.size() - kNamed) + " more";
    return text;
}

void Complete(ZEV_COMPLETION_FUNCTOR* completion, const ZEVSTATUS& status)
{
    if (completion == nullptr)
        return;
    completion->Invoke(status, 0, 0);
    delete completion;
}

// A device (its descriptor) or a drive (its folder) is still where the job found it.
bool DeviceStillThere(const std::string& root, bool drive)
{
    return drive ? IsRealFolder(root) : ::access((root + "/" + kDescriptor).c_str(), F_OK) == 0;
}

// False; a failure of a device (or drive) that is gone meanwhile becomes the
// device's disconnection, told as such rather than as the file it cut.
bool Gone(const std::string& deviceRoot, bool drive, const std::string& why, ZEVSTATUS& status)
{
    if (deviceRoot.empty() || DeviceStillThere(deviceRoot, drive))
        return false;
    const std::string what = drive ? "the drive was disconnected" : "the device was disconnected";
    status = Failure(ZEVSTATUS_DEVICE_ENOT_CONNECTED, what + " (" + why + ")");
    status.message = WSTRING(Utf8ToU16Lossy(what).c_str());
    return false;
}

// Copies the files of list from one root to another (as ".filepart" files
// when asParts), firing progress; false on a stop (status untouched) or a
// failure (status set). deviceRoot, the side that may be pulled, tells a
// failed copy of a device gone from a failed file.
bool CopyFiles(const std::string& from, const std::string& to, const std::vector<TREE_FILE>& list,
               bool asParts, const OPERATION& op, int32_t kind, bool toDrive, const std::string& deviceRoot,
               ZEVSTATUS& status)
{
    int64_t total = 0;
    for (const TREE_FILE& file : list)
        total += int64_t(file.size);
    int64_t done = 0;
    FireStatus(kind, total, 0, ZEVSTATUS_TRANSFER_SUCCESS, toDrive);
    const TREE_WRITER target(to);
    // Every path is looked at before the first byte goes: a refused one ends it at once.
    for (const TREE_FILE& file : list)
    {
        if (std::string why = target.Check(file.path); !why.empty())
        {
            status = Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
            return Gone(deviceRoot, toDrive, why, status);
        }
    }
    for (const TREE_FILE& file : list)
    {
        uint64_t reported = 0;
        // Not flushed one by one: the caller flushes the volume once.
        std::string why = target.CopyIn(from + "/" + file.path, file.path, asParts, &op.stop,
                                        [&](uint64_t copied)
                                        {
                                            if (copied - reported >= kProgressStep)
                                            {
                                                reported = copied;
                                                FireStatus(kind, total, done + int64_t(copied),
                                                           ZEVSTATUS_TRANSFER_SUCCESS, toDrive);
                                            }
                                        },
                                        false);
        if (op.stop)
            return false;
        if (!why.empty())
        {
            bool source = ::access((from + "/" + file.path).c_str(), R_OK) != 0;
            status = Failure(source ? ZEVSTATUS_TRANSFER_ESOURCE_OPEN_FAILED
                                    : ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                             why);
            return Gone(deviceRoot, toDrive, why, status);
        }
        done += int64_t(file.size);
        FireStatus(kind, total, done, ZEVSTATUS_TRANSFER_SUCCESS, toDrive);
    }
    return true;
}

void RunBackup(const std::shared_ptr<OPERATION>& op, const std::string& asked,
               ZEV_COMPLETION_FUNCTOR* completion)
{
    ZEVSTATUS status = ZEVSTATUS_TRANSFER_SUCCESS;
    DEVICE_INFO device;
    std::string swid;
    std::string folder = CheckedBackupFolder(asked, &swid);
    if (op->stop)
    {
        Complete(completion, ZEVSTATUS_TRANSFER_EUSER_INTERRUPT);
        return;
    }
    if (ZEVR_GetConnectedDevice(device).Failed())
        status = Failure(ZEVSTATUS_DEVICE_ENOT_CONNECTED, "no device to back up");
    else if (folder.empty() || swid != U16ToUtf8(device.swid))
        status = Failure(ZEVSTATUS_SYSTEM_EMISUSAGE, "refused backup folder " + asked);
    else if (fs::exists(folder))
        status = Failure(ZEVSTATUS_SYSTEM_EMISUSAGE, "backup folder exists already: " + folder);
    std::vector<TREE_FILE> files;
    if (status.Succeeded())
    {
        // A backup takes every file or reports none: what it cannot take is named.
        std::vector<std::string> leftOut;
        files = ListTree(U16ToUtf8(device.rootPath), &leftOut);
        if (!leftOut.empty())
            status = Failure(ZEVSTATUS_TRANSFER_ESOURCE_OPEN_FAILED, NotTaken("backed up", leftOut));
    }
    if (status.Succeeded())
    {
        uint64_t bytes = 0;
        for (const TREE_FILE& file : files)
            bytes += file.size;
        std::error_code error;
        fs::create_directories(folder + "/drive0", error);
        if (error)
            status = Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "cannot make " + folder);
        else if (const uint64_t free = FreeBytes(folder); free < bytes)
            status = Failure(ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE,
                             "there is no room for the backup on the PC: it needs " + Megabytes(bytes) +
                                 ", " + Megabytes(free) + " are free");
    }
    if (status.Succeeded() && !CopyFiles(U16ToUtf8(device.rootPath), folder + "/drive0", files, false, *op,
                                         BACKUP_KIND_BACKUP, false, U16ToUtf8(device.rootPath), status))
    {
        if (op->stop)
        {
            Complete(completion, ZEVSTATUS_TRANSFER_EUSER_INTERRUPT);
            return;
        }
    }
    if (status.Succeeded())
    {
        // The data reach the disk before the manifest that calls them complete.
        std::ostringstream manifest;
        uint64_t bytes = 0;
        for (const TREE_FILE& file : files)
            bytes += file.size;
        manifest << "format = 1\nswid = " << swid << "\nversion = " << BACKUP_LAYOUT_VERSION
                 << "\nfiles = " << files.size() << "\nbytes = " << bytes << "\n";
        if (!SyncVolumeOf(folder) || !WriteFileAtomically(folder + "/" + kManifest, manifest.str()))
            status =
                Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "cannot write the manifest of " + folder);
    }
    if (op->stop)
    {
        Complete(completion, ZEVSTATUS_TRANSFER_EUSER_INTERRUPT);
        return;
    }
    if (status.Failed())
    {
        NamePlace(status, device.displayName);
        FireStatus(BACKUP_KIND_BACKUP, 0, 0, status, false);
        Complete(completion, status);
        return;
    }
    DebugLog({"backend", 3, __FILE__}, "backed up %zu files into %s", files.size(), folder.c_str());
    EndOperation(op);
    ZEVR_FireEvent(nullptr, ZEV_EVENT_BACKUP_DONE, 0, nullptr);
    Complete(completion, status);
}

std::string RestoreJournalPath()
{
    return WorkingDirUtf8() + "/backup/restore.journal";
}

// Why the backup's data at source are no longer what its manifest in folder
// counted (files lost, cut short or added since), empty when they are.
std::string DamageOf(const std::string& folder, const std::vector<TREE_FILE>& files)
{
    std::optional<std::string> text = ReadWholeFile(folder + "/" + kManifest, 64 * 1024);
    std::map<std::string, std::string> values;
    std::string error;
    if (!text || !ParseKeyValues(*text, values, error))
        return "the backup's record cannot be read";
    uint64_t bytes = 0;
    for (const TREE_FILE& file : files)
        bytes += file.size;
    const std::string counted = std::to_string(files.size());
    const std::string held = std::to_string(bytes);
    if (values["files"] == counted && values["bytes"] == held)
        return {};
    DebugLog({"backend", 2, __FILE__}, "backup %s holds %s files of %s bytes, its manifest %s of %s",
             folder.c_str(), counted.c_str(), held.c_str(), values["files"].c_str(), values["bytes"].c_str());
    return "the backup is damaged (files of it are missing or changed since it was made), so nothing was "
           "restored";
}

// What a restore of source onto root writes and removes; damage says why the
// backup is not whole any more.
JOURNAL_ENTRY PlanRestore(const std::string& folder, const std::string& source, const std::string& root,
                          bool withDescriptor, std::vector<TREE_FILE>& files,
                          std::vector<std::string>& leftOut, std::string& damage)
{
    files = ListTree(source, &leftOut);
    // An old layout keeps its manifest beside the data; drive0 holds the device's files alone.
    if (source == folder)
        std::erase_if(files, [&](const TREE_FILE& file) { return file.path == kManifest; });
    damage = DamageOf(folder, files);
    std::erase_if(files, [&](const TREE_FILE& file) { return !withDescriptor && file.path == kDescriptor; });
    JOURNAL_ENTRY entry;
    entry.id = "restore";
    std::set<std::string> written;
    for (const TREE_FILE& file : files)
    {
        entry.newFiles.push_back(file.path);
        written.insert(file.path);
    }
    OrderObjectFiles(entry.newFiles, false);
    // Objects of the target: those the backup lacks go, with their files;
    // files a restored object no longer lists go too.
    std::error_code error;
    for (const auto& item : fs::directory_iterator(root + "/content", error))
    {
        std::string name = item.path().filename().string();
        std::string relative = "content/" + name;
        if (!IsObjectFile(relative) || !IsSafeName(name.substr(0, name.size() - 7)))
            continue;
        std::string id = name.substr(0, name.size() - 7);
        if (!written.count(relative))
            entry.oldFiles.push_back(relative);
        for (const std::string& path : ObjectFiles(root, id))
        {
            if (!written.count(path))
                entry.oldFiles.push_back(path);
        }
    }
    OrderObjectFiles(entry.oldFiles, true);
    return entry;
}

void RemoveParts(const std::string& root, const JOURNAL_ENTRY& entry)
{
    const TREE_WRITER tree(root);
    for (const std::string& path : entry.newFiles)
        tree.RemovePart(path);
}

bool FinishWaitingStep(const std::string& path, const std::string& what);

void RunRestore(const std::shared_ptr<OPERATION>& op, const std::string& folder, int32_t version,
                const std::string& drive, bool toDrive)
{
    ZEVSTATUS status = ZEVSTATUS_TRANSFER_SUCCESS;
    std::string root = drive;
    std::u16string place = Utf8ToU16Lossy(drive);
    if (!toDrive)
    {
        DEVICE_INFO device;
        if (ZEVR_GetConnectedDevice(device).Failed())
            status = Failure(ZEVSTATUS_DEVICE_ENOT_CONNECTED, "no device to restore onto");
        root = U16ToUtf8(device.rootPath);
        place = device.displayName;
    }
    if (op->stop)
        return;
    // The journal holds one step: one still waiting is finished first, never written over.
    if (status.Succeeded() && !FinishWaitingStep(RestoreJournalPath(), "restore"))
        status = Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                         "an earlier restore is not finished yet: it waits for its device to come back");
    std::string source = version >= 2 ? folder + "/drive0" : folder;
    std::vector<TREE_FILE> files;
    JOURNAL_ENTRY entry;
    INSTALL_JOURNAL journal(RestoreJournalPath());
    if (status.Succeeded())
    {
        std::vector<std::string> leftOut;
        std::string damage;
        entry = PlanRestore(folder, source, root, toDrive, files, leftOut, damage);
        MakeParents(RestoreJournalPath());
        // A backup that cannot be given back whole changes nothing.
        if (!leftOut.empty())
            status = Failure(ZEVSTATUS_TRANSFER_ESOURCE_OPEN_FAILED, NotTaken("restored", leftOut));
        else if (!damage.empty())
            status = Failure(ZEVSTATUS_TRANSFER_ESOURCE_OPEN_FAILED, damage);
        // A refused restore writes no journal: the next start has nothing to finish or undo.
        if (status.Succeeded())
        {
            // The copies come beside the old files, which go only once every copy is in.
            uint64_t bytes = 0;
            for (const TREE_FILE& file : files)
                bytes += file.size;
            if (const uint64_t free = FreeBytes(root); free < bytes)
                status = Failure(ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE,
                                 std::string("there is no room on the ") + (toDrive ? "drive" : "device") +
                                     " for the restore: it needs " + Megabytes(bytes) + ", " +
                                     Megabytes(free) + " are free");
            else if (!journal.Save(root, {entry}))
                status =
                    Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "the restore journal cannot be written");
        }
    }
    if (status.Succeeded() &&
        !CopyFiles(source, root, files, true, *op, BACKUP_KIND_RESTORE, toDrive, root, status))
    {
        // A device gone meanwhile keeps its parts until it is back: the journal undoes them then.
        if (DeviceStillThere(root, toDrive))
        {
            RemoveParts(root, entry);
            journal.Clear();
        }
        if (op->stop)
            return;
    }
    if (status.Succeeded())
    {
        // Every copy is on the disk before the journal says to place them.
        entry.state = JOURNAL_ENTRY::PLACING;
        if (!SyncVolumeOf(root) || !journal.Save(root, {entry}))
        {
            status = Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "the restore journal cannot be written");
            Gone(root, toDrive, "the copies did not reach the disk", status);
            if (DeviceStillThere(root, toDrive))
            {
                RemoveParts(root, entry);
                journal.Clear();
            }
        }
    }
    // Cut off while placing, the restore is finished from its journal on the device's return.
    if (status.Succeeded())
    {
        if (std::string why = PlaceStep(root, entry); !why.empty())
        {
            status = Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
            Gone(root, toDrive, why, status);
        }
    }
    if (status.Failed())
    {
        NamePlace(status, place);
        FireStatus(BACKUP_KIND_RESTORE, 0, 0, status, toDrive);
        return;
    }
    journal.Clear();
    DebugLog({"backend", 3, __FILE__}, "restored %zu files from %s onto %s", files.size(), folder.c_str(),
             root.c_str());
    EndOperation(op);
    if (!toDrive)
    {
        ZEVR_RefreshDeviceContents(nullptr);
    }
    ZEVR_FireEvent(nullptr, ZEV_EVENT_RESTORE_DONE, 0, nullptr);
}

std::mutex g_reportLock;
std::vector<std::u16string> g_report;

void Report(std::vector<std::u16string>& report, const std::string& line)
{
    DebugLog({"backend", 2, __FILE__}, "%s", line.c_str());
    report.push_back(Utf8ToU16(line).value_or(u"?"));
}

// Whether the job's root is there with something in it: a mount point without
// its card is an empty folder, where nothing can be finished or undone.
bool HoldsAnything(const std::string& root)
{
    std::error_code error;
    return IsRealFolder(root) && !fs::is_empty(root, error) && !error;
}

// Finishes or undoes the journalled step of the journal at path; with only,
// only a journal of that root (one whose device just came back).
void RecoverJournal(const std::string& path, const std::string& what, std::vector<std::u16string>& report,
                    const std::string& only = std::string())
{
    // A journal cut while it was written never took effect.
    if (only.empty())
        ::unlink((path + kPartSuffix).c_str());
    if (::access(path.c_str(), F_OK) != 0)
        return;
    INSTALL_JOURNAL journal(path);
    std::string root;
    std::vector<JOURNAL_ENTRY> entries;
    const bool loaded = journal.Load(root, entries);
    if (!only.empty() && (!loaded || root != only))
        return;
    if (!loaded)
    {
        Report(report, "an unreadable " + what + " journal was dropped");
        journal.Clear();
        return;
    }
    if (!HoldsAnything(root))
    {
        Report(report, "an interrupted " + what + " waits for " + root + " to come back");
        return;
    }
    for (const JOURNAL_ENTRY& entry : entries)
    {
        std::string subject = "an interrupted " + what + (what == "restore" ? "" : " of " + entry.id);
        if (entry.state == JOURNAL_ENTRY::WRITING)
        {
            RemoveParts(root, entry);
            Report(report, subject + " onto " + root + " was undone: the old content stays");
        }
        else if (std::string why = PlaceStep(root, entry); !why.empty())
        {
            // Cut off again (the device pulled once more): its next return finishes it.
            Report(report, subject + " onto " + root + " is not finished yet (" + why + ")");
            return;
        }
        else if (entry.state == JOURNAL_ENTRY::PLACING)
        {
            Report(report, subject + " onto " + root + " was finished: the new content is in place");
        }
        else
        {
            Report(report, "an interrupted removal of " + entry.id + " from " + root + " was finished");
        }
    }
    journal.Clear();
}

// Finishes the step of the journal at path that still waits (its final
// renames cut off) when its root is there again; false while it still waits.
bool FinishWaitingStep(const std::string& path, const std::string& what)
{
    if (::access(path.c_str(), F_OK) != 0)
        return true;
    std::string root;
    std::vector<JOURNAL_ENTRY> entries;
    std::vector<std::u16string> report;
    if (!INSTALL_JOURNAL(path).Load(root, entries))
        RecoverJournal(path, what, report); // drops what it cannot read
    else if (HoldsAnything(root))
        RecoverJournal(path, what, report, root);
    return ::access(path.c_str(), F_OK) != 0;
}

} // namespace

std::string TransferJournalPath()
{
    return WorkingDirUtf8() + "/transfer/transfer.journal";
}

bool FinishWaitingTransfer()
{
    return FinishWaitingStep(TransferJournalPath(), "transfer");
}

} // namespace backend_detail

using namespace backend_detail;

ZEVSTATUS ZEVR_CreateBackupDeviceZEV()
{
    DEVICE_INFO device;
    ZEVSTATUS status = ZEVR_GetConnectedDevice(device);
    if (status.Failed())
        return status;
    std::error_code error;
    fs::create_directories(BackupDirUtf8() + "/" + U16ToUtf8(device.swid), error);
    return error ? ZEVSTATUS(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED) : ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
}

ZEVSTATUS ZEVR_GetBackupSWIDs(std::set<std::u16string>& swids)
{
    swids.clear();
    std::error_code error;
    for (const auto& item : fs::directory_iterator(BackupDirUtf8(), error))
    {
        std::string name = item.path().filename().string();
        if (IsSafeName(name) && IsRealFolder(item.path().string()))
            swids.insert(Utf8ToU16(name).value_or(u""));
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_BackupDevice(const void*, const std::u16string& folder, ZEV_COMPLETION_FUNCTOR* completion)
{
    std::shared_ptr<OPERATION> op = AddOperation();
    std::string asked = NativePath(folder);
    BackupWorker().Post(
        [op, asked, completion]
        {
            RunBackup(op, asked, completion);
            EndOperation(op);
        });
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_RestoreDevice(const void*, const std::u16string& folder, int32_t version,
                             const char16_t* driveRoot)
{
    std::string path = NativePath(folder);
    std::string drive = driveRoot != nullptr && driveRoot[0] != 0 ? NativePath(driveRoot) : std::string();
    // A refusal names the place and says why, as a failed restore does.
    DEVICE_INFO device;
    std::u16string place = Utf8ToU16Lossy(drive);
    if (drive.empty() && ZEVR_GetConnectedDevice(device).Succeeded())
        place = device.displayName;
    auto refuse = [&](const ZEVSTATUS_CONSTANT& constant, const std::string& why)
    {
        ZEVSTATUS status = Failure(constant, why);
        NamePlace(status, place);
        return status;
    };
    if (!IsRealFolder(path) || !IsCompleteBackup(path))
        return refuse(ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND,
                      "the backup is not complete or its folder is gone, so nothing was restored");
    if (!drive.empty() && !IsRealFolder(drive))
        return refuse(ZEVSTATUS_TRANSFER_ETARGET_NOT_FOUND, "the drive is not there any more");
    if (drive.empty())
    {
        ZEVSTATUS writable = ZEVR_CheckDeviceWritable();
        if (writable == ZEVSTATUS_DEVICE_EWRITE_PROTECTED)
            return refuse(ZEVSTATUS_DEVICE_EWRITE_PROTECTED,
                          "the device is write-protected, so nothing was restored");
        if (writable.Failed())
            return refuse(ZEVSTATUS_DEVICE_ENOT_CONNECTED, "the device is not connected");
    }
    std::shared_ptr<OPERATION> op = AddOperation();
    BackupWorker().Post(
        [op, path, version, drive]
        {
            RunRestore(op, path, version, drive, !drive.empty());
            EndOperation(op);
        });
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_DeleteBackup(const void*, const std::u16string& folder, ZEV_COMPLETION_FUNCTOR* completion)
{
    std::string asked = NativePath(folder);
    BackupWorker().Post(
        [asked, completion]
        {
            std::string checked = CheckedBackupFolder(asked);
            ZEVSTATUS status = ZEVSTATUS_SYSTEM_SUCCESS;
            std::error_code error;
            if (checked.empty())
                status = Failure(ZEVSTATUS_SYSTEM_EMISUSAGE, "refused to delete " + asked);
            else if (fs::exists(checked, error) && !IsRealFolder(checked))
                status = Failure(ZEVSTATUS_SYSTEM_EMISUSAGE, "refused to delete the link " + checked);
            else if (fs::remove_all(checked, error) == static_cast<std::uintmax_t>(-1) || error)
                status = Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "cannot delete " + checked);
            Complete(completion, status);
        });
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_StopBackupOrRestore(const void*)
{
    std::lock_guard<std::mutex> lock(g_opLock);
    if (g_operations.empty())
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    for (const auto& op : g_operations)
        op->stop = true;
    g_operations.clear();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_CheckBackupSpace(int64_t& amount)
{
    DEVICE_INFO device;
    ZEVSTATUS status = ZEVR_GetConnectedDevice(device);
    if (status.Failed())
        return status;
    uint64_t bytes = 0;
    for (const TREE_FILE& file : ListTree(U16ToUtf8(device.rootPath)))
        bytes += file.size;
    amount = int64_t(bytes);
    std::error_code error;
    fs::create_directories(BackupDirUtf8(), error);
    return FreeBytes(BackupDirUtf8()) > bytes ? ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS)
                                              : ZEVSTATUS(ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE);
}

ZEVSTATUS ZEVR_GetDirectoryData(const std::u16string& folder, int64_t& bytes, int64_t& files, void*)
{
    bytes = 0;
    files = 0;
    std::string path = NativePath(folder);
    if (!IsRealFolder(path))
        return ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND;
    for (const TREE_FILE& file : ListTree(path))
    {
        bytes += int64_t(file.size);
        ++files;
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_RecoverInterruptedWork(std::vector<std::u16string>& report)
{
    report.clear();
    RecoverJournal(RestoreJournalPath(), "restore", report);
    RecoverJournal(TransferJournalPath(), "transfer", report);
    std::lock_guard<std::mutex> lock(g_reportLock);
    g_report = report;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

namespace backend_detail
{

bool HasBackupSideJournal(const std::string& root)
{
    for (const std::string& path : {RestoreJournalPath(), TransferJournalPath()})
    {
        std::string journalRoot;
        std::vector<JOURNAL_ENTRY> entries;
        if (INSTALL_JOURNAL(path).Load(journalRoot, entries) && journalRoot == root)
            return true;
    }
    return false;
}

void RecoverBackupSideOnConnect(const std::string& root)
{
    std::vector<std::u16string> report;
    RecoverJournal(RestoreJournalPath(), "restore", report, root);
    RecoverJournal(TransferJournalPath(), "transfer", report, root);
}

} // namespace backend_detail

std::vector<std::u16string> ZEVR_GetRecoveryReport()
{
    std::lock_guard<std::mutex> lock(g_reportLock);
    return g_report;
}

void ZEVR_WaitForBackupIdle()
{
    BackupWorker().WaitIdle();
}

bool ZEVR_IsBackupIdle()
{
    return BackupWorker().IsIdle();
}
