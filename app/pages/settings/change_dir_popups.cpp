/*
 * Builds the folder-error popup from a template made in code, ties its window to a controller, and
 * runs both folder popups modally. A runner creates the dialog, attaches a new controller, gives
 * it the mode or target and then calls DoModal, whose end code it returns. In the error popup,
 * OnInitDialog prepares the controls and starts the controller, and clicks are forwarded to the
 * controller's OnCommand.
 */
#include "pages/settings/change_dir_popups.h"

#include "controls/skin_values.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "pages/settings/change_dir_controls.h"
#include "shell/main_app_control.h"
#include "ui/dialog.h"

namespace
{
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// A static object, so the template is registered during start-up and not when the popup opens. The
// text control starts empty because the controller fills it.
const DialogTemplateRegistrar s_template(
    {CPopupChangeDir::IDD,
     330,
     307,
     WS_POPUP | WS_CAPTION,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CPopupChangeDir::IDC_CHANGE, u"Button", u"{:Change working directory:}", 20, 270, 130, 22,
          kButton | BS_DEFPUSHBUTTON},
         {CPopupChangeDir::IDC_EXIT, u"Button", u"{:Exit Software:}", 180, 270, 130, 22, kButton},
         {CPopupChangeDir::IDC_TEXT, u"Static", u"", 20, 60, 290, 190, WS_CHILD | WS_VISIBLE | SS_CENTER},
     }});

// Translates the controller's item indexes into this dialog's control ids, so the controller needs
// no knowledge of the window. A new item needs a case here, or it gets id 0.
class CChangeDirViewPart final : public CMyModalDialog::CViewPart
{
public:
    explicit CChangeDirViewPart(CMyModalDialog* dialog) : CViewPart(dialog, CPopupChangeDir::IDD) {}
    int GetControlId(int index) override
    {
        switch (index)
        {
        case PopupChangeDirControl::ITEM_CHANGE:
            return CPopupChangeDir::IDC_CHANGE;
        case PopupChangeDirControl::ITEM_EXIT:
            return CPopupChangeDir::IDC_EXIT;
        case PopupChangeDirControl::ITEM_TEXT:
            return CPopupChangeDir::IDC_TEXT;
        default:
            ASSERT(0);
            return 0;
        }
    }
};

CWnd* MainWindow()
{
    return AfxGetMainWnd();
}
} // namespace

IMPLEMENT_DYNAMIC(CPopupChangeDir, CMyModalDialog)

BEGIN_MESSAGE_MAP(CPopupChangeDir, CMyModalDialog)
ON_BN_CLICKED(IDC_CHANGE, OnChange)
ON_BN_CLICKED(IDC_EXIT, OnExit)
END_MESSAGE_MAP()

CPopupChangeDir::CPopupChangeDir(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CChangeDirViewPart>(this))
{
}

void CPopupChangeDir::DoDataExchange(CDataExchange* dx)
{
    CMyModalDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CHANGE, m_change);
    DDX_Control(dx, IDC_EXIT, m_exit);
    DDX_Control(dx, IDC_TEXT, m_text);
}

BOOL CPopupChangeDir::OnInitDialog()
{
    // Must come first: MFC's dialog initialisation runs DoDataExchange, which attaches the button
    // and label members to their windows. The skinning and registration below need those windows.
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetTitle(CMainAppControl::TranslateText(u"{:Working folder error:}"));
    view.LayoutTitle(this);
    for (CPelloraButton* button : {&m_change, &m_exit})
    {
        SkinPushButton(*button);
        TranslateWindowText(*button);
    }
    view.RegisterButton(&m_change, CDlgItemResizer::kLeft | CDlgItemResizer::kBottom, nullptr, 21);
    view.RegisterButton(&m_exit, CDlgItemResizer::kRight | CDlgItemResizer::kBottom, nullptr, 21);
    view.RegisterInfoText(&m_text, 0x14, 1, CDlgItemResizer::kLeft | CDlgItemResizer::kTop,
                          CDlgControlHandler::kSkinColour, 1, nullptr, 21);
    view.SetOwner(this);
    // Follows the registration of the controls, since OnViewCreated writes the message into the
    // label.
    StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    // TRUE leaves the initial keyboard focus to Windows.
    return TRUE;
}

// Passes the control id on; the controller maps it to an item and closes the popup through the
// view.
void CPopupChangeDir::OnChange()
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(IDC_CHANGE, 0);
}

void CPopupChangeDir::OnExit()
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(IDC_EXIT, 0);
}

int RunChangeDirPopup(int mode)
{
    CPopupChangeDir dialog(MainWindow());
    auto* control = new PopupChangeDirControl(dialog.GetView()); // the view owns it
    // The mode must be set before DoModal, because OnInitDialog runs inside that call and picks
    // the message from it.
    control->SetMode(mode);
    return int(dialog.DoModal());
}

int RunChangeDirProgress(const std::u16string& target, int kind)
{
    CChangeDirProgressDlg dialog;
    auto* control = new ChangeDirProgressControl(dialog.GetView()); // the view owns it
    // Given before DoModal for the same reason: the controller's OnViewCreated reads target and
    // kind to start the move.
    control->SetTarget(target, kind);
    return int(dialog.DoModal());
}
