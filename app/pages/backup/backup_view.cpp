/*
 * Builds the backup page's window and turns the controller's row records into grid cells. The
 * controller calls the view part, which forwards to the methods here, and clicks travel back to
 * the controller as commands or list notifications. A refill brackets its AddRow calls with
 * BeginFill and EndFill; later changes find their row through the item data stored in it. The map
 * of progress cells is shared by these steps but owns nothing: the grid rows do, so an entry has
 * to go when its cell does.
 */
#include "pages/backup/backup_view.h"

#include "baselib/debugtools/assert.h"
#include "controls/grid_items.h"
#include "controls/skin_values.h"
#include "pages/backup/backup_control.h"
#include "pages/backup/backup_strings.h"
#include "pages/backup/backup_wizard.h"
#include "pages/backup/clean_restore.h"
#include "pages/backup/make_backup_popup.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/page_factory.h"
#include "shell/backup_hooks.h"
#include "shell/main_app_control.h"
#include "skin/skin_resources.h"
#include "ui/dialog.h"

namespace
{
// Template 192: a child dialog of 336 x 378 dialog units.
const DialogTemplateRegistrar
    s_template({CBackupView::IDD,
                336,
                378,
                WS_CHILD,
                0,
                u"",
                u"Microsoft Sans Serif",
                8,
                {
                    {CBackupView::IDC_CREATE, u"Button", u"{:Create Backup:}", 201, 35, 128, 22,
                     WS_CHILD | WS_VISIBLE | WS_TABSTOP},
                    {CBackupView::IDC_BUSY, u"Static", u"", 151, 150, 55, 48, WS_CHILD | SS_OWNERDRAW},
                }});

// The fixed texts of the cells are translated; names and dates are shown as they stand.
std::u16string T(const std::u16string& key)
{
    // A null translation falls back to the key itself, so a cell still shows readable text.
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

// The grid's columns: names, dates, status, two buttons. The date takes
// the most, as its long form ("Sunday, 27 December 2026 04:30") is shown.
const GridColumnInfo kColumns[] = {
    {u"Backup name", 75, 0, HDF_LEFT, HDF_CENTER}, {u"Backup date", 125, 0, HDF_CENTER, HDF_CENTER},
    {u"Status", 30, 0, HDF_CENTER, HDF_CENTER},    {u"", 15, 0, HDF_CENTER, HDF_CENTER},
    {u"", 15, 0, HDF_CENTER, HDF_CENTER},          {nullptr, 0, 0, 0, 0},
};

// Starting total of a new progress cell, in force until SetRowProgress supplies the real one.
constexpr int64_t kProgressScale = 10000;
// The list's place in pixels: its top under the button, its bottom and side margins.
constexpr int kListTop = 105;
constexpr int kListBottom = 20;
constexpr int kListMargin = 20;
} // namespace

// --- the list ---------------------------------------------------------------------------

CString CBackupList::GroupName(const CBCGPGridRow* row)
{
    // The controller names the group from the row's item data. Without a row, or before
    // SetControls has run, the name is empty, so such rows compare as equal.
    if (row == nullptr || m_controls == nullptr)
        return CString();
    return CString(m_controls->GetListItemTooltip(CBackupView::IDC_LIST, uint32_t(row->GetData()), nullptr));
}

// Order and caption both come from GroupName, so rows that compare equal here also carry the same
// caption.
int CBackupList::CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int)
{
    return GroupName(row1).Compare(GroupName(row2));
}

CString CBackupList::GetItemGroupCaption(int, CBCGPGridItem* item)
{
    return item != nullptr && item->GetParentRow() != nullptr ? GroupName(item->GetParentRow()) : CString();
}

