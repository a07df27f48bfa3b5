/*
 * Leads the user from an introduction through the choice of a removable drive to a restore, and
 * reports how it ended. The controller talks to the system through a port: it lists drives,
 * suspends the device connector, starts the restore and watches the back end's events. The events
 * reach the port's subscriber, are posted to the UI thread and arrive as OnRestoreProgress and
 * OnRestoreDone. m_state selects what is shown, while a non-empty m_currentTarget means that a
 * restore is under way and the connector is suspended. Each way out of a restore goes through
 * ReleaseTarget, which ends both.
 */
#include "pages/backup/clean_restore_control.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "backend/zevr_backup.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "shell/ui_port.h"
#include "win32/utf8.h"

namespace
{

std::u16string Fill(std::u16string format, const std::u16string& value)
{
    const size_t at = format.find(u"%s");
    if (at != std::u16string::npos)
        format.replace(at, 2, value);
    return format;
}

std::u16string Number(long long value)
{
    const std::string text = std::to_string(value);
    // Widening char by char is enough here, because to_string yields just ASCII digits and a minus
    // sign.
    return std::u16string(text.begin(), text.end());
}

std::string Narrow(const std::u16string& text)
{
    return utf::ToUtf8(text.data(), text.size());
}

std::u16string Wide(const std::string& text)
{
    return utf::ToUtf16(text.data(), text.size());
}

constexpr int64_t kMegabyte = 1048576;
// Watch and Unwatch both walk this table, so an event added here is subscribed and unsubscribed
// together.
constexpr ZEVEventType kWatched[] = {ZEV_EVENT_COPY_PROGRESS, ZEV_EVENT_BACKUP_STATUS,
                                     ZEV_EVENT_RESTORE_DONE};

} // namespace

// --- the default port ----------------------------------------------------------------------

// The hub's subscriber: hands each event to the UI thread; a handed-over call
// that runs after Unwatch finds the shared state dead and does nothing.
class CLEAN_RESTORE_PORT::WATCH final : public ZEV_EVENT_FUNCTOR
{
public:
    // Held by shared_ptr both in WATCH and in each posted call, so a call still queued when WATCH
    // is destroyed finds valid memory and can read alive.
    struct SHARED
    {
        std::mutex lock;
        bool alive = true;
        std::function<void(int64_t, int64_t)> progress;
        std::function<void()> done;
    };
    std::shared_ptr<SHARED> shared = std::make_shared<SHARED>();

    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        int64_t total = 0, done = 0;
        if (id != ZEV_EVENT_RESTORE_DONE)
        {
            const auto* data = reinterpret_cast<const BACKUP_PROGRESS_DATA*>(first);
            // Failed, empty and completed reports are dropped: 40 of 100 passes, 100 of 100 does
            // not. Completion is signalled by ZEV_EVENT_RESTORE_DONE instead.
            if (data == nullptr || !data->status.Succeeded() || data->total == 0 || data->total <= data->done)
                return ZEVSTATUS_SYSTEM_SUCCESS;
            // The numbers are copied out now, so that the posted call does not depend on the
            // event's data still existing when it runs.
            total = data->total;
            done = data->done;
        }
        std::shared_ptr<SHARED> state = shared;
        GetUiPort().PostToUiThread(
            [state, id, total, done]
            {
                // The lock is held while the callback runs, so Unwatch on another thread waits for
                // it to end. For the same reason a callback must not call Unwatch itself: the
                // mutex is not recursive and the thread would block on itself.
                std::lock_guard<std::mutex> guard(state->lock);
                if (!state->alive)
                    return;
                if (id == ZEV_EVENT_RESTORE_DONE)
                    state->done();
                else
                    state->progress(total, done);
            });
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void* owner) const override { return owner == this; }
};

CLEAN_RESTORE_PORT::CLEAN_RESTORE_PORT() = default;

CLEAN_RESTORE_PORT::~CLEAN_RESTORE_PORT()
{
    Unwatch();
}

