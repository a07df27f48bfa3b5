// CCarvioPopup: the window of the partner-service synchronisation popup
// (template 208): the information text, the e-mail and password fields (the
// password hidden), the content check boxes, a plain progress bar and the
// Next and Cancel buttons. Its controller is CarvioPopupControl. UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"
#include "ui/controls.h"

class CCarvioPopup : public CMyModalDialog
{
    DECLARE_DYNAMIC(CCarvioPopup)
public:
    enum
    {
        IDD = 208,
        IDC_INFO = 1222,
        IDC_EMAIL_LABEL = 1229,
        IDC_PASSWORD_LABEL = 1230,
        IDC_EMAIL = 1226,
        IDC_PASSWORD = 1227,
        IDC_ADDRESS_BOOK = 1223,
        IDC_SPEED_CAMERAS = 1076,
        IDC_ROADBOOK = 1225,
        IDC_NEXT = 1051,
        IDC_CANCEL = 1052,
        IDC_PROGRESS = 1117,
    };

    explicit CCarvioPopup(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Enter and Escape act as Next and Cancel while those are offered.
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CEdit& GetEmailField() { return m_email; }
    CEdit& GetPasswordField() { return m_password; }
    CProgressCtrl& GetProgress() { return m_progress; }

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    class VIEW_PART;
    void SendCommand(int id);

    CPelloraLabel m_info, m_emailLabel, m_passwordLabel;
    CPelloraButton m_addressBook, m_speedCameras, m_roadbook, m_next, m_cancel;
    CEdit m_email, m_password;
    CProgressCtrl m_progress;
};

// Runs the partner-service popup modally with its controller; its result (0).
int RunPartnerPopup();
