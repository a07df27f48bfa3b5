/*
 * Keeps the list of backups in step with the registry, runs a backup or restore through the ZEVR_
 * calls and turns their events into the program's own. StartBackup and StartRestore set mCurrent;
 * later an event reaches OnEvent, which clears it and tells listeners the outcome. A reload
 * refills mBackups from the registry, and mRetired keeps the record objects alive across reloads.
 * mOperationLock guards mCurrent and mReconnecting, mListLock guards the two record containers;
 * code that needs both takes mOperationLock first, and keeping that order avoids a deadlock.
 */
#include "backup/backup_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/listof.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/thread/ticks.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"

namespace
{

using LOCK = std::lock_guard<std::recursive_mutex>;

// Folds ASCII letters only: "Trip" and "TRIP" compare equal, while names differing in the case of
// an accented letter stay different. The argument is a copy, so the caller's text is unchanged.
std::u16string Lower(std::u16string text)
{
    for (char16_t& c : text)
    {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    }
    return text;
}

// For log lines. A unit outside ASCII becomes '?', so a character stored as a surrogate pair shows
// as two of them.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

std::string PathText(const std::u16string& text)
{
    // Paths of this system are UTF-8; the records hold UTF-16.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // Joins a surrogate pair into one code point and steps over its second half: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The bounds test comes first, so a high half at
        // the very end does not read past the text.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        // Records may hold backslashes as separators; here they would be ordinary characters of a
        // file name.
        if (c == u'\\')
            c = u'/';
        // The lead byte carries the top bits and the others six bits apiece. U+00E9 gives C3 A9:
        // 0xE9 >> 6 is 3, and its low six bits are 0x29.
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
            out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
        else
            out += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)),
                    char(0x80 | (c & 0x3F))};
    }
    return out;
}

// A swid that may become a folder name and a registry key part.
bool IsPlainSwid(const std::u16string& swid)
{
    // With separators outside the allowed set below, and a leading dot or ".." refused here, the
    // swid stays a single path component and cannot climb out of its parent. "a.b" passes; ".a"
    // and "a..b" do not.
    if (swid.empty() || swid.size() > 64 || swid[0] == u'.' || swid.find(u"..") != std::u16string::npos)
        return false;
    return std::all_of(swid.begin(), swid.end(),
                       [](char16_t c)
                       {
                           return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                                  (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
                       });
}

// Whether folder has a subfolder.
bool HasSubfolder(const std::u16string& folder)
{
    // With the error code a missing or unreadable folder gives an empty iteration, hence false,
    // instead of an exception. Plain files do not count as content.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(PathText(folder), error))
    {
        if (entry.is_directory(error))
            return true;
    }
    return false;
}

SYSTEMTIME LocalNow()
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    SYSTEMTIME time;
    // tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
    time.wYear = uint16_t(local.tm_year + 1900);
    time.wMonth = uint16_t(local.tm_mon + 1);
    time.wDayOfWeek = uint16_t(local.tm_wday);
    time.wDay = uint16_t(local.tm_mday);
    time.wHour = uint16_t(local.tm_hour);
    time.wMinute = uint16_t(local.tm_min);
    time.wSecond = uint16_t(local.tm_sec);
    // Taken from the same reading of the clock as the seconds, so both parts describe one instant.
    time.wMilliseconds = uint16_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return time;
}

} // namespace

// Passes back end events to the manager through a plain pointer. The manager owns these objects
// and deletes them in its destructor, so the pointer stays valid for their whole life.
class CBackupManager::EVENT_CALLBACK final : public ZEV_EVENT_FUNCTOR
{
public:
    explicit EVENT_CALLBACK(CBackupManager* owner) : mOwner(owner) {}
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        return mOwner->OnEvent(id, first);
    }
    bool IsBoundTo(const void* object) const override { return object == mOwner; }

private:
    CBackupManager* mOwner;
};

