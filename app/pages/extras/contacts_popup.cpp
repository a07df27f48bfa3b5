/*
 * Builds the contacts popup's window and connects it to its controller. The nested view part
 * carries out the controller's requests on the real controls, while the dialog reports grid
 * selections back to it. Folder names thus go from the controller into grid rows, and a selected
 * row's number returns as the folder index. The dialog has to finish its setup before it reports
 * selections.
 */
#include "pages/extras/contacts_popup.h"

#include <iterator>

#include "pages/extras/contacts_control.h"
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

// The order is a contract with the controller's ITEM_ enum: Forward is 0, Cancel 1, and so on to
// the folder grid at 7. Moving an entry would make the controller address the wrong control.
constexpr int kItemIds[] = {
    CDwloadContacts::IDC_FORWARD,  CDwloadContacts::IDC_CANCEL,    CDwloadContacts::IDC_INFO,
    CDwloadContacts::IDC_QUESTION, CDwloadContacts::IDC_ANIMATION, CDwloadContacts::IDC_BAR,
    CDwloadContacts::IDC_CAPTION,  CDwloadContacts::IDC_FOLDERS,
};
// The entry with a null title ends the table.
const GridColumnInfo kColumns[] = {
    {u"Folder", 60, 0, HDF_LEFT, HDF_CENTER},
    {nullptr, 0, 0, 0, 0},
};
constexpr int kListMargin = 16;
} // namespace

// The controller's view of this dialog. It keeps a plain pointer to the dialog, which owns it
// through the unique_ptr given to the base class.
class CDwloadContacts::VIEW_PART final : public CStepViewPart
{
public:
    explicit VIEW_PART(CDwloadContacts* dialog)
        : CStepViewPart(dialog, IDD, {std::begin(kItemIds), std::end(kItemIds)}), m_contacts(dialog)
    {
    }

    void AddListItem(int, const void* record) override
    {
        // The record is an untyped pointer, so the caller must pass the address of a
        // std::u16string, as OnContactsProgress does.
        if (record == nullptr)
            return;
        const auto& name = *static_cast<const std::u16string*>(record);
        CPelloraGridCtrl& grid = m_contacts->GetFolders();
        // The row data is the folder's place in the list.
        const int place = grid.GetRowCount();
        CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
        row->GetItem(0)->SetValue(_variant_t(CString(name)), FALSE);
        row->SetData(DWORD_PTR(place));
        grid.AddRow(row, FALSE);
    }
    void SetProgress(int, uint64_t total, uint64_t done, uintptr_t, const char16_t* caption, int,
                     int) override
    {
        // The panel is shown on the first progress report as well as on later ones, so it need not
        // be visible beforehand.
        m_contacts->GetPanel().Show(SW_SHOW);
        m_contacts->GetPanel().SetProgress(int64_t(total), int64_t(done), nullptr, nullptr, 0, caption);
    }
    bool BrowseForFolder(std::u16string* path, const std::u16string* initial, std::u16string title) override
    {
        if (g_pShellManager == nullptr || path == nullptr)
            return false;
        CString folder;
        const BOOL chosen = g_pShellManager->BrowseForFolder(
            folder, m_contacts, initial != nullptr ? initial->c_str() : nullptr, title.c_str(),
            BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE);
        // The path is written only after a choice, so a dismissed dialog leaves the caller's
        // string untouched.
        if (chosen)
            *path = std::u16string(folder.c_str());
        return chosen != FALSE;
    }

private:
    CDwloadContacts* m_contacts;
};

IMPLEMENT_DYNAMIC(CDwloadContacts, CSteppedPopup)

BEGIN_MESSAGE_MAP(CDwloadContacts, CSteppedPopup)
ON_REGISTERED_MESSAGE(BCGM_GRID_SEL_CHANGED, OnGridSelChanged)
END_MESSAGE_MAP()

CDwloadContacts::CDwloadContacts(CWnd* parent)
    : CSteppedPopup(IDD, parent, std::make_unique<VIEW_PART>(this), CPelloraProgressBar::kCounts,
                    {IDC_CAPTION, IDC_BAR, IDC_FOLDERS, {}})
{
}

void CDwloadContacts::DoDataExchange(CDataExchange* dx)
{
    CSteppedPopup::DoDataExchange(dx);
    DDX_Control(dx, IDC_INFO, m_info);
    DDX_Control(dx, IDC_QUESTION, m_question);
}

BOOL CDwloadContacts::OnInitDialog()
{
    // The base class goes first, since the layout and grid setup below work on existing controls.
    CSteppedPopup::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    view.SetTitle(CMainAppControl::TranslateText(u"Downloading Outlook Contacts"));
    view.LayoutTitle(this);
    // The folder grid under the question, on the popup's margin as every popup's list.
    SetUpSteps({&m_forward, &m_cancel}, {&m_info, &m_question}, kColumns, 110, kListMargin);
    view.GetResizer().Relayout(this);
    m_list.AdjustColumnWidths();
    StartSteps();
    // Set last: selection messages that the grid sends while it is being set up are ignored by
    // OnGridSelChanged.
    m_setUp = true;
    return TRUE;
}

LRESULT CDwloadContacts::OnGridSelChanged(WPARAM, LPARAM)
{
    IControls* control = GetViewPart().GetControl();
    if (!m_setUp || control == nullptr)
        return 1;
    // A null current row means the selection is gone, which makes the controller disable Forward.
    if (CBCGPGridRow* row = m_list.GetCurSel())
        control->OnListSelChanged(IDC_FOLDERS, uint32_t(row->GetData()));
    else
        control->OnListSelCleared(IDC_FOLDERS);
    return 1;
}

int RunContactsPopup()
{
    CDwloadContacts popup(AfxGetMainWnd());
    // The controller is attached before DoModal, so it is already there when OnInitDialog starts
    // the steps. It must not be deleted here.
    new DownloadContactsControl(popup.GetView()); // the view owns it
    return int(popup.DoModal());
}
