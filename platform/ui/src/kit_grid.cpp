// The kit's grid: columns, rows, groups, sorting, selection, mouse and in-place editing.
#include "ui/kit_grid.h"
#include "bridge.h"
#include "ui/controls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <utility>

IMPLEMENT_DYNAMIC(CBCGPGridCtrl, CWnd)

const UINT BCGM_GRID_ITEM_CHANGED = RegisterWindowMessage(u"BCGM_GRID_ITEM_CHANGED");
const UINT BCGM_GRID_SEL_CHANGED = RegisterWindowMessage(u"BCGM_GRID_SEL_CHANGED");
const UINT BCGM_ON_DRAW_SCROLLBAR = RegisterWindowMessage(u"BCGM_ON_DRAW_SCROLLBAR");

namespace
{
// Posted to the grid to destroy editors whose own notification ended them, and to close a drop-down
// editor whose list closed without a choice (wParam: that editor).
constexpr UINT WM_GRID_RETIRE_EDITORS = WM_USER + 0x3F1;
constexpr UINT WM_GRID_CANCEL_EDIT = WM_USER + 0x3F2;

// Tells the grid when a drop-down editor's list is hidden. A choice arrives before the posted message is
// handled, so only a list closed without one ends the editing unchanged.
class PopupWatch : public QObject
{
public:
    PopupWatch(QObject* parent, CWnd* grid, CWnd* editor) : QObject(parent), m_grid(grid), m_editor(editor) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            m_grid->PostMessage(WM_GRID_CANCEL_EDIT, reinterpret_cast<WPARAM>(m_editor));
        return false;
    }

private:
    CWnd* m_grid;
    CWnd* m_editor;
};
constexpr int kScrollBarWidth = 18;
} // namespace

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
ON_MESSAGE(WM_GRID_RETIRE_EDITORS, OnEndInPlace)
ON_MESSAGE(WM_GRID_CANCEL_EDIT, OnCancelInPlace)
END_MESSAGE_MAP()

CBCGPGridCtrl::CBCGPGridCtrl() = default;

CBCGPGridCtrl::~CBCGPGridCtrl()
{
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
    EndEditItem(FALSE);
    m_retiredEditors.clear();
    CWnd::OnDestroy();
}

void CBCGPGridCtrl::SetFont(CFont* font, BOOL redraw)
{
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
    dc.CreateCompatibleDC(nullptr);
    if (m_pFont)
        dc.SelectObject(m_pFont);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    m_nRowHeight = tm.tmHeight + 4;
    m_nLargeRowHeight = m_nRowHeight;
}

// --- columns

int CBCGPGridCtrl::InsertColumn(int pos, LPCTSTR name, int width, int, BOOL)
{
    pos = std::clamp(pos, 0, int(m_columns.size()));
    Column c;
    c.name = name;
    c.width = std::max(0, width);
    m_columns.insert(m_columns.begin() + pos, c);
    m_bDirty = true;
    return pos;
}

void CBCGPGridCtrl::DeleteAllColumns()
{
    m_columns.clear();
    m_bCheckBoxes = FALSE;
    m_bDirty = true;
}

