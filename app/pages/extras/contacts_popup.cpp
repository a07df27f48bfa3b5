#include "pages/extras/contacts_popup.h"

#include <iterator>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/extras/contacts_control.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "shell/main_app_control.h"
#include "ui/afx.h"
#include "ui/file_dialogs.h"

namespace
{
// Template 231: 330 x 220 dialog units.
const DialogTemplateRegistrar s_template(
    {CDwloadContacts::IDD,
     330,
     220,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CDwloadContacts::IDC_INFO, u"Static", u"", 20, 50, 290, 70, WS_CHILD | SS_CENTER},
         {CDwloadContacts::IDC_QUESTION, u"Static", u"", 20, 36, 290, 20, WS_CHILD | SS_CENTER},
         {CDwloadContacts::IDC_ANIMATION, u"Static", u"", 50, 110, 229, 28, WS_CHILD | SS_OWNERDRAW},
         {CDwloadContacts::IDC_CAPTION, u"Static", u"", 30, 140, 270, 14, WS_CHILD | SS_CENTER},
         {CDwloadContacts::IDC_BAR, u"msctls_progress32", u"", 40, 158, 250, 12, WS_CHILD | WS_BORDER},
         {CDwloadContacts::IDC_FORWARD, u"Button", u"{:Next:}", 60, 190, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {CDwloadContacts::IDC_CANCEL, u"Button", u"{:Cancel:}", 180, 190, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
     }});

constexpr int kItemIds[] = {
    CDwloadContacts::IDC_FORWARD,  CDwloadContacts::IDC_CANCEL,    CDwloadContacts::IDC_INFO,
    CDwloadContacts::IDC_QUESTION, CDwloadContacts::IDC_ANIMATION, CDwloadContacts::IDC_BAR,
    CDwloadContacts::IDC_CAPTION,  CDwloadContacts::IDC_FOLDERS,
};
const GridColumnInfo kColumns[] = {
    {u"Folder", 60, 0, HDF_LEFT, HDF_CENTER},
    {nullptr, 0, 0, 0, 0},
};
using R = CDlgItemResizer;
} // namespace

class CDwloadContacts::VIEW_PART final : public CMyModalDialog::CViewPart
{
public:
    explicit VIEW_PART(CDwloadContacts* dialog) : CViewPart(dialog, IDD), m_popup(dialog) {}

    int GetControlId(int index) override
    {
        if (index >= 0 && index < int(std::size(kItemIds)))
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
    void SetItemText(int itemId, std::u16string text) override
    {
        CPelloraLabel* label = itemId == IDC_INFO       ? &m_popup->m_info
                               : itemId == IDC_QUESTION ? &m_popup->m_question
                                                        : nullptr;
        if (label != nullptr)
            label->SetText(text, 1);
        else
            CViewPart::SetItemText(itemId, text);
    }
    void BeginFillList(int) override { m_popup->m_folders.RemoveAll(); }
    void EndFillList(int) override
    {
        m_popup->m_folders.AdjustColumnWidths();
        m_popup->m_folders.AdjustLayout();
        m_popup->m_folders.Invalidate();
    }
    void AddListItem(int, const void* record) override
    {
        if (record == nullptr)
            return;
        const auto& name = *static_cast<const std::u16string*>(record);
        CPelloraGridCtrl& grid = m_popup->m_folders;
        // The row data is the folder's place in the list.
        const int place = grid.GetRowCount();
        CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
        row->GetItem(0)->SetValue(_variant_t(CString(name)), FALSE);
        row->SetData(DWORD_PTR(place));
        grid.AddRow(row, FALSE);
    }
    bool HasListSelection(int) override { return m_popup->m_folders.GetCurSel() != nullptr; }
    void SetProgress(int, uint64_t total, uint64_t done, uintptr_t, const char16_t* caption, int,
                     int) override
    {
        m_popup->m_panel.Show(SW_SHOW);
        m_popup->m_panel.SetProgress(int64_t(total), int64_t(done), nullptr, nullptr, 0, caption);
    }
    void SetProgressText(int, const char16_t* text) override { m_popup->m_panel.SetText(text ? text : u""); }
    std::u16string GetProgressText(int, int status, const char16_t* text) override
    {
        // The text, when given, is the status's message.
        ZEVSTATUS shown(static_cast<uint32_t>(status));
        shown.message = WSTRING(text != nullptr ? text : u"");
        return m_popup->m_panel.FormatText(shown, u"");
    }
    void ShowProgress(int) override
    {
        m_popup->m_panel.Show(SW_SHOW);
        m_popup->m_animation.ShowWindow(SW_SHOW);
        m_popup->m_animation.StartAnimation(50);
    }
    void HideProgress(int) override
    {
        m_popup->m_panel.Show(SW_HIDE);
        m_popup->m_animation.StopAnimation();
        m_popup->m_animation.ShowWindow(SW_HIDE);
    }
    bool BrowseForFolder(std::u16string* path, const std::u16string* initial, std::u16string title) override
    {
        if (g_pShellManager == nullptr || path == nullptr)
            return false;
        CString folder;
        const BOOL chosen = g_pShellManager->BrowseForFolder(
            folder, m_popup, initial != nullptr ? initial->c_str() : nullptr, title.c_str(),
            BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE);
        if (chosen)
            *path = std::u16string(folder.c_str());
        return chosen != FALSE;
    }
    void SetTitleText(std::u16string text) override { SetTitle(text); }

private:
    CDwloadContacts* m_popup;
};

IMPLEMENT_DYNAMIC(CDwloadContacts, CMyModalDialog)

BEGIN_MESSAGE_MAP(CDwloadContacts, CMyModalDialog)
ON_REGISTERED_MESSAGE(BCGM_GRID_SEL_CHANGED, OnGridSelChanged)
END_MESSAGE_MAP()

CDwloadContacts::CDwloadContacts(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this)), m_panel(CPelloraProgressBar::kCounts)
{
}