int CBackupList::CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const
{
    // A missing cell counts as equal to the other one, so it has no influence on the order.
    if (item1 == nullptr || item2 == nullptr)
        return 0;
    // Code-unit order of the texts, as the names and dates are shown.
    const std::u16string a = const_cast<CBCGPGridItem*>(item1)->GetLabel().c_str();
    const std::u16string b = const_cast<CBCGPGridItem*>(item2)->GetLabel().c_str();
    // Digits and capitals follow their code values: "Backup 10" comes before "Backup 2" because
    // '1' is less than '2', and "Zoo" comes before "apple".
    return a < b ? -1 : a == b ? 0 : 1;
}

// --- the view part -------------------------------------------------------------------------

class CBackupView::VIEW_PART final : public CDlgControlHandler
{
public:
    explicit VIEW_PART(CBackupView* view) : CDlgControlHandler(IDD), m_view(view) {}

    int GetControlId(int index) override { return m_view->ControlId(index); }
    void BeginFillList(int) override { m_view->BeginFill(); }
    void EndFillList(int) override { m_view->EndFill(); }
    void AddListItem(int, const void* row) override { m_view->AddRow(row); }
    void UpdateListItem(int, const void* row) override { m_view->UpdateRow(row); }
    void RemoveListItem(int, uint32_t itemData) override { m_view->RemoveRow(itemData); }
    bool HasListItem(int, uint32_t itemData) override { return m_view->HasRow(itemData); }
    // TRUE asks for ascending order; the controller chooses just the column.
    void SortList(int, int column) override { m_view->m_list.Sort(column, TRUE); }
    void SetListItemProgress(int, uint32_t itemData, int, int total, uint64_t done) override
    {
        // The column argument is dropped, because progress is drawn in the status column, which
        // MakeProgress fixes as column 2.
        m_view->SetRowProgress(itemData, total, done);
    }
    void ShowItem(int itemId, bool show) override
    {
        // The busy picture animates while shown.
        if (itemId != IDC_BUSY)
            return CDlgControlHandler::ShowItem(itemId, show);
        if (show)
            ShowBusyIndicator();
        else
            HideBusyIndicator();
    }
    void RefreshView() override { m_view->RefreshPage(); }
    void SetTitleText(std::u16string text) override { SetTitle(text); }
    void ReapplySkin() override
    {
        // The base class restyles what it manages first, then the page restyles its own button and
        // list.
        CDlgControlHandler::ReapplySkin();
        m_view->ApplySkin();
    }

private:
    CBackupView* m_view;
};

// --- the window ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CBackupView, CPageViewBase)

BEGIN_MESSAGE_MAP(CBackupView, CPageViewBase)
ON_REGISTERED_MESSAGE(PLM_GRIDBUTTON_CLICKED, OnGridButton)
END_MESSAGE_MAP()

CBackupView::CBackupView() : CPageViewBase(IDD, std::make_unique<VIEW_PART>(this))
{
    // The titles have to be in the resource table before a controller asks for one by id.
    RegisterBackupStrings();
    SetupCreateButton();
}

CBackupView::~CBackupView() = default;

// The result can be null while no controller is attached to the view part, so callers test it
// before use.
IControls* CBackupView::Controls()
{
    return GetViewPart().GetControl();
}

// Maps the controller's item numbers to dialog ids, which keeps the template's ids out of the
// controller. An unknown item asserts and yields 0.
int CBackupView::ControlId(int index) const
{
    switch (index)
    {
    case BackupControl::ITEM_CREATE:
        return IDC_CREATE;
    case BackupControl::ITEM_BUSY:
        return IDC_BUSY;
    case BackupControl::ITEM_LIST:
        return IDC_LIST;
    default:
        ASSERT_AS(false, "0");
        return 0;
    }
}

// Shared by the constructor and ApplySkin, so a skin change gives the button the same look as at
// creation.
void CBackupView::SetupCreateButton()
{
    SkinPushButton(m_create);
}

void CBackupView::DoDataExchange(CDataExchange* dx)
{
    CPageViewBase::DoDataExchange(dx);
    // The busy picture is bound to its static control here, before ShowItem can be asked to start
    // or stop it.
    GetViewPart().AttachBusyIndicator(dx, IDC_BUSY, SkinImageFrames("waiting", 1),
                                      SkinImagePath("waiting").c_str(), 12);
    DDX_Control(dx, IDC_CREATE, m_create);
}

