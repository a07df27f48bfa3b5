/*
 * Runs the licence popup, in which PopupEulaControl decides and the dialog shows. RunEulaPopup
 * builds the popup, attaches the controller to its view and enters the modal run. The controller
 * fills the language menu through CEulaViewPart, and button presses go back to it as commands
 * carrying the control's id. Links clicked in the licence text take their own path, from OnLink
 * through OpenLink to the controller's OpenUrl.
 */
#include "pages/popups/popup_eula_view.h"

#include "pages/popups/eula_control.h"
#include "pages/popups/popup_view_base.h"
#include "ui/afx.h"

using namespace popup_view;

namespace
{
// Item 1249 holds the busy picture and lies over its neighbours: it spans rows 40 to 95, the
// language button 30 to 52 and the text box 60 to 217.
const DialogTemplateRegistrar
    s_eula({CPopupEula::IDD,
            299,
            262,
            WS_POPUP | WS_SYSMENU,
            0,
            u"",
            u"Microsoft Sans Serif",
            8,
            {
                {1240, u"Button", u"{:Accept:}", 15, 226, 90, 22, kButton | BS_DEFPUSHBUTTON},
                {1241, u"Button", u"{:Deny:}", 193, 226, 90, 22, kButton},
                {1239, u"RichEdit20A", u"", 15, 60, 268, 157,
                 kStatic | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY},
                {1052, u"Button", u"{:Choose the language:}", 15, 30, 268, 22, kButton},
                {1249, u"Static", u"", 111, 40, 58, 55, kStatic | SS_OWNERDRAW},
            }});
} // namespace

class CPopupEula::CEulaViewPart : public CLabelViewPart
{
public:
    explicit CEulaViewPart(CPopupEula* popup)
        : CLabelViewPart(popup, IDD, {1241, 1240, 1052, 1239, 1249}), m_popup(popup)
    {
    }
    // Rebuilds the bar with one empty popup, which becomes the language menu. Destroying the bar
    // also destroys its old popup, so m_languageMenu has to be fetched again.
    void ClearMenu(int) override
    {
        m_popup->m_menuBar.DestroyMenu();
        m_popup->m_menuBar.CreateMenu();
        CMenu popupMenu;
        popupMenu.CreatePopupMenu();
        // The bar takes over the popup's handle. Without Detach the local CMenu would destroy that
        // menu on return.
        m_popup->m_menuBar.AppendMenu(MF_POPUP, UINT_PTR(popupMenu.Detach()), u"Dummy");
        m_popup->m_languageMenu = m_popup->m_menuBar.GetSubMenu(0);
    }
    void AddMenuItem(int menuId, const PAGE_MENU_ITEM* item) override
    {
        if (item == nullptr || m_popup->m_languageMenu == nullptr)
            return;
        m_popup->m_languageMenu->AppendMenu(MF_STRING, UINT_PTR(item->commandId), item->caption.c_str());
        UpdateMenuItem(menuId, item);
    }
    void UpdateMenuItem(int, const PAGE_MENU_ITEM* item) override
    {
        if (item == nullptr || m_popup->m_languageMenu == nullptr)
            return;
        // The cast is unchecked: items given to this menu must be LANGUAGE_MENU_ITEM objects.
        const auto* language = static_cast<const LANGUAGE_MENU_ITEM*>(item);
        m_popup->m_languageMenu->CheckMenuItem(
            UINT(item->commandId), MF_BYCOMMAND | (language->checked ? MF_CHECKED : MF_UNCHECKED));
        // The button's caption follows the checked language; an empty caption leaves the old one
        // standing.
        if (language->checked && !item->caption.empty())
            m_popup->m_language.SetWindowText(item->caption.c_str());
    }
    void ResetMenuSelection(int) override
    {
        // The button holds a raw menu handle, which ClearMenu makes stale, so it needs the new
        // popup's handle after each rebuild.
        if (CMenu* menu = m_popup->m_menuBar.GetSubMenu(0))
            m_popup->m_language.m_hMenu = menu->GetSafeHmenu();
    }

private:
    CPopupEula* m_popup;
};

BEGIN_MESSAGE_MAP(CPopupEula, CMyModalDialog)
ON_BN_CLICKED(1240, OnAccept)
ON_BN_CLICKED(1241, OnDeny)
ON_BN_CLICKED(1052, OnLanguage)
ON_NOTIFY(EN_LINK, 1239, OnLink)
END_MESSAGE_MAP()

CPopupEula::CPopupEula(CWnd* parent) : CMyModalDialog(IDD, parent, std::make_unique<CEulaViewPart>(this)) {}

CPopupEula::~CPopupEula() = default;

void CPopupEula::DoDataExchange(CDataExchange* dx)
{
    // Attaches the indicator only when data flows to the controls, not when it is read back from
    // them.
    if (!dx->m_bSaveAndValidate)
        GetViewPart().AttachBusyIndicator(dx, 1249, SkinFrames("waiting"), SkinImage("waiting"), 0);
    DDX_Control(dx, 1240, m_accept);
    DDX_Control(dx, 1241, m_deny);
    DDX_Control(dx, 1239, m_text);
    DDX_Control(dx, 1052, m_language);
}

BOOL CPopupEula::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetPopupTitle(*this, u"End User License Agreement");
    AddButton(view, m_accept, 17);
    AddButton(view, m_deny, 17);
    view.RegisterMenuButton(&m_language, 76);
    TranslateWindowText(m_language);
    view.AddToResizer(&m_text, 0x0F, 21);
    // The controller starts once the buttons, menu and text box are registered, since it works
    // through them.
    StartController(*this);
    // Without ENM_LINK the box sends no EN_LINK and OnLink never runs; the other event bits are
    // kept.
    m_text.SetEventMask(m_text.GetEventMask() | ENM_LINK);
    m_text.SetAutoURLDetect(TRUE);
    Shown(*this, "eula");
    return TRUE;
}

void CPopupEula::OnAccept()
{
    SendCommand(*this, 1240);
}

void CPopupEula::OnDeny()
{
    SendCommand(*this, 1241);
}

void CPopupEula::OnLanguage()
{
    // The extra argument tells the controller which menu entry was picked.
    SendCommand(*this, 1052, m_language.m_nMenuResult);
}

void CPopupEula::OpenLink(const std::u16string& text)
{
    const std::u16string url = PopupEulaControl::LinkUrl(text);
    if (url.empty())
        return;
    if (IControls* control = GetViewPart().GetControl())
        control->OpenUrl(1239, url, false, true);
}

void CPopupEula::OnLink(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* link = reinterpret_cast<const ENLINK*>(header);
    // EN_LINK also reports mouse moves and button presses, so only the release opens the link. A
    // range of 120 to 145 yields 25 characters; an empty one is ignored.
    if (link->msg != WM_LBUTTONUP || link->chrg.cpMax <= link->chrg.cpMin)
        return;
    CString text;
    m_text.GetTextRange(int(link->chrg.cpMin), int(link->chrg.cpMax), text);
    OpenLink(std::u16string(text.c_str(), size_t(text.GetLength())));
}

int RunEulaPopup(CWnd* owner, int mode)
{
    CPopupEula popup(owner);
    new PopupEulaControl(popup.GetView(), mode); // the view owns it
    return Run(popup);
}
