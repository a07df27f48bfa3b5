// The grid's mouse and keys: selection, group toggles and buttons, sorting and resizing from the
// header, the scroll bar, cut cells' tooltips.
#include "bridge.h"
#include "kit_grid_internal.h"
#include "ui/kit_grid.h"

#include <QCursor>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <utility>

using ui_grid::kScrollBarWidth;

// Turns mouse and key messages into grid actions. A press decides which gesture begins and records
// it in a member: a column being resized or dragged, a part of the scroll bar, a group's button or
// a cell. The move and release handlers read those members to continue or finish the gesture; -1
// or null means that none is active. Most gestures take the capture, so the release arrives even
// when the pointer has left the grid. Hit tests depend on placed rectangles, so a press brings the
// layout up to date before it looks at the point.
void CBCGPGridCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    EnsureLayout();
    // Passing FALSE skips OnUpdateValue, so a press elsewhere in the grid drops the editor without
    // storing its text.
    if (m_pEditItem)
        EndEditItem(FALSE);
    if (QWidget* w = ui_qt::WidgetOf(this))
        w->setFocus(Qt::MouseFocusReason);

    if (m_rectScrollVert.PtInRect(point))
    {
        // The first and last kScrollBarWidth pixels of the bar are its arrows. With a bar from 24
        // to 224, y below 42 scrolls up a row and y from 206 on scrolls down one. Part 0 is the
        // free track; it still counts as pressed, because the release handler tests for >= 0.
        const CRect& sb = m_rectScrollVert;
        if (point.y < sb.top + kScrollBarWidth)
            m_nScrollPressedPart = 1, SetScrollPos(m_nScrollPos - m_nRowHeight);
        else if (point.y >= sb.bottom - kScrollBarWidth)
            m_nScrollPressedPart = 3, SetScrollPos(m_nScrollPos + m_nRowHeight);
        else if (m_rectThumb.PtInRect(point))
            m_nScrollPressedPart = 2, m_nThumbGrab = point.y - m_rectThumb.top;
        else
        {
            // A page is one row less than the view, so a row of the old page stays in sight: 180
            // pixels for a bar of 200 and rows of 20. A very low grid still moves by a whole row.
            const int page = std::max(m_nRowHeight, sb.Height() - m_nRowHeight);
            m_nScrollPressedPart = 0;
            SetScrollPos(m_nScrollPos + (point.y < m_rectThumb.top ? -page : page));
        }
        SetCapture();
        Invalidate(FALSE);
        return;
    }

    // Edges come before columns: the grip reaches into the columns on both sides, so testing the
    // column first would start a sort or a drag there.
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
        if (m_columns[std::size_t(headerColumn)].checkColumn)
            return;
        if (m_dwHeaderFlags & BCGP_GRID_HEADER_MOVE_ITEMS)
        {
            // A header that can move sorts when released where it was pressed, and moves when dragged.
            m_nDragColumn = headerColumn;
            m_nDragStartX = point.x;
            m_bDraggingColumn = false;
            SetCapture();
            return;
        }
        SortByHeader(headerColumn);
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
        // The caption is copied because the row may be destroyed during SetCurSel. Afterwards the
        // group is looked up again by that caption, and if it is gone nothing is toggled.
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
    // Ctrl adds or removes the row when several may be selected. A plain click on the row that is
    // already current and alone in the selection changes nothing, so SetCurSel is not called for
    // it.
    if ((flags & MK_CONTROL) && !m_bSingleSel)
        SelectRow(row, !IsRowSelected(row));
    else if (row != m_pCurRow || m_selected.size() != 1)
        SetCurSel(row);
    // After a change of generation, row and item may point to destroyed objects and must not be
    // touched.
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
        // The pressed cell and the capture are set before OnClickValue, since that call may open a
        // drop-down through EditItem, which clears both again. Setting them afterwards would leave
        // the grid holding the capture while the list is open.
        m_pPressedItem = item;
        SetCapture();
        item->OnClickValue(WM_LBUTTONDOWN, point);
    }
}