BOOL CBCGPGridCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= int(m_columns.size()))
        return FALSE;
    m_columns[std::size_t(column)].width = std::max(0, width);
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
    if (bool(enable) == bool(m_bCheckBoxes))
        return;
    m_bCheckBoxes = enable;
    if (enable)
    {
        Column c;
        c.width = width;
        c.locked = TRUE;
        c.checkColumn = true;
        m_columns.insert(m_columns.begin(), c);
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

// --- header and looks

void CBCGPGridCtrl::EnableHeader(BOOL enable, DWORD flags)
{
    m_bHeader = enable;
    m_dwHeaderFlags = flags;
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
    auto* row = new CBCGPGridRow(columns);
    row->m_pWndList = this;
    return row;
}

int CBCGPGridCtrl::AddRow(CBCGPGridRow* row, BOOL recalcLayout)
{
    if (!row)
        return -1;
    row->m_pWndList = this;
    row->m_nIdRow = int(m_rows.size());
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
    if (m_pEditItem && m_pEditItem->m_pGridRow == row)
        EndEditItem(FALSE);
    if (m_pCurRow == row)
        m_pCurRow = nullptr;
    std::erase(m_selected, row);
    std::erase(m_visible, row);
    for (auto& g : m_groups)
        std::erase(g->m_subRows, row);
    m_rows.erase(m_rows.begin() + index);
    ++m_nRowsGeneration;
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
    for (const auto& row : m_rows)
        if (row->GetData() == data)
            return row.get();
    if (searchGroups)
    {
        EnsureLayout();
        for (const auto& g : m_groups)
            if (g->GetData() == data)
                return g.get();
    }
    return nullptr;
}

int CBCGPGridCtrl::GetVisibleRowCount() const
{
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
    const bool changed = row != m_pCurRow || m_selected.size() != (row ? 1u : 0u);
    m_selected.clear();
    if (row)
        m_selected.push_back(row);
    m_pCurRow = row;
    if (redraw && GetSafeHwnd())
        Invalidate();
    if (changed && GetParent())
        GetParent()->SendMessage(BCGM_GRID_SEL_CHANGED, 0, reinterpret_cast<LPARAM>(this));
}

void CBCGPGridCtrl::SelectRow(CBCGPGridRow* row, BOOL select)
{
    if (!row)
        return;
    const bool was = IsRowSelected(row);
    if (select && !was)
        m_selected.push_back(row);
    else if (!select && was)
        std::erase(m_selected, row);
    else
        return;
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
    m_selected.clear();
    m_pCurRow = nullptr;
    if (GetSafeHwnd())
        Invalidate();
}

CBCGPGridRow* CBCGPGridCtrl::GetSelectedRow(int index) const
{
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
    if (row->m_pParent && !row->m_pParent->m_bExpanded)
        row->m_pParent->Expand(TRUE);
    EnsureLayout();
    const auto at = std::find(m_visible.begin(), m_visible.end(), row);
    if (at == m_visible.end())
        return;
    const std::size_t index = std::size_t(at - m_visible.begin());
    CRect client;
    GetClientRect(&client);
    const int view = client.Height() - GetHeaderHeight();
    const int rowTop = m_rowTops[index], rowBottom = m_rowTops[index + 1];
    if (rowTop < m_nScrollPos)
        SetScrollPos(rowTop);
    else if (rowBottom > m_nScrollPos + view && !(partialOK && rowTop < m_nScrollPos + view))
        SetScrollPos(rowBottom - view);
}

// --- groups and sorting

void CBCGPGridCtrl::InsertGroupColumn(int pos, int column)
{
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
    m_groupExpanded[std::u16string(group->GetName().c_str())] = group->m_bExpanded != FALSE;
    m_bDirty = true;
    if (GetSafeHwnd())
        Invalidate();
}

void CBCGPGridCtrl::SetSortColumn(int column, BOOL ascending, BOOL)
{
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
    if (!item1 || !item2)
        return item1 ? 1 : item2 ? -1 : 0;
    const _variant_t& a = item1->GetValue();
    const _variant_t& b = item2->GetValue();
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
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const CBCGPGridRow* a, const CBCGPGridRow* b)
                         {
                             const int c = CompareItems(a->GetItem(col), b->GetItem(col));
                             return asc ? c < 0 : c > 0;
                         });
    }
    if (!m_groupColumns.empty())
    {
        const int col = m_groupColumns.front();
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const CBCGPGridRow* a, const CBCGPGridRow* b)
                         { return CompareGroup(a, b, col) < 0; });
    }
}

void CBCGPGridCtrl::EnsureLayout() const
{
    if (m_bDirty)
        const_cast<CBCGPGridCtrl*>(this)->Rebuild();
}

