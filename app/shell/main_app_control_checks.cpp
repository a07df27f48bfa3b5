// CMainAppControl: the update check and its question, the skin kept across a
// self-update, the folder-move check, the working folder's log lines and the
// error-report upload.
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "backend/device_info.h"
#include "backend/zevr.h"
#include "backend/zevr_account.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_shell.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/ierror_report.h"
#include "baselib/lumcore/iself_update.h"
#include "baselib/text/format.h"
#include "registry/iregistry.h"
#include "shell/backup_hooks.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "shell/string_resources.h"
#include "shell/ui_port.h"
#include "ui/menu.h"

namespace
{

// Counts the calls of StartUpdateCheck. Nothing lowers it, so only the first call in a process
// gets past the test there.
std::atomic<int32_t> g_updateChecks{0};
// First character of the last working folder whose disk lines were logged; 0 means none yet.
// GetWorkingDir swaps it atomically, so two threads that arrive together with the same folder log
// it once.
std::atomic<char16_t> g_lastLoggedDrive{0};

void FireSelfUpdateRequest()
{
    // The receiver that takes it over (the side bar, into the popup request) frees it.
    auto* request = new SELF_UPDATE_REQUEST{
        CMainAppControl::GetConfigInt("branding", "snapshot_code", 10901), WSTRING(), 1, 0, 1, 0, 0};
    // The pointer travels through the event as an integer. Ownership goes with it, so request must
    // not be used or deleted here after the call.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SELF_UPDATE_AVAILABLE, reinterpret_cast<intptr_t>(request), nullptr);
}

std::u16string WithTrailingSeparator(std::u16string path)
{
    // An empty path also gets a separator and becomes "/", so back() is never called on an empty
    // string.
    if (path.empty() || (path.back() != u'\\' && path.back() != u'/'))
        path += u'/';
    return path;
}

// The folder in the form the comparisons use: "/" separators, one at the end.
std::u16string Normalised(std::u16string path)
{
    // Both kinds of separator become one, so that folders from the configuration and from the user
    // compare as plain text: "\a\b" and "/a/b/" both end as "/a/b/".
    for (char16_t& c : path)
        if (c == u'\\')
            c = u'/';
    return WithTrailingSeparator(path);
}

// Bytes available to the user, the total and the free bytes of the volume of
// path; false when the volume cannot be read.
bool DiskSpace(const std::u16string& path, uint64_t& available, uint64_t& total, uint64_t& free)
{
    // On failure the three outputs keep the caller's values, so callers set them to 0 first. The
    // empty path is refused before the system call.
    struct statvfs info = {};
    if (path.empty() || ::statvfs(ToNarrowText(path).c_str(), &info) != 0)
        return false;
    // f_bavail leaves out the blocks reserved for privileged users, while f_bfree below counts
    // them, so available can be smaller than free. The cast comes before the multiplication to
    // keep it in 64 bits: 1000 blocks of 4096 bytes give 4096000.
    available = uint64_t(info.f_bavail) * info.f_frsize;
    total = uint64_t(info.f_blocks) * info.f_frsize;
    free = uint64_t(info.f_bfree) * info.f_frsize;
    return true;
}

std::string TimeText(const std::tm* time)
{
    char text[64] = {};
    // strftime returns 0 when the text does not fit and then leaves the buffer's content
    // unspecified, so that case gives an empty string, as a null time does. GetWorkingDir leaves
    // out the log line for an empty text.
    if (time == nullptr || std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", time) == 0)
        return std::string();
    return text;
}

} // namespace

// --- update check ---------------------------------------------------------------

void CMainAppControl::StartUpdateCheck()
{
    // fetch_add returns the old value: the first caller sees 0 and goes on, the second sees 1 and
    // returns before it takes the lock.
    if (g_updateChecks.fetch_add(1) != 0)
        return;
    std::lock_guard<std::mutex> lock(mUpdateLock);
    if (mUpdateThreadRecorded)
        return;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_STATUS_MESSAGE_UI, 204, nullptr);
    // Assigning to a std::thread that is still joinable ends the program, so a finished earlier
    // thread has to be joined before mUpdateThread is set again.
    if (mUpdateThread.joinable())
        mUpdateThread.join();
    // Set before the thread starts and under mUpdateLock; SelfUpdateQuestion clears it under the
    // same lock once the user has answered.
    mUpdateThreadRecorded = true;
    mUpdateThread = std::thread([this] { UpdateCheck(); });
}

