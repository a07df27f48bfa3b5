// The kit's grid: columns, rows, groups, sorting and selection. Layout and scrolling, in-place editing
// and the mouse and keys have files of their own (kit_grid_layout, kit_grid_edit, kit_grid_input).
#include "kit_grid_internal.h"
#include "ui/kit_grid.h"

#include <algorithm>
#include <utility>

IMPLEMENT_DYNAMIC(CBCGPGridCtrl, CWnd)

const UINT BCGM_GRID_ITEM_CHANGED = RegisterWindowMessage(u"BCGM_GRID_ITEM_CHANGED");
// Sent to the parent with the grid in lParam, once the selection has already changed.
const UINT BCGM_GRID_SEL_CHANGED = RegisterWindowMessage(u"BCGM_GRID_SEL_CHANGED");
const UINT BCGM_ON_DRAW_SCROLLBAR = RegisterWindowMessage(u"BCGM_ON_DRAW_SCROLLBAR");

BEGIN_MESSAGE_MAP(CBCGPGridCtrl, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_MESSAGE(ui_grid::WM_GRID_RETIRE_EDITORS, OnEndInPlace)
ON_MESSAGE(ui_grid::WM_GRID_CANCEL_EDIT, OnCancelInPlace)
END_MESSAGE_MAP()

CBCGPGridCtrl::CBCGPGridCtrl() = default;

CBCGPGridCtrl::~CBCGPGridCtrl()
{
    // Ends the edit while its row and item still exist. The plain pointers to rows are dropped
    // next, and m_rows, which owns the rows, is cleared last.
    EndEditItem(FALSE);
    m_retiredEditors.clear();
    m_pCurRow = nullptr;
    m_selected.clear();
    m_visible.clear();
    m_groups.clear();
    m_rows.clear();
}

BOOL CBCGPGridCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"BCGPGridCtrl", u"", style | WS_CHILD, rect, parent, id);
}

int CBCGPGridCtrl::OnCreate(LPCREATESTRUCT)
{
    RecalcRowSizes();
    return 0;
}

void CBCGPGridCtrl::OnDestroy()
{
    // Editors go before the base class handles the destruction. The rows stay and are freed by
    // RemoveAll or the destructor.
    EndEditItem(FALSE);
    m_retiredEditors.clear();
    CWnd::OnDestroy();
}

void CBCGPGridCtrl::SetFont(CFont* font, BOOL redraw)
{
    // The base class is told not to redraw because the row heights are still those of the old
    // font; one repaint follows once they are measured.
    CWnd::SetFont(font, FALSE);
    RecalcRowSizes();
    m_bDirty = true;
    if (redraw && GetSafeHwnd())
        Invalidate();
}

void CBCGPGridCtrl::RecalcRowSizes()
{
    SetRowHeight();
    SetRowSizes();
}

void CBCGPGridCtrl::SetRowHeight()
{
    CDC dc;
    // A memory DC needs no window, so the height can also be measured before the grid is created.
    dc.CreateCompatibleDC(nullptr);
    if (m_pFont)
        dc.SelectObject(m_pFont);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    // Two pixels of room above and below on average: text 16 high gives rows of 20.
    m_nRowHeight = tm.tmHeight + 4;
    m_nLargeRowHeight = m_nRowHeight;
}

// --- columns

int CBCGPGridCtrl::InsertColumn(int pos, LPCTSTR name, int width, int, BOOL)
{
    // A position out of range is moved to the nearest end, so the returned index may differ from
    // the one asked for: with three columns, 10 becomes 3.
    pos = std::clamp(pos, 0, int(m_columns.size()));
    Column c;
    c.name = name;
    c.width = std::max(0, width);
    m_columns.insert(m_columns.begin() + pos, c);
    // m_order holds indexes into m_columns, and the insertion shifts those, so the display order
    // goes back to the natural one.
    m_order.clear();
    m_bDirty = true;
    return pos;
}

void CBCGPGridCtrl::DeleteAllColumns()
{
    m_columns.clear();
    m_order.clear();
    // The check column went with the others. If the flag stayed set, a later
    // EnableCheckBoxes(TRUE) would return early and add no column.
    m_bCheckBoxes = FALSE;
    m_bDirty = true;
}

BOOL CBCGPGridCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= int(m_columns.size()))
        return FALSE;
    m_columns[std::size_t(column)].width = std::max(0, width);
    // Column changes only mark the layout as stale; EnsureLayout is what the readers below call
    // before they use its results.
    m_bDirty = true;
    return TRUE;
}

int CBCGPGridCtrl::GetColumnWidth(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? m_columns[std::size_t(column)].width : 0;
}