void CBackupView::OnInitialUpdate()
{
    CDlgControlHandler& part = GetViewPart();
    CPageViewBase::OnInitialUpdate();
    // Painting is held back while the caption, fonts, grid and layout change, so the half-built
    // page isn't drawn.
    SetRedraw(FALSE);
    CString caption;
    m_create.GetWindowText(caption);
    // The template's caption still carries its {: :} marks; it is read back and replaced by the
    // translation.
    m_create.SetWindowText(T(std::u16string(LPCTSTR(caption))).c_str());
    if (g_SkinResources != nullptr && g_SkinResources->buttonfont != nullptr)
        m_create.SetFont(g_SkinResources->buttonfont);
    part.AddToResizer(&m_create, 10, 21); // right and top
    // The list needs the controller for its group names, so it is given the pointer before the
    // grid is set up and long before rows arrive.
    m_list.SetControls(Controls());
    // Below the Create Backup button, across the page with a margin.
    part.RegisterGrid(this, &m_list, kColumns, IDC_LIST, true, true, kListTop, kListBottom, false, 0, 27,
                      false, 0, kListMargin);
    // Longer translations of the status and the buttons' captions widen their columns.
    m_list.SetFitColumnsToContents(true);
    part.GetResizer().RelayoutScaled(this);
    SetRedraw(TRUE);
    part.SetOwner(this);
    // The controller starts once the button and grid exist and are laid out, since OnViewCreated
    // may at once fill the list through this view.
    StartControl();
    if (IControls* control = Controls())
        control->OnViewCreated();
    SetInitialized();
}

BOOL CBackupView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_CREATE)
    {
        // The click is handled here even without a controller: it is then dropped, not passed to
        // the base class.
        if (IControls* control = Controls())
            control->OnCommand(IDC_CREATE, 0);
        return TRUE;
    }
    return CPageViewBase::OnCommand(wParam, lParam);
}

LRESULT CBackupView::OnGridButton(WPARAM wParam, LPARAM)
{
    CBCGPGridRow* row = m_list.GetCurSel();
    // The button's row is taken from the current selection. Group headings are rows as well but
    // have no backup behind them, so they are ignored.
    if (row != nullptr && !row->IsGroup())
    {
        // Both keys of the row go along, its grid row id and its item data, with wParam telling
        // which button was pressed.
        if (IControls* control = Controls())
            control->OnListNotify(IDC_LIST, row->GetRowId(), uintptr_t(wParam), uint32_t(row->GetData()));
    }
    return 0;
}

// --- rows ----------------------------------------------------------------------------------

void CBackupView::BeginFill()
{
    // Redraw stays off until EndFill, so each BeginFill needs its EndFill or the list stops
    // repainting.
    m_list.SetRedraw(FALSE);
    m_list.RemoveAll();
    // RemoveAll destroys the rows with their cells, so the pointers kept here would dangle if the
    // map were not emptied too.
    m_progress.clear();
    IControls* control = Controls();
    // Page setting 0 is read as "a device is connected". Without a controller the page counts as
    // not connected and the list is grouped.
    const bool connected = control != nullptr && control->GetPageSetting(0);
    // Earlier grouping is taken off first; otherwise every refill without a device would add
    // another group column.
    while (m_list.GetGroupColumnCount() > 0)
        m_list.RemoveGroupColumn(0);
    if (!connected)
        m_list.InsertGroupColumn(0, 0);
}

void CBackupView::EndFill()
{
    // Widths are fitted once all the texts are in, and the layout follows after redraw is back on.
    m_list.AdjustColumnWidths();
    m_list.SetRedraw(TRUE);
    m_list.AdjustLayout();
    m_list.Invalidate();
    RefreshPage();
}

