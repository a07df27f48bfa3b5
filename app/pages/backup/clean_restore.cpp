#include "pages/backup/clean_restore.h"

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/backup/backup_strings.h"
#include "pages/backup/clean_restore_control.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "shell/main_app_control.h"
#include "ui/afx.h"

namespace
{
// Template 229: 330 x 220 dialog units.
const DialogTemplateRegistrar s_template(
    {CCleanRestore::IDD,
     330,
     220,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CCleanRestore::IDC_EXCLAMATION, u"Static", u"", 15, 40, 20, 20, WS_CHILD | SS_OWNERDRAW},
         {CCleanRestore::IDC_INTRO, u"Static", u"", 40, 36, 275, 90, WS_CHILD},
         {CCleanRestore::IDC_CHOICE_TEXT, u"Static", u"", 20, 32, 290, 34, WS_CHILD | SS_CENTER},
         {CCleanRestore::IDC_RESULT_TEXT, u"Static", u"", 20, 60, 290, 34, WS_CHILD | SS_CENTER},
         {CCleanRestore::IDC_ANIMATION, u"Static", u"", 50, 100, 229, 28, WS_CHILD | SS_OWNERDRAW},
         {CCleanRestore::IDC_TEXT, u"Static", u"", 30, 130, 270, 20, WS_CHILD | SS_CENTER},
         {CCleanRestore::IDC_PROGRESS, u"msctls_progress32", u"", 40, 152, 250, 12, WS_CHILD | WS_BORDER},
         {CCleanRestore::IDC_OK, u"Button", u"{:Next:}", 20, 190, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {CCleanRestore::IDC_FINISH, u"Button", u"{:Finish:}", 120, 190, 90, 22,
          WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON},
         {CCleanRestore::IDC_CANCEL, u"Button", u"{:Cancel:}", 220, 190, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
     }});

constexpr int kItemIds[] = {
    CCleanRestore::IDC_OK,          CCleanRestore::IDC_CANCEL,      CCleanRestore::IDC_FINISH,
    CCleanRestore::IDC_CHOICE_TEXT, CCleanRestore::IDC_RESULT_TEXT, CCleanRestore::IDC_INTRO,
    CCleanRestore::IDC_ANIMATION,   CCleanRestore::IDC_PROGRESS,    CCleanRestore::IDC_TEXT,
    CCleanRestore::IDC_EXCLAMATION, CCleanRestore::IDC_DRIVES,      CCleanRestore::IDC_PROGRESS,
};
const GridColumnInfo kColumns[] = {
    {u"Drive", 60, 0, HDF_LEFT, HDF_CENTER},
    {u"Total space", 140, 0, HDF_CENTER, HDF_CENTER},
    {u"Free space", 140, 0, HDF_CENTER, HDF_CENTER},
    {nullptr, 0, 0, 0, 0},
};
using R = CDlgItemResizer;
} // namespace

class CCleanRestore::VIEW_PART final : public CMyModalDialog::CViewPart
{
public:
    explicit VIEW_PART(CCleanRestore* dialog) : CViewPart(dialog, IDD), m_popup(dialog) {}

    int GetControlId(int index) override
    {
        if (index >= 0 && index < int(std::size(kItemIds)))
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
    void SetItemText(int itemId, std::u16string text) override
    {
        CPelloraLabel* label = itemId == IDC_CHOICE_TEXT   ? &m_popup->m_choice
                               : itemId == IDC_RESULT_TEXT ? &m_popup->m_result
                               : itemId == IDC_INTRO       ? &m_popup->m_intro
                                                           : nullptr;
        if (label != nullptr)
            label->SetText(text, 1);
        else
            CViewPart::SetItemText(itemId, text);
    }
    void BeginFillList(int) override { m_popup->m_drives.RemoveAll(); }
    void EndFillList(int) override
    {
        m_popup->m_drives.AdjustColumnWidths();
        m_popup->m_drives.AdjustLayout();
        m_popup->m_drives.Invalidate();
    }
    void AddListItem(int, const void* record) override
    {
        if (record == nullptr)
            return;
        const auto& drive = *static_cast<const CLEAN_RESTORE_DRIVE_ROW*>(record);
        CBCGPGridRow* row = m_popup->m_drives.CreateRow(m_popup->m_drives.GetColumnCount());
        row->GetItem(0)->SetValue(_variant_t(CString(drive.root)), FALSE);
        row->GetItem(1)->SetValue(_variant_t(CString(drive.total)), FALSE);
        row->GetItem(2)->SetValue(_variant_t(CString(drive.free)), FALSE);
        row->SetData(DWORD_PTR(drive.itemData));
        m_popup->m_drives.AddRow(row, FALSE);
    }
    void ClearList(int) override { m_popup->m_drives.RemoveAll(); }
    bool HasListSelection(int) override { return m_popup->m_drives.GetCurSel() != nullptr; }
    void SetProgress(int, uint64_t total, uint64_t done, uintptr_t, const char16_t* caption, int,
                     int) override
    {
        m_popup->m_panel.Show(SW_SHOW);
        m_popup->m_panel.SetProgress(int64_t(total), int64_t(done), nullptr, caption);
    }
    void SetProgressText(int, const char16_t* text) override { m_popup->m_panel.SetText(text ? text : u""); }
    std::u16string GetProgressText(int, int status, const char16_t* text) override
    {
        ZEVSTATUS shown(status);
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
    void SetTitleText(std::u16string text) override { SetTitle(text); }

private:
    CCleanRestore* m_popup;
};

IMPLEMENT_DYNAMIC(CCleanRestore, CMyModalDialog)

BEGIN_MESSAGE_MAP(CCleanRestore, CMyModalDialog)
ON_REGISTERED_MESSAGE(BCGM_GRID_SEL_CHANGED, OnGridSelChanged)
END_MESSAGE_MAP()

CCleanRestore::CCleanRestore(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this)), m_panel(CPelloraProgressBar::kSizes)
{
    RegisterBackupStrings();
}

void CCleanRestore::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_OK, m_ok);
    DDX_Control(dx, IDC_CANCEL, m_cancel);
    DDX_Control(dx, IDC_FINISH, m_finish);
    DDX_Control(dx, IDC_CHOICE_TEXT, m_choice);
    DDX_Control(dx, IDC_RESULT_TEXT, m_result);
    DDX_Control(dx, IDC_INTRO, m_intro);
    DDX_Control(dx, IDC_ANIMATION, m_animation);
    DDX_Control(dx, IDC_EXCLAMATION, m_exclamation);
    DDX_Control(dx, IDC_TEXT, m_panel);
    DDX_Control(dx, IDC_PROGRESS, m_panel.GetBar());
}

