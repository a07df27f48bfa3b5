/*
 * Shows the make-backup question as a modal window and passes its clicks and keys to the
 * controller, which decides the result. The template gives the starting positions; OnInitDialog
 * skins and registers the controls, lets FitToText adapt the window to its text, and then starts
 * the controller. Buttons, Enter and Escape all end in SendCommand, so the window never picks a
 * result itself. RunMakeBackupQuestion joins window and controller and returns the answer.
 */
#include "pages/backup/make_backup_popup.h"

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/backup/backup_strings.h"
#include "pages/backup/make_backup_control.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "shell/main_app_control.h"
#include "ui/afx.h"

namespace
{
// Template 204: 375 x 191 dialog units.
const DialogTemplateRegistrar s_template(
    {CPopupMakeBackup::IDD,
     375,
     191,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CPopupMakeBackup::IDC_TEXT, u"Static",
          u"{:It's strongly recommended to make a backup before installing new content or software "
          u"updates.\n If you install or update content or software without making a backup, you do so at "
          u"your own risk.\n\nDo you want to make a backup now?:}",
          7, 37, 361, 71, WS_CHILD | WS_VISIBLE | SS_CENTER},
         {CPopupMakeBackup::IDC_YES, u"Button", u"{:Yes, I want to do a backup:}", 15, 158, 100, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {CPopupMakeBackup::IDC_NO, u"Button", u"{:No thank you:}", 135, 158, 100, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
         {CPopupMakeBackup::IDC_CANCEL, u"Button", u"{:Cancel:}", 263, 158, 100, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
     }});

// Indexed by PopupMakeBackupControl::ITEM, so the order must stay Yes, No, Cancel, text: index 1
// gives IDC_NO, which is 1135. A new item needs its id at the matching place.
constexpr int kItemIds[] = {CPopupMakeBackup::IDC_YES, CPopupMakeBackup::IDC_NO, CPopupMakeBackup::IDC_CANCEL,
                            CPopupMakeBackup::IDC_TEXT};
using R = CDlgItemResizer;
// Sized to the question as the message boxes are: the buttons 16 px under the text on the 8 px grid,
// 16 px from the popup's sides and bottom.
constexpr int kGrid = 8;
constexpr int kButtonGap = 16;
constexpr int kMargin = 16;
} // namespace

class CPopupMakeBackup::VIEW_PART final : public CMyModalDialog::CViewPart
{
public:
    explicit VIEW_PART(CPopupMakeBackup* dialog) : CViewPart(dialog, IDD) {}

    int GetControlId(int index) override
    {
        if (index >= 0 && index < int(std::size(kItemIds)))
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
};

IMPLEMENT_DYNAMIC(CPopupMakeBackup, CMyModalDialog)

CPopupMakeBackup::CPopupMakeBackup(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this))
{
    RegisterBackupStrings();
}

void CPopupMakeBackup::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_YES, m_yes);
    DDX_Control(dx, IDC_NO, m_no);
    DDX_Control(dx, IDC_CANCEL, m_cancel);
    DDX_Control(dx, IDC_TEXT, m_text);
}

BOOL CPopupMakeBackup::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    view.SetTitle(CMainAppControl::TranslateTextById(IDS_BACKUP_FIRST));
    view.LayoutTitle(this);
    for (auto [button, anchors] :
         {std::pair{&m_yes, R::kLeft | R::kBottom}, std::pair{&m_no, R::kCentre | R::kBottom},
          std::pair{&m_cancel, R::kLeft | R::kBottom}})
    {
        SkinPushButton(*button);
        TranslateWindowText(*button);
        view.RegisterButton(button, anchors, nullptr, 21);
    }
    view.RegisterInfoText(&m_text, 20, 1, R::kLeft | R::kTop, CDlgControlHandler::kSkinColour, 1, nullptr,
                          21);
    view.GetResizer().Relayout(this);
    // FitToText works from the rectangles Relayout has just set, and it runs before the controller
    // starts, so OnViewCreated finds the window at its final size.
    FitToText();
    StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    return TRUE;
}

