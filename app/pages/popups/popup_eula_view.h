// The licence popup (the text, the language menu, Accept and Deny) and its run.
// UI thread only.
#pragma once

#include <string>
#include "controls/pellora_button.h"
#include "controls/pellora_menu_button.h"
#include "pages/framework/modal_dialog.h"
#include "ui/menu.h"
#include "ui/richedit.h"

class CPopupEula : public CMyModalDialog
{
public:
    static constexpr UINT IDD = 236;
    explicit CPopupEula(CWnd* parent);
    ~CPopupEula() override;
    BOOL OnInitDialog() override;
    CRichEditCtrl& GetLicenceText() { return m_text; }

    // The link handler's work on a link's text (also 8-bit text in a wide buffer).
    void OpenLink(const std::u16string& text);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnAccept();
    void OnDeny();
    void OnLanguage();
    void OnLink(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    class CEulaViewPart;
    friend class CEulaViewPart;
    CPelloraButton m_accept;
    CPelloraButton m_deny;
    CRichEditCtrl m_text;
    CPelloraMenuButton m_language;
    CMenu m_menuBar;
    CMenu* m_languageMenu = nullptr;
};

int RunEulaPopup(CWnd* owner, int mode);
