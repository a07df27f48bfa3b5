/*
 * Builds the popup's window from a dialog template, dresses its controls in the skin and hands
 * what the user does to the controller. RunPartnerPopup makes the dialog and its controller before
 * DoModal. OnInitDialog then binds and styles the controls, and starts the controller last. From
 * there input travels through OnCommand, OnOK or OnCancel to the controller, while texts and
 * progress come back through VIEW_PART, which turns the controller's item indexes into control
 * ids.
 */
#include "pages/extras/partner_popup.h"

#include <iterator>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/extras/partner_control.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "shell/main_app_control.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

namespace
{
// Neither style has WS_VISIBLE, so these controls start hidden; in the template only Next and
// Cancel start visible. The template relies on that, because its controls overlap: the information
// text covers 36 to 92 while the account fields begin at 52, and the progress bar lies across the
// check boxes.
constexpr DWORD kCheck = WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kEdit = WS_CHILD | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// Template 208: 330 x 220 dialog units.
const DialogTemplateRegistrar s_template(
    {CCarvioPopup::IDD,
     330,
     220,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CCarvioPopup::IDC_INFO, u"Static", u"", 20, 36, 290, 56, WS_CHILD | SS_CENTER},
         {CCarvioPopup::IDC_EMAIL_LABEL, u"Static", u"{:E-mail address:}", 40, 52, 90, 14, WS_CHILD},
         {CCarvioPopup::IDC_EMAIL, u"Edit", u"", 135, 52, 155, 14, kEdit},
         {CCarvioPopup::IDC_PASSWORD_LABEL, u"Static", u"{:Password:}", 40, 72, 90, 14, WS_CHILD},
         {CCarvioPopup::IDC_PASSWORD, u"Edit", u"", 135, 72, 155, 14, kEdit | ES_PASSWORD},
         {CCarvioPopup::IDC_ADDRESS_BOOK, u"Button", u"{:My CarvioMe address book:}", 40, 100, 250, 14,
          kCheck},
         {CCarvioPopup::IDC_SPEED_CAMERAS, u"Button", u"{:Up to date fixed and mobile speed cameras:}", 40,
          116, 250, 14, kCheck},
         {CCarvioPopup::IDC_ROADBOOK, u"Button", u"{:brisknews weekend roadbook:}", 40, 132, 250, 14, kCheck},
         {CCarvioPopup::IDC_PROGRESS, u"msctls_progress32", u"", 40, 110, 250, 12, WS_CHILD | WS_BORDER},
         {CCarvioPopup::IDC_NEXT, u"Button", u"{:Next:}", 60, 190, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {CCarvioPopup::IDC_CANCEL, u"Button", u"{:Cancel:}", 180, 190, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
     }});

// The position in this table is the controller's ITEM_ index, so the order must follow that enum
// exactly. ITEM_EMAIL is 3, for example, and entry 3 is IDC_EMAIL.
constexpr int kItemIds[] = {
    CCarvioPopup::IDC_INFO,          CCarvioPopup::IDC_EMAIL_LABEL, CCarvioPopup::IDC_PASSWORD_LABEL,
    CCarvioPopup::IDC_EMAIL,         CCarvioPopup::IDC_PASSWORD,    CCarvioPopup::IDC_ADDRESS_BOOK,
    CCarvioPopup::IDC_SPEED_CAMERAS, CCarvioPopup::IDC_ROADBOOK,    CCarvioPopup::IDC_NEXT,
    CCarvioPopup::IDC_CANCEL,        CCarvioPopup::IDC_PROGRESS,
};
using R = CDlgItemResizer;
} // namespace

// The controller's way to the popup's controls. It overrides just the calls that need the popup's
// own members and leaves the others to CViewPart.
class CCarvioPopup::VIEW_PART final : public CMyModalDialog::CViewPart
{
public:
    // This runs while the popup's base class is still being constructed, before the popup's
    // members exist, so the pointer may be stored here but not used.
    explicit VIEW_PART(CCarvioPopup* dialog) : CViewPart(dialog, IDD), m_popup(dialog) {}

    int GetControlId(int index) override
    {
        if (index >= 0 && index < int(std::size(kItemIds)))
            return kItemIds[index];
        // An index outside the table is a programming error: it asserts, and the caller gets 0.
        ASSERT_AS(false, "0");
        return 0;
    }
    void SetItemText(int itemId, std::u16string text) override
    {
        // The information label takes its text through its own SetText, in the same text mode 1
        // with which OnInitDialog registers it.
        if (itemId == IDC_INFO)
            m_popup->m_info.SetText(text, 1);
        else
            CViewPart::SetItemText(itemId, text);
    }
    // The item id is ignored in the progress calls, as the popup has a single bar.
    void SetProgressRange(int, int low, int high) override { m_popup->m_progress.SetRange32(low, high); }
    void GetProgressRange(int, int* low, int* high) override
    {
        // Both ends are read into locals first, so a caller may pass null for the one it doesn't
        // want.
        int l = 0, h = 0;
        m_popup->m_progress.GetRange(l, h);
        if (low != nullptr)
            *low = l;
        if (high != nullptr)
            *high = h;
    }
    int GetProgressPos(int) override { return m_popup->m_progress.GetPos(); }
    void SetProgressPos(int, int position) override
    {
        m_popup->m_progress.SetPos(position);
        // The download runs on this thread: the bar is painted now, not after it.
        m_popup->m_progress.UpdateWindow();
    }
    void SetTitleText(std::u16string text) override { SetTitle(text); }

private:
    CCarvioPopup* m_popup;
};

IMPLEMENT_DYNAMIC(CCarvioPopup, CMyModalDialog)

CCarvioPopup::CCarvioPopup(CWnd* parent) : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this)) {}

