// The folder popups' windows: CPopupChangeDir (template 235: the message and
// "Change working directory" / "Exit Software") and CChangeDirProgressDlg (the
// progress popup that moves a folder), with the runners the popup launcher calls.
#pragma once

#include <string>

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "pages/framework/progress_dialog.h"

class CPopupChangeDir : public CMyModalDialog
{
    DECLARE_DYNAMIC(CPopupChangeDir)
public:
    enum
    {
        IDD = 235,
        IDC_CHANGE = 1236,
        IDC_EXIT = 1237,
        IDC_TEXT = 1238,
    };
    explicit CPopupChangeDir(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    // Escape and the close box choose nothing: one of the two buttons ends the popup.
    void OnCancel() override {}
    void OnOK() override {}

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnChange();
    void OnExit();

private:
    CPelloraButton m_change;
    CPelloraButton m_exit;
    CPelloraLabel m_text;

    DECLARE_MESSAGE_MAP()
};

class CChangeDirProgressDlg : public CMyProgressDlg
{
public:
    CChangeDirProgressDlg() : CMyProgressDlg(3, nullptr) {}
};

// The change-directory popup with its message mode; its result (0).
int RunChangeDirPopup(int mode);
// Moves the folder (kind 0 working, 1 backup) to target with the progress popup; its result (1 after OK).
int RunChangeDirProgress(const std::u16string& target, int kind);
