// CleanRestoreControl: the controller of the clean restore, which restores a
// backup onto a removable drive the back end no longer recognises: an
// introduction, the drive choice, the restore with its progress, the result.
// The back end's progress and end reach it on the UI thread only (the port
// hands them over). A failed start goes to the failure state, and the device
// connector is resumed whenever a restore ends, fails or the popup closes, so
// neither the user nor device detection is stranded. No Qt type appears here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pages/backup/backup_page_port.h"
#include "pages/framework/page_control.h"

// One removable drive: its root and sizes in bytes (-1 unknown).
struct CLEAN_RESTORE_DRIVE
{
    std::u16string root;
    int64_t total = -1;
    int64_t free = -1;
};

// A drive row as the controller hands it to IView::AddListItem.
struct CLEAN_RESTORE_DRIVE_ROW
{
    std::u16string root;
    std::u16string total;
    std::u16string free;
    uint32_t itemData = 0;
};

// What the clean restore asks of the machine and the back end.
class CLEAN_RESTORE_PORT
{
public:
    CLEAN_RESTORE_PORT();
    virtual ~CLEAN_RESTORE_PORT();
    virtual std::vector<CLEAN_RESTORE_DRIVE> ListRemovableDrives();
    // Names in the folder, "." and ".." left out.
    virtual std::vector<std::u16string> ListEntries(const std::u16string& folder);
    virtual int64_t GetDirectorySize(const std::u16string& folder);
    virtual void SuspendConnector();
    virtual void ResumeConnector();
    virtual bool RestoreDevice(const std::u16string& folder, int32_t version, const std::u16string& root);
    virtual void FireEvent(uint32_t id, intptr_t first);
    // Hands the back end's restore progress and end to the UI thread until
    // Unwatch; the default subscribes to the hub.
    virtual void Watch(std::function<void(int64_t, int64_t)> progress, std::function<void()> done);
    virtual void Unwatch();

private:
    class WATCH;
    std::unique_ptr<WATCH> m_watch;
};

class CleanRestoreControl : public CPageControl
{
public:
    enum ITEM
    {
        ITEM_OK = 0,
        ITEM_CANCEL = 1,
        ITEM_FINISH = 2,
        ITEM_CHOICE_TEXT = 3,
        ITEM_RESULT_TEXT = 4,
        ITEM_INTRO = 5,
        ITEM_ANIMATION = 6,
        ITEM_PROGRESS = 7,
        ITEM_TEXT = 8,
        ITEM_EXCLAMATION = 9,
        ITEM_DRIVES = 10,
        ITEM_PROGRESS_2 = 11,
    };
    enum STATE
    {
        STATE_INTRO = 0,
        STATE_CHOOSE = 1,
        STATE_RESTORING = 2,
        STATE_AFTER = 3,
        STATE_FAILED = 4,
        STATE_DONE = 5,
    };
    static constexpr uint32_t IDS_RESTORING_FOR = 107;

    // Ports null: the defaults (the clean-restore port is then owned here).
    CleanRestoreControl(IView* view, BACKUP_PAGE_PORT* texts = nullptr, CLEAN_RESTORE_PORT* port = nullptr);
    ~CleanRestoreControl() override;

    void SetBackupData(const BACKUP_RECORD_PTR& record);
    void SetState(int state);
    int GetState() const { return m_state; }
    bool IsRestoring() const { return !m_currentTarget.empty(); }
    // "%llu MB" of the bytes, or "Unknown".
    static std::u16string SizeText(int64_t bytes);

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnListSelChanged(int listId, uint32_t itemData) override;

    void OnCopyMessage(WSTRING* text) override;
    // The back end's restore events, on the UI thread.
    void OnRestoreProgress(int64_t total, int64_t done);
    void OnRestoreDone();

private:
    std::u16string L(const std::u16string& key) { return m_texts->TranslateText(key); }
    int Id(int index) { return GetUIItemID(index); }
    void FillDrives();
    void StartRestore(const std::u16string& root);
    void Fail(const std::u16string& reason);
    // Ends a running restore's hold on the device connector.
    void ReleaseTarget();
    void End(int result);

    BACKUP_PAGE_PORT* m_texts = nullptr;
    std::unique_ptr<CLEAN_RESTORE_PORT> m_ownPort;
    CLEAN_RESTORE_PORT* m_port = nullptr;
    BACKUP_RECORD_PTR m_backup;
    std::vector<std::u16string> m_entries;
    std::u16string m_deviceName;
    std::u16string m_currentTarget;
    std::u16string m_restoreTarget;
    std::u16string m_message;
    std::vector<std::u16string> m_drives; // row data i + 1 is drive i
    int m_state = STATE_INTRO;
};
