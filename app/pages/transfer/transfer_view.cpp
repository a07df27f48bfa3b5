/*
 * Builds the transfer page's window: two grouped lists side by side, location selectors above
 * them, and buttons to move, delete and filter. The controller reaches the window through
 * VIEW_PART, which forwards its list, timer and layout calls; clicks, selection changes and timer
 * ticks travel the other way. OnInitialUpdate sets up the controls and grids first and only then
 * starts the controller, which may fill lists at once. A refill runs as BeginFill, AddRow per
 * record, EndFill. Rows carry just a 32-bit item data value, and the grids ask the controller for
 * group captions and size order by that value.
 */
#include "pages/transfer/transfer_view.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <mutex>

#include "baselib/debugtools/assert.h"
#include "controls/grid_items.h"
#include "controls/skin_values.h"
#include "pages/framework/page_factory.h"
#include "pages/transfer/transfer_control.h"
#include "pages/transfer/transfer_progress_dlg.h"
#include "shell/main_app_control.h"
#include "shell/transfer_hooks.h"
#include "skin/skin_resources.h"
#include "ui/accessible.h"
#include "ui/dialog.h"
#include "ui/menu.h"

namespace
{
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Windows unchecks the other auto radio buttons of the same group. WS_GROUP on the first selector
// of each row, and on the filter button after them, keeps the two rows independent; without it a
// choice on the right would clear the one on the left.
constexpr DWORD kSelector = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | BS_PUSHLIKE;
using V = CPageTransferView;

// Template 218: a child dialog of 393 x 291 dialog units.
const DialogTemplateRegistrar s_template(
    {V::IDD,
     393,
     291,
     WS_CHILD,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         // Two directions, neither the page's one primary action: no default button.
         {V::IDC_TO_LEFT, u"Button", u"<<", 179, 198, 37, 28, kButton},
         {V::IDC_TO_RIGHT, u"Button", u">>", 178, 158, 37, 28, kButton},
         {V::IDC_DELETE_LEFT, u"Button", u"{:Delete selected:}", 35, 262, 110, 22, kButton},
         {V::IDC_DELETE_RIGHT, u"Button", u"{:Delete selected:}", 248, 262, 110, 22, kButton},
         {V::IDC_LEFT_PC, u"Button", u"{:PC:}", 25, 40, 44, 41, kSelector | WS_GROUP},
         {V::IDC_LEFT_DVD, u"Button", u"{:DVD:}", 72, 40, 44, 41, kSelector},
         {V::IDC_LEFT_DEVICE, u"Button", u"{:Device:}", 119, 40, 44, 41, kSelector},
         {V::IDC_RIGHT_PC, u"Button", u"{:PC:}", 237, 40, 44, 41, kSelector | WS_GROUP},
         {V::IDC_RIGHT_DVD, u"Button", u"{:DVD:}", 284, 40, 44, 41, kSelector},
         {V::IDC_RIGHT_DEVICE, u"Button", u"{:Device:}", 330, 40, 44, 41, kSelector},
         {V::IDC_FILTER, u"Button", u"{:Filter:}", 179, 238, 37, 28, kButton | WS_GROUP},
         {V::IDC_EXPAND_LEFT, u"Button", u"+", 10, 37, 12, 11, kButton},
         {V::IDC_EXPAND_RIGHT, u"Button", u"+", 236, 37, 12, 11, kButton},
         {V::IDC_SPACE_LEFT, u"Static", u"", 12, 227, 155, 30, WS_CHILD | WS_VISIBLE | SS_CENTER},
         {V::IDC_SPACE_RIGHT, u"Static", u"", 225, 227, 155, 30, WS_CHILD | WS_VISIBLE | SS_CENTER},
         {V::IDC_HEADER, u"Static", u"{:You can move your content between your device and pc::}", 19, 29, 313,
          30, WS_CHILD | WS_VISIBLE},
         {V::IDC_TITLE_LEFT, u"Static", u"{:Device:}", 36, 35, 100, 14, WS_CHILD | WS_VISIBLE},
         {V::IDC_TITLE_RIGHT, u"Static", u"{:PC:}", 257, 35, 92, 14, WS_CHILD | WS_VISIBLE | SS_CENTER},
         {V::IDC_BLOCK_LEFT, u"Static", u"", 7, 224, 166, 37, WS_CHILD | SS_OWNERDRAW},
         {V::IDC_BLOCK_RIGHT, u"Static", u"", 220, 224, 166, 37, WS_CHILD | SS_OWNERDRAW},
         {V::IDC_BUSY, u"Static", u"", 171, 79, 51, 42, WS_CHILD | SS_OWNERDRAW},
     }});

// The page title's string resource.
constexpr uint32_t IDS_TRANSFER_TITLE = 141;

// AddRow and CompareItems address these columns by position (0 type, 1 name, 2 size), so a new
// order means changing both. The table is passed without a count; the entry with the null name
// ends it.
const GridColumnInfo kColumns[] = {
    {u"Type", 40, 1, HDF_LEFT, HDF_CENTER},
    {u"Name", 100, 0, HDF_LEFT, HDF_CENTER},
    {u"Size", 60, 1, HDF_CENTER, HDF_CENTER},
    {nullptr, 0, 0, 0, 0},
};

