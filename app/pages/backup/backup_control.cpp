/*
 * Keeps the backup list on screen in step with the backup manager and turns button presses into
 * backup, cancel, delete and restore requests. The manager, the device state and the message boxes
 * are reached through the port; results go to the view. FillList turns records into rows keyed by
 * KeyOf, and a click brings the key back to HandleRowButton, where RecordOf finds the record. Some
 * events carry a record's address instead, which KeyOf resolves too. The connected flag behind the
 * port decides the title and whether records are re-read, so the connect and disconnect handlers
 * set it before reloading.
 */
#include "pages/backup/backup_control.h"

#include <climits>

namespace
{

const char16_t kBusyText[] = u"Making backup is in progress. You can not make any other backup operations "
                             u"simultaneously. Please try again later.";

enum SEVERITY
{
    INFO = 0,
    WARNING = 1,
    ERROR_BOX = 2,
};

// The default port answers 0 when there is no main application control, so a question that cannot
// be shown counts as refused.
constexpr int kYes = 4;
constexpr intptr_t kRefreshBackupList = 111;

} // namespace

// The port is kept as a plain pointer and not owned, so one passed in must outlive the controller.
BackupControl::BackupControl(IView* view, BACKUP_PAGE_PORT* port)
    : CPageControl(view), m_port(port != nullptr ? port : &BACKUP_PAGE_PORT::Default())
{
}

void BackupControl::Enable(int index, bool enable)
{
    if (GetView() != nullptr)
        GetView()->EnableItem(GetUIItemID(index), enable);
}

void BackupControl::Show(int index, bool show)
{
    if (GetView() != nullptr)
        GetView()->ShowItem(GetUIItemID(index), show);
}

bool BackupControl::IsBusy()
{
    // A reconnect counts as busy on its own, even when neither a backup nor a restore reports that
    // it is running.
    return Port().IsBackupRunning() || Port().IsRestoreRunning() || Port().IsReconnectingDevice();
}

void BackupControl::RegisterItemIDs()
{
    for (int index : {ITEM_CREATE, ITEM_BUSY, ITEM_LIST})
        AddItemIDPair(GetView()->GetControlId(index), index);
}

void BackupControl::OnViewCreated()
{
    if (!Port().GetDeviceConnected())
        Port().ReloadAllRecords();
    Enable(ITEM_CREATE, Port().IsDeviceScanCompleted());
    Show(ITEM_BUSY, false);
    if (Port().GetDeviceConnected())
        GetView()->SetTitleText(Port().TranslateResource(IDS_RESTORE_FOR) + Port().GetConnectedDeviceName());
    else
        GetView()->SetTitleText(
            Port().TranslateResource(Port().HasNoBackups() ? IDS_BACKUP_RESTORE_EMPTY : IDS_BACKUP_RESTORE));
    ReloadList();
}

void BackupControl::ReloadList()
{
    GetView()->BeginFillList(LIST_ID);
    FillList();
    GetView()->EndFillList(LIST_ID);
}

void BackupControl::FillList()
{
    IView* view = GetView();
    // With no device connected the manager re-reads its records first, so the list fetched below
    // is fresh. With a device connected the records it already holds are used.
    if (!Port().GetDeviceConnected())
        Port().ReloadAllRecords();
    std::vector<BACKUP_RECORD_PTR> records;
    Port().GetBackups(records);
    bool running = false;
    for (const BACKUP_RECORD_PTR& record : records)
    {
        if (record == nullptr)
            continue;
        if (record->state == BACKUP_RECORD::STATE_INCOMPLETE)
            running = true;
        // The key is stable for a known record, which makes a repeated fill harmless: a record
        // given key 1 gets 1 again on the next call, HasListItem finds its row, and no duplicate
        // is added.
        const uint32_t key = KeyOf(record.get());
        if (view->HasListItem(LIST_ID, key))
            continue;
        BACKUP_LIST_ROW row;
        row.name = record->Name();
        row.date = Port().FormatRecordTime(record->time);
        row.record = record;
        row.itemData = key;
        row.kind = record->state == BACKUP_RECORD::STATE_INCOMPLETE ? BACKUP_LIST_ROW::KIND_RUNNING
                                                                    : BACKUP_LIST_ROW::KIND_COMPLETE;
        view->AddListItem(LIST_ID, &row);
    }
    view->SortList(LIST_ID, 0);
    SetPageTitle(running, records.empty());
}

