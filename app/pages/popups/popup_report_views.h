// The error report and the issue report (a message, notes, the upload's bar) and their runs.
// UI thread only.
#pragma once

#include <string>
#include "baselib/status/zevstatus.h"
#include "controls/pellora_button.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"

// The error report (with its details toggle and notes) and the issue report share this window class.
class CPopupErrorReport : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 248;
    explicit CPopupErrorReport(CWnd* parent);
    BOOL OnInitDialog() override;
    CString m_message;
    bool AreDetailsShown() const { return m_detailsShown != 0; }
    void ToggleDetails();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnCloseButton();
    void OnSend();
    void OnCheck();
    void CenterButtons();
    DECLARE_MESSAGE_MAP()

private:
    class CReportViewPart;
    friend class CReportViewPart;
    CPelloraLabel m_messageLabel;
    CPelloraLabel m_header;
    CPelloraImageStatic m_severity;
    CPelloraImageStatic m_background;
    CPelloraButton m_close;
    CPelloraButton m_send;
    CPelloraButton m_check;
    CProgressCtrl m_progress;
    CPelloraLabel m_status;
    CEdit m_notes;
    int m_detailsShown = 1;
    int m_buttonGap = -1; // between Close and Send, as the template sets them
};

class CPopupIssueReport : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 1172;
    explicit CPopupIssueReport(CWnd* parent);
    BOOL OnInitDialog() override;
    CString m_message;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnCancelButton();
    void OnSend();
    void HideUploadBand();
    void ShowUploadBand();
    DECLARE_MESSAGE_MAP()

private:
    static constexpr int kBandGap = 16; // the look's gap above the buttons
    class CIssueViewPart;
    friend class CIssueViewPart;
    CPelloraLabel m_messageLabel;
    CPelloraLabel m_header;
    CPelloraImageStatic m_severity;
    CPelloraImageStatic m_background;
    CPelloraButton m_cancel;
    CPelloraButton m_send;
    CProgressCtrl m_progress;
    CPelloraLabel m_status;
    int m_uploadBand = 0; // the height the status and the bar take once shown; 0 once they have it
};

// The status belongs to the caller and outlives the popup.
int RunErrorReportPopup(CWnd* owner, const std::u16string& message, const ZEVSTATUS* status);
int RunIssueReportPopup(CWnd* owner, const ZEVSTATUS* status);