// Fills columns 3 and 4 in that order; an id of 0 puts an empty cell in its column. For a running
// backup (BUTTON_CANCEL, 0) gives Cancel in column 3 and nothing in column 4, and on completion
// Delete and Restore replace both.
void CBackupView::PutButtons(CBCGPGridRow* row, int first, int second)
{
    const std::pair<int, const char16_t*> captions[] = {{BackupControl::BUTTON_CANCEL, u"Cancel"},
                                                        {BackupControl::BUTTON_DELETE, u"Delete"},
                                                        {BackupControl::BUTTON_RESTORE, u"Restore"}};
    int column = 3;
    for (int id : {first, second})
    {
        if (id != 0)
        {
            for (const auto& [button, caption] : captions)
            {
                // The id is stored in the button cell, so the caption can be translated without
                // affecting which action a click means.
                if (button == id)
                    row->ReplaceItem(column, new CButtonItem(CString(T(caption)), DWORD_PTR(id)), TRUE);
            }
        }
        else if (CBCGPGridItem* item = row->GetItem(column))
        {
            row->ReplaceItem(column, new CBCGPGridItem(_variant_t(CString(u""))), TRUE);
            (void)item;
        }
        // The column advances whether or not a button was placed, so the second id stays in column
        // 4 even when the first is 0.
        ++column;
    }
}

// Returns the row's progress cell, creating it on first use. A second call for the same item data
// returns the same cell, so repeated progress reports don't reset the bar.
CProgressItem* CBackupView::MakeProgress(CBCGPGridRow* row, uint32_t itemData)
{
    auto it = m_progress.find(itemData);
    if (it != m_progress.end())
        return it->second;
    auto* cell = new CProgressItem(0, kProgressScale, CProgressItem::kPercentUnder);
    // The new cell takes the place of the status text and belongs to the row from here on; the map
    // keeps a plain pointer for lookup.
    row->ReplaceItem(2, cell, TRUE);
    m_progress[itemData] = cell;
    return cell;
}

void CBackupView::AddRow(const void* record)
{
    if (record == nullptr)
        return;
    // The pointer is untyped in the IView interface; for this page it has to point to a
    // BACKUP_LIST_ROW.
    const auto& data = *static_cast<const BACKUP_LIST_ROW*>(record);
    CBCGPGridRow* row = m_list.CreateRow(m_list.GetColumnCount());
    row->GetItem(0)->SetValue(_variant_t(CString(data.name)), FALSE);
    row->GetItem(1)->SetValue(_variant_t(CString(data.date)), FALSE);
    // Every row starts with this text, but a running backup loses it again when MakeProgress
    // replaces the cell below.
    row->GetItem(2)->SetValue(_variant_t(CString(T(u"Ready to restore"))), FALSE);
    // The item data is the row's key: lookups, removal, progress and button clicks all go by it.
    row->SetData(DWORD_PTR(data.itemData));
    m_list.AddRow(row, FALSE);
    if (data.kind == BACKUP_LIST_ROW::KIND_RUNNING)
    {
        PutButtons(row, BackupControl::BUTTON_CANCEL, 0);
        MakeProgress(row, data.itemData);
    }
    else
    {
        PutButtons(row, BackupControl::BUTTON_DELETE, BackupControl::BUTTON_RESTORE);
    }
}

void CBackupView::UpdateRow(const void* record)
{
    if (record == nullptr)
        return;
    const auto& data = *static_cast<const BACKUP_LIST_ROW*>(record);
    IControls* control = Controls();
    for (int i = 0; i < m_list.GetRowCount(); ++i)
    {
        CBCGPGridRow* row = m_list.GetRow(i);
        // A result of 0 means "not the same backup" here, so the controller decides which row
        // matches, not a plain comparison of item data. With no controller, no row matches.
        if (row == nullptr || row->IsGroup() || control == nullptr ||
            control->CompareListItems(IDC_LIST, uint32_t(row->GetData()), data.itemData, 0) == 0)
            continue;
        // Other kinds leave the matching row as it is; the search still ends there.
        if (data.kind == BACKUP_LIST_ROW::KIND_COMPLETE || data.kind == BACKUP_LIST_ROW::KIND_RESTORED)
        {
            PutButtons(row, BackupControl::BUTTON_DELETE, BackupControl::BUTTON_RESTORE);
            row->ReplaceItem(2, new CBCGPGridItem(_variant_t(CString(T(u"Completed")))), TRUE);
            m_progress.erase(data.itemData);
        }
        return;
    }
}

