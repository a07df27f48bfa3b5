// CRootSwUpdateProgressView (template 256): the system files update page's
// window, a skinned modal dialog with the message, the progress panel (its
// caption and bar), OK and Cancel. A lone OK (Cancel hidden) moves to the
// middle between the two button places. Escape and the close box decline
// as Cancel does.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "controls/pellora_progress_bar.h"
#include "pages/framework/modal_dialog.h"

struct ROOTSW_UPDATE_REQUEST;

class CRootSwUpdateProgressView : public CMyModalDialog
{
    DECLARE_DYNCREATE(CRootSwUpdateProgressView)
public:
    enum
    {
        IDD = 256,
        IDC_CANCEL_UPDATE = 1051,
        IDC_MESSAGE = 1329,
        IDC_BAR_CAPTION = 1330,
        IDC_BAR = 1117,
    };

    explicit CRootSwUpdateProgressView(CWnd* parent = nullptr);
    ~CRootSwUpdateProgressView() override;

    BOOL OnInitDialog() override;
    // Enter goes through the controller like a click on OK.
    void OnOK() override {}
    void OnCancel() override;

    CPelloraProgressBar& GetBar() { return m_bar; }
    CPelloraButton& GetOkButton() { return m_ok; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    class VIEW_PART;
    friend class VIEW_PART;
    IControls* Controls();
    CPelloraProgressBar* Bar(int id);
    void CentreLoneOk();

    CPelloraLabel m_title;
    CPelloraButton m_ok;
    CPelloraButton m_cancel;
    CPelloraProgressBar m_bar;
    CPelloraLabel m_message;
    CRect m_okRect;
    CRect m_cancelRect;
};

// Runs the page for a request of the back end; the dialog's result.
int RunRootSwUpdatePage(CWnd* owner, const ROOTSW_UPDATE_REQUEST& request);