BOOL CCleanRestore::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    const COLORREF high = SkinColor("button_text_high", RGB(255, 115, 0));
    for (CPelloraButton* button : {&m_ok, &m_finish, &m_cancel})
    {
        button->Setup(SkinImageFrames("button_background", 1), CString(SkinImagePath("button_background")), 0,
                      0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                      high);
        TranslateWindowText(*button);
        view.RegisterButton(button, R::kLeft | R::kBottom, nullptr, 21);
    }
    for (CPelloraLabel* label : {&m_choice, &m_result, &m_intro})
        view.RegisterInfoText(label, 20, 1, R::kLeft | R::kRight, CDlgControlHandler::kSkinColour, 1, nullptr,
                              21);
    view.RegisterInfoText(&m_panel, 20, 1, R::kLeft | R::kRight, CDlgControlHandler::kSkinColour, 1, nullptr,
                          21);
    view.RegisterEdit(&m_animation, SkinImageFrames("animation_transfer_bmp", 1),
                      SkinImagePath("animation_transfer_bmp").c_str(), R::kLeft | R::kTop, 21, true);
    m_animation.SetBackgroundColor(SkinColor("grid_background", RGB(214, 243, 252)), true);
    view.RegisterEdit(&m_exclamation, SkinImageFrames("exclamation_pic", 1),
                      SkinImagePath("exclamation_pic").c_str(), R::kLeft | R::kTop, 21, false);
    // The drive grid in the middle of the popup.
    view.RegisterGrid(this, &m_drives, kColumns, IDC_DRIVES, true, true, 120, 80, false, 0,
                      R::kLeft | R::kRight, false, 0, 30);
    view.GetResizer().Relayout(this);
    StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    return TRUE;
}

LRESULT CCleanRestore::OnGridSelChanged(WPARAM, LPARAM)
{
    IControls* control = GetViewPart().GetControl();
    CBCGPGridRow* row = m_drives.GetCurSel();
    if (control != nullptr)
        control->OnListSelChanged(IDC_DRIVES, row != nullptr ? uint32_t(row->GetData()) : uint32_t(-1));
    return 1;
}

void CCleanRestore::SendCommand(int id)
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, 0);
}

void CCleanRestore::OnOK()
{
    if (m_ok.IsWindowEnabled() && (m_ok.GetStyle() & WS_VISIBLE))
        SendCommand(IDC_OK);
}

void CCleanRestore::OnCancel()
{
    if (m_cancel.IsWindowEnabled() && (m_cancel.GetStyle() & WS_VISIBLE))
        SendCommand(IDC_CANCEL);
}

BOOL CCleanRestore::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDC_OK || id == IDC_CANCEL || id == IDC_FINISH)
    {
        if (HIWORD(wParam) == BN_CLICKED)
            SendCommand(id);
        return TRUE;
    }
    return CMyModalDialog::OnCommand(wParam, lParam);
}

int RunCleanRestore(const BACKUP_RECORD* record)
{
    if (record == nullptr)
        return 0;
    CCleanRestore popup;
    auto* control = new CleanRestoreControl(popup.GetView()); // the view owns it
    control->SetBackupData(std::make_shared<BACKUP_RECORD>(*record));
    return int(popup.DoModal());
}
