// CMyProgressDlg and CMyProgressDlgControl: the window and controller bases
// of the long-running-job popups (file import, folder move, transfer). The
// window shows a title, one progress panel (text line, picture, bar) and OK
// and Cancel, which go to the controller as commands; the controller base
// pairs the popup's five logical items with their dialog items. UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_progress_bar.h"
#include "pages/framework/modal_dialog.h"
#include "pages/framework/page_control.h"
#include "ui/kit_button.h"

class CMyProgressDlg : public CMyModalDialog
{
    DECLARE_DYNCREATE(CMyProgressDlg)
public:
    // The template's controls.
    enum
    {
        IDD = 224,
        IDC_PICTURE = 1133,
        IDC_TEXT = 1183,
        IDC_PROGRESS = 1117,
    };
    // Logical items: 0 Cancel, 1 OK, 2 picture, 3 bar, 4 text line.
    static constexpr int kItemCount = 5;

    CMyProgressDlg() : CMyProgressDlg(3, nullptr) {}
    // The value is accepted and not used; without a caption the title reads the translation of
    // "Transfering". The panel shows sizes (done of total) and the remaining time.
    CMyProgressDlg(int value, const char16_t* caption);

    const CString& GetCaption() const { return m_caption; }
    bool IsInitialized() const { return m_initialized; }
    CPelloraProgressBar& GetPanel() { return m_panel; }
    CProgressCtrl& GetProgressBar() { return m_panel.GetBar(); }

    BOOL OnInitDialog() override;
    // OK, Cancel, Enter and Escape reach the controller as commands 1 and 2; the popup stays open.
    void OnOK() override;
    void OnCancel() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    class CProgressViewPart;
    friend class CProgressViewPart;
    void SendCommand(int id);

    CPelloraProgressBar m_panel;
    CPelloraButton m_cancelButton;
    CPelloraButton m_okButton;
    CString m_caption;
    bool m_initialized = false;
};

class CMyProgressDlgControl : public CPageControl
{
public:
    explicit CMyProgressDlgControl(IView* view);
    ~CMyProgressDlgControl() override;

    // Cancel ends the popup with 2 unless a derived controller handles it; OK does nothing.
    void OnCommand(int id, int code) override;
    void RegisterItemIDs() override;
    void OnViewCreated() override {}

protected:
    IView* m_progressView;
};
