// CMyProgressDlg and CMyProgressDlgControl: the window and controller bases
// of the long-running-job popups (file import, folder move, transfer). The
// window shows a title, one progress panel (text line, picture, bar) and OK
// and Cancel, which go to the controller as commands; the controller base
// pairs the popup's five logical items with their dialog items. UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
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
    // "Transfering".
    CMyProgressDlg(int value, const char16_t* caption);

    const CString& GetCaption() const { return m_caption; }
    bool IsInitialized() const { return m_initialized; }
    CProgressCtrl& GetProgressBar() { return m_progressBar; }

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
    // The panel: a text line alone, or the bar with its figure.
    void ShowText(const std::u16string& text);
    void ShowProgress(uint64_t total, uint64_t done, const char16_t* caption);
    std::u16string FormatProgress() const;

    CPelloraLabel m_textLine;
    CPelloraImageStatic m_picture;
    CProgressCtrl m_progressBar;
    CPelloraButton m_cancelButton;
    CPelloraButton m_okButton;
    CString m_caption;
    bool m_initialized = false;
    uint64_t m_total = 0;
    uint64_t m_done = 0;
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
