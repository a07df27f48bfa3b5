// CPopupMakeBackup: the window of the make-backup question (template 204):
// the question and Yes, No and Cancel. Its controller is
// PopupMakeBackupControl. UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"

class CPopupMakeBackup : public CMyModalDialog
{
    DECLARE_DYNAMIC(CPopupMakeBackup)
public:
    enum
    {
        IDD = 204,
        IDC_YES = 1,
        IDC_NO = 1135,
        IDC_CANCEL = 1051,
        IDC_TEXT = 1124,
    };
    static constexpr uint32_t IDS_BACKUP_FIRST = 133;

    explicit CPopupMakeBackup(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Enter is Yes (the default button), Escape is Cancel, both through the controller.
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    class VIEW_PART;
    void SendCommand(int id);
    void FitToText();

    CPelloraButton m_yes, m_no, m_cancel;
    CPelloraLabel m_text;
};

// Runs the question modally with its controller; its result (1, 2 or 0).
int RunMakeBackupQuestion();