void BackupControl::SetPageTitle(bool backupRunning, bool empty)
{
    // A running backup takes precedence over the connected flag, so one incomplete record is
    // enough to give the page the "create backup of" title.
    if (backupRunning)
        GetView()->SetTitleText(Port().TranslateResource(IDS_CREATE_BACKUP_OF) +
                                Port().GetConnectedDeviceName());
    else if (Port().GetDeviceConnected())
        GetView()->SetTitleText(Port().TranslateResource(IDS_RESTORE_FOR) + Port().GetConnectedDeviceName());
    else
        GetView()->SetTitleText(
            Port().TranslateResource(empty ? IDS_BACKUP_RESTORE_EMPTY : IDS_BACKUP_RESTORE));
}

BACKUP_RECORD_PTR BackupControl::RecordOf(uint32_t itemData) const
{
    // Keys start at 1, so 0 is not in the map and yields null. The returned shared pointer keeps
    // the record alive for the caller even if its row is removed meanwhile.
    auto it = m_records.find(itemData);
    return it != m_records.end() ? it->second : nullptr;
}

uint32_t BackupControl::KeyOf(const BACKUP_RECORD* record)
{
    if (record == nullptr)
        return 0;
    // The argument is compared as an address and not read, so an event's word can be passed before
    // anyone knows whether its record still exists. Records in the map are held by shared pointer,
    // so a known address cannot be reused by another record while its entry remains.
    for (const auto& [key, known] : m_records)
    {
        if (known.get() == record)
            return key;
    }
    // A record the page has not seen yet: only one the manager still holds
    // gets a key, so a stale address from an event never becomes a row.
    std::vector<BACKUP_RECORD_PTR> records;
    Port().GetBackups(records);
    // The record being worked on is looked up separately, in case the list lacks it. If it is in
    // both, the first match returns, so just one key is made.
    BACKUP_RECORD_PTR current = Port().GetCurrentRecord();
    if (current != nullptr)
        records.push_back(current);
    for (const BACKUP_RECORD_PTR& known : records)
    {
        if (known.get() == record)
        {
            // With keys 1 and 2 handed out, the next new record gets 3. RemoveRow does not give a
            // key back, so a late click on a removed row finds nothing rather than another record.
            const uint32_t key = m_nextKey++;
            m_records[key] = known;
            return key;
        }
    }
    return 0;
}

void BackupControl::OnCommand(int itemId, int)
{
    if (GetCtrlItemID(itemId) == ITEM_CREATE)
        OnCreateBackup();
}

int BackupControl::OnListNotify(int, int, uintptr_t cellData, uint32_t itemData)
{
    // For this list the cell data is the BUTTON value. The answer is 1 even when the row key is
    // unknown and nothing was done.
    HandleRowButton(itemData, int(cellData));
    return 1;
}

void BackupControl::OnCreateBackup()
{
    if (IsBusy() || !Port().IsDeviceScanCompleted())
    {
        Port().ShowMessage(INFO, L(u"Create Backup"), L(kBusyText));
        return;
    }
    if (Port().CheckBackupSpace())
    {
        Port().ShowBackupWizard(0);
        return;
    }
    Port().ShowMessage(WARNING, L(u"Warning"),
                       L(u"There is not enough space on the disk for the backup!") + u"\n\n" +
                           L(u"Backup destination") + u": " + Port().GetBackupDir());
}

void BackupControl::RemoveRow(const BACKUP_RECORD_PTR& record)
{
    for (auto it = m_records.begin(); it != m_records.end(); ++it)
    {
        if (it->second == record)
        {
            // The row goes first because its key is read from the map entry that the next line
            // erases. The erase invalidates the iterator, hence the immediate return.
            GetView()->RemoveListItem(LIST_ID, it->first);
            m_records.erase(it);
            return;
        }
    }
}