// Runs on mUpdateThread. It either hands an update over to the question event and stops, or
// records that there is none to offer and refreshes the language packs, the content configuration
// and the install rules.
void CMainAppControl::UpdateCheck()
{
    AUTOGCOM<ISELF_UPDATE> update;
    // No update is offered while a backup or a restore runs.
    IBackupHooks* backups = GetBackupHooks();
    // The tests run from left to right, so a missing update component counts as no update and the
    // backup hooks are asked only when there is one. Without hooks no backup can block the offer.
    if (update && update->IsUpdateAvailable() && (backups == nullptr || !backups->IsBackupOrRestoreRunning()))
    {
        DebugLog({"main", 3, __FILE__}, "New Pellora found. Version = %lu", update->GetVersionNumber());
        if (!IsSelfUpdateIgnored())
        {
            mUpdateAvailable = 1;
            // The question is raised as an event and not shown here, because this is a worker
            // thread. The mandatory flag goes along as the event's value.
            ZEVR_FireEvent(nullptr, ZEV_EVENT_SELF_UPDATE_QUESTION, intptr_t(update->GetMandatoryFlag()),
                           nullptr);
            // Leaving here skips the refreshes below; they run only when no update is offered,
            // which includes an update the user has chosen to ignore.
            return;
        }
        DebugLog({"main", 3, __FILE__}, "Ignoring Pellora update");
    }
    mUpdateAvailable = 0;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_STATUS_MESSAGE_UI, 203, nullptr);
    Localization::GetInstance().UpdatePacks(2);
    ZEVR_UpdateContentConfigFile();
    ZEVR_UpdateInstallRules();
}

// Tells whether the last check offered an update. It is also false when an update exists but was
// ignored or was held back by a running backup or restore.
bool CMainAppControl::IsUpdateAvailable() const
{
    return mUpdateAvailable != 0;
}

// Asks the user about the update and fires the request on consent. mandatory decides whether a
// refusal ends the program, but counts only when the working folder is writable; otherwise just an
// error box appears and no request is fired.
void CMainAppControl::SelfUpdateQuestion(bool mandatory)
{
    const std::u16string caption = TranslateTextById(IDS_SELFUPDATE_CAPTION);
    if (ZEVR_WorkingDirWritable() != 0)
    {
        ZEVR_FireEvent(nullptr, ZEV_EVENT_STATUS_MESSAGE_UI, 202, nullptr);
        if (mandatory)
        {
            const int answer = ShowMessage(
                2, caption,
                TranslateText(
                    u"An updated version of Quorvex Pellora is available.\n\nYou must download and install "
                    u"the update before continuing.\n\n\nDo you want to download and install the update "
                    u"now?"),
                6, false, false);
            // 4 is the answer that starts the update, here and in the optional question below.
            // Every other answer to the mandatory box leads to the exit.
            if (answer == 4)
                FireSelfUpdateRequest();
            else
            {
                // The force flag is set before the exit event is fired, so that whoever handles
                // the event already finds it set.
                SetForceExit();
                ZEVR_FireEvent(nullptr, ZEV_EVENT_EXIT_PROGRAM, 0, nullptr);
            }
        }
        else if (ShowQuestionMessage(caption, TranslateTextById(IDS_SELFUPDATE_TEXT)) == 4)
        {
            FireSelfUpdateRequest();
        }
    }
    else
    {
        CString text;
        AfxLoadString(IDS_SELFUPDATE_NO_RIGHTS, text);
        ZEVR_FireEvent(nullptr, ZEV_EVENT_STATUS_MESSAGE_UI, 202, nullptr);
        ShowErrorMessage(caption, std::u16string(text.c_str()));
    }
    // The lock is taken only after the boxes are closed, so nobody waits on mUpdateLock while the
    // user thinks. All branches reach this point and clear the record.
    std::lock_guard<std::mutex> lock(mUpdateLock);
    mUpdateThreadRecorded = false;
}

