/*
 * Runs the modal popup that asks for a backup's name and then shows the backup's progress.
 * RunBackupWizard creates the popup and its controller, then enters the modal loop; OnInitDialog
 * places and styles the controls before it starts the controller. From then on clicks and edits of
 * the name go to the controller, and its answers come back through the view part, which routes
 * them to the prompt, hint, destination or progress panel. OK and Cancel don't close the popup by
 * themselves: they are sent on as commands.
 */
#include "pages/backup/backup_wizard.h"

#include <initializer_list>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/backup/backup_strings.h"
#include "pages/backup/backup_wizard_control.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "shell/main_app_control.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

namespace
{
// Template 198: 323 x 214 dialog units.
const DialogTemplateRegistrar
    s_template({CPopupBackupWizard::IDD,
                323,
                214,
                WS_POPUP,
                0,
                u"",
                u"Microsoft Sans Serif",
                8,
                {
                    {CPopupBackupWizard::IDC_PROMPT, u"Static", u"{:Enter the name of your backup::}", 26, 33,
                     280, 22, WS_CHILD | WS_VISIBLE},
                    {CPopupBackupWizard::IDC_PANEL, u"Static", u"", 28, 52, 279, 41, WS_CHILD},
                    {CPopupBackupWizard::IDC_NAME, u"Edit", u"", 25, 60, 267, 17,
                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                    {CPopupBackupWizard::IDC_DESTINATION, u"Static", u"{:Backup destination:}", 26, 82, 280,
                     19, WS_CHILD | WS_VISIBLE},
                    {CPopupBackupWizard::IDC_PROGRESS, u"msctls_progress32", u"", 43, 102, 249, 12,
                     WS_CHILD | WS_BORDER},
                    {CPopupBackupWizard::IDC_HINT, u"Static",
                     u"{:Making the backup may take some time,\nup to several hours.:}", 7, 131, 309, 24,
                     WS_CHILD | WS_VISIBLE | SS_CENTER},
                    {CPopupBackupWizard::IDC_OK, u"Button", u"{:OK:}", 25, 185, 90, 22,
                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
                    {CPopupBackupWizard::IDC_CANCEL, u"Button", u"{:Cancel:}", 202, 185, 90, 22,
                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
                }});

// The position is the item number that GetControlId receives, so the order matters: 0 is OK, 3 the
// name field and 7 the destination text. Inserting an entry in the middle would shift every later
// item.
constexpr int kItemIds[] = {
    CPopupBackupWizard::IDC_OK,   CPopupBackupWizard::IDC_CANCEL,      CPopupBackupWizard::IDC_PROMPT,
    CPopupBackupWizard::IDC_NAME, CPopupBackupWizard::IDC_PROGRESS,    CPopupBackupWizard::IDC_PANEL,
    CPopupBackupWizard::IDC_HINT, CPopupBackupWizard::IDC_DESTINATION,
};
// Limit in UTF-16 units, applied both when the name is read and when it changes, so the controller
// gets the same text either way.
constexpr int kMaxNameUnits = 249;
using R = CDlgItemResizer;
} // namespace

class CPopupBackupWizard::VIEW_PART final : public CMyModalDialog::CViewPart
{
public:
    explicit VIEW_PART(CPopupBackupWizard* dialog) : CViewPart(dialog, IDD), m_popup(dialog) {}

    int GetControlId(int index) override
    {
        // Negative or too large numbers assert and give 0 instead of reading outside the table.
        if (index >= 0 && index < int(std::size(kItemIds)))
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
    // The text controls and the panel take their text through their own SetText; the remaining ids
    // go to the base class.
    void SetItemText(int itemId, std::u16string text) override
    {
        switch (itemId)
        {
        case IDC_PROMPT:
            m_popup->m_prompt.SetText(text, 1);
            return;
        case IDC_HINT:
            m_popup->m_hint.SetText(text, 1);
            return;
        case IDC_DESTINATION:
            m_popup->m_destination.SetText(text, 1);
            return;
        case IDC_PANEL:
            m_popup->m_panel.SetText(text);
            return;
        default:
            CViewPart::SetItemText(itemId, text);
        }
    }
    void GetItemText(int itemId, std::u16string* out) override
    {
        // The name field alone is read here; other ids and a null target are left to the base
        // class.
        if (itemId != IDC_NAME || out == nullptr)
            return CViewPart::GetItemText(itemId, out);
        CString text;
        m_popup->m_name.GetWindowText(text);
        *out = std::u16string(text.c_str(), size_t(text.GetLength())).substr(0, kMaxNameUnits);
    }
    void ShowItem(int itemId, bool show) override
    {
        if (itemId == IDC_PANEL)
            m_popup->m_panel.ShowWindow(show ? SW_SHOW : SW_HIDE);
        else
            CViewPart::ShowItem(itemId, show);
    }
    void SetProgress(int itemId, uint64_t total, uint64_t done, uintptr_t, const char16_t* caption, int,
                     int) override
    {
        // The controller addresses the bar's id, but the panel draws both bar and caption, so the
        // calls go to the panel after the id is checked.
        if (!Check(itemId))
            return;
        // A progress report also makes the panel visible, so ShowProgress need not come first.
        m_popup->m_panel.Show(SW_SHOW);
        m_popup->m_panel.SetProgress(int64_t(total), int64_t(done), nullptr, caption);
    }
    void SetProgressText(int itemId, const char16_t* text) override
    {
        // A null text clears the caption.
        if (Check(itemId))
            m_popup->m_panel.SetText(text != nullptr ? text : u"");
    }
    std::u16string GetProgressText(int itemId, int status, const char16_t*) override
    {
        return Check(itemId) ? m_popup->m_panel.FormatText(ZEVSTATUS(status), u"") : std::u16string();
    }
    void HideProgress(int itemId) override
    {
        if (Check(itemId))
            m_popup->m_panel.Show(SW_HIDE);
    }
    void ShowProgress(int itemId) override
    {
        if (Check(itemId))
            m_popup->m_panel.Show(SW_SHOW);
    }

private:
    // Guards the progress calls: an id other than the bar's asserts and the caller does nothing,
    // or returns an empty text.
    static bool Check(int itemId)
    {
        if (itemId == IDC_PROGRESS)
            return true;
        ASSERT_AS(false, "0");
        return false;
    }
    CPopupBackupWizard* m_popup;
};

IMPLEMENT_DYNAMIC(CPopupBackupWizard, CMyModalDialog)

CPopupBackupWizard::CPopupBackupWizard(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this)), m_panel(CPelloraProgressBar::kPercent)
{
    // OnInitDialog looks its title up by id, so the table has to be filled by then.
    RegisterBackupStrings();
}

void CPopupBackupWizard::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_CANCEL, m_cancel);
    DDX_Control(dx, IDC_OK, m_ok);
    DDX_Control(dx, IDC_PROMPT, m_prompt);
    DDX_Control(dx, IDC_NAME, m_name);
    DDX_Control(dx, IDC_HINT, m_hint);
    DDX_Control(dx, IDC_DESTINATION, m_destination);
    // The bar is a separate control from the template that lives inside the panel object, so both
    // are attached.
    DDX_Control(dx, IDC_PROGRESS, m_panel.GetBar());
    DDX_Control(dx, IDC_PANEL, m_panel);
}

BOOL CPopupBackupWizard::OnInitDialog()
{
    // The base call runs the data exchange that attaches the controls; the code below moves and
    // styles them and so has to follow it.
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    view.SetTitle(CMainAppControl::TranslateTextById(IDS_CREATING_BACKUP));
    view.LayoutTitle(this);
    // The template puts the name field, the bar and the pair of buttons a little left of the popup's
    // middle: each moves to the middle, under the centred texts.
    CRect client;
    GetClientRect(&client);
    // Shifts a group as one block, keeping the gaps within it. The list must run from left to
    // right, since the first item gives the left edge and the last one the right edge.
    const auto centre = [&](std::initializer_list<CWnd*> items)
    {
        const int left = RectInParent(*items.begin(), this).left;
        const int right = RectInParent(*(items.end() - 1), this).right;
        // Makes both margins equal. In the template's units the buttons span 25 to 292 of 323, so
        // the shift is (323 - 292 - 25) / 2 = 3 and both margins become 28. The bar spans 43 to
        // 292, giving -6, a move to the left, and margins of 37.
        const int shift = (client.Width() - right - left) / 2;
        for (CWnd* item : items)
        {
            CRect place = RectInParent(item, this);
            place.OffsetRect(shift, 0);
            item->MoveWindow(place, FALSE);
        }
    };
    centre({&m_name});
    centre({&m_panel.GetBar()});
    // Both buttons go in one call; centred separately they would land on top of each other.
    centre({&m_ok, &m_cancel});

    // Runs after the centring, so the buttons are registered with the resizer at their new places.
    for (CPelloraButton* button : {&m_cancel, &m_ok})
    {
        SkinPushButton(*button);
        TranslateWindowText(*button);
        view.RegisterButton(button, R::kLeft | R::kBottom, nullptr, 21);
    }
    if (g_SkinResources != nullptr && g_SkinResources->infofont != nullptr)
        m_name.SetFont(g_SkinResources->infofont);
    view.RegisterInfoText(&m_prompt, 20, 1, R::kLeft | R::kRight, CDlgControlHandler::kSkinColour, 1, nullptr,
                          21);
    view.RegisterInfoText(&m_hint, 36, 1, R::kLeft | R::kRight, CDlgControlHandler::kSkinColour, 1, nullptr,
                          21);
    view.RegisterInfoText(&m_destination, 36, 1, R::kLeft | R::kRight, CDlgControlHandler::kSkinColour, 1,
                          nullptr, 21);
    view.RegisterInfoText(&m_panel, 20, 1, R::kLeft | R::kTop, CDlgControlHandler::kSkinColour, 1, nullptr,
                          21);
    // The layout is applied once every control has been registered.
    view.GetResizer().Relayout(this);
    // The controller comes last, because OnViewCreated may set texts or hide items and needs
    // finished controls for that.
    StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    return TRUE;
}

void CPopupBackupWizard::SendCommand(int id)
{
    // Without a controller the command is dropped and the popup stays open.
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, 0);
}