void BackupControl::HandleRowButton(uint32_t itemData, int button)
{
    // This local shared pointer keeps the record valid through the message boxes below and after
    // the manager and the map have let go of it.
    BACKUP_RECORD_PTR record = RecordOf(itemData);
    if (record == nullptr)
        return;
    // Cancel is left out of this check. For the other two buttons a backup that no longer exists
    // is dropped from both the manager and the list, and no question is asked.
    if ((button == BUTTON_DELETE || button == BUTTON_RESTORE) &&
        !Port().BackupExists(record->Name(), record->Folder()))
    {
        Port().ShowMessage(ERROR_BOX, L(u"Create Backup"), L(u"The selected backup does not exist!"));
        Port().RemoveRecord(record);
        RemoveRow(record);
        return;
    }
    switch (button)
    {
    case BUTTON_CANCEL:
        if (Port().IsReconnectingDevice())
            return;
        if (Port().ShowQuestion(L(u"Backup"), L(u"Are you sure you want to cancel the backup creation?")) !=
            kYes)
            return;
        // The busy item is shown before the call and stays up when Stop succeeds; OnEvent900133 or
        // OnDeviceConnected hides it later. The delete case below works the same way.
        Show(ITEM_BUSY, true);
        if (Port().Stop(true))
            RemoveRow(record);
        else
            Show(ITEM_BUSY, false); // no deletion follows that would hide it
        return;
    case BUTTON_DELETE:
        if (IsBusy())
        {
            Port().ShowMessage(INFO, L(u"Create Backup"), L(kBusyText));
            return;
        }
        if (Port().ShowQuestion(L(u"Backup"), L(u"Are you sure you want to delete this backup?")) != kYes)
            return;
        Show(ITEM_BUSY, true);
        if (Port().DeleteBackup(record->Name()))
            RemoveRow(record);
        else
            Show(ITEM_BUSY, false);
        return;
    case BUTTON_RESTORE:
        if (IsBusy())
        {
            Port().ShowMessage(INFO, L(u"Restore"), L(kBusyText));
            return;
        }
        // IsBusy does not cover this flag: OnEvent90001E sets it and OnDeviceContentChanged clears
        // it.
        if (m_deviceScanning)
        {
            Port().ShowMessage(INFO, L(u"Restore"),
                               L(u"Device scanning is in progress. Please try again later."));
            return;
        }
        if (record->state != BACKUP_RECORD::STATE_COMPLETE)
            return;
        // With no device connected there is nothing to overwrite, so the record goes to the clean
        // restore popup without the question below.
        if (!Port().GetDeviceConnected())
        {
            Port().ShowCleanRestore(record);
            return;
        }
        if (Port().ShowQuestion(L(u"Restore"),
                                L(u"Are you sure that you want to restore the backup to this device?")) ==
            kYes)
        {
            // Create is turned off before the restore starts, so a handler that runs when it ends
            // can turn it on again without being overridden here.
            Enable(ITEM_CREATE, false);
            Port().StartRestore(record->Name());
        }
        return;
    default:
        return;
    }
}

std::u16string BackupControl::GetListItemTooltip(int, uint32_t itemData, int*)
{
    BACKUP_RECORD_PTR record = RecordOf(itemData);
    if (record == nullptr)
        return std::u16string();
    std::u16string name = Port().GetRecordDeviceName(*record);
    return name.empty() ? L(u"unknown device") : name;
}

int BackupControl::CompareListItems(int, uint32_t rowA, uint32_t rowB, int)
{
    // This is an identity test and not an ordering: rows 3 and 3 give 1 if key 3 is known, while 3
    // and 4, or 0 and 0, give 0.
    return rowA != 0 && rowA == rowB && RecordOf(rowA) != nullptr ? 1 : 0;
}

bool BackupControl::GetPageSetting(int)
{
    return Port().GetDeviceConnected();
}

void BackupControl::UpdateRow(intptr_t word, int kind)
{
    // The word is a record's address. If neither the page nor the manager knows it, the key is 0,
    // RecordOf gives null and the view is left alone.
    const uint32_t key = KeyOf(reinterpret_cast<const BACKUP_RECORD*>(word));
    BACKUP_RECORD_PTR record = RecordOf(key);
    if (record == nullptr)
        return;
    BACKUP_LIST_ROW row;
    row.name = record->Name();
    row.date = Port().FormatRecordTime(record->time);
    row.record = record;
    row.itemData = key;
    row.kind = kind;
    GetView()->UpdateListItem(LIST_ID, &row);
}

void BackupControl::EnableOrDisconnect()
{
    // IsDeviceConnected asks the back end for the present state, whereas GetDeviceConnected reads
    // the flag the shell remembers. The first is used here to bring the second up to date when the
    // device has gone.
    if (Port().IsDeviceConnected())
        Enable(ITEM_CREATE, true);
    else
        OnDeviceDisconnected();
}

void BackupControl::OnDeviceConnected(intptr_t)
{
    // The flag must be set before ReloadList, since FillList and SetPageTitle read it to choose
    // the records and the title.
    Port().SetDeviceConnected(true);
    Enable(ITEM_CREATE, true);
    Show(ITEM_BUSY, false);
    ReloadList();
}