// --- skin across a self-update ------------------------------------------------------

void CMainAppControl::SaveSkinForSelfUpdate()
{
    const std::u16string skin = GetStartupSkinFile();
    // With no startup skin the value already in the registry stays as it is; it is not overwritten
    // with an empty one.
    if (skin.empty())
        return;
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->SetString(GetSettingsKey().c_str(), u"UsedSkinBeforeSelfUpdate", skin.c_str());
}

// Counterpart of SaveSkinForSelfUpdate. An empty result means that no registry was available, that
// the read failed or that the stored text was empty; callers cannot tell these apart.
std::u16string CMainAppControl::ReadSkinBeforeSelfUpdate()
{
    char16_t buffer[256] = {};
    AUTOGCOM<IREGISTRY> registry;
    if (!registry || !registry->GetString(GetSettingsKey().c_str(), u"UsedSkinBeforeSelfUpdate", buffer, 256))
        return std::u16string();
    return std::u16string(buffer);
}

// Removes the saved name, so that ReadSkinBeforeSelfUpdate no longer finds a skin from an earlier
// update.
void CMainAppControl::DeleteSkinBeforeSelfUpdate()
{
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->DeleteValue(GetSettingsKey().c_str(), u"UsedSkinBeforeSelfUpdate");
}

// --- folder-move check -------------------------------------------------------------

void CMainAppControl::CheckDirectoryMove(int kind, const std::u16string& target)
{
    std::lock_guard<std::mutex> lock(mFolderCheckLock);
    if (mFolderCheckRecorded)
    {
        ZEVR_FireEvent2(nullptr, ZEV_EVENT_DIR_MOVE_CHECK_FAILED, kind, 2);
        return;
    }
    mFolderCheckKind = kind;
    mFolderCheckTarget = target;
    // The old thread cleared mFolderCheckRecorded as its last act under this lock, so it needs the
    // lock no more and the join cannot deadlock.
    if (mFolderCheckThread.joinable())
        mFolderCheckThread.join();
    mFolderCheckRecorded = true;
    mFolderCheckThread = std::thread([this] { FolderCheck(); });
}

// Builds the folder that would be created under target and refuses it when it equals, contains or
// lies inside the working or the backup folder. Moving a folder into itself or over the other one
// is thereby ruled out.
bool CMainAppControl::IsValidMoveTarget(int kind, const std::u16string& target)
{
    std::u16string working;
    std::u16string backup;
    ZEVR_GetWorkingDir(working);
    ZEVR_GetBackupDir(backup);
    std::u16string candidate = target;
    // The configured subpath's default begins with a separator, so one at the end of target is
    // dropped first: "/data/" and "/data" both lead to "/data/quorvex/workingdir/" after
    // normalising.
    if (!candidate.empty() && (candidate.back() == u'\\' || candidate.back() == u'/'))
        candidate.pop_back();
    candidate += kind == 0 || kind == 1
                     ? GetConfigString("paths", "subpath_workingdir", u"\\quorvex\\workingdir")
                     : GetConfigString("paths", "subpath_backupdir", u"\\quorvex\\backups");
    candidate = Normalised(candidate);
    working = Normalised(working);
    backup = Normalised(backup);
    if (candidate == working || candidate == backup)
        return false;
    // The separator at the end of both texts stops half a folder name from matching: "/data/work/"
    // is not found in "/data/workingdir/". An empty working or backup folder has become "/", which
    // every candidate contains, so then every target is refused.
    auto contains = [](const std::u16string& outer, const std::u16string& inner)
    { return outer.find(inner) != std::u16string::npos; };
    return !(contains(working, candidate) || contains(backup, candidate) || contains(candidate, working) ||
             contains(candidate, backup));
}