// A key without a translation comes back as its own text, so callers can use the result without a
// null check.
std::u16string T(const std::u16string& key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

std::u16string Title()
{
    // An empty resource text counts as missing too, and the plain key is then translated instead.
    const char16_t* text = CMainAppControl::TranslateTextById(IDS_TRANSFER_TITLE);
    return text != nullptr && *text != 0 ? std::u16string(text) : T(u"Transfer my contents");
}

using R = CDlgItemResizer;
} // namespace

// --- the lists -------------------------------------------------------------------------------

void CTransferGrid::Setup(IControls* controls, int listId, std::u16string othersCaption)
{
    m_controls = controls;
    m_listId = listId;
    m_others = std::move(othersCaption);
}

// The caption is not stored in the row: it is the tooltip text the controller gives for the row's
// item data. Grouping therefore needs Setup to have run and SetData to have been called on the
// row.
CString CTransferGrid::GroupName(const CBCGPGridRow* row) const
{
    if (row == nullptr || m_controls == nullptr)
        return CString();
    return CString(m_controls->GetListItemTooltip(m_listId, uint32_t(row->GetData()), nullptr));
}

CString CTransferGrid::GetItemGroupCaption(int, CBCGPGridItem* item)
{
    return item != nullptr && item->GetParentRow() != nullptr ? GroupName(item->GetParentRow()) : CString();
}

// Group order is by caption, with the "Others" caption forced to the end: for "Zoo" against
// "Others" only the second flag is set, so the result is -1 and "Zoo" comes first. Two "Others"
// rows fall through and compare equal. Other captions compare by UTF-16 code unit, not by locale,
// so "Zoo" sorts before "apple".
int CTransferGrid::CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int)
{
    const std::u16string a = GroupName(row1).c_str();
    const std::u16string b = GroupName(row2).c_str();
    // "Others" is the last group in every language.
    const bool othersA = a == m_others;
    const bool othersB = b == m_others;
    if (othersA != othersB)
        return othersA ? 1 : -1;
    return a < b ? -1 : a == b ? 0 : 1;
}

int CTransferGrid::CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const
{
    if (item1 == nullptr || item2 == nullptr)
        return 0;
    // GetParentRow is not a const method, hence the casts; nothing is changed through them.
    const CBCGPGridRow* row1 = const_cast<CBCGPGridItem*>(item1)->GetParentRow();
    const CBCGPGridRow* row2 = const_cast<CBCGPGridItem*>(item2)->GetParentRow();
    // Size cells hold formatted text, and as text "10 MB" would sort before "9 MB". When both
    // items are their rows' size cell, the controller compares the records behind the rows
    // instead; other columns use the base class's order.
    if (row1 != nullptr && row2 != nullptr && m_controls != nullptr && row1->GetItem(2) == item1 &&
        row2->GetItem(2) == item2)
        return m_controls->CompareListItems(m_listId, uint32_t(row1->GetData()), uint32_t(row2->GetData()),
                                            0);
    return CPelloraGridCtrl::CompareItems(item1, item2);
}

// Turns the selection into item data. A selected group row stands for the rows below it, so it is
// walked recursively; rows with data 0 are left out. The results are appended, and out is not
// cleared first.
void CTransferGrid::GetSelectionData(std::vector<uint32_t>* out) const
{
    if (out == nullptr)
        return;
    // A std::function rather than auto, because the lambda has to call itself by name for nested
    // groups.
    std::function<void(const CBCGPGridRow*)> add = [&](const CBCGPGridRow* row)
    {
        if (row == nullptr)
            return;
        if (!row->IsGroup())
        {
            if (row->GetData() != 0)
                out->push_back(uint32_t(row->GetData()));
            return;
        }
        for (int i = 0; i < row->GetSubItemsCount(); ++i)
            add(row->GetSubItem(i));
    };
    for (int i = 0; i < GetSelectionCount(); ++i)
        add(GetSelectedRow(i));
}

// Groups are remembered by caption because a refill removes the rows and builds new groups. To
// carry the open state over a refill, call this before BeginFill and OpenGroups after EndFill,
// which collapses the groups. Captions are appended to out.
void CTransferGrid::GetOpenGroups(std::vector<std::u16string>* out)
{
    if (out == nullptr)
        return;
    for (int i = 0; i < GetGroupRowCount(); ++i)
    {
        const CBCGPGridRow* group = GetGroupRow(i);
        if (group->IsExpanded())
            out->push_back(group->GetName().c_str());
    }
}

// Only expands: a group whose caption is not in the list keeps its state, and a caption without a
// group is ignored. The caller still has to redo the layout, as OpenListGroups does.
void CTransferGrid::OpenGroups(const std::vector<std::u16string>& captions)
{
    for (int i = 0; i < GetGroupRowCount(); ++i)
    {
        CBCGPGridRow* group = GetGroupRow(i);
        if (std::find(captions.begin(), captions.end(), std::u16string(group->GetName().c_str())) !=
            captions.end())
            group->Expand(TRUE);
    }
}