void CBCGPGridCtrl::SetColumnLocked(int column, BOOL locked)
{
    if (column >= 0 && column < int(m_columns.size()))
        m_columns[std::size_t(column)].locked = locked;
}

BOOL CBCGPGridCtrl::GetColumnLocked(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? m_columns[std::size_t(column)].locked : FALSE;
}

void CBCGPGridCtrl::SetColumnName(int column, LPCTSTR name)
{
    if (column >= 0 && column < int(m_columns.size()))
    {
        m_columns[std::size_t(column)].name = name;
        if (GetSafeHwnd())
            Invalidate();
    }
}

CString CBCGPGridCtrl::GetColumnName(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? m_columns[std::size_t(column)].name : CString();
}

void CBCGPGridCtrl::SetColumnAlign(int column, int align)
{
    if (column >= 0 && column < int(m_columns.size()))
        m_columns[std::size_t(column)].align = align;
}

int CBCGPGridCtrl::GetColumnAlign(int column) const
{
    // An unknown column answers with the default instead of failing, as the other getters do with
    // 0, FALSE or an empty name.
    return column >= 0 && column < int(m_columns.size()) ? m_columns[std::size_t(column)].align : HDF_LEFT;
}

void CBCGPGridCtrl::SetHeaderAlign(int column, int align)
{
    if (column >= 0 && column < int(m_columns.size()))
        m_columns[std::size_t(column)].headerAlign = align;
}

int CBCGPGridCtrl::GetHeaderAlign(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? m_columns[std::size_t(column)].headerAlign
                                                         : HDF_LEFT;
}

void CBCGPGridCtrl::EnableCheckBoxes(BOOL enable, int width)
{
    // Compared as bool so that any two non-zero values count as equal. Going on when nothing
    // changes would insert a second check column or repeat the removal.
    if (bool(enable) == bool(m_bCheckBoxes))
        return;
    m_bCheckBoxes = enable;
    m_order.clear();
    if (enable)
    {
        Column c;
        c.width = width;
        c.locked = TRUE;
        c.checkColumn = true;
        m_columns.insert(m_columns.begin(), c);
        // Existing rows get a cell at the front too, because an item's place in its row has to
        // equal its column index. Every later item moves up by one, hence the renumbering.
        for (auto& row : m_rows)
        {
            auto* item = new CBCGPGridItem;
            item->m_pGridRow = row.get();
            row->m_items.emplace(row->m_items.begin(), item);
            for (std::size_t i = 0; i < row->m_items.size(); ++i)
                row->m_items[i]->m_nIdColumn = int(i);
        }
    }
    else if (!m_columns.empty() && m_columns.front().checkColumn)
    {
        m_columns.erase(m_columns.begin());
        // The reverse step: each row loses its first cell and the rest move down by one, so what
        // was column 1 is column 0 again.
        for (auto& row : m_rows)
        {
            if (!row->m_items.empty())
                row->m_items.erase(row->m_items.begin());
            for (std::size_t i = 0; i < row->m_items.size(); ++i)
                row->m_items[i]->m_nIdColumn = int(i);
        }
    }
    m_bDirty = true;
}

std::vector<int> CBCGPGridCtrl::DisplayOrder() const
{
    // A saved order counts only while its length matches the columns. After it has been cleared,
    // the columns are shown in index order: 0, 1, 2 and so on.
    if (m_order.size() == m_columns.size())
        return m_order;
    std::vector<int> order(m_columns.size());
    for (std::size_t c = 0; c < order.size(); ++c)
        order[c] = int(c);
    return order;
}