namespace
{
// A folder the user cannot write cannot take the content: the nearest
// existing folder on the way must be writable.
bool IsWritableTarget(const std::u16string& target)
{
    std::error_code error;
    std::filesystem::path existing(ToNarrowText(target));
    // Climbs until something exists: for "/media/disk/new/sub" with only "/media/disk" present,
    // the write test is made on "/media/disk". A relative path with no existing part ends empty
    // and is refused.
    while (!existing.empty() && !std::filesystem::exists(existing, error))
        existing = existing.parent_path();
    return !existing.empty() && ::access(existing.c_str(), W_OK) == 0;
}
} // namespace

// Adds up the regular files below folder. Symbolic links are not counted, and what cannot be read
// is left out, so the result can be too low but the walk does not throw for it. A missing folder
// gives 0.
uint64_t CMainAppControl::GetFolderSize(const std::u16string& folder)
{
    uint64_t total = 0;
    std::error_code error;
    std::string path = ToNarrowText(folder);
    // On Linux a backslash is an ordinary character in a file name, so the separators are changed
    // before the path is walked.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::filesystem::recursive_directory_iterator it(
        path, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (it->is_regular_file(error) && !it->is_symlink(error))
        {
            // On failure file_size returns the largest possible value, so the size is added only
            // without an error. The error is then cleared, because one unreadable file must not
            // end the loop.
            const uintmax_t size = it->file_size(error);
            if (!error)
                total += uint64_t(size);
            error.clear();
        }
    }
    return total;
}

// Runs on mFolderCheckThread and tests from cheap to costly: the position of the target, write
// access, then size against free space. Code 0 means a target in the wrong place, 1 too little
// space, 2 a target that cannot be written or measured.
void CMainAppControl::FolderCheck()
{
    int kind = 0;
    std::u16string target;
    {
        // Kind and target are copied under the lock, which is then released, so the long folder
        // walk does not block callers of CheckDirectoryMove.
        std::lock_guard<std::mutex> lock(mFolderCheckLock);
        kind = mFolderCheckKind;
        target = mFolderCheckTarget;
    }
    int result = 0;
    bool usable = false;
    if (!IsValidMoveTarget(kind, target))
        result = 0;
    else if (!IsWritableTarget(target))
        result = 2; // a read-only volume is no subfolder: the plain "wrong folder" answer
    else
    {
        std::u16string current;
        if (kind == 0 || kind == 1)
            ZEVR_GetWorkingDir(current);
        else
            ZEVR_GetBackupDir(current);
        const uint64_t size = GetFolderSize(current);
        uint64_t available = 0, total = 0, free = 0;
        // The space must be greater than the present content: 500 bytes of content on a volume
        // with exactly 500 available fail with code 1.
        if (!DiskSpace(target, available, total, free))
            result = 2;
        else if (size >= available)
            result = 1;
        else
            usable = true;
    }
    // The event carries a pointer into the member, not into the local copy, which dies with this
    // function. The member cannot change here, since CheckDirectoryMove writes it only while
    // mFolderCheckRecorded is false.
    if (usable)
        ZEVR_FireEvent2(nullptr, ZEV_EVENT_DIR_MOVE_TARGET_OK, kind,
                        reinterpret_cast<uintptr_t>(mFolderCheckTarget.c_str()));
    else
        ZEVR_FireEvent2(nullptr, ZEV_EVENT_DIR_MOVE_CHECK_FAILED, kind, uintptr_t(result));
    std::lock_guard<std::mutex> lock(mFolderCheckLock);
    mFolderCheckRecorded = false;
}

// --- working folder ------------------------------------------------------------------