void CTransferGrid::SelectData(const std::vector<uint32_t>& data)
{
    const auto chosen = [&](const CBCGPGridRow* row)
    { return std::find(data.begin(), data.end(), uint32_t(row->GetData())) != data.end(); };
    // The given data replaces the selection instead of adding to it; an empty list therefore just
    // clears it.
    ClearSelection();
    // A closed group whose rows are all chosen is chosen as its group row, as the user chose
    // it; a chosen row in a closed group otherwise opens the group, so no choice is hidden.
    std::vector<const CBCGPGridRow*> taken;
    // Example with a closed group of three rows: if all three are chosen, the group row is
    // selected and the three go into taken; if two are chosen, the group is expanded and the loop
    // below selects those two.
    for (int i = 0; i < GetGroupRowCount(); ++i)
    {
        CBCGPGridRow* group = GetGroupRow(i);
        int count = 0;
        for (int k = 0; k < group->GetSubItemsCount(); ++k)
            count += chosen(group->GetSubItem(k)) ? 1 : 0;
        // The test for 0 also covers a group without rows; otherwise 0 chosen of 0 rows would
        // count as completely chosen and select it. Open groups are left to the loop below, which
        // selects their rows one by one.
        if (count == 0 || group->IsExpanded())
            continue;
        if (count == group->GetSubItemsCount())
        {
            SelectRow(group);
            for (int k = 0; k < group->GetSubItemsCount(); ++k)
                taken.push_back(group->GetSubItem(k));
        }
        else
        {
            group->Expand(TRUE);
        }
    }
    // Rows in taken are skipped because GetSelectionData already expands their group row;
    // selecting them as well would report their data twice.
    for (int i = 0; i < GetRowCount(); ++i)
    {
        CBCGPGridRow* row = GetRow(i);
        if (row != nullptr && !row->IsGroup() && chosen(row) &&
            std::find(taken.begin(), taken.end(), row) == taken.end())
            SelectRow(row);
    }
}

// --- the view part ----------------------------------------------------------------------------

class CPageTransferView::VIEW_PART final : public CDlgControlHandler
{
public:
    // The window creates this part while its own base class is still being constructed, so the
    // constructor may store the pointer but must not call through it.
    explicit VIEW_PART(CPageTransferView* view) : CDlgControlHandler(IDD), m_view(view) {}

    int GetControlId(int index) override { return m_view->ControlId(index); }
    void BeginFillList(int listId) override { m_view->BeginFill(listId); }
    void EndFillList(int listId) override { m_view->EndFill(listId); }
    void AddListItem(int listId, const void* row) override { m_view->AddRow(listId, row); }
    // Expanding or collapsing changes which rows take up space, so the layout is recomputed before
    // the repaint. Here and in the other list calls an id that ListOf doesn't know does nothing or
    // yields 0.
    void ExpandListItems(int listId, bool expand) override
    {
        if (CTransferGrid* grid = m_view->ListOf(listId))
        {
            grid->ExpandAll(expand);
            grid->AdjustLayout();
            grid->Invalidate();
        }
    }
    int GetListItemCount(int listId) override
    {
        CTransferGrid* grid = m_view->ListOf(listId);
        return grid != nullptr ? grid->GetRowCount() : 0;
    }
    // Counts selected rows as the grid holds them, so a selected group row counts as one: with a
    // group of three chosen that way this gives 1, while GetListSelection returns three values.
    // Don't use it as the number of objects.
    int GetListSelectionCount(int listId) override
    {
        CTransferGrid* grid = m_view->ListOf(listId);
        return grid != nullptr ? grid->GetSelectionCount() : 0;
    }
    bool HasListSelection(int listId) override { return GetListSelectionCount(listId) > 0; }
    void ClearList(int listId) override
    {
        // Only the selection goes; the rows stay.
        if (CTransferGrid* grid = m_view->ListOf(listId))
        {
            grid->ClearSelection();
            grid->Invalidate();
        }
    }
    void GetListSelection(int listId, std::vector<uint32_t>* out) override
    {
        if (CTransferGrid* grid = m_view->ListOf(listId))
            grid->GetSelectionData(out);
    }
    void SetListSelection(int listId, const std::vector<uint32_t>& itemData) override
    {
        if (CTransferGrid* grid = m_view->ListOf(listId))
        {
            grid->SelectData(itemData);
            grid->Invalidate();
        }
    }
    void GetListOpenGroups(int listId, std::vector<std::u16string>* out) override
    {
        if (CTransferGrid* grid = m_view->ListOf(listId))
            grid->GetOpenGroups(out);
    }
    void OpenListGroups(int listId, const std::vector<std::u16string>& groups) override
    {
        if (CTransferGrid* grid = m_view->ListOf(listId))
        {
            grid->OpenGroups(groups);
            grid->AdjustLayout();
            grid->Invalidate();
        }
    }
    void SortList(int listId, int column) override
    {
        if (CTransferGrid* grid = m_view->ListOf(listId))
            grid->Sort(column, TRUE);
    }
    int GetMode(int side) override { return side == 0 || side == 1 ? m_view->GetSelector(side) : 0; }
    bool IsViewInitialized() override { return m_view->IsInitialized(); }
    void SetTimer(int timerId, int periodMs) override { m_view->SetTimer(UINT_PTR(timerId), UINT(periodMs)); }
    void KillTimer(int timerId) override { m_view->KillTimer(UINT_PTR(timerId)); }
    // The lists move to their new place in one step; there is no animation and no timer. The
    // result differs from StartSlideClose, so the two can't simply be merged.
    bool StartSlideOpen(int) override
    {
        m_view->PlaceLists(true);
        return false;
    }
    bool StartSlideClose(int) override
    {
        m_view->PlaceLists(false);
        return true;
    }
    void RefreshView() override { m_view->RefreshPage(); }
    void RetranslateTexts() override
    {
        CDlgControlHandler::RetranslateTexts();
        m_view->Retranslate();
    }
    void ReapplySkin() override
    {
        CDlgControlHandler::ReapplySkin();
        m_view->ApplySkin();
    }

private:
    // Not owned: the window holds this part through its base class.
    CPageTransferView* m_view;
};

