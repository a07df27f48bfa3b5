// BackupControl: the controller of the backup page (view 4). It lists the
// backups the backup manager knows (grouped by device while no device is
// connected), opens the backup wizard, and cancels, deletes and restores
// backups from the rows' buttons, following the manager's events.
//
// Rows are named by a 32-bit key of the page's own, not by a record's
// address: the key maps to the shared record, so a click that arrives after
// the manager reloaded its records still finds a live record. It reaches its
// window only through IView; no Qt type appears here.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "pages/backup/backup_page_port.h"
#include "pages/framework/page_control.h"

// One row as the controller hands it to IView::AddListItem and UpdateListItem.
struct BACKUP_LIST_ROW
{
    enum KIND
    {
        KIND_RUNNING = 0,
        KIND_COMPLETE = 1,
        KIND_RESTORED = 5,
    };
    std::u16string name;
    std::u16string date;
    BACKUP_RECORD_PTR record;
    uint32_t itemData = 0;
    int kind = KIND_COMPLETE;
};

class BackupControl : public CPageControl
{
public:
    // Logical items and the grid's buttons.
    enum ITEM
    {
        ITEM_CREATE = 0,
        ITEM_BUSY = 768,
        ITEM_LIST = 769,
    };
    enum BUTTON
    {
        BUTTON_CANCEL = 1,
        BUTTON_DELETE = 2,
        BUTTON_RESTORE = 3,
    };
    static constexpr int LIST_ID = 1064;
    // String resources of the page's titles.
    static constexpr uint32_t IDS_RESTORE_FOR = 33000;
    static constexpr uint32_t IDS_BACKUP_RESTORE_EMPTY = 164;
    static constexpr uint32_t IDS_BACKUP_RESTORE = 146;
    static constexpr uint32_t IDS_CREATE_BACKUP_OF = 109;

    // port null: the default port.
    explicit BackupControl(IView* view, BACKUP_PAGE_PORT* port = nullptr);

    void ReloadList();
    void FillList();
    void OnCreateBackup();
    void HandleRowButton(uint32_t itemData, int button);

    // The record of a row key, or null.
    BACKUP_RECORD_PTR RecordOf(uint32_t itemData) const;
    // The row key of a record (made on first use); 0 for none.
    uint32_t KeyOf(const BACKUP_RECORD* record);
    bool IsDeviceScanning() const { return m_deviceScanning; }

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    int OnListNotify(int listId, int rowId, uintptr_t cellData, uint32_t itemData) override;
    std::u16string GetListItemTooltip(int listId, uint32_t itemData, int* extra) override;
    int CompareListItems(int listId, uint32_t rowA, uint32_t rowB, int column) override;
    bool GetPageSetting(int settingId) override;

    // Event handlers.
    void OnDeviceConnected(intptr_t p1) override;
    void OnDeviceDisconnected() override;
    void OnDeviceReady(bool flag) override;
    void OnDeviceContentChanged() override;
    void OnEvent90001E() override;
    void OnRefresh(intptr_t p1) override;
    void OnBackupStarted() override;
    void OnBackupProgress() override;
    void OnBackupFinished(intptr_t p1) override;
    void OnRestoreFinished(intptr_t p1) override;
    void OnBackupFailed(ZEVSTATUS* status) override;
    void OnRestoreFailed(ZEVSTATUS* status) override;
    void OnBackupConnectionLost() override;
    void OnRestoreConnectionLost() override;
    void OnEvent900133() override;
    void OnEvent90013B(intptr_t p1) override;
    void OnBackupDirChanged() override;
    void OnLanguageChanged() override;

private:
    BACKUP_PAGE_PORT& Port() { return *m_port; }
    std::u16string L(const char16_t* key) { return m_port->TranslateText(key); }
    void Enable(int index, bool enable);
    void Show(int index, bool show);
    bool IsBusy();
    void SetPageTitle(bool backupRunning, bool empty);
    void UpdateRow(intptr_t record, int kind);
    // Enables Create Backup while a device is connected, else runs the
    // disconnect handling.
    void EnableOrDisconnect();
    void RemoveRow(const BACKUP_RECORD_PTR& record);

    BACKUP_PAGE_PORT* m_port = nullptr;
    bool m_deviceScanning = false;
    std::map<uint32_t, BACKUP_RECORD_PTR> m_records;
    uint32_t m_nextKey = 1;
};
