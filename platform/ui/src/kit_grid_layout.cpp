// The grid's layout: group rows made from the sorted rows, where each row lies, scrolling, hit tests
// and the tooltip of a cut cell.
#include "bridge.h"
#include "kit_grid_internal.h"
#include "ui/kit_grid.h"

#include <QToolTip>

#include <algorithm>
#include <cstdlib>

using ui_grid::kScrollBarWidth;

// Works out which rows the grid shows and where they lie. While m_bDirty is set, EnsureLayout runs
// Rebuild, even from const queries such as HitTest. Rebuild sorts the rows, makes the group rows
// and fills m_visible; LayoutRows turns that list into m_rowTops and the scroll bar, and PlaceRows
// gives rectangles to the rows in view. Scrolling repeats only the last step. Hit tests search the
// placed rows, while the header methods walk the columns in display order from the same indent as
// the cells.
void CBCGPGridCtrl::EnsureLayout() const
{
    if (m_bDirty)
        const_cast<CBCGPGridCtrl*>(this)->Rebuild();
}

void CBCGPGridCtrl::Rebuild()
{
    // Cleared first, so that a call to EnsureLayout during the rebuild returns at once instead of
    // starting another.
    m_bDirty = false;
    std::vector<CBCGPGridRow*> rows;
    rows.reserve(m_rows.size());
    for (auto& r : m_rows)
    {
        // The group rows these pointers name are about to be replaced.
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
            // A group is a run of neighbouring rows that match its first one, so SortRows must
            // have brought equal rows together. A, A, B gives two groups; A, B, A would give
            // three.
            if (!group || CompareGroup(first, r, col) != 0)
            {
                auto g = std::make_unique<CBCGPGridRow>(GetGroupName(col, r->GetItem(col)));
                g->m_pWndList = this;
                // Whether a group is open is remembered by caption, because the row object itself
                // does not outlast a rebuild. A caption not seen before takes the default.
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
                    // The pointer is replaced in place before the old row is destroyed, so the
                    // selection keeps its order and its count.
                    for (auto& s : m_selected)
                        if (s == o.get())
                            s = g.get();
                    if (m_pCurRow == o.get())
                        m_pCurRow = g.get();
                    // Emptying the slot keeps an old row from being matched twice and leaves in
                    // old only the groups that have disappeared.
                    o.reset();
                    break;
                }
            m_visible.push_back(g.get());
            // A closed group adds just its own row. With groups of 3 and 2 rows and the first one
            // closed, m_visible holds 1 + 1 + 2 = 4 entries.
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

// Forces a full rebuild even if nothing was marked as changed. OnSize needs this because the
// scroll bar and the rows in view depend on the window's size.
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
    // Group rows share one height; an ordinary row with height 0 takes the grid's default.
    if (row->m_bGroup)
        return m_nLargeRowHeight;
    return row->m_nHeight > 0 ? row->m_nHeight : m_nRowHeight;
}

int CBCGPGridCtrl::ContentHeight() const
{
    // The last entry of m_rowTops is not a row's start but the end of the whole list.
    return m_rowTops.empty() ? 0 : m_rowTops.back();
}

int CBCGPGridCtrl::MaxScroll() const
{
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    // With content of 500, a client height of 300 and a header of 24, the view is 276 high and the
    // limit 224. Content that fits gives 0.
    return std::max(0, ContentHeight() - (client.Height() - GetHeaderHeight()));
}

void CBCGPGridCtrl::LayoutRows()
{
    // Where each shown row starts in the whole list; rectangles are given only to the rows in view, so
    // scrolling a long list touches only what it shows.
    for (auto& r : m_rows)
    {
        // All rows are cleared, since those in closed groups are missing from m_visible and
        // PlaceRows would not reach them; an old rectangle would keep being invalidated.
        r->m_rect.SetRectEmpty();
        for (auto& item : r->m_items)
            item->m_rect.SetRectEmpty();
    }
    // One entry more than there are rows, so that a row's height is always the difference to the
    // next entry. Heights of 20, 30 and 20 give 0, 20, 50, 70.
    m_rowTops.resize(m_visible.size() + 1);
    int y = 0;
    for (std::size_t i = 0; i < m_visible.size(); ++i)
    {
        m_rowTops[i] = y;
        y += RowHeightOf(m_visible[i]);
    }
    m_rowTops[m_visible.size()] = y;
    // The old range refers to the previous m_visible, and its rectangles were emptied above.
    m_nPlacedBegin = m_nPlacedEnd = 0;

    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    const int top = client.top + GetHeaderHeight();
    m_rectScrollVert.SetRectEmpty();
    if (y > client.bottom - top && client.Width() > kScrollBarWidth)
        m_rectScrollVert = CRect(client.right - kScrollBarWidth, top, client.right, client.bottom);
    // The list may have become shorter. MaxScroll reads m_rowTops, so this has to follow the loop,
    // and PlaceRows needs both the position and the scroll bar's rectangle.
    m_nScrollPos = std::clamp(m_nScrollPos, 0, MaxScroll());
    PlaceRows();
}

void CBCGPGridCtrl::PlaceRows()
{
    const int shown = int(m_visible.size());
    // Only the rows placed last time are cleared, which keeps the cost of scrolling independent of
    // the list's length.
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
    const std::vector<int> order = DisplayOrder();

    // First row whose bottom lies below the scroll position, last one starting above the view's end.
    const auto tops = m_rowTops.begin();
    const auto topsEnd = tops + shown;
    // With tops 0, 20, 50, a scroll position of 30 and a view of 20, upper_bound finds index 2 and
    // the row before it, 1, is the first in view. The end is 2, because the row at 50 starts just
    // where the view stops. The outer max covers an empty list.
    m_nPlacedBegin = std::max(0, int(std::upper_bound(tops, topsEnd, m_nScrollPos) - tops) - 1);
    m_nPlacedEnd =
        int(std::lower_bound(tops, topsEnd, m_nScrollPos + std::max(0, client.bottom - top)) - tops);
    for (int i = m_nPlacedBegin; i < m_nPlacedEnd; ++i)
    {
        CBCGPGridRow* r = m_visible[std::size_t(i)];
        // The first row may start above the header's lower edge: with a header of 24, a top of 20
        // and a scroll position of 30, y is 14. HitTest therefore turns away points in the header
        // before it looks at rows.
        const int y = top + m_rowTops[std::size_t(i)] - m_nScrollPos;
        const int h = m_rowTops[std::size_t(i) + 1] - m_rowTops[std::size_t(i)];
        r->m_rect = CRect(client.left, y, right, y + h);
        if (r->m_bGroup)
            continue;
        int x = client.left + indent;
        for (int c : order)
        {
            if (std::size_t(c) >= r->m_items.size())
                continue;
            r->m_items[std::size_t(c)]->m_rect = CRect(x, y, x + m_columns[std::size_t(c)].width, y + h);
            x += m_columns[std::size_t(c)].width;
        }
    }
    if (!m_rectScrollVert.IsRectEmpty())
    {
        // Thumb: proportional to the visible part, at least a button high.
        const CRect& sb = m_rectScrollVert;
        // A bar of 236 has a track of 200. With a view of 236 and content of 472 the thumb is 100
        // high, and scrolling 118 of the range 236 moves it by 50. The range is at least 1, so the
        // division cannot fail.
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
    // Callers may pass positions outside the range, as the arrows, the wheel and the thumb do.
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
    // Cleared before any return, so a miss or a hit on a group row leaves the caller with null.
    if (item)
        *item = nullptr;
    if (point.y < GetHeaderHeight() || m_rectScrollVert.PtInRect(point))
        return nullptr;
    // Rows outside this range have empty rectangles and cannot be hit.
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
    for (int c : DisplayOrder())
    {
        // The right end is left out, so a point on the border belongs to one column only.
        if (point.x >= x && point.x < x + m_columns[std::size_t(c)].width)
            return c;
        x += m_columns[std::size_t(c)].width;
    }
    return -1;
}

int CBCGPGridCtrl::HeaderEdgeAt(CPoint point) const
{
    constexpr int kGrip = 4;
    if (!m_bHeader || point.y < 0 || point.y >= GetHeaderHeight())
        return -1;
    int x = m_groupColumns.empty() ? 0 : m_nGroupIndent;
    for (int c : DisplayOrder())
    {
        const Column& column = m_columns[std::size_t(c)];
        // The width is added before the test, so x is the column's right edge and the grip resizes
        // the column to its left. Locked and check box columns still count towards x. Widths of
        // 100 and 50 put the edges at 100 and 150, and x from 96 to 104 takes the first.
        x += column.width;
        if (!column.checkColumn && !column.locked && std::abs(point.x - x) <= kGrip)
            return c;
    }
    return -1;
}

int CBCGPGridCtrl::DropPositionAt(int x) const
{
    // Among the other columns: past every one whose middle lies left of x; never before a check box.
    int left = m_groupColumns.empty() ? 0 : m_nGroupIndent;
    int position = 0;
    for (int c : DisplayOrder())
    {
        const int width = m_columns[std::size_t(c)].width;
        // The dragged column is not counted, but its width still moves left on, since it keeps its
        // place on screen. With three columns of 100 and the first one dragged, the other middles
        // lie at 150 and 250, so x 160 gives position 1. OnLButtonUp inserts at that index after
        // erasing the column.
        if (c != m_nDragColumn && (m_columns[std::size_t(c)].checkColumn || left + width / 2 < x))
            ++position;
        left += width;
    }
    return position;
}

// Turns a position from DropPositionAt back into the x of the gap. In the same example position 1
// gives 200, the border between the second and third column; a position after the last column
// gives the right end.
int CBCGPGridCtrl::DropMarkX(int position) const
{
    int x = m_groupColumns.empty() ? 0 : m_nGroupIndent;
    int passed = 0;
    for (int c : DisplayOrder())
    {
        if (c == m_nDragColumn)
        {
            x += m_columns[std::size_t(c)].width;
            continue;
        }
        if (passed == position)
            return x;
        ++passed;
        x += m_columns[std::size_t(c)].width;
    }
    return x;
}

CString CBCGPGridCtrl::TrackToolTip(CPoint point)
{
    CBCGPGridItem* item = nullptr;
    HitTest(point, &item);
    // Recorded even when the cell has no tooltip, so that OnMouseMove asks again only when the
    // pointer reaches another cell.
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