// --- the window ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CPageTransferView, CPageViewBase)

BEGIN_MESSAGE_MAP(CPageTransferView, CPageViewBase)
ON_REGISTERED_MESSAGE(BCGM_GRID_SEL_CHANGED, OnGridSelChanged)
ON_WM_SIZE()
ON_WM_TIMER()
END_MESSAGE_MAP()

CPageTransferView::CPageTransferView() : CPageViewBase(IDD, std::make_unique<VIEW_PART>(this))
{
    // The string table is shared by the process, while the page can be constructed more than once;
    // the flag keeps the registration to one. Title() looks the text up by this id.
    static std::once_flag once;
    std::call_once(once, [] { RegisterStringResource(IDS_TRANSFER_TITLE, u"{:Transfer my contents:}"); });
    SetupButtons();
}

CPageTransferView::~CPageTransferView() = default;

IControls* CPageTransferView::Controls()
{
    // Can be null while no controller is attached, so callers test the result, and the grids test
    // the copy they get in Setup.
    return GetViewPart().GetControl();
}

// Translates the controller's own numbering into dialog ids, so the table's order is a contract
// with it. The pairs run left, then right: 4 is the left PC selector, 5 the right one, 21 and 22
// the lists. The kinds run PC, device, DVD here, unlike in m_selectors. An index outside the table
// asserts and gives 0.
int CPageTransferView::ControlId(int index) const
{
    static const int kIds[] = {IDC_TO_LEFT,      IDC_TO_RIGHT,    IDC_DELETE_LEFT, IDC_DELETE_RIGHT,
                               IDC_LEFT_PC,      IDC_RIGHT_PC,    IDC_LEFT_DEVICE, IDC_RIGHT_DEVICE,
                               IDC_LEFT_DVD,     IDC_RIGHT_DVD,   IDC_FILTER,      IDC_EXPAND_LEFT,
                               IDC_EXPAND_RIGHT, IDC_SPACE_LEFT,  IDC_SPACE_RIGHT, IDC_HEADER,
                               IDC_TITLE_LEFT,   IDC_TITLE_RIGHT, IDC_BLOCK_LEFT,  IDC_BLOCK_RIGHT,
                               IDC_BUSY,         IDC_LIST_LEFT,   IDC_LIST_RIGHT};
    if (index >= 0 && index < int(std::size(kIds)))
        return kIds[index];
    ASSERT_AS(false, "0");
    return 0;
}

// Knows just the two list ids. Any other id asserts and gives null, which the callers test before
// they use the grid.
CTransferGrid* CPageTransferView::ListOf(int listId)
{
    if (listId == IDC_LIST_LEFT)
        return &m_lists[0];
    if (listId == IDC_LIST_RIGHT)
        return &m_lists[1];
    ASSERT_AS(false, "0");
    return nullptr;
}

CPelloraButton& CPageTransferView::GetButton(int itemId)
{
    switch (itemId)
    {
    case IDC_TO_LEFT:
        return m_transfer[0];
    case IDC_TO_RIGHT:
        return m_transfer[1];
    case IDC_DELETE_LEFT:
        return m_delete[0];
    case IDC_DELETE_RIGHT:
        return m_delete[1];
    case IDC_LEFT_PC:
        return m_selectors[0];
    case IDC_LEFT_DVD:
        return m_selectors[1];
    case IDC_LEFT_DEVICE:
        return m_selectors[2];
    case IDC_RIGHT_PC:
        return m_selectors[3];
    case IDC_RIGHT_DVD:
        return m_selectors[4];
    case IDC_RIGHT_DEVICE:
        return m_selectors[5];
    case IDC_EXPAND_LEFT:
        return m_expand[0];
    case IDC_EXPAND_RIGHT:
        return m_expand[1];
    // The filter button has no case of its own: it shares the default with unknown ids, because a
    // reference can't report "not found".
    default:
        return m_filter;
    }
}

// Runs in the constructor, before the buttons have windows, and again from ApplySkin, so that
// pictures, frame counts and colours are read anew from the current skin. Code added here must
// work without a window handle.
void CPageTransferView::SetupButtons()
{
    const COLORREF high = SkinColor("button_text_high", RGB(255, 115, 0));
    const CString background(SkinImagePath("button_background").c_str());
    const int backgroundFrames = SkinImageFrames("button_background", 1);
    auto image = [&](CPelloraButton& button, const char* key, int layout)
    {
        button.Setup(backgroundFrames, background, layout, SkinImageFrames(key, 1),
                     CString(SkinImagePath(key).c_str()), 0, 0, 0, 0, u"", CPelloraButton::kSkinColour,
                     CPelloraButton::kSkinColour, high);
    };
    image(m_transfer[0], "transfer_left", 3);
    image(m_transfer[1], "transfer_right", 3);
    image(m_filter, "transfer_filter", 3);
    const char* selectorImages[] = {"transfer_pc", "transfer_dvd", "transfer_device"};
    // The left row is 0 to 2 and the right row 3 to 5, both in the order PC, DVD, device. The
    // remainder picks the picture: button 4 gives 1, the DVD picture.
    for (int i = 0; i < 6; ++i)
    {
        image(m_selectors[i], selectorImages[i % 3], 2);
        // The pictures sit 8 pixels lower than the button's top.
        m_selectors[i].SetColors(8, 0, 0, 0, 0);
    }
    for (CPelloraButton* text : {&m_expand[0], &m_expand[1], &m_delete[0], &m_delete[1]})
        text->Setup(backgroundFrames, background, 0, 0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour,
                    CPelloraButton::kSkinColour, high);
}

