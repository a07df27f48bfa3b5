// CPopupRetry (template 238): the retry popup's window, a question, the
// countdown line and Yes and No, which go to its controller as commands;
// Escape ends it with 2.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"

class CPopupRetry : public CMyModalDialog
{
    DECLARE_DYNCREATE(CPopupRetry)
public:
    enum
    {
        IDD = 238,
        IDC_YES = 1051,
        IDC_NO = 1052,
        IDC_QUESTION = 1124,
        IDC_COUNTDOWN = 1254,
    };

    explicit CPopupRetry(CWnd* parent = nullptr);
    ~CPopupRetry() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { EndDialog(2); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id);

private:
    class VIEW_PART;

    CPelloraLabel m_question;
    CPelloraLabel m_countdown;
    CPelloraButton m_yes;
    CPelloraButton m_no;

    DECLARE_MESSAGE_MAP()
};