std::u16string CMainAppControl::GetWorkingDir()
{
    std::u16string folder;
    ZEVR_GetWorkingDir(folder);
    // Linux has no drive letters: the volume's first path character stands for
    // one, so the lines come once, as the first call's.
    const char16_t drive = folder.empty() ? 0 : folder[0];
    // exchange stores the new character and returns the old one: for "/home/x" the first call gets
    // 0 back and logs, the next gets "/" and does not. An empty folder is stopped before the
    // exchange and leaves the stored character alone.
    if (drive != 0 && g_lastLoggedDrive.exchange(drive) != drive)
    {
        uint64_t available = 0, total = 0, free = 0;
        // The result is not needed: when the volume cannot be read, the three values stay 0 and
        // are logged as 0.
        DiskSpace(folder, available, total, free);
        DebugLog(
            {"main", 3, __FILE__},
            "[FreeSpaces] total number of free bytes on the disk %lc: that are available to the user: %lld",
            drive, (long long)available);
        DebugLog({"main", 3, __FILE__},
                 "[FreeSpaces] total number of bytes on the disk %lc: that are available to the user: %lld",
                 drive, (long long)total);
        DebugLog({"main", 3, __FILE__}, "[FreeSpaces] total number of free bytes on the disk %lc: %lld",
                 drive, (long long)free);
        // tzset has to run before tzname is read, since it fills that array from the environment.
        tzset();
        DebugLog({"main", 3, __FILE__}, "[Time] Timezone: %s", tzname[0]);
        const std::time_t now = std::time(nullptr);
        std::tm local = {};
        std::tm utc = {};
        const std::string localText = TimeText(localtime_r(&now, &local));
        if (!localText.empty())
            DebugLog({"main", 3, __FILE__}, "[Time] UNIX time and date: %s", localText.c_str());
        const std::string utcText = TimeText(gmtime_r(&now, &utc));
        if (!utcText.empty())
            DebugLog({"main", 3, __FILE__}, "[Time] Coordinated universal time: %s", utcText.c_str());
    }
    return folder;
}

// --- error report --------------------------------------------------------------------

bool CMainAppControl::UploadErrorReport(const ZEVSTATUS* status, const WSTRING& message)
{
    std::u16string working;
    ZEVR_GetWorkingDir(working);
    DEVICE_INFO device;
    ZEVR_GetDevice(device);
    // A caller without a status may pass null; the report then carries the success status.
    const ZEVSTATUS reported = status != nullptr ? *status : ZEVSTATUS_SYSTEM_SUCCESS;
    WSTRING reportName;
    bool success = false;
    AUTOGCOM<IERROR_REPORT> report;
    if (report)
    {
        // The report is built even when there is no service address, and only the upload below is
        // skipped. BuildReport comes first because UploadReport is given the same reportName.
        report->BuildReport(reportName, WSTRING(working.c_str()), reported, message,
                            device.connectionKind == 2);
        WSTRING url;
        ZEVR_GetServiceUrl(url);
        ERROR_REPORT_INFO info;
        // The code is sent as eight hexadecimal digits with leading zeros: 0x2A becomes
        // "0000002A".
        info.statusCode = WSTRING(FormatToStd(u"%08X", reported.code).c_str());
        info.deviceText = WSTRING(device.reportText.c_str());
        info.number1 = device.reportNumber1;
        info.number2 = device.reportNumber2;
        info.loginName = ZEVR_GetUserLoginName();
        if (!url.IsEmpty())
            success = report->UploadReport(reportName, url, info, WSTRING(mProductVersion.c_str()));
    }
    // success is still false when the report component is missing or the address is empty, so both
    // end in the failure line.
    if (success)
        DebugLog({"main", 3, __FILE__}, "Error report '%ls' has been succesfully uploaded.",
                 reportName.c_str());
    else
        DebugLog({"main", 1, __FILE__}, "Failed to upload the error report '%ls'!", reportName.c_str());
    return success;
}