void CPageTransferView::DoDataExchange(CDataExchange* dx)
{
    // Ties the template's controls to the members. The two lists are not in the template, so they
    // are absent here and are registered in OnInitialUpdate.
    CPageViewBase::DoDataExchange(dx);
    GetViewPart().AttachBusyIndicator(dx, IDC_BUSY, SkinImageFrames("waiting", 1),
                                      SkinImagePath("waiting").c_str(), R::kCentre | R::kTop);
    DDX_Control(dx, IDC_TO_LEFT, m_transfer[0]);
    DDX_Control(dx, IDC_TO_RIGHT, m_transfer[1]);
    DDX_Control(dx, IDC_DELETE_LEFT, m_delete[0]);
    DDX_Control(dx, IDC_DELETE_RIGHT, m_delete[1]);
    // The order must match m_selectors elsewhere: ReadSelectors derives side and kind from the
    // index, and GetButton returns fixed positions.
    const int selectorIds[] = {IDC_LEFT_PC,  IDC_LEFT_DVD,  IDC_LEFT_DEVICE,
                               IDC_RIGHT_PC, IDC_RIGHT_DVD, IDC_RIGHT_DEVICE};
    for (int i = 0; i < 6; ++i)
        DDX_Control(dx, selectorIds[i], m_selectors[i]);
    DDX_Control(dx, IDC_FILTER, m_filter);
    DDX_Control(dx, IDC_EXPAND_LEFT, m_expand[0]);
    DDX_Control(dx, IDC_EXPAND_RIGHT, m_expand[1]);
    DDX_Control(dx, IDC_HEADER, m_header);
    DDX_Control(dx, IDC_TITLE_LEFT, m_titles[0]);
    DDX_Control(dx, IDC_TITLE_RIGHT, m_titles[1]);
    DDX_Control(dx, IDC_SPACE_LEFT, m_infoTexts[0]);
    DDX_Control(dx, IDC_SPACE_RIGHT, m_infoTexts[1]);
    DDX_Control(dx, IDC_BLOCK_LEFT, m_infoBlocks[0]);
    DDX_Control(dx, IDC_BLOCK_RIGHT, m_infoBlocks[1]);
}