// The template leaves room for a text three times as long under the question; the popup takes the
// height its text needs, resized about its centre so that it stays where it was placed.
void CPopupMakeBackup::FitToText()
{
    if (!IsPopupWindow())
        return;
    CRect text = RectInParent(&m_text, this);
    const int textHeight = m_text.GetTextHeight();
    // Without a measured height there is nothing to size by, so the template's layout stays.
    if (textHeight <= 0)
        return;
    text.bottom = text.top + textHeight;
    m_text.MoveWindow(&text, FALSE);
    // Rounds up to the next grid line, so the gap is never under 16 px: a text ending at 101 gives
    // (101 + 16 + 7) / 8 * 8 = 120, a gap of 19.
    const int buttonTop = (text.bottom + kButtonGap + kGrid - 1) / kGrid * kGrid;
    const int height = buttonTop + RectInParent(&m_yes, this).Height() + kMargin;

    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // SetWindowPos takes the outer size while the height above is a client height, so the
    // difference between the two is added back.
    const int frame = window.Height() - client.Height();
    // Half of the height saved goes above the window: a client height shrinking from 300 to 166
    // moves the top down by 67, and the bottom comes up by the same amount. A growing window gives
    // a negative shift and moves up.
    SetWindowPos(nullptr, window.left, window.top + (client.Height() - height) / 2, window.Width(),
                 height + frame, SWP_NOZORDER | SWP_NOACTIVATE);
    // Yes at the left margin, Cancel at the right one, No between them; the resizer keeps them there,
    // measured at this size.
    CDlgItemResizer& resizer = GetViewPart().GetResizer();
    resizer.SetReferenceSize(CSize(client.Width(), height));
    // Moves the button without a repaint and tells the resizer its new place; the Invalidate at
    // the end paints the whole window once. Without the UpdateItem call the next layout would work
    // from the old position.
    const auto place = [&](CPelloraButton& button, int left, int anchors)
    {
        CRect r = RectInParent(&button, this);
        r.OffsetRect(left - r.left, buttonTop - r.top);
        button.MoveWindow(&r, FALSE);
        resizer.UpdateItem(&button, anchors, 21);
    };
    place(m_yes, kMargin, R::kLeft | R::kBottom);
    place(m_no, (client.Width() - RectInParent(&m_no, this).Width()) / 2, R::kCentre | R::kBottom);
    place(m_cancel, client.Width() - kMargin - RectInParent(&m_cancel, this).Width(), R::kRight | R::kBottom);
    resizer.UpdateItem(&m_text, R::kLeft | R::kTop, 21);
    Invalidate(TRUE);
}

void CPopupMakeBackup::SendCommand(int id)
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, 0);
}

void CPopupMakeBackup::OnOK()
{
    SendCommand(IDC_YES);
}

void CPopupMakeBackup::OnCancel()
{
    SendCommand(IDC_CANCEL);
}

BOOL CPopupMakeBackup::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // IDC_YES is 1, the same as IDOK, so Enter is caught here as well. Escape sends IDCANCEL,
    // which is 2 and not IDC_CANCEL, so it goes to the base class and comes back through OnCancel.
    // Other notifications of these three buttons are swallowed.
    if (id == IDC_YES || id == IDC_NO || id == IDC_CANCEL)
    {
        if (HIWORD(wParam) == BN_CLICKED)
            SendCommand(id);
        return TRUE;
    }
    return CMyModalDialog::OnCommand(wParam, lParam);
}

int RunMakeBackupQuestion()
{
    CPopupMakeBackup popup;
    // The controller must exist before DoModal, because OnInitDialog starts it and calls its
    // OnViewCreated.
    new PopupMakeBackupControl(popup.GetView()); // the view owns it
    return int(popup.DoModal());
}