void CBCGPGridCtrl::OnLButtonUp(UINT, CPoint point)
{
    if (GetCapture() == this)
        ReleaseCapture();
    // The member is reset before OnColumnResized runs, and a width that ended where it began is
    // not reported.
    if (const int column = std::exchange(m_nResizeColumn, -1); column >= 0)
    {
        if (column < int(m_columns.size()) && m_columns[std::size_t(column)].width != m_nResizeStartWidth)
            OnColumnResized(column, m_nResizeStartWidth, m_columns[std::size_t(column)].width);
        return;
    }
    if (const int column = m_nDragColumn; column >= 0)
    {
        // The position must be found before m_nDragColumn is cleared, because DropPositionAt uses
        // that member to leave the column out.
        const int position = DropPositionAt(point.x); // counts with the dragged column left out
        m_nDragColumn = -1;
        m_nDropPosition = -1;
        if (!std::exchange(m_bDraggingColumn, false))
        {
            SortByHeader(column);
            return;
        }
        std::vector<int> order = DisplayOrder();
        // With the order 0, 1, 2, 3, dragging column 1 to position 2 leaves 0, 2, 3 and then gives
        // 0, 2, 1, 3.
        std::erase(order, column);
        order.insert(order.begin() + std::clamp(position, 0, int(order.size())), column);
        const std::vector<int> before = DisplayOrder();
        if (order != before && SetColumnOrderArray(int(order.size()), order.data()))
            OnColumnOrderChanged();
        Invalidate(FALSE);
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
        // Only a release over the pressed cell is passed on; anywhere else the press is cancelled
        // and the cell's button comes up.
        if (item == pressed)
            pressed->OnClickValue(WM_LBUTTONUP, point);
        else
        {
            pressed->m_bButtonIsDown = FALSE;
            pressed->Redraw();
        }
    }
}

void CBCGPGridCtrl::SortByHeader(int column)
{
    if (!(m_dwHeaderFlags & BCGP_GRID_HEADER_SORT) || column < 0 || column >= int(m_columns.size()))
        return;
    // A second click on the sorted column reverses its direction, while another column starts
    // ascending.
    Sort(column, column == m_nSortColumn ? !m_bSortAscending : TRUE);
    OnSortChanged();
}

// The second press of a quick pair arrives here instead of in OnLButtonDown, so it is handed on;
// otherwise fast clicks on an arrow or a check box would lose every other one.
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
        // The width is worked out from the press point, not from the last move, so the edge finds
        // the pointer again after reaching the minimum. A width of 100 pressed at x 250 becomes 30
        // at x 180 and stays at 16 from x 166 down.
        SetColumnWidth(m_nResizeColumn, std::max(kMinColumnWidth, m_nResizeStartWidth + point.x - m_nResizeStartX));
        Invalidate(FALSE);
        return;
    }
    if (m_nDragColumn >= 0)
    {
        constexpr int kDragDistance = 4;
        // Four pixels still count as a click, five start the drag. Once set, the flag stays on
        // even if the pointer comes back.
        if (std::abs(point.x - m_nDragStartX) > kDragDistance)
            m_bDraggingColumn = true;
        if (m_bDraggingColumn)
        {
            // DropPositionAt leaves the dragged column out; a check box column stays first.
            m_nDropPosition = DropPositionAt(point.x);
            Invalidate(FALSE);
        }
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
        // This reverses the thumb formula in PlaceRows. A bar of 200 with a thumb of 64 leaves 100
        // pixels of travel, so an offset of 50 with MaxScroll 300 scrolls to 150. SetScrollPos
        // clamps offsets beyond the ends.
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
        // TrackToolTip records the cell itself; here it is recorded so that further moves over the
        // same cell return early.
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
    // Without a current row in the list the index is -1, and both Down and Up then lead to the
    // first row. Rows of collapsed groups are not in m_visible, so the keys pass over them.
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