std::vector<CLEAN_RESTORE_DRIVE> CLEAN_RESTORE_PORT::ListRemovableDrives()
{
    // Mounted file systems whose block device, or its disk, says it is removable.
    std::vector<CLEAN_RESTORE_DRIVE> out;
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    // The two reads take the device and the mount point; getline then swallows the other fields,
    // so the next round starts on a new line.
    while (mounts >> device >> point && std::getline(mounts, rest))
    {
        if (device.rfind("/dev/", 0) != 0)
            continue;
        std::error_code error;
        // The entries in /sys/class/block are symbolic links, and resolving them gives the real
        // place in the device tree. There a partition's directory lies inside that of its disk. A
        // name without an entry is skipped.
        const std::filesystem::path block = std::filesystem::canonical(
            std::filesystem::path("/sys/class/block") / std::filesystem::path(device).filename(), error);
        if (error)
            continue;
        bool removable = false;
        // A partition has no "removable" file of its own, so for sdb1 the answer comes from the
        // parent directory, sdb. A file that is missing or unreadable counts as not removable.
        for (const std::filesystem::path& candidate : {block, block.parent_path()})
        {
            std::ifstream flag(candidate / "removable");
            int value = 0;
            removable = removable || (flag >> value && value == 1);
        }
        if (!removable)
            continue;
        CLEAN_RESTORE_DRIVE drive;
        drive.root = Wide(point);
        struct statvfs info
        {
        };
        // If this fails the drive is still listed, with the sizes it was constructed with.
        if (statvfs(point.c_str(), &info) == 0)
        {
            drive.total = int64_t(info.f_blocks) * int64_t(info.f_frsize);
            // f_bavail counts the blocks open to ordinary users, without those reserved for root.
            // Widening both factors first keeps the product from overflowing a narrower type.
            drive.free = int64_t(info.f_bavail) * int64_t(info.f_frsize);
        }
        out.push_back(drive);
    }
    return out;
}

std::vector<std::u16string> CLEAN_RESTORE_PORT::ListEntries(const std::u16string& folder)
{
    std::vector<std::u16string> out;
    std::error_code error;
    // A folder that cannot be opened yields an empty list, as the error is taken into the variable
    // and not thrown.
    for (const auto& entry : std::filesystem::directory_iterator(Narrow(folder), error))
        out.push_back(Wide(entry.path().filename().string()));
    return out;
}

int64_t CLEAN_RESTORE_PORT::GetDirectorySize(const std::u16string& folder)
{
    int64_t bytes = 0, files = 0;
    // A failed count gives 0, the same as an empty folder.
    return ZEVR_GetDirectoryData(folder, bytes, files, nullptr).Succeeded() ? bytes : 0;
}

void CLEAN_RESTORE_PORT::SuspendConnector()
{
    ZEVR_SuspendDeviceConnector();
}

void CLEAN_RESTORE_PORT::ResumeConnector()
{
    ZEVR_ResumeDeviceConnector();
}

bool CLEAN_RESTORE_PORT::RestoreDevice(const std::u16string& folder, int32_t version,
                                       const std::u16string& root)
{
    // True means that the restore was accepted. Its end is reported later, through
    // ZEV_EVENT_RESTORE_DONE.
    return ZEVR_RestoreDevice(nullptr, folder, version, root.c_str()).Succeeded();
}

void CLEAN_RESTORE_PORT::FireEvent(uint32_t id, intptr_t first)
{
    ZEVR_FireEvent(nullptr, id, first, nullptr);
}

// Replaces an earlier watch, so a port has one subscriber at a time. Both callbacks are stored
// before the subscription, because an event may arrive as soon as it is made.
void CLEAN_RESTORE_PORT::Watch(std::function<void(int64_t, int64_t)> progress, std::function<void()> done)
{
    Unwatch();
    m_watch = std::make_unique<WATCH>();
    m_watch->shared->progress = std::move(progress);
    m_watch->shared->done = std::move(done);
    for (ZEVEventType id : kWatched)
        ZEVR_SubscribeEvent(nullptr, id, m_watch.get(), false);
}

// Unsubscribes while the WATCH object still exists, then marks the shared state dead under its
// lock, and last destroys the object. Once it returns, no queued call reaches the callbacks.
// Calling it without a watch does nothing.
void CLEAN_RESTORE_PORT::Unwatch()
{
    if (m_watch == nullptr)
        return;
    for (ZEVEventType id : kWatched)
        ZEVR_UnsubscribeEvent(nullptr, id, m_watch.get(), false);
    {
        std::lock_guard<std::mutex> guard(m_watch->shared->lock);
        m_watch->shared->alive = false;
    }
    m_watch.reset();
}