// Called by the back end when a deletion is done.
class CBackupManager::DELETE_CALLBACK final : public ZEV_COMPLETION_FUNCTOR
{
public:
    ZEVSTATUS Invoke(const ZEVSTATUS&, intptr_t, uintptr_t) override
    {
        // The status is not looked at: the event says that the deletion has ended, not that it
        // worked.
        ZEVR_FireEvent(nullptr, ZEV_EVENT_BACKUP_CALLBACK, 0, nullptr);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    // Holds no pointer to a manager, so a deletion may end after the manager that asked for it is
    // gone.
    bool IsBoundTo(const void*) const override { return false; }
};

// The initialiser of a function static runs once even when several threads call at the same time.
// Maintenance comes before the manager, so imported records are in the registry before that
// manager's first load. Nothing called from the initialiser may call GetInstance again, since the
// static is still being set up.
CBackupManager* CBackupManager::GetInstance()
{
    static CBackupManager* instance = []
    {
        RunBackupStartupMaintenance();
        static CBackupManager manager;
        return &manager;
    }();
    return instance;
}

// Subscribes but loads nothing: the list stays empty until CreateBackup, ReloadAllRecords or a
// store change event fills it.
CBackupManager::CBackupManager()
{
    for (ZEVEventType id : {ZEV_EVENT_BACKUP_STATUS, ZEV_EVENT_BACKUP_DONE, ZEV_EVENT_RESTORE_DONE,
                            ZEV_EVENT_DEVICE_DISCONNECTED, ZEV_EVENT_DEVICE_CONNECTED,
                            ZEV_EVENT_BACKUP_STORE_CHANGED, ZEV_EVENT_BACKUP_ENDED})
    {
        auto* callback = new EVENT_CALLBACK(this);
        // The id is kept with the pointer because unsubscribing needs the same pair.
        mCallbacks.emplace_back(id, callback);
        ZEVR_SubscribeEvent(nullptr, id, callback, false);
    }
}

// Ends a running operation first, dropping the data of an unfinished backup. A callback is
// unsubscribed before it is deleted, otherwise the back end would be left with a dangling pointer.
CBackupManager::~CBackupManager()
{
    Stop(true);
    for (auto& [id, callback] : mCallbacks)
    {
        ZEVR_UnsubscribeEvent(nullptr, id, callback, false);
        delete callback;
    }
}

// There is no separate flag for the kind of operation; the state of mCurrent tells it. A backup
// works on an incomplete record, a restore on a complete one. Code that changes the state of the
// current record therefore has to clear mCurrent under the same lock, as the handling of
// ZEV_EVENT_BACKUP_DONE does.
bool CBackupManager::IsBackupRunning()
{
    LOCK lock(mOperationLock);
    return mCurrent && mCurrent->state == BACKUP_RECORD::STATE_INCOMPLETE;
}

bool CBackupManager::IsRestoreRunning()
{
    LOCK lock(mOperationLock);
    return mCurrent && mCurrent->state == BACKUP_RECORD::STATE_COMPLETE;
}

// True from the end of a restore until the device has connected again.
bool CBackupManager::IsReconnectingDevice()
{
    LOCK lock(mOperationLock);
    return mReconnecting;
}

BACKUP_RECORD_PTR CBackupManager::GetCurrentRecord()
{
    LOCK lock(mOperationLock);
    return mCurrent;
}

// Replaces the content of out with copies of the pointers, so the caller can walk them without the
// lock. The set orders by pointer, so the sequence says nothing about name or age; a caller that
// shows the list must sort it.
void CBackupManager::GetBackups(std::vector<BACKUP_RECORD_PTR>& out)
{
    LOCK lock(mListLock);
    out.assign(mBackups.begin(), mBackups.end());
}

bool CBackupManager::HasNoBackups()
{
    LOCK lock(mListLock);
    return mBackups.empty();
}

BACKUP_RECORD_PTR CBackupManager::FindBackup(const std::u16string& name)
{
    LOCK lock(mListLock);
    std::u16string wanted = Lower(name);
    for (const BACKUP_RECORD_PTR& record : mBackups)
    {
        if (Lower(record->Name()) == wanted)
            return record;
    }
    return nullptr;
}

bool CBackupManager::BackupExists(const std::u16string& name, const std::u16string& folder)
{
    AUTOGCOM<IREGISTRY> registry;
    char16_t root[261] = {};
    // One unit fewer than the array holds is passed, which leaves room for the terminator.
    if (registry)
        registry->GetString(BackupKey().c_str(), u"backup_root", root, 260);
    // The configured root itself does not count as the folder of a backup, even when the name is
    // known.
    if (Lower(folder) == Lower(root))
        return false;
    std::error_code error;
    return FindBackup(name) && std::filesystem::exists(PathText(folder), error);
}

bool CBackupManager::CheckBackupSpace()
{
    AUTOGCOM<IREGISTRY> registry;
    DWORD skip = 0;
    // Only the value 1 turns the check off; with 0, another number or no value the back end is
    // asked.
    if (registry && registry->GetDWORD(BackupSettingsKey().c_str(), u"NoBackupSpaceCheck", &skip) &&
        skip == 1)
        return true;
    int64_t amount = 0;
    return ZEVR_CheckBackupSpace(amount).Succeeded();
}

void CBackupManager::Fire(ZEVEventType id, intptr_t word)
{
    ZEVR_FireEvent(nullptr, id, word, nullptr);
}

// Searches mRetired rather than mBackups, because LoadRecords has emptied mBackups by the time it
// asks. Swid and name together identify a record, as two devices may use the same name.
BACKUP_RECORD_PTR CBackupManager::Known(const BACKUP_RECORD& record)
{
    for (const BACKUP_RECORD_PTR& known : mRetired)
    {
        if (known->Swid() == record.Swid() && Lower(known->Name()) == Lower(record.Name()))
            return known;
    }
    return nullptr;
}

bool CBackupManager::IsOurBackupFolder(const BACKUP_RECORD& record)
{
    // Only "<backup folder>/<the record's swid>/<digits>", strictly inside.
    namespace fs = std::filesystem;
    // Normalising first resolves "..": with a base of /b, the folder /b/d1/../../x/1 becomes /x/1,
    // whose relative path has three parts and is refused, while /b/d1/123 gives "d1" and "123" and
    // passes. StartBackup builds this same shape, so a change there has to be matched here.
    fs::path folder = fs::path(PathText(record.Folder())).lexically_normal();
    fs::path base = fs::path(PathText(CurrentBackupDir())).lexically_normal();
    if (!folder.is_absolute() || base.empty())
        return false;
    std::vector<std::string> parts;
    for (const fs::path& part : folder.lexically_relative(base))
        parts.push_back(part.string());
    return parts.size() == 2 && parts[0] == PathText(record.Swid()) && IsPlainSwid(record.Swid()) &&
           !parts[1].empty() &&
           std::all_of(parts[1].begin(), parts[1].end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The caller holds mOperationLock, since mCurrent is read here. The list is cleared first and then
// filled record by record, with mListLock held briefly and not during registry or disk work; a
// reader in between may see a partly filled list. Without a registry the list ends up empty.
void CBackupManager::LoadRecords(const std::set<std::u16string>& swids)
{
    {
        LOCK list(mListLock);
        mBackups.clear();
    }
    AUTOGCOM<IREGISTRY> registry;
    if (!registry)
        return;
    for (const std::u16string& swid : swids)
    {
        if (!IsPlainSwid(swid))
            continue;
        LISTOF<WSTRING*> values;
        registry->EnumValues(BackupDeviceKey(swid).c_str(), values);
        for (int i = 0; i < values.GetCount(); ++i)
        {
            std::u16string valueName = values[i]->c_str();
            // The unnamed value of a device key holds the device's name, not a record.
            if (valueName.empty())
                continue;
            BACKUP_RECORD read;
            if (!ReadRecord(swid, valueName, read))
                continue;
            // Complete records are listed if their data can be found, incomplete ones are
            // leftovers to clear away. A record in another state is neither listed nor removed.
            if (read.state == BACKUP_RECORD::STATE_COMPLETE)
            {
                BACKUP_RECORD_PTR record;
                {
                    LOCK list(mListLock);
                    record = Known(read);
                    // Overwritten in place, so holders of the old pointer see the fresh values.
                    if (record)
                        *record = read;
                    else
                    {
                        record = std::make_shared<BACKUP_RECORD>(read);
                        mRetired.push_back(record);
                    }
                }
                // Done without the list lock, as it touches the disk. A record whose data are not
                // found stays in the registry and may reappear with a later reload.
                if (CheckBackupFolder(swid, record))
                {
                    LOCK list(mListLock);
                    mBackups.insert(record);
                }
            }
            else if (read.state == BACKUP_RECORD::STATE_INCOMPLETE)
            {
                // The backup being made now is not an interrupted one.
                if (mCurrent && mCurrent->Swid() == read.Swid() &&
                    Lower(mCurrent->Name()) == Lower(read.Name()))
                {
                    // The running object itself goes into the list, not the copy just read, so the
                    // list and the events refer to the same record.
                    LOCK list(mListLock);
                    mBackups.insert(mCurrent);
                    continue;
                }
                // Its data go only when the record says they are ours; a record
                // pointing elsewhere is dropped without touching the disk.
                if (IsOurBackupFolder(read))
                    ZEVR_DeleteBackup(nullptr, read.Folder(), nullptr);
                else
                    DebugLog({"app", 2, __FILE__}, "dropping the record of %s without deleting its folder",
                             Narrow(read.Name()).c_str());
                // Removed whether or not the data were deleted, so the leftover is not handled
                // again at the next load.
                registry->DeleteValue(BackupDeviceKey(swid).c_str(), valueName.c_str());
            }
        }
    }
}

// True if the record's data exist where it says or at the matching place below the current backup
// folder; in the second case the record is corrected. With a configured subpath of /p/b, the
// folder /old/p/b/d1/42 leaves the rest /d1/42, which is tried behind the current folder.
bool CBackupManager::CheckBackupFolder(const std::u16string& swid, const BACKUP_RECORD_PTR& record)
{
    if (HasSubfolder(record->Folder()))
        return true;
    // The backup folder may have moved: look for the record's last part under the current one.
    std::u16string folder = record->Folder();
    std::replace(folder.begin(), folder.end(), u'\\', u'/');
    std::u16string current = CurrentBackupDir();
    std::u16string subPath =
        CMainAppControl::GetConfigString("paths", "subpath_backupdir", u"\\quorvex\\backups");
    std::replace(subPath.begin(), subPath.end(), u'\\', u'/');
    std::u16string rest;
    // The last match counts, as the subpath may also occur higher up in the path. An empty subpath
    // would match at the very end and leave no rest, hence the test.
    size_t found = subPath.empty() ? std::u16string::npos : folder.rfind(subPath);
    if (found != std::u16string::npos)
        rest = folder.substr(found + subPath.size());
    else
    {
        // Without a match, the last two components of the current folder serve as the marker:
        // /home/u/p/b gives /p/b. The test for 0 keeps last - 1 from wrapping round.
        size_t last = current.rfind(u'/');
        size_t second =
            last == std::u16string::npos || last == 0 ? std::u16string::npos : current.rfind(u'/', last - 1);
        if (second != std::u16string::npos)
        {
            std::u16string tail = current.substr(second);
            size_t at = folder.rfind(tail);
            if (at != std::u16string::npos)
                rest = folder.substr(at + tail.size());
        }
    }
    if (rest.find(u"..") != std::u16string::npos)
        return false;
    std::u16string candidate = current + rest;
    // An empty rest would mean the backup folder itself, whose device folders would make any
    // record look present.
    if (rest.empty() || !HasSubfolder(candidate))
        return false;
    // SetFolder cuts longer text, so a path that does not fit would be stored as a different one.
    if (candidate.size() < BACKUP_RECORD::TEXT_UNITS)
    {
        record->SetFolder(candidate);
        WriteRecord(swid, *record);
    }
    return true;
}

// Needs mOperationLock held by the caller. With no device connected the list stays as it is.
void CBackupManager::ReloadForDevice()
{
    DEVICE_INFO device;
    if (ZEVR_GetConnectedDevice(device).Failed())
        return;
    ZEVR_CreateBackupDeviceZEV();
    std::set<std::u16string> swids;
    // A failed call may have left part of a result. The connected device's swid is added in either
    // case, so its own records are loaded.
    if (ZEVR_GetBackupSWIDs(swids).Failed())
        swids.clear();
    swids.insert(device.swid);
    LoadRecords(swids);
}

// Refreshes the list for the connected device; StartBackup is what begins a backup.
void CBackupManager::CreateBackup()
{
    LOCK lock(mOperationLock);
    // A running operation is kept: its record must not be cleaned up as interrupted.
    ReloadForDevice();
}

// Needs no device: the subkeys of the backup key are the swids. LoadRecords passes over those that
// are not plain.
void CBackupManager::ReloadAllRecords()
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry)
        return;
    LISTOF<WSTRING*> keys;
    registry->EnumKeys(BackupKey().c_str(), keys);
    std::set<std::u16string> swids;
    for (int i = 0; i < keys.GetCount(); ++i)
        swids.insert(keys[i]->c_str());
    LOCK lock(mOperationLock);
    LoadRecords(swids);
}

// Refuses a known name with a finished event, other obstacles silently. The record is written as
// incomplete before any data, so if the program dies midway the next load recognises the leftover
// and clears it.
bool CBackupManager::StartBackup(const std::u16string& name)
{
    LOCK lock(mOperationLock);
    if (FindBackup(name))
    {
        Fire(ZEV_EVENT_BACKUP_FINISHED, 0);
        return false;
    }
    DEVICE_INFO device;
    if (mCurrent || name.empty() || ZEVR_GetConnectedDevice(device).Failed())
        return false;
    if (!IsPlainSwid(device.swid))
    {
        DebugLog({"app", 2, __FILE__}, "no backup of a device with the swid %s", Narrow(device.swid).c_str());
        return false;
    }
    // The tick count in decimal names the folder, for example "4711". IsOurBackupFolder accepts
    // digits only, so another naming would make these backups undeletable.
    std::u16string number;
    for (char c : std::to_string(THREAD::GetTickCount()))
        number += char16_t(c);
    std::u16string folder = CurrentBackupDir() + u"/" + device.swid + u"/" + number;
    auto record = std::make_shared<BACKUP_RECORD>(name, folder, LocalNow(), device.swid,
                                                  BACKUP_RECORD::STATE_INCOMPLETE);
    mCurrent = record;
    char16_t deviceName[260] = {};
    // Called for its side effect: it stores the device's name in the key if none is there yet. The
    // text itself is not used.
    record->GetDeviceName(deviceName, 260);
    if (!WriteRecord(device.swid, *record))
    {
        // Nothing is listed or started yet, so clearing mCurrent undoes everything.
        mCurrent = nullptr;
        return false;
    }
    {
        LOCK list(mListLock);
        mBackups.insert(record);
        // Events pass plain pointers to the record; this entry keeps them valid after it leaves
        // the list.
        mRetired.push_back(record);
    }
    ZEVR_BackupDevice(nullptr, folder, nullptr);
    Fire(ZEV_EVENT_BACKUP_STARTED, 0);
    return true;
}

void CBackupManager::StartRestore(const std::u16string& name)
{
    LOCK lock(mOperationLock);
    if (mCurrent)
        return;
    BACKUP_RECORD_PTR record = FindBackup(name);
    if (!record)
        return;
    // Set before the call, so an event arriving from it already finds the operation. The record is
    // complete, which is what marks this as a restore.
    mCurrent = record;
    ZEVSTATUS status = ZEVR_RestoreDevice(nullptr, record->Folder(), record->version, nullptr);
    if (status.Failed())
    {
        // Refused at once (no complete backup there, a write-protected device): no
        // event would ever end it. The user hears why, as of a failed restore.
        mCurrent = nullptr;
        std::u16string message = CMainAppControl::TranslateText(u"Restore error on ");
        message += status.message.IsEmpty() ? status.name.c_str() : status.message.c_str();
        status.message = WSTRING(message.c_str());
        // The error event gets a copy on the heap that outlives this function; the failed event
        // below points to the local status, valid only until this function returns.
        Fire(ZEV_EVENT_ERROR, reinterpret_cast<intptr_t>(new ZEVSTATUS(status)));
        Fire(ZEV_EVENT_RESTORE_FAILED, reinterpret_cast<intptr_t>(&status));
        Fire(ZEV_EVENT_RESTORE_FINISHED, 0);
        return;
    }
    Fire(ZEV_EVENT_RESTORE_STARTED, 0);
}

// Refused while an operation runs, so Stop clears mCurrent before calling it. True means the
// deletion was requested: the record goes at once, while DELETE_CALLBACK reports later that the
// data are done with.
bool CBackupManager::DeleteBackup(const std::u16string& name)
{
    LOCK lock(mOperationLock);
    if (mCurrent)
        return false;
    BACKUP_RECORD_PTR record = FindBackup(name);
    if (!record)
        return false;
    if (IsOurBackupFolder(*record))
        ZEVR_DeleteBackup(nullptr, record->Folder(), new DELETE_CALLBACK());
    else
        DebugLog({"app", 2, __FILE__}, "the folder of %s is not ours: only its record goes",
                 Narrow(record->Name()).c_str());
    RemoveRecord(record);
    return true;
}

void CBackupManager::RemoveRecord(const BACKUP_RECORD_PTR& record)
{
    // The registry goes first. If the value cannot be deleted the record stays listed, so list and
    // registry still agree.
    if (!record || !DeleteRecordValue(record->Swid(), *record))
        return;
    // The result is ignored, as a backup need not have a snapshot value.
    DeleteSnapshotValue(record->Name(), record->Swid());
    LOCK list(mListLock);
    mBackups.erase(record);
}

// Returns true only if something was running and the back end stopped it. mCurrent is cleared
// either way, and the record of a restore is kept, since it is a finished backup.
bool CBackupManager::Stop(bool deleteData)
{
    LOCK lock(mOperationLock);
    // Asked before mCurrent is cleared, because the answer depends on it.
    bool restore = IsRestoreRunning();
    if (mCurrent && ZEVR_StopBackupOrRestore(nullptr).Succeeded())
    {
        std::u16string name = mCurrent->Name();
        mCurrent = nullptr;
        if (!restore && deleteData)
            DeleteBackup(name);
        return true;
    }
    mCurrent = nullptr;
    return false;
}

ZEVSTATUS CBackupManager::OnEvent(ZEVEventType id, intptr_t first)
{
    switch (id)
    {
    case ZEV_EVENT_BACKUP_STATUS:
        if (first != 0)
            OnBackupStatus(*reinterpret_cast<const BACKUP_PROGRESS_DATA*>(first));
        break;
    case ZEV_EVENT_BACKUP_DONE:
    {
        LOCK lock(mOperationLock);
        // A copy of the pointer, as mCurrent is cleared before the event goes out. After a Stop it
        // is null and listeners get 0.
        BACKUP_RECORD_PTR done = mCurrent;
        if (done)
        {
            done->state = BACKUP_RECORD::STATE_COMPLETE;
            // From here on a reload lists the backup instead of clearing it away as interrupted.
            WriteRecord(done->Swid(), *done);
            mCurrent = nullptr;
        }
        Fire(ZEV_EVENT_BACKUP_FINISHED, reinterpret_cast<intptr_t>(done.get()));
        break;
    }
    case ZEV_EVENT_BACKUP_ENDED:
    {
        LOCK lock(mOperationLock);
        // Forwards the end without touching mCurrent, so the operation still counts as running.
        Fire(ZEV_EVENT_BACKUP_FINISHED, reinterpret_cast<intptr_t>(mCurrent.get()));
        break;
    }
    case ZEV_EVENT_RESTORE_DONE:
    {
        LOCK lock(mOperationLock);
        BACKUP_RECORD_PTR done = mCurrent;
        if (done)
        {
            // Set before the reconnect, which drops the device on purpose; otherwise the
            // disconnect handler would report a lost connection.
            mReconnecting = true;
            mCurrent = nullptr;
            ZEVR_ReconnectDevice();
            // The package states are read from the listings, which this refresh reads again.
            ZEVR_RefreshDeviceContents(nullptr);
        }
        Fire(ZEV_EVENT_RESTORE_FINISHED, reinterpret_cast<intptr_t>(done.get()));
        break;
    }
    case ZEV_EVENT_DEVICE_CONNECTED:
    {
        LOCK lock(mOperationLock);
        mReconnecting = false;
        break;
    }
    case ZEV_EVENT_DEVICE_DISCONNECTED:
    {
        LOCK lock(mOperationLock);
        if (mReconnecting)
            break;
        // The kind has to be told before Stop, which clears mCurrent. An unfinished backup loses
        // its data too.
        if (IsBackupRunning())
            Fire(ZEV_EVENT_BACKUP_CONNECTION_LOST, 0);
        else if (IsRestoreRunning())
            Fire(ZEV_EVENT_RESTORE_CONNECTION_LOST, 0);
        Stop(true);
        break;
    }
    case ZEV_EVENT_BACKUP_STORE_CHANGED:
    {
        LOCK lock(mOperationLock);
        DEVICE_INFO device;
        // With a device connected its records are loaded along with those of the swids the back
        // end reports, otherwise those of every device key.
        if (ZEVR_GetConnectedDevice(device).Succeeded())
            ReloadForDevice();
        else
            ReloadAllRecords();
        Fire(ZEV_EVENT_BACKUP_DIR_CHANGED, 0);
        break;
    }
    default:
        break;
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// A good status updates the two atomics without a lock, so frequent progress reports do not wait
// for a running operation. A failed one tells the listeners and then ends the operation. After
// Stop mCurrent is null, so a late failure raises no error events.
void CBackupManager::OnBackupStatus(const BACKUP_PROGRESS_DATA& data)
{
    if (data.status.Succeeded())
    {
        mProgressTotal = data.total;
        mProgressDone = data.done;
        Fire(ZEV_EVENT_BACKUP_PROGRESS, 0);
        return;
    }
    LOCK lock(mOperationLock);
    if (data.status.code != ZEVSTATUS_TRANSFER_EUSER_INTERRUPT.code && IsBackupRunning())
        Fire(ZEV_EVENT_BACKUP_ERROR_INFO, reinterpret_cast<intptr_t>(mCurrent.get()));
    if (IsBackupRunning() || IsRestoreRunning())
    {
        if (data.kind != BACKUP_KIND_BACKUP && data.kind != BACKUP_KIND_RESTORE)
        {
            ASSERT_AS(false, "Tertium non datur");
        }
        else
        {
            bool backup = data.kind == BACKUP_KIND_BACKUP;
            ZEVSTATUS status = data.status;
            std::u16string message =
                CMainAppControl::TranslateText(backup ? u"Backup error on " : u"Restore error on ");
            message += data.status.message.c_str();
            status.message = WSTRING(message.c_str());
            Fire(ZEV_EVENT_ERROR, reinterpret_cast<intptr_t>(new ZEVSTATUS(status)));
            Fire(backup ? ZEV_EVENT_BACKUP_FAILED : ZEV_EVENT_RESTORE_FAILED,
                 reinterpret_cast<intptr_t>(&status));
            // Sent after the failed event. The word is 0 here, where a success passes the record.
            Fire(backup ? ZEV_EVENT_BACKUP_FINISHED : ZEV_EVENT_RESTORE_FINISHED, 0);
        }
    }
    // Only a failed backup gives up its data; the source of a failed restore must remain.
    Stop(data.kind == BACKUP_KIND_BACKUP);
}
