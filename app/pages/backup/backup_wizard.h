// CPopupBackupWizard: the window of the backup wizard (template 198): the
// prompt, the name field, the destination, the progress panel with its bar
// and the hint, OK and Cancel. Its controller is PopupBackupNameControl. UI
// thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "controls/pellora_progress_bar.h"
#include "pages/framework/modal_dialog.h"
#include "ui/kit_button.h"

class CPopupBackupWizard : public CMyModalDialog
{
    DECLARE_DYNAMIC(CPopupBackupWizard)
public:
    enum
    {
        IDD = 198,
        IDC_OK = 1051,
        IDC_CANCEL = 1052,
        IDC_PROMPT = 1108,
        IDC_NAME = 1107,
        IDC_PROGRESS = 1117,
        IDC_PANEL = 1279,
        IDC_HINT = 1143,
        IDC_DESTINATION = 1109,
    };
    static constexpr uint32_t IDS_CREATING_BACKUP = 137;

    explicit CPopupBackupWizard(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Enter and Escape act as OK and Cancel, through the controller.
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CEdit& GetNameField() { return m_name; }
    CPelloraProgressBar& GetPanel() { return m_panel; }

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    class VIEW_PART;
    void SendCommand(int id);

    CPelloraButton m_ok, m_cancel;
    CPelloraLabel m_prompt, m_hint, m_destination;
    CEdit m_name;
    CPelloraProgressBar m_panel;
};

// Runs the wizard modally with its controller; its result (1 made or started, 0 not).
int RunBackupWizard(int mode);