void CBackupView::RemoveRow(uint32_t itemData)
{
    // The entry goes before the row does, because removing the row destroys the cell it points to.
    m_progress.erase(itemData);
    for (int i = 0; i < m_list.GetRowCount(); ++i)
    {
        CBCGPGridRow* row = m_list.GetRow(i);
        if (row != nullptr && !row->IsGroup() && uint32_t(row->GetData()) == itemData)
        {
            // Removal shifts the following rows up, so the loop must not go on with the old index;
            // it returns after the first match.
            m_list.RemoveRow(i, TRUE);
            return;
        }
    }
}

// Compares item data exactly, without asking the controller, unlike UpdateRow.
bool CBackupView::HasRow(uint32_t itemData) const
{
    for (int i = 0; i < m_list.GetRowCount(); ++i)
    {
        const CBCGPGridRow* row = m_list.GetRow(i);
        if (row != nullptr && !row->IsGroup() && uint32_t(row->GetData()) == itemData)
            return true;
    }
    return false;
}

// Looks up without creating, so null means that the row shows a status text or does not exist.
CProgressItem* CBackupView::ProgressOf(uint32_t itemData) const
{
    auto it = m_progress.find(itemData);
    return it != m_progress.end() ? it->second : nullptr;
}

void CBackupView::SetRowProgress(uint32_t itemData, int total, uint64_t done)
{
    for (int i = 0; i < m_list.GetRowCount(); ++i)
    {
        CBCGPGridRow* row = m_list.GetRow(i);
        if (row == nullptr || row->IsGroup() || uint32_t(row->GetData()) != itemData)
            continue;
        // The cell is made even when the figures below are rejected, so the row shows a bar before
        // its total is known.
        CProgressItem* cell = MakeProgress(row, itemData);
        // Totals of zero or less are tested first, which makes the cast to unsigned valid. A done
        // value that reaches the total is skipped too: with a total of 200, 50 draws a quarter,
        // while 200 leaves the bar where it was until UpdateRow shows completion.
        if (total <= 0 || done >= uint64_t(total))
            return;
        cell->SetTotal(total);
        cell->SetProgress(int64_t(done));
        m_list.InvalidateRect(nullptr);
        return;
    }
}

void CBackupView::ApplySkin()
{
    SetupCreateButton();
    m_list.ApplyColorTheme(TRUE);
    // Skin resources or their font may be absent; the list then keeps the font it has.
    if (g_SkinResources != nullptr && g_SkinResources->listfont != nullptr)
        m_list.SetFont(g_SkinResources->listfont);
    m_list.Invalidate();
}

// --- the page factory's entry ------------------------------------------------------------------

namespace
{
void MakeBackupControl(CWnd* view)
{
    // A window of another class gets no controller, since the cast gives null.
    auto* page = dynamic_cast<CBackupView*>(view);
    if (page == nullptr)
        return;
    new BackupControl(page->GetView()); // attaches itself; the view owns it
}
} // namespace

// Hands over functions, not windows: a controller is made when MakeBackupControl is given a view,
// and a wizard when RunBackupWizard is called.
void RegisterBackupPage()
{
    RegisterPageView(PAGE_VIEW_BACKUP, false, RUNTIME_CLASS(CBackupView), &MakeBackupControl);
    SetBackupWizardPopup(&RunBackupWizard);
    SetMakeBackupPopup(&RunMakeBackupQuestion);
    SetCleanRestorePopup(&RunCleanRestore);
}