void CBCGPGridCtrl::Rebuild()
{
    m_bDirty = false;
    std::vector<CBCGPGridRow*> rows;
    rows.reserve(m_rows.size());
    for (auto& r : m_rows)
    {
        r->m_pParent = nullptr;
        rows.push_back(r.get());
    }
    SortRows(rows);

    // Group rows are made again; what callers gave them (buttons, selection) follows their caption.
    std::vector<std::unique_ptr<CBCGPGridRow>> old = std::move(m_groups);
    m_groups.clear();
    m_visible.clear();
    m_visible.reserve(rows.size() + 16);
    if (m_groupColumns.empty())
        m_visible = rows;
    else
    {
        const int col = m_groupColumns.front();
        CBCGPGridRow* group = nullptr;
        const CBCGPGridRow* first = nullptr;
        for (CBCGPGridRow* r : rows)
        {
            if (!group || CompareGroup(first, r, col) != 0)
            {
                auto g = std::make_unique<CBCGPGridRow>(GetGroupName(col, r->GetItem(col)));
                g->m_pWndList = this;
                auto state = m_groupExpanded.find(std::u16string(g->GetName().c_str()));
                g->m_bExpanded = state != m_groupExpanded.end() ? state->second : m_bDefaultExpanded != FALSE;
                group = g.get();
                first = r;
                m_groups.push_back(std::move(g));
            }
            r->m_pParent = group;
            group->m_subRows.push_back(r);
        }
        for (auto& g : m_groups)
        {
            for (auto& o : old)
                if (o && o->GetName().Compare(g->GetName().c_str()) == 0)
                {
                    g->m_bHasButton = o->m_bHasButton;
                    g->m_strButton = o->m_strButton;
                    g->m_nButtonId = o->m_nButtonId;
                    g->m_clrButton = o->m_clrButton;
                    g->m_dwData = o->m_dwData;
                    for (auto& s : m_selected)
                        if (s == o.get())
                            s = g.get();
                    if (m_pCurRow == o.get())
                        m_pCurRow = g.get();
                    o.reset();
                    break;
                }
            m_visible.push_back(g.get());
            if (g->m_bExpanded)
                m_visible.insert(m_visible.end(), g->m_subRows.begin(), g->m_subRows.end());
        }
        // Selected group rows that are gone leave the selection.
        for (auto& o : old)
            if (o)
            {
                std::erase(m_selected, o.get());
                if (m_pCurRow == o.get())
                    m_pCurRow = nullptr;
                if (m_pPressedGroupButton == o.get())
                    m_pPressedGroupButton = nullptr;
            }
    }
    LayoutRows();
}

void CBCGPGridCtrl::AdjustLayout()
{
    m_bDirty = true;
    EnsureLayout();
    if (GetSafeHwnd())
        Invalidate();
}

void CBCGPGridCtrl::OnSize(UINT, int, int)
{
    AdjustLayout();
}

int CBCGPGridCtrl::RowHeightOf(const CBCGPGridRow* row) const
{
    if (row->m_bGroup)
        return m_nLargeRowHeight;
    return row->m_nHeight > 0 ? row->m_nHeight : m_nRowHeight;
}

int CBCGPGridCtrl::ContentHeight() const
{
    return m_rowTops.empty() ? 0 : m_rowTops.back();
}

int CBCGPGridCtrl::MaxScroll() const
{
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    return std::max(0, ContentHeight() - (client.Height() - GetHeaderHeight()));
}

void CBCGPGridCtrl::LayoutRows()
{
    // Where each shown row starts in the whole list; rectangles are given only to the rows in view, so
    // scrolling a long list touches only what it shows.
    for (auto& r : m_rows)
    {
        r->m_rect.SetRectEmpty();
        for (auto& item : r->m_items)
            item->m_rect.SetRectEmpty();
    }
    m_rowTops.resize(m_visible.size() + 1);
    int y = 0;
    for (std::size_t i = 0; i < m_visible.size(); ++i)
    {
        m_rowTops[i] = y;
        y += RowHeightOf(m_visible[i]);
    }
    m_rowTops[m_visible.size()] = y;
    m_nPlacedBegin = m_nPlacedEnd = 0;

    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    const int top = client.top + GetHeaderHeight();
    m_rectScrollVert.SetRectEmpty();
    if (y > client.bottom - top && client.Width() > kScrollBarWidth)
        m_rectScrollVert = CRect(client.right - kScrollBarWidth, top, client.right, client.bottom);
    m_nScrollPos = std::clamp(m_nScrollPos, 0, MaxScroll());
    PlaceRows();
}