void CDwloadContacts::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_FORWARD, m_forward);
    DDX_Control(dx, IDC_CANCEL, m_cancel);
    DDX_Control(dx, IDC_INFO, m_info);
    DDX_Control(dx, IDC_QUESTION, m_question);
    DDX_Control(dx, IDC_ANIMATION, m_animation);
    DDX_Control(dx, IDC_CAPTION, m_panel);
    DDX_Control(dx, IDC_BAR, m_panel.GetBar());
}

BOOL CDwloadContacts::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    view.SetTitle(CMainAppControl::TranslateText(u"Downloading Outlook Contacts"));
    view.LayoutTitle(this);
    const COLORREF high = SkinColor("button_text_high", RGB(255, 115, 0));
    for (CPelloraButton* button : {&m_forward, &m_cancel})
    {
        button->Setup(SkinImageFrames("button_background", 1), CString(SkinImagePath("button_background")), 0,
                      0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                      high);
        TranslateWindowText(*button);
        view.RegisterButton(button, R::kLeft | R::kBottom, nullptr, 21);
    }
    for (CPelloraLabel* label : {&m_info, &m_question})
        view.RegisterInfoText(label, 20, 1, R::kLeft | R::kRight, CDlgControlHandler::kSkinColour, 1, nullptr,
                              21);
    view.RegisterEdit(&m_animation, SkinImageFrames("animation_transfer_bmp", 1),
                      SkinImagePath("animation_transfer_bmp").c_str(), R::kLeft | R::kTop, 21, true);
    m_animation.SetBackgroundColor(SkinColor("grid_background", RGB(214, 243, 252)), true);
    view.RegisterInfoText(&m_panel, 20, 1, R::kLeft | R::kRight, CDlgControlHandler::kSkinColour, 1, nullptr,
                          21);
    // The folder grid under the question.
    view.RegisterGrid(this, &m_folders, kColumns, IDC_FOLDERS, true, true, 110, 80, false, 0,
                      R::kLeft | R::kRight, false, 0, 40);
    view.GetResizer().Relayout(this);
    m_folders.AdjustColumnWidths();
    StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    m_setUp = true;
    return TRUE;
}

LRESULT CDwloadContacts::OnGridSelChanged(WPARAM, LPARAM)
{
    IControls* control = GetViewPart().GetControl();
    if (!m_setUp || control == nullptr)
        return 1;
    if (CBCGPGridRow* row = m_folders.GetCurSel())
        control->OnListSelChanged(IDC_FOLDERS, uint32_t(row->GetData()));
    else
        control->OnListSelCleared(IDC_FOLDERS);
    return 1;
}

void CDwloadContacts::SendCommand(int id)
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, 0);
}

void CDwloadContacts::OnOK()
{
    if (m_forward.IsWindowEnabled() && (m_forward.GetStyle() & WS_VISIBLE))
        SendCommand(IDC_FORWARD);
}

void CDwloadContacts::OnCancel()
{
    // While the download runs Cancel is not offered: Escape and the close box do nothing then.
    if (m_cancel.IsWindowEnabled() && (m_cancel.GetStyle() & WS_VISIBLE))
        SendCommand(IDC_CANCEL);
}

BOOL CDwloadContacts::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDC_FORWARD || id == IDC_CANCEL)
    {
        if (HIWORD(wParam) == BN_CLICKED)
            SendCommand(id);
        return TRUE;
    }
    return CMyModalDialog::OnCommand(wParam, lParam);
}

int RunContactsPopup()
{
    CDwloadContacts popup(AfxGetMainWnd());
    new DownloadContactsControl(popup.GetView()); // the view owns it
    return int(popup.DoModal());
}