// --- the controller ----------------------------------------------------------------------

CleanRestoreControl::CleanRestoreControl(IView* view, BACKUP_PAGE_PORT* texts, CLEAN_RESTORE_PORT* port)
    : CPageControl(view), m_texts(texts != nullptr ? texts : &BACKUP_PAGE_PORT::Default())
{
    // Without a port from outside the controller makes and owns one. A port passed in is borrowed
    // and must outlive the controller, whose destructor still uses it.
    if (port == nullptr)
    {
        m_ownPort = std::make_unique<CLEAN_RESTORE_PORT>();
        port = m_ownPort.get();
    }
    m_port = port;
    m_port->Watch([this](int64_t total, int64_t done) { OnRestoreProgress(total, done); },
                  [this] { OnRestoreDone(); });
}

CleanRestoreControl::~CleanRestoreControl()
{
    // The callbacks capture this, so they are cut off before anything else is torn down.
    // ReleaseTarget then resumes the connector if a restore was still under way.
    m_port->Unwatch();
    ReleaseTarget();
}

std::u16string CleanRestoreControl::SizeText(int64_t bytes)
{
    // Whole megabytes, rounded down: 1572864 bytes give "1 MB" and anything below 1048576 gives "0
    // MB".
    if (bytes < 0)
        return u"Unknown";
    return Number(bytes / kMegabyte) + u" MB";
}

void CleanRestoreControl::SetBackupData(const BACKUP_RECORD_PTR& record)
{
    // The record can be set once; a second call is refused and keeps the first.
    if (!ASSERT_AS(m_backup == nullptr, "m_BackupData == 0") || record == nullptr)
        return;
    m_backup = record;
    std::u16string folder = record->Folder();
    if (record->version == 2)
        folder += u"/drive0";
    // SetState just asks whether this list is empty, to decide if measuring the folder is
    // worthwhile.
    m_entries = m_port->ListEntries(folder);
    m_deviceName = m_texts->GetRecordDeviceName(*record);
}

void CleanRestoreControl::RegisterItemIDs()
{
    // Relies on the item values running without gaps from ITEM_OK to ITEM_PROGRESS_2; a new item
    // belongs between these two.
    for (int index = ITEM_OK; index <= ITEM_PROGRESS_2; ++index)
        AddItemIDPair(GetView()->GetControlId(index), index);
}

void CleanRestoreControl::OnViewCreated()
{
    GetView()->SetItemText(
        Id(ITEM_INTRO),
        L(u"Unfortunately we couldn't recognize your device or card.\nIt might happen if your data was "
          u"erased "
          u"from the device or card.\nYou can restore your data only to the original device or memory "
          u"card.\nIn the following steps you can choose\nwhere do you want to restore your backup data."));
    SetState(STATE_INTRO);
    FillDrives();
    // The backup's device (or else the backup's name) completes the title; without either the title
    // does not end on "for".
    std::u16string name = m_backup != nullptr ? m_texts->GetRecordDeviceName(*m_backup) : std::u16string();
    if (name.empty() && m_backup != nullptr)
        name = m_backup->Name();
    GetView()->SetTitleText(name.empty() ? L(u"Restoring backup")
                                         : Fill(m_texts->TranslateResource(IDS_RESTORING_FOR), name));
}

void CleanRestoreControl::FillDrives()
{
    IView* view = GetView();
    view->BeginFillList(Id(ITEM_DRIVES));
    m_drives.clear();
    for (const CLEAN_RESTORE_DRIVE& drive : m_port->ListRemovableDrives())
    {
        // Added before the row is built, so the size after it serves as a number counted from 1:
        // the first drive gets 1 and sits at m_drives[0]. OnListSelChanged subtracts the 1 again,
        // which leaves 0 free to mean no drive.
        m_drives.push_back(drive.root);
        CLEAN_RESTORE_DRIVE_ROW row{drive.root, SizeText(drive.total), SizeText(drive.free),
                                    uint32_t(m_drives.size())};
        view->AddListItem(Id(ITEM_DRIVES), &row);
    }
    view->EndFillList(Id(ITEM_DRIVES));
}