// The base class isn't called, so confirming doesn't end the dialog by itself; the controller
// decides, for instance after looking at the name. A disabled OK button blocks this route too.
void CPopupBackupWizard::OnOK()
{
    if (m_ok.IsWindowEnabled())
        SendCommand(IDC_OK);
}

void CPopupBackupWizard::OnCancel()
{
    if (m_cancel.IsWindowEnabled())
        SendCommand(IDC_CANCEL);
    else
        SendCommand(IDC_OK); // the finished popup closes with its result
}

BOOL CPopupBackupWizard::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDC_OK || id == IDC_CANCEL)
    {
        // Other notifications from the two buttons, such as focus changes, are swallowed without
        // reaching the controller.
        if (code == BN_CLICKED)
            SendCommand(id);
        return TRUE;
    }
    // Windows raises this for text set by the program as well as for typing, so the controller can
    // be called back while it fills in a name itself.
    if (id == IDC_NAME && code == EN_CHANGE)
    {
        if (IControls* control = GetViewPart().GetControl())
        {
            CString text;
            m_name.GetWindowText(text);
            control->OnEditChanged(
                IDC_NAME, std::u16string(text.c_str(), size_t(text.GetLength())).substr(0, kMaxNameUnits));
        }
        return TRUE;
    }
    return CMyModalDialog::OnCommand(wParam, lParam);
}

// Blocks until the popup closes and returns its dialog result. Any mode other than 0 reaches the
// controller as true.
int RunBackupWizard(int mode)
{
    CPopupBackupWizard popup;
    // The controller has to exist before DoModal, since OnInitDialog starts it from inside that
    // call.
    new PopupBackupNameControl(popup.GetView(), mode != 0); // the view owns it
    return int(popup.DoModal());
}