void CBCGPGridCtrl::PlaceRows()
{
    const int shown = int(m_visible.size());
    for (int i = std::min(m_nPlacedBegin, shown); i < std::min(m_nPlacedEnd, shown); ++i)
    {
        CBCGPGridRow* r = m_visible[std::size_t(i)];
        r->m_rect.SetRectEmpty();
        for (auto& item : r->m_items)
            item->m_rect.SetRectEmpty();
    }
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    const int top = client.top + GetHeaderHeight();
    const int right = m_rectScrollVert.IsRectEmpty() ? client.right : m_rectScrollVert.left;
    const int indent = m_groupColumns.empty() ? 0 : m_nGroupIndent;
    const int content = ContentHeight();

    // First row whose bottom lies below the scroll position, last one starting above the view's end.
    const auto tops = m_rowTops.begin();
    const auto topsEnd = tops + shown;
    m_nPlacedBegin = std::max(0, int(std::upper_bound(tops, topsEnd, m_nScrollPos) - tops) - 1);
    m_nPlacedEnd =
        int(std::lower_bound(tops, topsEnd, m_nScrollPos + std::max(0, client.bottom - top)) - tops);
    for (int i = m_nPlacedBegin; i < m_nPlacedEnd; ++i)
    {
        CBCGPGridRow* r = m_visible[std::size_t(i)];
        const int y = top + m_rowTops[std::size_t(i)] - m_nScrollPos;
        const int h = m_rowTops[std::size_t(i) + 1] - m_rowTops[std::size_t(i)];
        r->m_rect = CRect(client.left, y, right, y + h);
        if (r->m_bGroup)
            continue;
        int x = client.left + indent;
        for (std::size_t c = 0; c < r->m_items.size() && c < m_columns.size(); ++c)
        {
            r->m_items[c]->m_rect = CRect(x, y, x + m_columns[c].width, y + h);
            x += m_columns[c].width;
        }
    }
    if (!m_rectScrollVert.IsRectEmpty())
    {
        // Thumb: proportional to the visible part, at least a button high.
        const CRect& sb = m_rectScrollVert;
        const int track = sb.Height() - 2 * kScrollBarWidth;
        const int view = client.bottom - top;
        const int thumb = std::max(kScrollBarWidth, content > 0 ? track * view / content : track);
        const int range = std::max(1, content - view);
        const int offset = (track - thumb) * m_nScrollPos / range;
        m_rectThumb = CRect(sb.left, sb.top + kScrollBarWidth + offset, sb.right,
                            sb.top + kScrollBarWidth + offset + std::min(thumb, track));
    }
    else
        m_rectThumb.SetRectEmpty();
}