BOOL CBCGPGridCtrl::SetColumnOrderArray(int count, const int* order)
{
    if (!order || count != int(m_columns.size()))
        return FALSE;
    // Checked as a copy, so a refused order leaves the present one untouched. As all entries must
    // be in range and distinct, each column appears exactly once: with three columns, {0, 2, 2}
    // fails at the second 2 and {0, 1, 3} at the 3.
    std::vector<int> wanted(order, order + count);
    std::vector<bool> seen(m_columns.size(), false);
    for (int c : wanted)
    {
        if (c < 0 || c >= count || seen[std::size_t(c)])
            return FALSE;
        seen[std::size_t(c)] = true;
    }
    // The check column has to stay first on screen.
    if (m_bCheckBoxes && count > 0 && wanted.front() != 0)
        return FALSE;
    m_order = std::move(wanted);
    m_bDirty = true;
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

int CBCGPGridCtrl::GetColumnOrderArray(int* order, int count) const
{
    const std::vector<int> shown = DisplayOrder();
    // A buffer larger than the number of columns is filled only as far as there are columns; the
    // return value tells how many entries were written, and is 0 for a null buffer.
    const int n = std::min(count, int(shown.size()));
    for (int i = 0; order && i < n; ++i)
        order[i] = shown[std::size_t(i)];
    return order ? n : 0;
}

// --- header and looks

void CBCGPGridCtrl::EnableHeader(BOOL enable, DWORD flags)
{
    m_bHeader = enable;
    m_dwHeaderFlags = flags;
    // The header takes its height from the room for rows, so turning it on or off makes the layout
    // stale.
    m_bDirty = true;
}

void CBCGPGridCtrl::EnableMarkSortedColumn(BOOL mark, BOOL redraw)
{
    m_bMarkSorted = mark;
    if (redraw && GetSafeHwnd())
        Invalidate();
}

void CBCGPGridCtrl::SetColorTheme(const BCGP_GRID_COLOR_DATA& colours, BOOL redraw)
{
    m_colours = colours;
    if (redraw && GetSafeHwnd())
        Invalidate();
}

void CBCGPGridCtrl::SetScrollBarsStyle(int style)
{
    m_nScrollBarStyle = style;
    if (GetSafeHwnd())
        Invalidate();
}

// --- rows

CBCGPGridRow* CBCGPGridCtrl::CreateRow(int columns)
{
    // The new row knows its grid but is not in it yet; until AddRow is called it belongs to the
    // caller.
    auto* row = new CBCGPGridRow(columns);
    row->m_pWndList = this;
    return row;
}

int CBCGPGridCtrl::AddRow(CBCGPGridRow* row, BOOL recalcLayout)
{
    if (!row)
        return -1;
    // Set again for rows that were not made by CreateRow.
    row->m_pWndList = this;
    row->m_nIdRow = int(m_rows.size());
    // The grid owns the row from here on, and the caller must not delete it. The id was taken just
    // before, so it equals the row's index.
    m_rows.emplace_back(row);
    m_bDirty = true;
    if (recalcLayout && GetSafeHwnd())
        Invalidate();
    return row->m_nIdRow;
}

BOOL CBCGPGridCtrl::RemoveRow(int index, BOOL redraw)
{
    if (index < 0 || index >= int(m_rows.size()))
        return FALSE;
    CBCGPGridRow* row = m_rows[std::size_t(index)].get();
    // An edit in this row has to end while its item still exists. The current row, the selection,
    // the visible list and the groups then let go of the row before the erase below destroys it.
    if (m_pEditItem && m_pEditItem->m_pGridRow == row)
        EndEditItem(FALSE);
    if (m_pCurRow == row)
        m_pCurRow = nullptr;
    std::erase(m_selected, row);
    std::erase(m_visible, row);
    for (auto& g : m_groups)
        std::erase(g->m_subRows, row);
    m_rows.erase(m_rows.begin() + index);
    // Grows whenever rows are destroyed, here and in RemoveAll, so code that saved the value can
    // tell that its row pointers may be stale.
    ++m_nRowsGeneration;
    // A row's id is its index, so the rows behind the removed one move down by one.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->m_nIdRow = int(i);
    m_bDirty = true;
    if (redraw && GetSafeHwnd())
        Invalidate();
    return TRUE;
}

void CBCGPGridCtrl::RemoveAll()
{
    EndEditItem(FALSE);
    // These pointers lead to rows, items or groups that are about to be freed. Columns, sorting
    // and group columns are kept for the next filling.
    m_pCurRow = nullptr;
    m_pPressedItem = nullptr;
    m_pPressedGroupButton = nullptr;
    m_pToolTipItem = nullptr;
    m_selected.clear();
    m_visible.clear();
    m_groups.clear();
    m_rows.clear();
    ++m_nRowsGeneration;
    m_nScrollPos = 0;
    m_bDirty = true;
    if (GetSafeHwnd())
        Invalidate();
}

CBCGPGridRow* CBCGPGridCtrl::GetRow(int index) const
{
    return index >= 0 && index < int(m_rows.size()) ? m_rows[std::size_t(index)].get() : nullptr;
}

CBCGPGridRow* CBCGPGridCtrl::FindRowByData(DWORD_PTR data, BOOL searchGroups) const
{
    // The first match wins, and ordinary rows come before group rows, so a group whose data equals
    // that of a row is not found.
    for (const auto& row : m_rows)
        if (row->GetData() == data)
            return row.get();
    if (searchGroups)
    {
        // Group rows are a product of the layout, so it has to be current before they are
        // searched.
        EnsureLayout();
        for (const auto& g : m_groups)
            if (g->GetData() == data)
                return g.get();
    }
    return nullptr;
}

int CBCGPGridCtrl::GetVisibleRowCount() const
{
    // The visible list may be stale after any change that set m_bDirty, so the index-based readers
    // here refresh it before they count or look up.
    EnsureLayout();
    return int(m_visible.size());
}

int CBCGPGridCtrl::GetGroupRowCount() const
{
    EnsureLayout();
    return int(m_groups.size());
}

CBCGPGridRow* CBCGPGridCtrl::GetVisibleRow(int index) const
{
    EnsureLayout();
    return index >= 0 && index < int(m_visible.size()) ? m_visible[std::size_t(index)] : nullptr;
}

CBCGPGridRow* CBCGPGridCtrl::GetGroupRow(int index) const
{
    EnsureLayout();
    return index >= 0 && index < int(m_groups.size()) ? m_groups[std::size_t(index)].get() : nullptr;
}

// --- selection

void CBCGPGridCtrl::SetCurSel(CBCGPGridRow* row, BOOL redraw)
{
    // Worked out before the selection is replaced. With A and B selected and A current,
    // SetCurSel(A) still counts as a change, since 2 is not 1; passing null when nothing is
    // selected does not.
    const bool changed = row != m_pCurRow || m_selected.size() != (row ? 1u : 0u);
    m_selected.clear();
    if (row)
        m_selected.push_back(row);
    m_pCurRow = row;
    if (redraw && GetSafeHwnd())
        Invalidate();
    // Sent last because SendMessage runs the parent's handler at once, and that may ask for the
    // new selection.
    if (changed && GetParent())
        GetParent()->SendMessage(BCGM_GRID_SEL_CHANGED, 0, reinterpret_cast<LPARAM>(this));
}

void CBCGPGridCtrl::SelectRow(CBCGPGridRow* row, BOOL select)
{
    if (!row)
        return;
    // Asking for the state the row already has does nothing and sends no message.
    const bool was = IsRowSelected(row);
    if (select && !was)
        m_selected.push_back(row);
    else if (!select && was)
        std::erase(m_selected, row);
    else
        return;
    // A newly selected row becomes current. If the current row is deselected, the most recently
    // selected one takes over: with A, B and C selected in that order, dropping C makes B current.
    if (select)
        m_pCurRow = row;
    else if (m_pCurRow == row)
        m_pCurRow = m_selected.empty() ? nullptr : m_selected.back();
    if (GetSafeHwnd())
        Invalidate();
    if (GetParent())
        GetParent()->SendMessage(BCGM_GRID_SEL_CHANGED, 0, reinterpret_cast<LPARAM>(this));
}

void CBCGPGridCtrl::ClearSelection()
{
    if (m_selected.empty() && !m_pCurRow)
        return;
    // Unlike SetCurSel and SelectRow, this does not tell the parent.
    m_selected.clear();
    m_pCurRow = nullptr;
    if (GetSafeHwnd())
        Invalidate();
}

CBCGPGridRow* CBCGPGridCtrl::GetSelectedRow(int index) const
{
    // The index follows the order in which rows were selected, not their order on screen.
    return index >= 0 && index < int(m_selected.size()) ? m_selected[std::size_t(index)] : nullptr;
}

BOOL CBCGPGridCtrl::IsRowSelected(const CBCGPGridRow* row) const
{
    return std::find(m_selected.begin(), m_selected.end(), row) != m_selected.end();
}

void CBCGPGridCtrl::EnsureVisible(CBCGPGridRow* row, BOOL partialOK)
{
    EnsureLayout();
    if (!row || !GetSafeHwnd())
        return;
    // A row in a collapsed group is not in the visible list, so its group is opened first.
    if (row->m_pParent && !row->m_pParent->m_bExpanded)
        row->m_pParent->Expand(TRUE);
    // Opening a group makes the layout stale, and the search and the row tops below need a fresh
    // one.
    EnsureLayout();
    const auto at = std::find(m_visible.begin(), m_visible.end(), row);
    if (at == m_visible.end())
        return;
    const std::size_t index = std::size_t(at - m_visible.begin());
    CRect client;
    GetClientRect(&client);
    const int view = client.Height() - GetHeaderHeight();
    // The bottom of a row is the next entry of m_rowTops, so that list holds one entry more than
    // m_visible for the last row's sake.
    const int rowTop = m_rowTops[index], rowBottom = m_rowTops[index + 1];
    // Scrolls by the least amount needed. With a view of 100 at position 40, a row from 130 to 150
    // ends below 140, so the position becomes 150 - 100 = 50; with partialOK nothing moves, as its
    // top at 130 is in view. A row above the view is brought to the top.
    if (rowTop < m_nScrollPos)
        SetScrollPos(rowTop);
    else if (rowBottom > m_nScrollPos + view && !(partialOK && rowTop < m_nScrollPos + view))
        SetScrollPos(rowBottom - view);
}

// --- groups and sorting

void CBCGPGridCtrl::InsertGroupColumn(int pos, int column)
{
    // A column groups only once, so its earlier place is removed first. The clamp must follow, as
    // the list may have become shorter: for {2, 5}, inserting column 2 at 2 leaves {5}, clamps to
    // 1 and gives {5, 2}.
    std::erase(m_groupColumns, column);
    pos = std::clamp(pos, 0, int(m_groupColumns.size()));
    m_groupColumns.insert(m_groupColumns.begin() + pos, column);
    m_bDirty = true;
}

void CBCGPGridCtrl::RemoveGroupColumn(int pos)
{
    if (pos >= 0 && pos < int(m_groupColumns.size()))
    {
        m_groupColumns.erase(m_groupColumns.begin() + pos);
        m_bDirty = true;
    }
}

void CBCGPGridCtrl::ExpandAll(BOOL expand)
{
    // What was remembered for single groups is forgotten, so that it cannot override the new
    // default.
    m_groupExpanded.clear();
    m_bDefaultExpanded = expand;
    for (auto& g : m_groups)
        g->m_bExpanded = expand;
    m_bDirty = true;
    if (GetSafeHwnd())
        Invalidate();
}

void CBCGPGridCtrl::OnGroupExpanded(CBCGPGridRow* group)
{
    // The state is kept under the group's name and not its row, so groups with the same name share
    // it.
    m_groupExpanded[std::u16string(group->GetName().c_str())] = group->m_bExpanded != FALSE;
    m_bDirty = true;
    if (GetSafeHwnd())
        Invalidate();
}

void CBCGPGridCtrl::SetSortColumn(int column, BOOL ascending, BOOL)
{
    // Only records the wish and marks the layout stale; no row moves here and no repaint is asked
    // for, which is what Sort adds. A negative column turns sorting off in SortRows.
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    m_bDirty = true;
}

void CBCGPGridCtrl::Sort(int column, BOOL ascending, BOOL add)
{
    SetSortColumn(column, ascending, add);
    if (GetSafeHwnd())
        Invalidate();
}

int CBCGPGridCtrl::CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const
{
    // A missing item comes before a present one, and two missing ones are equal.
    if (!item1 || !item2)
        return item1 ? 1 : item2 ? -1 : 0;
    const _variant_t& a = item1->GetValue();
    const _variant_t& b = item2->GetValue();
    // Two integers compare as numbers, so 9 comes before 10; as text "10" would come first. Any
    // other pair is compared as text. Comparing instead of subtracting avoids overflow.
    if (a.IsInteger() && b.IsInteger())
        return a.GetInteger() < b.GetInteger() ? -1 : a.GetInteger() > b.GetInteger() ? 1 : 0;
    const int c = a.ToText().Compare(b.ToText().c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CBCGPGridCtrl::CompareGroup(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column)
{
    return CompareItems(row1 ? row1->GetItem(column) : nullptr, row2 ? row2->GetItem(column) : nullptr);
}

CString CBCGPGridCtrl::GetGroupName(int, CBCGPGridItem* item)
{
    return item ? item->GetLabel() : CString();
}

void CBCGPGridCtrl::SortRows(std::vector<CBCGPGridRow*>& rows)
{
    if (m_nSortColumn >= 0)
    {
        const int col = m_nSortColumn;
        const bool asc = m_bSortAscending != FALSE;
        // Sorting by column comes first and grouping second: a stable sort keeps the earlier order
        // within each group. Rows B2, A3, B1, sorted by number and then grouped by letter, go to
        // B1, B2, A3 and then to A3, B1, B2.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const CBCGPGridRow* a, const CBCGPGridRow* b)
                         {
                             const int c = CompareItems(a->GetItem(col), b->GetItem(col));
                             // Equal rows must give false in both directions, as std::stable_sort
                             // requires. Testing the sign, instead of reversing the result, also
                             // keeps equal rows in their earlier order when descending.
                             return asc ? c < 0 : c > 0;
                         });
    }
    if (!m_groupColumns.empty())
    {
        // Only the first group column takes part, and groups run in ascending order whatever
        // m_bSortAscending says.
        const int col = m_groupColumns.front();
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const CBCGPGridRow* a, const CBCGPGridRow* b)
                         { return CompareGroup(a, b, col) < 0; });
    }
}