// Ties the members to the template's windows. OnInitDialog styles, translates and registers these
// members, so each needs its entry here.
void CCarvioPopup::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_INFO, m_info);
    DDX_Control(dx, IDC_EMAIL_LABEL, m_emailLabel);
    DDX_Control(dx, IDC_PASSWORD_LABEL, m_passwordLabel);
    DDX_Control(dx, IDC_EMAIL, m_email);
    DDX_Control(dx, IDC_PASSWORD, m_password);
    DDX_Control(dx, IDC_ADDRESS_BOOK, m_addressBook);
    DDX_Control(dx, IDC_SPEED_CAMERAS, m_speedCameras);
    DDX_Control(dx, IDC_ROADBOOK, m_roadbook);
    DDX_Control(dx, IDC_NEXT, m_next);
    DDX_Control(dx, IDC_CANCEL, m_cancel);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
}

BOOL CCarvioPopup::OnInitDialog()
{
    // The base comes first, since the code below works on controls that must already be bound to
    // their windows.
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    view.SetTitle(CMainAppControl::TranslateText(u"Carvio Synchronization"));
    view.LayoutTitle(this);
    view.RegisterInfoText(&m_info, 20, 1, R::kLeft | R::kRight, CDlgControlHandler::kSkinColour, 1, nullptr,
                          21);
    const COLORREF high = SkinColor("button_text_high", RGB(255, 115, 0));
    for (CPelloraButton* box : {&m_addressBook, &m_speedCameras, &m_roadbook})
    {
        // A check box gets two pictures, one for each state. The Next and Cancel buttons below
        // pass 0 frames and an empty path for the second.
        box->Setup(SkinImageFrames("checkbox_no", 1), CString(SkinImagePath("checkbox_no")), 0, 0, u"", 0, 0,
                   0, SkinImageFrames("checkbox_yes", 1), CString(SkinImagePath("checkbox_yes")),
                   CPelloraButton::kSkinColour, CPelloraButton::kSkinColour, high);
        // The template holds the captions as {:...:} keys, so each one is translated here in
        // place.
        TranslateWindowText(*box);
        view.RegisterButton(box, R::kLeft | R::kTop, nullptr, 21);
    }
    for (CPelloraLabel* label : {&m_emailLabel, &m_passwordLabel})
    {
        view.RegisterInfoText(label, CPelloraTextRenderer::kLeft | CPelloraTextRenderer::kMiddle, 1,
                              R::kLeft | R::kTop, CDlgControlHandler::kSkinColour, 1, nullptr, 21);
        TranslateWindowText(*label);
    }
    for (CPelloraButton* button : {&m_next, &m_cancel})
    {
        button->Setup(SkinImageFrames("button_background", 1), CString(SkinImagePath("button_background")), 0,
                      0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                      high);
        TranslateWindowText(*button);
        // Next and Cancel are anchored to the bottom edge, unlike the form's labels and check
        // boxes, which are anchored to the top.
        view.RegisterButton(button, R::kLeft | R::kBottom, nullptr, 21);
    }
    // The edit fields are plain CEdit controls without a text renderer, so they get the skin's
    // font directly. Without skin resources they keep the dialog's font.
    if (g_SkinResources != nullptr && g_SkinResources->infofont != nullptr)
    {
        m_email.SetFont(g_SkinResources->infofont);
        m_password.SetFont(g_SkinResources->infofont);
    }
    // The layout waits until the controls above are registered, and the controller starts only
    // after it, so its first changes meet a finished window.
    view.GetResizer().Relayout(this);
    StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    return TRUE;
}

void CCarvioPopup::SendCommand(int id)
{
    // The code 0 equals BN_CLICKED, so Enter, Escape and a mouse click look alike to the
    // controller.
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, 0);
}

void CCarvioPopup::OnOK()
{
    // The base is not called, so Enter never closes the popup by itself. While Next is hidden or
    // disabled the key does nothing.
    if (m_next.IsWindowEnabled() && (m_next.GetStyle() & WS_VISIBLE))
        SendCommand(IDC_NEXT);
}

void CCarvioPopup::OnCancel()
{
    // The same holds for Escape: the controller decides what cancelling means, and the key is
    // swallowed while Cancel is not offered.
    if (m_cancel.IsWindowEnabled() && (m_cancel.GetStyle() & WS_VISIBLE))
        SendCommand(IDC_CANCEL);
}

BOOL CCarvioPopup::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    IControls* control = GetViewPart().GetControl();
    switch (id)
    {
    case IDC_NEXT:
    case IDC_CANCEL:
        if (code == BN_CLICKED)
            SendCommand(id);
        return TRUE;
    case IDC_ADDRESS_BOOK:
    case IDC_SPEED_CAMERAS:
    case IDC_ROADBOOK:
        // A click on any of the three boxes is reported under the address book's id, and below a
        // change in either edit field under the e-mail's, with an empty text. The controller
        // therefore learns only that something changed and has to read the state from the
        // controls.
        if (code == BN_CLICKED && control != nullptr)
            control->OnEditChanged(IDC_ADDRESS_BOOK, u"");
        return TRUE;
    case IDC_EMAIL:
    case IDC_PASSWORD:
        if (code == EN_CHANGE && control != nullptr)
            control->OnEditChanged(IDC_EMAIL, u"");
        return TRUE;
    default:
        return CMyModalDialog::OnCommand(wParam, lParam);
    }
}

int RunPartnerPopup()
{
    CCarvioPopup popup(AfxGetMainWnd());
    // The controller has to exist before DoModal, because OnInitDialog starts it from there.
    new CarvioPopupControl(popup.GetView()); // the view owns it
    return int(popup.DoModal());
}