void BackupControl::OnDeviceDisconnected()
{
    Port().SetDeviceConnected(false);
    Enable(ITEM_CREATE, false);
    // During a reconnect the rows are left as they are, so a running backup's row is not rebuilt
    // for a device that may come back.
    if (!Port().IsReconnectingDevice() && !IsReconnectEvent())
        ReloadList();
}

void BackupControl::OnDeviceReady(bool)
{
    Enable(ITEM_CREATE, true);
}

void BackupControl::OnDeviceContentChanged()
{
    m_deviceScanning = false;
}

void BackupControl::OnEvent90001E()
{
    m_deviceScanning = true;
}

void BackupControl::OnRefresh(intptr_t p1)
{
    if (p1 == kRefreshBackupList)
        ReloadList();
}

void BackupControl::OnBackupStarted()
{
    // FillList is called without the begin and end calls of ReloadList: rows already present are
    // skipped and the new backup's row is added.
    FillList();
    Enable(ITEM_CREATE, false);
}

void BackupControl::OnBackupProgress()
{
    const uint32_t key = KeyOf(Port().GetCurrentRecord().get());
    if (key == 0)
        return;
    // The view's cell keeps total and done as its own numbers; large byte
    // counts are scaled down together so the total fits.
    uint64_t total = uint64_t(std::max<int64_t>(Port().GetProgressTotal(), 0));
    uint64_t done = uint64_t(std::max<int64_t>(Port().GetProgressDone(), 0));
    // Halving both numbers keeps their ratio: a total of 6,000,000,000 with 3,000,000,000 done
    // becomes 1,500,000,000 and 750,000,000 after two rounds. Negative counts were raised to 0
    // above.
    while (total > uint64_t(INT_MAX))
    {
        total >>= 1;
        done >>= 1;
    }
    GetView()->SetListItemProgress(LIST_ID, key, 0, int(total), done);
}

void BackupControl::OnBackupFinished(intptr_t p1)
{
    UpdateRow(p1, BACKUP_LIST_ROW::KIND_COMPLETE);
    // The title is set before EnableOrDisconnect, which may find the device gone, reload the list
    // and replace it with the title for no device.
    GetView()->SetTitleText(Port().TranslateResource(IDS_RESTORE_FOR) + Port().GetConnectedDeviceName());
    EnableOrDisconnect();
    GetView()->RefreshView();
}

void BackupControl::OnRestoreFinished(intptr_t p1)
{
    if (p1 != 0)
        UpdateRow(p1, BACKUP_LIST_ROW::KIND_RESTORED);
    EnableOrDisconnect();
}

void BackupControl::OnBackupFailed(ZEVSTATUS* status)
{
    // The handler owns the status it is given and must free it; deleting null does nothing.
    delete status;
    if (!Port().IsDeviceConnected())
        OnDeviceDisconnected();
    ReloadList();
}

void BackupControl::OnRestoreFailed(ZEVSTATUS* status)
{
    delete status;
    // Enabling comes first so that OnDeviceDisconnected can turn the button off again if the
    // device is gone.
    Enable(ITEM_CREATE, true);
    if (!Port().IsDeviceConnected())
        OnDeviceDisconnected();
    ReloadList();
}

void BackupControl::OnBackupConnectionLost()
{
    Port().ShowMessage(
        ERROR_BOX, L(u"Backup error"),
        L(u"Device connection lost. Backup aborted.\n\n\nPlease reconnect your device and restart "
          u"the backup."));
    Enable(ITEM_CREATE, false);
    ReloadList();
}

void BackupControl::OnRestoreConnectionLost()
{
    Port().ShowMessage(
        ERROR_BOX, L(u"Restore error"),
        L(u"Device connection lost. Restore aborted.\n\n\nPlease reconnect your device and restart "
          u"the restore."));
    EnableOrDisconnect();
    ReloadList();
}

void BackupControl::OnEvent900133()
{
    ReloadList();
    Show(ITEM_BUSY, false);
}

void BackupControl::OnEvent90013B(intptr_t p1)
{
    // KeyOf searches the page's own map first, so the row can be removed even when the manager has
    // already dropped the record.
    const uint32_t key = KeyOf(reinterpret_cast<const BACKUP_RECORD*>(p1));
    if (BACKUP_RECORD_PTR record = RecordOf(key))
        RemoveRow(record);
}

void BackupControl::OnBackupDirChanged()
{
    ReloadList();
}

void BackupControl::OnLanguageChanged()
{
    CPageControl::OnLanguageChanged();
    // Titles and dates are made into text when the list is filled, so a new language needs a
    // refill.
    ReloadList();
}
