// The vehicle-number and purchase-date popup and its run.
// UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "pages/framework/modal_dialog.h"

// The vehicle-number and purchase-date popup: Enter is OK, Escape does nothing.
class CPopupVinDop : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 259;
    explicit CPopupVinDop(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override {}

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnExit();
    DECLARE_MESSAGE_MAP()

private:
    class CVinDopViewPart;
    CPelloraButton m_ok;
    CPelloraButton m_exit;
    CPelloraLabel m_header;
    CPelloraLabel m_vinCaption;
    CPelloraLabel m_dateCaption;
    CPelloraLabel m_warning;
};

struct VINDOP_VALUES;
// The values go in and come back as the user left them (message and changed after a 0).
int RunVinDopPopup(CWnd* owner, VINDOP_VALUES& values);