void CBCGPGridCtrl::SetScrollPos(int pixels)
{
    EnsureLayout();
    const int pos = std::clamp(pixels, 0, MaxScroll());
    if (pos == m_nScrollPos)
        return;
    m_nScrollPos = pos;
    PlaceRows();
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// --- hit test and tooltips

CBCGPGridRow* CBCGPGridCtrl::HitTest(CPoint point, CBCGPGridItem** item) const
{
    EnsureLayout();
    if (item)
        *item = nullptr;
    if (point.y < GetHeaderHeight() || m_rectScrollVert.PtInRect(point))
        return nullptr;
    for (int i = m_nPlacedBegin; i < std::min(m_nPlacedEnd, int(m_visible.size())); ++i)
        if (CBCGPGridRow* r = m_visible[std::size_t(i)]; r->m_rect.PtInRect(point))
        {
            if (item && !r->m_bGroup)
                for (auto& it : r->m_items)
                    if (it->m_rect.PtInRect(point))
                        *item = it.get();
            return r;
        }
    return nullptr;
}

int CBCGPGridCtrl::HeaderColumnAt(CPoint point) const
{
    if (!m_bHeader || point.y < 0 || point.y >= GetHeaderHeight())
        return -1;
    int x = m_groupColumns.empty() ? 0 : m_nGroupIndent;
    for (std::size_t c = 0; c < m_columns.size(); ++c)
    {
        if (point.x >= x && point.x < x + m_columns[c].width)
            return int(c);
        x += m_columns[c].width;
    }
    return -1;
}

int CBCGPGridCtrl::HeaderEdgeAt(CPoint point) const
{
    constexpr int kGrip = 4;
    if (!m_bHeader || point.y < 0 || point.y >= GetHeaderHeight())
        return -1;
    int x = m_groupColumns.empty() ? 0 : m_nGroupIndent;
    for (std::size_t c = 0; c < m_columns.size(); ++c)
    {
        x += m_columns[c].width;
        if (!m_columns[c].checkColumn && !m_columns[c].locked && std::abs(point.x - x) <= kGrip)
            return int(c);
    }
    return -1;
}

CString CBCGPGridCtrl::TrackToolTip(CPoint point)
{
    CBCGPGridItem* item = nullptr;
    HitTest(point, &item);
    m_pToolTipItem = item;
    m_strToolTip = item ? item->GetValueTooltip() : CString();
    if (QWidget* w = ui_qt::WidgetOf(this))
    {
        if (m_strToolTip.IsEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(w->mapToGlobal(QPoint(point.x, point.y)), ui_detail::ToQ(m_strToolTip.c_str()),
                               w);
    }
    return m_strToolTip;
}

// --- checks, notifications, editing

void CBCGPGridCtrl::NotifyItemChanged(CBCGPGridRow* row, CBCGPGridItem* item, int column)
{
    BCGPGRID_ITEM_INFO info;
    info.pGridCtrl = this;
    info.pItem = item;
    info.nRow = row ? row->GetRowId() : -1;
    info.nCol = column;
    if (CWnd* parent = GetParent())
        parent->SendMessage(BCGM_GRID_ITEM_CHANGED, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&info));
}

void CBCGPGridCtrl::ToggleCheck(CBCGPGridRow* row)
{
    row->m_nCheck = row->m_nCheck ? 0 : 1;
    row->Redraw();
    NotifyItemChanged(row, row->GetItem(0), 0);
}

BOOL CBCGPGridCtrl::EditItem(CBCGPGridItem* item)
{
    if (!item || !GetSafeHwnd() || item->GetOwnerList() != this)
        return FALSE;
    EndEditItem(FALSE);
    EnsureLayout();
    BOOL defaultFormat = TRUE;
    CWnd* editor = item->CreateInPlaceEdit(item->m_rect, defaultFormat);
    if (!editor)
        return FALSE;
    item->m_pWndInPlace = editor;
    m_pEditItem = item;
    editor->SetFocus();
    if (auto* combo = qobject_cast<QComboBox*>(ui_qt::WidgetOf(editor)))
    {
        // The drop-down takes the pointer: the press that opened it ends here. Its release goes to the
        // list, so a capture kept by the grid would swallow the user's next click anywhere else.
        m_pPressedItem = nullptr;
        if (GetCapture() == this)
            ReleaseCapture();
        combo->showPopup();
        if (QWidget* popup = combo->view() ? combo->view()->window() : nullptr;
            popup && popup != combo->window())
            popup->installEventFilter(new PopupWatch(combo, this, editor));
    }
    return TRUE;
}

BOOL CBCGPGridCtrl::EndEditItem(BOOL update)
{
    CBCGPGridItem* item = m_pEditItem;
    if (!item)
        return FALSE;
    BOOL updated = FALSE;
    if (update)
        updated = item->OnUpdateValue();
    CWnd* editor = item->m_pWndInPlace;
    item->m_pWndInPlace = nullptr;
    m_pEditItem = nullptr;
    if (editor)
    {
        // The editor may be inside its own notification: hide it now, destroy it once that returned.
        editor->ShowWindow(SW_HIDE);
        m_retiredEditors.emplace_back(editor);
        if (GetSafeHwnd())
            PostMessage(WM_GRID_RETIRE_EDITORS);
    }
    if (updated)
    {
        CBCGPGridRow* row = item->GetParentRow();
        const DWORD_PTR data = item->GetData();
        const CString value = item->GetLabel();
        item->Redraw();
        NotifyItemChanged(row, item, item->GetColumnId());
        RowButtonClicked(data, value);
    }
    return updated;
}

LRESULT CBCGPGridCtrl::OnEndInPlace(WPARAM, LPARAM)
{
    m_retiredEditors.clear();
    return 0;
}

LRESULT CBCGPGridCtrl::OnCancelInPlace(WPARAM editor, LPARAM)
{
    if (m_pEditItem && reinterpret_cast<WPARAM>(m_pEditItem->m_pWndInPlace) == editor)
        EndEditItem(FALSE);
    return 0;
}

BOOL CBCGPGridCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_pEditItem && HIWORD(wParam) == CBN_SELCHANGE)
    {
        EndEditItem(TRUE);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// --- mouse and keys

void CBCGPGridCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    EnsureLayout();
    if (m_pEditItem)
        EndEditItem(FALSE);
    if (QWidget* w = ui_qt::WidgetOf(this))
        w->setFocus(Qt::MouseFocusReason);

    if (m_rectScrollVert.PtInRect(point))
    {
        const CRect& sb = m_rectScrollVert;
        if (point.y < sb.top + kScrollBarWidth)
            m_nScrollPressedPart = 1, SetScrollPos(m_nScrollPos - m_nRowHeight);
        else if (point.y >= sb.bottom - kScrollBarWidth)
            m_nScrollPressedPart = 3, SetScrollPos(m_nScrollPos + m_nRowHeight);
        else if (m_rectThumb.PtInRect(point))
            m_nScrollPressedPart = 2, m_nThumbGrab = point.y - m_rectThumb.top;
        else
        {
            const int page = std::max(m_nRowHeight, sb.Height() - m_nRowHeight);
            m_nScrollPressedPart = 0;
            SetScrollPos(m_nScrollPos + (point.y < m_rectThumb.top ? -page : page));
        }
        SetCapture();
        Invalidate(FALSE);
        return;
    }

    if (const int edge = HeaderEdgeAt(point); edge >= 0)
    {
        m_nResizeColumn = edge;
        m_nResizeStartX = point.x;
        m_nResizeStartWidth = m_columns[std::size_t(edge)].width;
        SetCapture();
        return;
    }
    const int headerColumn = HeaderColumnAt(point);
    if (headerColumn >= 0)
    {
        if ((m_dwHeaderFlags & BCGP_GRID_HEADER_SORT) && !m_columns[std::size_t(headerColumn)].checkColumn)
        {
            Sort(headerColumn, headerColumn == m_nSortColumn ? !m_bSortAscending : TRUE);
            OnSortChanged();
        }
        return;
    }

    CBCGPGridItem* item = nullptr;
    CBCGPGridRow* row = HitTest(point, &item);
    if (!row)
        return;
    if (row->m_bGroup)
    {
        if (row->m_bHasButton && row->m_rectButton.PtInRect(point))
        {
            m_pPressedGroupButton = row;
            SetCapture();
            row->Redraw();
            return;
        }
        // The parent hears of the selection first and may relayout, which makes the group rows again.
        const bool toggle = point.x < row->m_rect.left + m_nGroupIndent;
        const CString caption = row->GetName();
        SetCurSel(row);
        if (!toggle)
            return;
        EnsureLayout();
        for (auto& g : m_groups)
            if (g->GetName().Compare(caption.c_str()) == 0)
            {
                g->Expand(!g->m_bExpanded);
                break;
            }
        return;
    }
    // The parent hears of the selection first and may empty the list meanwhile.
    const unsigned generation = m_nRowsGeneration;
    if ((flags & MK_CONTROL) && !m_bSingleSel)
        SelectRow(row, !IsRowSelected(row));
    else if (row != m_pCurRow || m_selected.size() != 1)
        SetCurSel(row);
    if (generation != m_nRowsGeneration)
        return;
    if (item && item->GetColumnId() >= 0 && item->GetColumnId() < int(m_columns.size()) &&
        m_columns[std::size_t(item->GetColumnId())].checkColumn)
    {
        ToggleCheck(row);
        return;
    }
    if (item)
    {
        m_pPressedItem = item;
        SetCapture();
        item->OnClickValue(WM_LBUTTONDOWN, point);
    }
}