// First brings the items back to a common base, with Cancel usable and the rest hidden, so each
// case just adds what its state needs. At the end m_message goes to both text labels, whichever of
// them is visible; a case that wants another text sets m_message before that.
void CleanRestoreControl::SetState(int state)
{
    m_state = state;
    IView* view = GetView();
    auto show = [&](int index, bool on) { view->ShowItem(Id(index), on); };
    auto enable = [&](int index, bool on) { view->EnableItem(Id(index), on); };
    for (int index : {ITEM_INTRO, ITEM_CHOICE_TEXT, ITEM_RESULT_TEXT, ITEM_OK})
        show(index, false);
    show(ITEM_CANCEL, true);
    enable(ITEM_CANCEL, true);
    for (int index : {ITEM_FINISH, ITEM_DRIVES, ITEM_EXCLAMATION, ITEM_PROGRESS})
        show(index, false);
    view->HideProgress(Id(ITEM_PROGRESS));
    switch (state)
    {
    case STATE_INTRO:
        show(ITEM_INTRO, true);
        show(ITEM_OK, true);
        enable(ITEM_OK, true);
        view->SetItemText(Id(ITEM_OK), L(u"Next"));
        show(ITEM_EXCLAMATION, true);
        break;
    case STATE_CHOOSE:
    {
        const int64_t size =
            m_entries.empty() || m_backup == nullptr ? 0 : m_port->GetDirectorySize(m_backup->Folder());
        std::u16string text = Fill(
            L(u"Please select a drive\nwhere you want to restore\nyour %s's data (%d MB)."), m_deviceName);
        // The name has already taken the place of "%s", so the size goes in separately, as whole
        // megabytes. A translation without "%d" is left as it is.
        const size_t at = text.find(u"%d");
        if (at != std::u16string::npos)
            text.replace(at, 2, Number(size / kMegabyte));
        m_message = text;
        show(ITEM_DRIVES, true);
        show(ITEM_OK, true);
        // Both conditions are needed: m_restoreTarget survives a failed attempt, while the grid
        // may have no row selected when the user comes back here.
        enable(ITEM_OK, view->HasListSelection(Id(ITEM_DRIVES)) && !m_restoreTarget.empty());
        show(ITEM_CHOICE_TEXT, true);
        view->SetItemText(Id(ITEM_OK), L(u"Next"));
        break;
    }
    case STATE_RESTORING:
        view->ShowProgress(Id(ITEM_PROGRESS));
        enable(ITEM_CANCEL, false);
        show(ITEM_OK, true);
        enable(ITEM_OK, false);
        break;
    case STATE_AFTER:
        enable(ITEM_CANCEL, false);
        show(ITEM_RESULT_TEXT, true);
        show(ITEM_OK, true);
        enable(ITEM_OK, true);
        break;
    case STATE_FAILED:
        // A failure reuses the introduction's label for its message.
        view->SetItemText(Id(ITEM_INTRO), m_message);
        show(ITEM_INTRO, true);
        show(ITEM_EXCLAMATION, true);
        show(ITEM_OK, true);
        enable(ITEM_OK, true);
        view->SetItemText(Id(ITEM_OK), L(u"Retry"));
        break;
    case STATE_DONE:
        m_message = L(u"All of your data has been restored successfully.");
        show(ITEM_RESULT_TEXT, true);
        enable(ITEM_OK, true);
        show(ITEM_CANCEL, false);
        show(ITEM_FINISH, true);
        break;
    default:
        ASSERT_AS(false, "0");
        break;
    }
    view->SetItemText(Id(ITEM_CHOICE_TEXT), m_message);
    view->SetItemText(Id(ITEM_RESULT_TEXT), m_message);
}

void CleanRestoreControl::OnListSelChanged(int, uint32_t itemData)
{
    // A value outside 1 to the number of drives is no choice. It disables OK but leaves
    // m_restoreTarget as it was.
    if (itemData == uint32_t(-1) || itemData == 0 || itemData > m_drives.size())
    {
        GetView()->EnableItem(Id(ITEM_OK), false);
        return;
    }
    m_restoreTarget = m_drives[itemData - 1];
    GetView()->EnableItem(Id(ITEM_OK), true);
}

void CleanRestoreControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_OK:
        switch (m_state)
        {
        case STATE_INTRO:
        case STATE_AFTER:
        case STATE_FAILED:
            SetState(STATE_CHOOSE);
            return;
        case STATE_CHOOSE:
            if (!ASSERT_AS(!m_restoreTarget.empty(), "m_RestoreTarget"))
                return;
            // The state changes before the start because a refused start calls Fail at once. In
            // the other order, STATE_RESTORING would overwrite STATE_FAILED.
            SetState(STATE_RESTORING);
            StartRestore(m_restoreTarget);
            return;
        case STATE_RESTORING:
            SetState(STATE_AFTER);
            return;
        case STATE_DONE:
            End(1);
            return;
        default:
            return;
        }
    case ITEM_CANCEL:
        End(0);
        return;
    case ITEM_FINISH:
        End(1);
        return;
    default:
        ASSERT_AS(false, "0");
        return;
    }
}

// Needs a backup and no restore already under way. The target is recorded before the connector is
// suspended, so that Fail, reached when the port refuses, finds it and resumes the connector.
void CleanRestoreControl::StartRestore(const std::u16string& root)
{
    if (!ASSERT_AS(m_backup != nullptr, "m_BackupData") ||
        !ASSERT_AS(m_currentTarget.empty(), "wcslen(m_CurrentTarget) == 0"))
        return;
    m_currentTarget = root;
    m_port->SuspendConnector();
    if (m_port->RestoreDevice(m_backup->Folder(), m_backup->version, root))
    {
        m_port->FireEvent(ZEV_EVENT_RESTORE_STARTED, 0);
        return;
    }
    // A refused start ends here: nothing will report on it.
    Fail(L(u"The restore could not be started."));
}

// Matches each suspension with one resume. It can be called from any path, since an empty target
// makes it return at once.
void CleanRestoreControl::ReleaseTarget()
{
    if (m_currentTarget.empty())
        return;
    m_currentTarget.clear();
    m_port->ResumeConnector();
}

void CleanRestoreControl::Fail(const std::u16string& reason)
{
    // Released before the failed state is shown, because Retry leads to StartRestore, which
    // insists on an empty target.
    ReleaseTarget();
    m_message = Fill(L(u"Restoring failed:\n%s\n\nPlease check your setup and try again."), reason);
    SetState(STATE_FAILED);
}

void CleanRestoreControl::End(int result)
{
    // Covers closing with a restore still under way; otherwise it does nothing.
    ReleaseTarget();
    GetView()->EndView(result);
}

void CleanRestoreControl::OnRestoreProgress(int64_t total, int64_t done)
{
    // A report that arrives after the state has changed is ignored, and the total is checked here
    // as well because the port can be replaced.
    if (m_state == STATE_RESTORING && total != 0 && total > done)
        GetView()->SetProgress(Id(ITEM_PROGRESS), uint64_t(total), uint64_t(done), 0, nullptr, 0, 0);
}

void CleanRestoreControl::OnRestoreDone()
{
    // The back end's event does not say whose restore ended, so the recorded target tells whether
    // it concerns this popup.
    if (m_currentTarget.empty())
        return; // not ours, or already ended
    const std::u16string text =
        Fill(L(u"Your %s's backup data has been restored successfully."), m_deviceName);
    GetView()->SetProgressText(Id(ITEM_PROGRESS), text.c_str());
    m_message = text;
    SetState(STATE_DONE);
    ReleaseTarget();
    // Announced last, when the connector is running again and the popup already shows its final
    // state.
    m_port->FireEvent(ZEV_EVENT_RESTORE_FINISHED, 0);
}

void CleanRestoreControl::OnCopyMessage(WSTRING* text)
{
    const std::u16string message = text != nullptr ? std::u16string(text->c_str()) : std::u16string();
    // The handler owns the text. It is copied and freed before the check below, so the early
    // return does not leak it; null gives an empty message.
    delete text;
    // Only a running restore of this popup fails by it.
    if (m_currentTarget.empty())
        return;
    // The panel shows the back end's text as a status of code 0 and answers what it shows.
    Fail(GetView()->GetProgressText(Id(ITEM_PROGRESS), 0, message.c_str()));
}