// Gives the control's place in client coordinates. A control that doesn't exist gives an empty
// rectangle at the origin, not an error.
CRect CPageTransferView::ItemRect(int itemId)
{
    CRect r(0, 0, 0, 0);
    if (CWnd* item = GetDlgItem(itemId))
    {
        item->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    return r;
}

void CPageTransferView::OnInitialUpdate()
{
    CDlgControlHandler& part = GetViewPart();
    CPageViewBase::OnInitialUpdate();
    part.SetOwner(this);
    part.SetTitle(Title());
    // The selector rows start from their values: the device on the left, the PC on the right.
    m_selectors[m_leftSelector].SetCheck(1);
    // The right row starts at index 3, so a right value of 0 (PC) checks button 3, while a left
    // value of 2 (device) checks button 2.
    m_selectors[3 + m_rightSelector].SetCheck(1);
    // Painting is held back until everything is registered and laid out; the matching
    // SetRedraw(TRUE) below must be reached, or the page stays blank.
    SetRedraw(FALSE);
    // The buttons' captions are translation keys; the pictures' buttons show only their pictures.
    for (CPelloraButton* button : {&m_delete[0], &m_delete[1]})
    {
        CString caption;
        button->GetWindowText(caption);
        // "{:key:}" is the key; a caption without the marks is one already.
        std::u16string key = caption.c_str();
        // "{:Delete selected:}" has 19 characters; cutting 2 at each end leaves the 15 of the key.
        // At least 4 characters are required because in "{:}" the two marks overlap: it would pass
        // both mark tests, and its length of 3 minus 4 would wrap around.
        if (key.size() >= 4 && key.rfind(u"{:", 0) == 0 && key.compare(key.size() - 2, 2, u":}") == 0)
            key = key.substr(2, key.size() - 4);
        button->SetWindowText(T(key).c_str());
    }
    // Assistive technology still reads what the pictures mean (translated when read): the selectors'
    // and the filter's keys, the arrows as the direction of the transfer.
    const char16_t* names[] = {u"{:PC:}", u"{:DVD:}", u"{:Device:}"};
    for (int i = 0; i < 6; ++i)
        ui_access::SetName(m_selectors[i], names[i % 3]);
    ui_access::SetName(m_filter, u"{:Filter:}");
    ui_access::SetName(m_transfer[0], u"{:Transfer:} \u2190");
    ui_access::SetName(m_transfer[1], u"{:Transfer:} \u2192");
    for (CPelloraButton* button :
         {&m_transfer[0], &m_transfer[1], &m_filter, &m_selectors[0], &m_selectors[1], &m_selectors[2],
          &m_selectors[3], &m_selectors[4], &m_selectors[5]})
        button->SetWindowText(u"");

    // The header is registered and then kept hidden.
    part.RegisterInfoText(&m_header, CPelloraTextRenderer::kLeft | CPelloraTextRenderer::kMiddle, 20,
                          R::kLeft | R::kRight | R::kTop, CDlgControlHandler::kSkinColour, 0, nullptr, 21);
    m_header.ShowWindow(SW_HIDE);

    part.RegisterButton(&m_transfer[0], R::kCentre, nullptr, 21);
    part.RegisterButton(&m_transfer[1], R::kCentre, nullptr, 21);
    part.RegisterButton(&m_filter, R::kCentre, nullptr, 21);
    part.RegisterButton(&m_delete[0], R::kLeft | R::kBottom | R::kKeepWidth, nullptr, 21);
    part.RegisterButton(&m_delete[1], R::kRight | R::kBottom | R::kKeepWidth, nullptr, 21);
    for (int i = 0; i < 3; ++i)
        part.RegisterButton(&m_selectors[i], R::kLeft | R::kTop | R::kKeepWidth, nullptr, 21);
    for (int i = 3; i < 6; ++i)
        part.RegisterButton(&m_selectors[i], R::kRight | R::kTop | R::kKeepWidth, nullptr, 21);
    part.RegisterButton(&m_expand[0], R::kLeft | R::kTop | R::kKeepWidth, nullptr, 21);
    part.RegisterButton(&m_expand[1], R::kTop | R::kCentreOffset | R::kKeepWidth, nullptr, 21);
    // The tooltips are the device-independent names; the device selectors have none.
    m_selectors[0].SetTooltip(u"PC");
    m_selectors[3].SetTooltip(u"PC");
    m_selectors[1].SetTooltip(u"DVD");
    m_selectors[4].SetTooltip(u"DVD");

    // The controller hands these texts composed (translated labels and figures): only "{:key:}"
    // texts are translated here.
    const COLORREF blockFont = SkinColor("infoblock_font", RGB(255, 255, 255));
    for (int side = 0; side < 2; ++side)
    {
        m_infoTexts[side].SetWindowText(u"");
        part.RegisterInfoText(&m_infoTexts[side],
                              CPelloraTextRenderer::kCentre | CPelloraTextRenderer::kMiddle, 16,
                              R::kBottom | R::kProportional | (side == 0 ? R::kLeft : R::kRight), blockFont,
                              CPelloraTextRenderer::kTranslateKeys, nullptr, 21);
        part.RegisterEdit(&m_infoBlocks[side], 1, u"",
                          R::kBottom | R::kProportional | (side == 0 ? R::kLeft : R::kRight), 21, false);
        // The block windows only mark a place: they stay hidden, and GetBackgroundDC paints their
        // rectangles as part of the page background.
        m_infoBlocks[side].ShowWindow(SW_HIDE);
        part.RegisterInfoText(&m_titles[side], CPelloraTextRenderer::kCentre | CPelloraTextRenderer::kMiddle,
                              20, R::kTop | R::kProportional | (side == 0 ? R::kLeft : R::kRight), blockFont,
                              CPelloraTextRenderer::kTranslateKeys, nullptr, 21);
    }

    // The lists, in the left and the right half.
    IControls* control = Controls();
    // Read before the grids are registered, because it chooses their top edge. Without a
    // controller the lists start in the closed position.
    m_open = control != nullptr && control->GetPageSetting(CTransferControl::PAGESETTING_NETCONNECTED);
    const std::u16string others = T(u"Others");
    // The grids need the controller and their list id before the first row arrives, since group
    // captions and the size order are asked through them.
    m_lists[0].Setup(control, IDC_LIST_LEFT, others);
    m_lists[1].Setup(control, IDC_LIST_RIGHT, others);
    part.RegisterGrid(this, &m_lists[0], kColumns, IDC_LIST_LEFT, true, true, m_open ? kTopOpen : kTopClosed,
                      kBottom, false, 1, R::kLeft | R::kTop | R::kBottom | R::kProportional, false, 0, 34);
    part.RegisterGrid(this, &m_lists[1], kColumns, IDC_LIST_RIGHT, true, true, m_open ? kTopOpen : kTopClosed,
                      kBottom, false, 2, R::kRight | R::kTop | R::kBottom | R::kProportional, false, 0, 34);
    // Groups by the type column; the caption and the order of the groups still come from
    // GetItemGroupCaption and CompareRowGroups, not from the cell's text.
    for (CTransferGrid& grid : m_lists)
        grid.InsertGroupColumn(0, 0);

    part.GetResizer().RelayoutScaled(this);
    // Recorded after the layout has settled and before PlaceLists first moves the buttons: these
    // tops are the fixed base from which it works out both positions.
    for (int side = 0; side < 2; ++side)
        m_expandPlaces[side] = ItemRect(side == 0 ? IDC_EXPAND_LEFT : IDC_EXPAND_RIGHT);
    m_expandPlaces[1].right += 20;
    SetRedraw(TRUE);
    // The order matters: the controller can ask IsViewInitialized and fill the lists from
    // OnViewCreated, so the view is marked ready and the grids exist before it is called.
    SetInitialized();
    StartControl();
    if (control != nullptr)
        control->OnViewCreated();
    // Uses the member, not the value read earlier, because the controller may have changed it
    // through StartSlideOpen or StartSlideClose in OnViewCreated.
    PlaceLists(m_open);
}

// Moves both lists between their open and closed top edge and takes the expand buttons along. As
// long as either grid has no window, only the state is stored.
void CPageTransferView::PlaceLists(bool open)
{
    m_open = open;
    if (!m_lists[0].GetSafeHwnd() || !m_lists[1].GetSafeHwnd())
        return;
    CDlgControlHandler& part = GetViewPart();
    const int top = open ? kTopOpen : kTopClosed;
    // Apart from the top edge, these values repeat the ones given to RegisterGrid in
    // OnInitialUpdate; change them in both places, or the lists change their anchoring on the
    // first open or close.
    part.RegisterSplitterChildren(this, &m_lists[0], kColumns, IDC_LIST_LEFT, true, true, top, kBottom, false,
                                  1, R::kLeft | R::kTop | R::kBottom | R::kProportional, 34);
    part.RegisterSplitterChildren(this, &m_lists[1], kColumns, IDC_LIST_RIGHT, true, true, top, kBottom,
                                  false, 2, R::kRight | R::kTop | R::kBottom | R::kProportional, 34);
    part.GetResizer().RelayoutScaled(this);
    for (int side = 0; side < 2; ++side)
    {
        CPelloraButton& button = m_expand[side];
        if (!button.GetSafeHwnd())
            continue;
        CRect place = m_expandPlaces[side];
        CRect now;
        button.GetWindowRect(&now);
        ScreenToClient(&now);
        // Computed from the recorded top, not from the present one, so repeated calls don't add
        // up: a recorded top of 60 gives 125 when open and 60 when closed, however often this
        // runs. The horizontal place is kept as it is now, since layout and OnSize may have moved
        // the button.
        const int y = open ? place.top + 65 : place.top;
        button.SetWindowPos(&wndTop, now.left, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // The buttons go to the top of the z-order and the lists to the bottom, so a list that reaches
    // under a button doesn't cover it.
    for (CTransferGrid& grid : m_lists)
        grid.SetWindowPos(&wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RefreshPage();
}

CDC* CPageTransferView::GetBackgroundDC(BOOL force, CDC* target, CRect area)
{
    // The base class draws first and the blocks are painted over its result. Without a device
    // context or a visual manager the base result is returned as it is.
    CDC* dc = CPageViewBase::GetBackgroundDC(force, target, area);
    if (dc == nullptr || CBCGPVisualManager::GetInstance() == nullptr)
        return dc;
    const COLORREF colour = SkinColor("infoblock_background", RGB(119, 176, 191));
    IControls* control = Controls();
    const bool allowed =
        control != nullptr && control->GetPageSetting(CTransferControl::PAGESETTING_NETCONNECTED);
    for (CPelloraImageStatic& block : m_infoBlocks)
    {
        if (!block.GetSafeHwnd())
            continue;
        CRect r;
        // A hidden window still has its position, so the rectangle is valid although the block
        // itself is never shown.
        block.GetWindowRect(&r);
        ScreenToClient(&r);
        dc->FillSolidRect(&r, colour);
        // Without the selectors a band lies behind the list titles.
        if (!allowed)
        {
            // The band is as wide as the block and runs from 53 to 84 in client pixels, 31 high.
            // These are fixed numbers that don't follow the layout.
            CRect band(r.left, 53, r.right, 84);
            dc->FillSolidRect(&band, colour);
        }
    }
    return dc;
}

// Copies the checked buttons into the two stored locations. Both change together or not at all: if
// either row has no checked button, the result is false and the old values stay.
bool CPageTransferView::ReadSelectors()
{
    int values[2] = {-1, -1};
    for (int i = 0; i < 6; ++i)
    {
        if (m_selectors[i].GetSafeHwnd() && m_selectors[i].GetCheck() == 1)
            values[i / 3] = i % 3; // 0 PC, 1 DVD, 2 Device
    }
    if (values[0] < 0 || values[1] < 0)
        return false;
    m_leftSelector = values[0];
    m_rightSelector = values[1];
    return true;
}

BOOL CPageTransferView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is the control's id. The notification code in the high word is not looked at,
    // and the controller is given 0 in its place. TRUE tells the framework that the command is
    // handled.
    const int id = LOWORD(wParam);
    IControls* control = Controls();
    switch (id)
    {
    case IDC_TO_LEFT:
    case IDC_TO_RIGHT:
    case IDC_DELETE_LEFT:
    case IDC_DELETE_RIGHT:
    case IDC_FILTER:
    case IDC_EXPAND_LEFT:
    case IDC_EXPAND_RIGHT:
        if (control != nullptr)
            control->OnCommand(id, 0);
        return TRUE;
    case IDC_LEFT_PC:
    case IDC_LEFT_DVD:
    case IDC_LEFT_DEVICE:
    case IDC_RIGHT_PC:
    case IDC_RIGHT_DVD:
    case IDC_RIGHT_DEVICE:
        // An auto radio button has already changed its check mark when its click arrives. The new
        // locations are stored before the controller hears of the click, because it reads them
        // back through GetMode. Without a complete pair it isn't told at all.
        if (ReadSelectors() && control != nullptr)
            control->OnCommand(id, 0);
        return TRUE;
    default:
        return CPageViewBase::OnCommand(wParam, lParam);
    }
}

LRESULT CPageTransferView::OnGridSelChanged(WPARAM wParam, LPARAM lParam)
{
    if (IControls* control = Controls())
        control->OnListSelChanged(int(wParam), uint32_t(lParam));
    return 0;
}

void CPageTransferView::OnTimer(UINT_PTR id)
{
    // Timers the controller starts through VIEW_PART::SetTimer come back here under the same id.
    // The base class gets the tick as well, so ids must not clash with any it uses.
    if (IControls* control = Controls())
        control->OnTimer(int(id));
    CPageViewBase::OnTimer(id);
}

void CPageTransferView::OnSize(UINT type, int cx, int cy)
{
    // The base class goes first, so that the block's place is read after whatever layout it does.
    // WM_SIZE can arrive before the controls are attached, hence the handle tests.
    CPageViewBase::OnSize(type, cx, cy);
    // The right expand button stays 8 pixels right of the right block's left edge.
    if (m_infoBlocks[1].GetSafeHwnd() && m_expand[1].GetSafeHwnd())
    {
        const CRect block = ItemRect(IDC_BLOCK_RIGHT);
        const CRect button = ItemRect(IDC_EXPAND_RIGHT);
        // Only the horizontal place changes. The top is passed back unchanged, which keeps the
        // offset PlaceLists gave the button.
        m_expand[1].SetWindowPos(nullptr, block.left + 8, button.top, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// --- rows ----------------------------------------------------------------------------------

void CPageTransferView::BeginFill(int listId)
{
    CTransferGrid* grid = ListOf(listId);
    if (grid == nullptr)
        return;
    // Painting stays off until EndFill, so each BeginFill needs its EndFill, even when no row
    // follows.
    grid->SetRedraw(FALSE);
    grid->RemoveAll();
    // Any existing group column is removed before the type column goes in again, so the grid ends
    // up with exactly one level of grouping however often it is refilled.
    while (grid->GetGroupColumnCount() > 0)
        grid->RemoveGroupColumn(0);
    grid->InsertGroupColumn(0, 0);
}

void CPageTransferView::EndFill(int listId)
{
    CTransferGrid* grid = ListOf(listId);
    if (grid == nullptr)
        return;
    grid->AdjustColumnWidths();
    grid->SetRedraw(TRUE);
    // A refill ends with the groups collapsed, so open groups and the selection have to be
    // restored after this call, not before it.
    grid->ExpandAll(FALSE);
    // AddRow adds its rows without updating the grid, so the layout is worked out here once for
    // the whole fill.
    grid->AdjustLayout();
    grid->Invalidate();
}

void CPageTransferView::AddRow(int listId, const void* record)
{
    CTransferGrid* grid = ListOf(listId);
    if (grid == nullptr || record == nullptr)
        return;
    // The record arrives untyped and must be a TRANSFER_LIST_ROW; the cast can't check that. The
    // pointer isn't kept after the call.
    const auto& data = *static_cast<const TRANSFER_LIST_ROW*>(record);
    // Hidden rows are never shown.
    if (data.hidden)
        return;
    CBCGPGridRow* row = grid->CreateRow(grid->GetColumnCount());
    // The picture item replaces the type cell and also carries the type text as its value; the row
    // takes over the new item. With an icon index of -1 the cell keeps neither picture nor text,
    // but the row is still grouped through its item data.
    if (data.iconIndex != -1)
    {
        auto* icon = new CImageItem(SkinImageFrames("content_new", 1),
                                    CString(SkinImagePath("content_new").c_str()), data.iconIndex);
        icon->SetValue(_variant_t(CString(data.typeText)), FALSE);
        row->ReplaceItem(0, icon);
    }
    row->GetItem(1)->SetValue(_variant_t(CString(data.displayName)), FALSE);
    row->GetItem(2)->SetValue(_variant_t(CString(data.sizeText)), FALSE);
    // This value is the row's only link to its record: captions, size order and selection all go
    // through it. A row with 0 is shown but is left out by GetSelectionData.
    row->SetData(DWORD_PTR(data.itemData));
    grid->AddRow(row, FALSE);
}

void CPageTransferView::Retranslate()
{
    GetViewPart().SetTitle(Title());
}

void CPageTransferView::ApplySkin()
{
    // The buttons take the new pictures before the final refresh repaints the page with them.
    SetupButtons();
    for (CTransferGrid& grid : m_lists)
    {
        grid.ApplyColorTheme(TRUE);
        // The skin's list font may be absent; the grid then keeps the font it has.
        if (g_SkinResources != nullptr && g_SkinResources->listfont != nullptr)
            grid.SetFont(g_SkinResources->listfont);
        grid.Invalidate();
    }
    RefreshPage();
}

// --- the page factory's entry ------------------------------------------------------------------

namespace
{
void MakeTransferControl(CWnd* view)
{
    // The factory hands over a plain CWnd, so the type is checked; a window of another class gets
    // no controller.
    auto* page = dynamic_cast<CPageTransferView*>(view);
    if (page == nullptr)
        return;
    new CTransferControl(page->GetView()); // attaches itself; the view owns it
}
} // namespace

void RegisterTransferPage()
{
    // The factory creates the page from its run-time class, which is why the class has
    // IMPLEMENT_DYNCREATE and a constructor without arguments. The function passed last then gives
    // the new view its controller.
    RegisterPageView(PAGE_VIEW_TRANSFER, false, RUNTIME_CLASS(CPageTransferView), &MakeTransferControl);
    // The progress popup is reached through this hook, so code that opens it needs the hook header
    // and not the dialog's.
    SetTransferProgressPopup(&RunTransferProgress);
}
