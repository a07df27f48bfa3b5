// PopupBackupNameControl: the controller of the backup wizard, the popup in
// which the user names a backup of the connected device and starts it. With
// the stay-open flag it shows the backup's progress and ends with its result
// (1 made, 0 cancelled or failed); without it, it closes with 1 as soon as
// the backup has started. A backup the manager refuses (a name in use,
// another operation, no device) is never reported as made: the popup stays on
// the name with the reason. No Qt type appears here.
#pragma once

#include <string>

#include "pages/backup/backup_page_port.h"
#include "pages/framework/page_control.h"

class PopupBackupNameControl : public CPageControl
{
public:
    enum ITEM
    {
        ITEM_OK = 0,
        ITEM_CANCEL = 1,
        ITEM_PROMPT = 2,
        ITEM_NAME = 3,
        ITEM_PROGRESS = 4,
        ITEM_PANEL = 5,
        ITEM_HINT = 6,
        ITEM_DESTINATION = 7,
    };
    enum STATE
    {
        STATE_NAME = 0,
        STATE_RUNNING = 1,
        STATE_FINISHED = 2,
    };
    // Names this long or longer are cut in the progress text.
    static constexpr size_t kLongName = 46;
    static constexpr size_t kShownName = 42;

    // port null: the default port.
    PopupBackupNameControl(IView* view, bool stayOpen, BACKUP_PAGE_PORT* port = nullptr);

    // The locale's date and time with "." removed and blanks and ":" made "_".
    static std::u16string MakeDefaultBackupName(const std::u16string& localDateTime);
    void SetState(int state);
    void OnOk();
    int GetState() const { return m_state; }
    bool HasError() const { return m_error; }

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnEditChanged(int itemId, std::u16string text) override;

    // Event handlers.
    void OnBackupProgress() override;
    void OnBackupFinished(intptr_t p1) override;
    void OnBackupFailed(ZEVSTATUS* status) override;

private:
    BACKUP_PAGE_PORT& Port() { return *m_port; }
    std::u16string L(const char16_t* key) { return m_port->TranslateText(key); }
    int Id(int index) { return GetUIItemID(index); }
    // Starts the backup of the name field; false (with the reason shown) when refused.
    bool Start();

    BACKUP_PAGE_PORT* m_port = nullptr;
    int m_state = STATE_NAME;
    bool m_error = false;
    bool m_stayOpen = true;
};
