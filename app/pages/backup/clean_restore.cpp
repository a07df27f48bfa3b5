/*
 * Builds the window of a stepped restore popup and connects it to its controller. RunCleanRestore
 * creates the dialog, gives its view a controller holding a copy of the backup record, and runs it
 * modally. Inside, the nested view part turns the controller's calls into grid rows and progress,
 * while OnGridSelChanged carries the user's choice of drive back. The number stored with each grid
 * row links the two directions: the controller hands it out and gets it back unchanged.
 */
#include "pages/backup/clean_restore.h"

#include <iterator>

#include "controls/skin_values.h"
#include "pages/backup/backup_strings.h"
#include "pages/backup/clean_restore_control.h"
#include "pages/framework/item_resizer.h"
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

// The view part receives these ids as one ordered list, so keep the order in step with the
// controller's item indexes. IDC_PROGRESS stands in it twice, letting two indexes lead to the same
// control.
constexpr int kItemIds[] = {
    CCleanRestore::IDC_OK,          CCleanRestore::IDC_CANCEL,      CCleanRestore::IDC_FINISH,
    CCleanRestore::IDC_CHOICE_TEXT, CCleanRestore::IDC_RESULT_TEXT, CCleanRestore::IDC_INTRO,
    CCleanRestore::IDC_ANIMATION,   CCleanRestore::IDC_PROGRESS,    CCleanRestore::IDC_TEXT,
    CCleanRestore::IDC_EXCLAMATION, CCleanRestore::IDC_DRIVES,      CCleanRestore::IDC_PROGRESS,
};
// The row with a null title ends the table, since SetUpSteps is given no column count.
const GridColumnInfo kColumns[] = {
    {u"Drive", 60, 0, HDF_LEFT, HDF_CENTER},
    {u"Total space", 140, 0, HDF_CENTER, HDF_CENTER},
    {u"Free space", 140, 0, HDF_CENTER, HDF_CENTER},
    {nullptr, 0, 0, 0, 0},
};
constexpr int kListMargin = 16;
using R = CDlgItemResizer;
} // namespace

class CCleanRestore::VIEW_PART final : public CStepViewPart
{
public:
    // Runs while the base of the dialog is still being constructed, before members such as
    // m_finish exist. It may keep the pointer but must not use the dialog through it yet.
    explicit VIEW_PART(CCleanRestore* dialog)
        : CStepViewPart(dialog, IDD, {std::begin(kItemIds), std::end(kItemIds)}), m_restore(dialog)
    {
    }

    // The record has to be a CLEAN_RESTORE_DRIVE_ROW, as the cast cannot check it. Its texts are
    // copied into the cells, so the caller may pass a row from its stack. FALSE puts off redrawing
    // while the list is filled.
    void AddListItem(int, const void* record) override
    {
        if (record == nullptr)
            return;
        const auto& drive = *static_cast<const CLEAN_RESTORE_DRIVE_ROW*>(record);
        CPelloraGridCtrl& grid = m_restore->GetDrives();
        CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
        row->GetItem(0)->SetValue(_variant_t(CString(drive.root)), FALSE);
        row->GetItem(1)->SetValue(_variant_t(CString(drive.total)), FALSE);
        row->GetItem(2)->SetValue(_variant_t(CString(drive.free)), FALSE);
        // Kept for OnGridSelChanged, which reads the value back from the selected row.
        row->SetData(DWORD_PTR(drive.itemData));
        grid.AddRow(row, FALSE);
    }
    void ClearList(int) override { m_restore->GetDrives().RemoveAll(); }
    void SetProgress(int, uint64_t total, uint64_t done, uintptr_t, const char16_t* caption, int,
                     int) override
    {
        // Shown on each report, so the first progress brings up the panel even if it was hidden.
        m_restore->GetPanel().Show(SW_SHOW);
        m_restore->GetPanel().SetProgress(int64_t(total), int64_t(done), nullptr, caption);
    }

private:
    CCleanRestore* m_restore;
};

IMPLEMENT_DYNAMIC(CCleanRestore, CSteppedPopup)

BEGIN_MESSAGE_MAP(CCleanRestore, CSteppedPopup)
ON_REGISTERED_MESSAGE(BCGM_GRID_SEL_CHANGED, OnGridSelChanged)
END_MESSAGE_MAP()

CCleanRestore::CCleanRestore(CWnd* parent)
    : CSteppedPopup(IDD, parent, std::make_unique<VIEW_PART>(this), CPelloraProgressBar::kSizes,
                    {IDC_TEXT, IDC_PROGRESS, IDC_DRIVES, {IDC_FINISH}})
{
    RegisterBackupStrings();
}

void CCleanRestore::DoDataExchange(CDataExchange* dx)
{
    // The base class goes first and binds the controls it shares with other popups; the lines
    // below add those declared in this class.
    CSteppedPopup::DoDataExchange(dx);
    DDX_Control(dx, IDC_FINISH, m_finish);
    DDX_Control(dx, IDC_CHOICE_TEXT, m_choice);
    DDX_Control(dx, IDC_RESULT_TEXT, m_result);
    DDX_Control(dx, IDC_INTRO, m_intro);
    DDX_Control(dx, IDC_EXCLAMATION, m_exclamation);
}

BOOL CCleanRestore::OnInitDialog()
{
    CSteppedPopup::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    // The drive grid in the middle of the popup, on the popup's margin as every popup's list.
    SetUpSteps({&m_forward, &m_finish, &m_cancel}, {&m_choice, &m_result, &m_intro}, kColumns, 120,
               kListMargin);
    view.RegisterEdit(&m_exclamation, SkinImageFrames("exclamation_pic", 1),
                      SkinImagePath("exclamation_pic").c_str(), R::kLeft | R::kTop, 21, false);
    // Placed after the controls are registered, so that the layout takes in the exclamation
    // picture too. StartSteps follows once the window is ready for the controller.
    view.GetResizer().Relayout(this);
    StartSteps();
    return TRUE;
}

LRESULT CCleanRestore::OnGridSelChanged(WPARAM, LPARAM)
{
    IControls* control = GetViewPart().GetControl();
    CBCGPGridRow* row = m_list.GetCurSel();
    // With no row selected the value is uint32_t(-1), which the controller answers by disabling
    // OK.
    if (control != nullptr)
        control->OnListSelChanged(IDC_DRIVES, row != nullptr ? uint32_t(row->GetData()) : uint32_t(-1));
    return 1;
}

int RunCleanRestore(const BACKUP_RECORD* record)
{
    if (record == nullptr)
        return 0;
    CCleanRestore popup;
    auto* control = new CleanRestoreControl(popup.GetView()); // the view owns it
    // Set before DoModal because the controller uses the record for the title as soon as the view
    // is created. The popup works on its own copy, independent of the caller's record.
    control->SetBackupData(std::make_shared<BACKUP_RECORD>(*record));
    return int(popup.DoModal());
}