void CBCGPGridCtrl::OnLButtonUp(UINT, CPoint point)
{
    if (GetCapture() == this)
        ReleaseCapture();
    if (const int column = std::exchange(m_nResizeColumn, -1); column >= 0)
    {
        if (column < int(m_columns.size()) && m_columns[std::size_t(column)].width != m_nResizeStartWidth)
            OnColumnResized(column, m_nResizeStartWidth, m_columns[std::size_t(column)].width);
        return;
    }
    if (m_nScrollPressedPart >= 0)
    {
        m_nScrollPressedPart = -1;
        Invalidate(FALSE);
        return;
    }
    if (CBCGPGridRow* group = m_pPressedGroupButton)
    {
        m_pPressedGroupButton = nullptr;
        group->Redraw();
        if (group->m_rectButton.PtInRect(point))
            GroupButtonClicked(group->m_nButtonId, group->m_strButton);
        return;
    }
    if (CBCGPGridItem* pressed = m_pPressedItem)
    {
        m_pPressedItem = nullptr;
        CBCGPGridItem* item = nullptr;
        HitTest(point, &item);
        if (item == pressed)
            pressed->OnClickValue(WM_LBUTTONUP, point);
        else
        {
            pressed->m_bButtonIsDown = FALSE;
            pressed->Redraw();
        }
    }
}

void CBCGPGridCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    CBCGPGridRow* row = HitTest(point);
    if (row && row->m_bGroup && !(row->m_bHasButton && row->m_rectButton.PtInRect(point)))
        row->Expand(!row->m_bExpanded);
    else
        OnLButtonDown(flags, point);
}

void CBCGPGridCtrl::OnMouseMove(UINT, CPoint point)
{
    constexpr int kMinColumnWidth = 16;
    if (m_nResizeColumn >= 0 && m_nResizeColumn < int(m_columns.size()))
    {
        SetColumnWidth(m_nResizeColumn, std::max(kMinColumnWidth, m_nResizeStartWidth + point.x - m_nResizeStartX));
        Invalidate(FALSE);
        return;
    }
    // Over a header edge the cursor says the column can be made wider or narrower.
    if (QWidget* w = ui_qt::WidgetOf(this))
    {
        if (HeaderEdgeAt(point) >= 0)
            w->setCursor(Qt::SplitHCursor);
        else
            w->unsetCursor();
    }
    if (m_nScrollPressedPart == 2 && !m_rectScrollVert.IsRectEmpty())
    {
        const int track = m_rectScrollVert.Height() - 2 * kScrollBarWidth - m_rectThumb.Height();
        const int offset = point.y - m_nThumbGrab - (m_rectScrollVert.top + kScrollBarWidth);
        if (track > 0)
            SetScrollPos(offset * MaxScroll() / track);
        return;
    }
    CBCGPGridItem* item = nullptr;
    HitTest(point, &item);
    if (item == m_pToolTipItem)
        return;
    if (item && item->m_bValueIsTruncated)
        TrackToolTip(point);
    else
    {
        m_pToolTipItem = item;
        if (!m_strToolTip.IsEmpty())
        {
            m_strToolTip = CString();
            QToolTip::hideText();
        }
    }
}

BOOL CBCGPGridCtrl::OnMouseWheel(UINT, short delta, CPoint)
{
    SetScrollPos(m_nScrollPos - delta / 120 * 3 * m_nRowHeight);
    return TRUE;
}

void CBCGPGridCtrl::OnKeyDown(UINT ch, UINT, UINT)
{
    EnsureLayout();
    if (m_visible.empty())
        return;
    auto at = std::find(m_visible.begin(), m_visible.end(), m_pCurRow);
    int index = at == m_visible.end() ? -1 : int(at - m_visible.begin());
    if (ch == VK_DOWN)
        index = std::min(index + 1, int(m_visible.size()) - 1);
    else if (ch == VK_UP)
        index = std::max(index - 1, 0);
    else if (ch == VK_SPACE && m_bCheckBoxes && m_pCurRow && !m_pCurRow->m_bGroup)
    {
        ToggleCheck(m_pCurRow);
        return;
    }
    else
        return;
    SetCurSel(m_visible[std::size_t(index)]);
    EnsureVisible(m_pCurRow);
}
