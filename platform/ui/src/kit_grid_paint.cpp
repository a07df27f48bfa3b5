// How the grid paints: header, rows, group rows with their buttons, check boxes and the scroll bar; the
// visual manager's grid hooks.
#include "kit_grid_internal.h"
#include "ui/kit.h"
#include "ui/kit_grid.h"

#include <algorithm>

using ui_grid::kScrollBarWidth;

namespace
{
// COLORREF(-1) marks a colour that was not set, so the system or theme colour passed as fallback
// takes its place. Any other value, black included, is used as it is.
COLORREF Or(COLORREF colour, COLORREF fallback)
{
    return colour == COLORREF(-1) ? fallback : colour;
}

// A small solid triangle pointing up (dir -1) or down (dir 1), centred in rect.
void DrawArrow(CDC& dc, const CRect& rect, int dir, COLORREF colour)
{
    const int cx = rect.CenterPoint().x, cy = rect.CenterPoint().y;
    // The rows are 1, 3, 5 and 7 pixels wide. With cy 10 and dir 1 the tip lies at y 12 and the
    // widest row at y 9; with dir -1 they lie at 8 and 11.
    for (int i = 0; i < 4; ++i)
    {
        // The tip row (one pixel wide) lies on the side the arrow points to.
        const int y = cy - dir * (i - 2);
        dc.FillSolidRect(cx - i, y, 2 * i + 1, 1, colour);
    }
}
} // namespace

// --- the visual manager's defaults

void CBCGPVisualManager::OnFillGridBackground(CDC* dc, CRect rect)
{
    dc->FillSolidRect(&rect, GetSysColor(COLOR_WINDOW));
}

// State 1 draws a tick and state 2 a filled inner square; any other value leaves the box empty.
void CBCGPVisualManager::OnDrawGridCheckBox(CDC* dc, CRect rect, int state)
{
    // The box is at most 13 pixels and shrinks to the shorter side of the cell, so a cell of 40 by
    // 10 gets a box of 10.
    const int size = std::min({13, rect.Width(), rect.Height()});
    CRect box(rect.CenterPoint().x - size / 2, rect.CenterPoint().y - size / 2, 0, 0);
    box.right = box.left + size;
    box.bottom = box.top + size;
    dc->FillSolidRect(&box, GetSysColor(COLOR_WINDOW));
    dc->Draw3dRect(&box, globalData.clrBarShadow, globalData.clrBarShadow);
    if (state == 2)
    {
        CRect inner = box;
        // Three pixels come off each side, so a full box of 13 keeps a square of 7 in the middle.
        inner.DeflateRect(3, 3);
        dc->FillSolidRect(&inner, globalData.clrBarShadow);
    }
    else if (state == 1)
    {
        // A tick: down from the left third, then up to the right.
        const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
        // In a box of 13 the short stroke covers columns 3 to 5 and the long one columns 6 to 10,
        // its top rising from row 6 to row 2. With a size of 8 or less the second loop does not
        // run and only the short stroke remains.
        const int x = box.left + 3, y = box.top + size / 2 - 1;
        for (int i = 0; i < 3; ++i)
            dc->FillSolidRect(x + i, y + i, 1, 3, ink);
        for (int i = 0; i < size - 8; ++i)
            dc->FillSolidRect(x + 3 + i, y + 1 - i, 1, 3, ink);
    }
}

// The pressed look comes from swapping the light and dark edges and moving the label one pixel
// down and right. The two unnamed parameters have no effect in this default.
void CBCGPVisualManager::OnDrawGridColorBox(CDC* dc, CRect rect, int pressed, const CString& label,
                                            COLORREF colour, int highlighted, int,
                                            const BCGP_GRID_COLOR_DATA*)
{
    dc->FillSolidRect(&rect, Or(colour, globalData.clrBarFace));
    if (pressed)
        dc->Draw3dRect(&rect, globalData.clrBarDkShadow, globalData.clrBarHilite);
    else
        dc->Draw3dRect(&rect, globalData.clrBarHilite, globalData.clrBarDkShadow);
    if (highlighted)
    {
        CRect inner = rect;
        inner.DeflateRect(1, 1);
        dc->Draw3dRect(&inner, globalData.clrBarLight, globalData.clrBarShadow);
    }
    // The text colour and background mode are kept and put back below, so that the caller's later
    // text is not affected by the button.
    const COLORREF old = dc->SetTextColor(globalData.clrBtnText);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    CRect text = rect;
    if (pressed)
        text.OffsetRect(1, 1);
    dc->DrawText(label, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(old);
}

// --- the grid

void CBCGPGridCtrl::OnPaint()
{
    // This comes first because everything below reads the placed range, the row rectangles and the
    // scroll bar rectangle.
    EnsureLayout();
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Without a font of its own the grid draws with the one already in the DC, and there is then
    // nothing to select back at the end.
    CFont* oldFont = m_pFont ? dc.SelectObject(m_pFont) : nullptr;
    dc.SetBkMode(TRANSPARENT);

    CRect clip;
    dc.GetClipBox(&clip);
    const int top = client.top + GetHeaderHeight();
    int bottom = top;
    // This is where the last row ends in client coordinates. With a header of 20, content of 300
    // and a scroll position of 50 it is 270. It never goes above the header's lower edge, and an
    // empty grid leaves it there.
    if (!m_visible.empty())
        bottom = std::max(top, top + ContentHeight() - m_nScrollPos);
    // Only the placed rows are visited, and the end is capped by the size of m_visible so that the
    // index stays valid.
    for (int i = m_nPlacedBegin; i < std::min(m_nPlacedEnd, int(m_visible.size())); ++i)
    {
        CBCGPGridRow* row = m_visible[std::size_t(i)];
        // Rows wholly above or below the area to be repainted are skipped; touching its edge does
        // not count as overlapping.
        if (row->m_rect.bottom <= clip.top || row->m_rect.top >= clip.bottom)
            continue;
        // This tells OnDrawItem the row's position, which saves it a search through m_visible for
        // each row.
        m_nPaintIndex = i;
        const int saved = dc.SaveDC();
        // A row scrolled partly under the header must not paint above top. The clip is set anew
        // for each row, and RestoreDC removes it together with whatever else OnDrawItem changed in
        // the DC.
        dc.IntersectClipRect(client.left, top, client.right, client.bottom);
        OnDrawItem(&dc, row);
        dc.RestoreDC(saved);
    }
    // Outside this loop the index is -1, which makes OnDrawItem look the row up by itself.
    m_nPaintIndex = -1;
    // The empty area below the rows ends at the scroll bar when there is one, since the bar paints
    // its own background.
    const int right = m_rectScrollVert.IsRectEmpty() ? client.right : m_rectScrollVert.left;
    if (bottom < client.bottom)
        CBCGPVisualManager::GetInstance()->OnFillGridBackground(
            &dc, CRect(client.left, std::max(bottom, top), right, client.bottom));
    if (m_bHeader)
        PaintHeader(dc, client);
    if (!m_rectScrollVert.IsRectEmpty())
        PaintScrollBar(dc);
    if (oldFont)
        dc.SelectObject(oldFont);
}

// Columns are laid out from left to right in display order, starting after the group indent when
// the grid is grouped, so that the headers line up with cells that are indented the same way.
void CBCGPGridCtrl::PaintHeader(CDC& dc, const CRect& client)
{
    const int h = GetHeaderHeight();
    CRect band(client.left, client.top, client.right, client.top + h);
    const BCGP_GRID_COLOR_DATA::ColorData& hc = m_colours.m_HeaderColors;
    // Draw reports whether it painted the band. If it did not, the plain header colour is used, or
    // the bar face colour when that is not set either.
    if (!hc.Draw(&dc, band, TRUE))
        dc.FillSolidRect(&band, Or(m_colours.m_clrHeader, globalData.clrBarFace));
    int x = client.left + (m_groupColumns.empty() ? 0 : m_nGroupIndent);
    const COLORREF text = Or(hc.m_clrText, globalData.clrBarText);
    const COLORREF line = Or(hc.m_clrBorder, globalData.clrBarShadow);
    const std::vector<int> order = DisplayOrder();
    for (const int c : order)
    {
        const Column& col = m_columns[std::size_t(c)];
        CRect r(x, band.top, x + col.width, band.bottom);
        x += col.width;
        // Dividers stand between headers; the last header runs on to the band's end.
        if (c != order.back())
            dc.FillSolidRect(r.right - 1, r.top + 3, 1, std::max(0, r.Height() - 6), line);
        // The test stands after x has moved on and the divider is drawn, so a check column or a
        // nameless one still takes up its width.
        if (col.checkColumn || col.name.IsEmpty())
            continue;
        CRect t = r;
        t.DeflateRect(4, 0);
        if (m_bMarkSorted && c == m_nSortColumn)
        {
            // The arrow gets the last 10 pixels and the text ends 12 pixels before the edge, so a
            // long name is cut with an ellipsis before it reaches the arrow. Ascending order
            // points up.
            DrawArrow(dc, CRect(t.right - 10, t.top, t.right, t.bottom), m_bSortAscending ? -1 : 1, text);
            t.right -= 12;
        }
        dc.SetTextColor(text);
        const UINT align = col.headerAlign == HDF_CENTER  ? DT_CENTER
                           : col.headerAlign == HDF_RIGHT ? DT_RIGHT
                                                          : DT_LEFT;
        dc.DrawText(col.name, &t, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    dc.FillSolidRect(band.left, band.bottom - 1, band.Width(), 1, line);
    if (m_bDraggingColumn && m_nDropPosition >= 0)
    {
        // Where the dragged column would land: a bar in the selection colour across the header.
        const COLORREF mark = Or(m_colours.m_SelColors.m_clrBackground, GetSysColor(COLOR_HIGHLIGHT));
        const int at = client.left + DropMarkX(m_nDropPosition);
        // The bar is two pixels wide and centred on the drop position. At the far left, at - 1
        // would fall outside the band, so it is held at the band's edge.
        dc.FillSolidRect(std::max(int(band.left), at - 1), band.top, 2, band.Height(), mark);
    }
}

// The layers go from back to front: indent strip, row band, cells, grid lines, then the focus mark
// or frame. A step moved forward would be painted over by the ones after it.
void CBCGPGridCtrl::OnDrawItem(CDC* dc, CBCGPGridRow* row)
{
    if (row->m_bGroup)
    {
        PaintGroupRow(*dc, row);
        return;
    }
    const bool selected = IsRowSelected(row);
    // Even and odd count from the top of what is shown.
    std::ptrdiff_t index = m_nPaintIndex;
    // The index left by OnPaint is used only if it really refers to this row; otherwise the row is
    // searched for, which takes time in proportion to the number of visible rows.
    if (index < 0 || index >= std::ptrdiff_t(m_visible.size()) || m_visible[std::size_t(index)] != row)
        index = std::find(m_visible.begin(), m_visible.end(), row) - m_visible.begin();
    // The first row has index 0 and so counts as even. Group rows in m_visible count too, so the
    // banding does not start afresh after each group.
    const bool odd = (index & 1) != 0;
    CRect rect = row->m_rect;
    const int indent = m_groupColumns.empty() ? 0 : m_nGroupIndent;
    if (indent > 0)
    {
        CRect left(rect.left, rect.top, rect.left + indent, rect.bottom);
        if (!m_colours.m_LeftOffsetColors.Draw(dc, left, TRUE))
            dc->FillSolidRect(&left, Or(m_colours.m_clrBackground, GetSysColor(COLOR_WINDOW)));
        // From here on rect excludes the indent strip, so the band, the selection, the horizontal
        // line and the focus mark all begin to the right of it.
        rect.left += indent;
    }
    COLORREF text = Or(m_colours.m_clrText, GetSysColor(COLOR_WINDOWTEXT));
    // Selection takes precedence over the odd and even bands.
    const BCGP_GRID_COLOR_DATA::ColorData& band = selected ? m_colours.m_SelColors
                                                  : odd    ? m_colours.m_OddColors
                                                           : m_colours.m_EvenColors;
    // A band that draws itself may also bring its own text colour. If it draws nothing, a selected
    // row falls back to the system highlight with white text, and other rows to the grid
    // background.
    if (band.Draw(dc, rect, FALSE))
        text = Or(band.m_clrText, text);
    else if (selected)
    {
        dc->FillSolidRect(&rect, GetSysColor(COLOR_HIGHLIGHT));
        text = RGB(255, 255, 255);
    }
    else
        dc->FillSolidRect(&rect, Or(m_colours.m_clrBackground, GetSysColor(COLOR_WINDOW)));

    const std::vector<int> order = DisplayOrder();
    // The last shown column is taken from the display order, because after columns are moved it
    // need not have the highest index.
    const int lastShown = order.empty() ? -1 : order.back();
    // Cells are visited by column index, not in display order; each cell's own rectangle says
    // where it goes. Both sizes are checked because a row may hold fewer or more items than there
    // are columns.
    for (std::size_t c = 0; c < row->m_items.size() && c < m_columns.size(); ++c)
    {
        CBCGPGridItem* item = row->m_items[c].get();
        const CRect r = item->m_rect;
        if (r.IsRectEmpty())
            continue;
        // Each cell is clipped to its rectangle so that its value cannot run into the next one.
        // The clip is lifted again before the line is drawn.
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(&r);
        if (m_columns[c].checkColumn)
            PaintCheck(*dc, row, r);
        else
        {
            dc->SetTextColor(text);
            item->OnDrawValue(dc, r);
        }
        dc->RestoreDC(saved);
        // Lines stand between cells, none after the last shown column (as in the header).
        if (m_colours.m_clrVertLine != COLORREF(-1) && int(c) != lastShown)
            dc->FillSolidRect(r.right - 1, r.top, 1, r.Height(), m_colours.m_clrVertLine);
    }
    if (m_colours.m_clrHorzLine != COLORREF(-1))
        dc->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, m_colours.m_clrHorzLine);
    // Several rows may be selected, but only the current one gets the focus mark or the frame.
    if (selected && m_bSelectionBorder && row == m_pCurRow)
    {
        // While the grid has the keyboard focus its current row carries the focus mark; otherwise a
        // selection colour set with a border frames it in that colour (the cells cover the band's own
        // frame).
        if (CWnd::GetFocus() == this)
            CBCGPVisualManager::GetInstance()->OnDrawFocusRect(dc, rect);
        else if (m_colours.m_SelColors.m_clrBorder != COLORREF(-1))
        {
            CBrush border(m_colours.m_SelColors.m_clrBorder);
            dc->FrameRect(&rect, &border);
        }
    }
}

void CBCGPGridCtrl::PaintCheck(CDC& dc, CBCGPGridRow* row, CRect rect)
{
    CBCGPVisualManager::GetInstance()->OnDrawGridCheckBox(&dc, rect, row->m_nCheck);
}

// Besides painting, this stores the button's place in row->m_rectButton, so that rectangle is only
// as recent as the row's last paint.
void CBCGPGridCtrl::PaintGroupRow(CDC& dc, CBCGPGridRow* row)
{
    const bool selected = IsRowSelected(row);
    const BCGP_GRID_COLOR_DATA::ColorData& colours =
        selected ? m_colours.m_GroupSelColors : m_colours.m_GroupColors;
    CRect rect = row->m_rect;
    COLORREF text = Or(colours.m_clrText, globalData.clrBarText);
    if (!colours.Draw(&dc, rect, FALSE))
    {
        // When the colour set draws nothing, the selected row gets the system highlight and white
        // text, which the expand box and the caption then use as well.
        dc.FillSolidRect(&rect, selected ? GetSysColor(COLOR_HIGHLIGHT) : globalData.clrBarLight);
        if (selected)
            text = RGB(255, 255, 255);
    }
    // The expand box: a framed square with a minus, and a plus while collapsed.
    const int size = 9;
    // The box is centred in the group indent: with an indent of 17 it starts 4 pixels from the
    // left.
    CRect box(rect.left + (m_nGroupIndent - size) / 2, rect.CenterPoint().y - size / 2, 0, 0);
    box.right = box.left + size;
    box.bottom = box.top + size;
    dc.FillSolidRect(&box, GetSysColor(COLOR_WINDOW));
    dc.Draw3dRect(&box, globalData.clrBarShadow, globalData.clrBarShadow);
    // In the box of 9 the bar is 5 pixels long, two pixels in from each side on the middle row.
    // The upright bar below has the same length and turns the minus into a plus.
    dc.FillSolidRect(box.left + 2, box.top + size / 2, size - 4, 1, text);
    if (!row->m_bExpanded)
        dc.FillSolidRect(box.left + size / 2, box.top + 2, 1, size - 4, text);

    CRect caption(rect.left + m_nGroupIndent + 2, rect.top, rect.right - 4, rect.bottom);
    // Cleared first, so that a row without a button does not keep the rectangle of an earlier one.
    row->m_rectButton.SetRectEmpty();
    if (row->m_bHasButton)
    {
        // Text 40 wide gives 64 and is raised to 80; text 100 wide gives 124. In a narrow row the
        // left edge stops at the caption's start, so the button becomes smaller than this width.
        const int width = std::max(80, int(dc.GetTextExtent(row->m_strButton).cx) + 24);
        row->m_rectButton =
            CRect(std::max(caption.left, rect.right - width - 6), rect.top, rect.right - 6, rect.bottom);
        // The caption gives way to the button and ends 4 pixels before it.
        caption.right = row->m_rectButton.left - 4;
        const bool pressed = m_pPressedGroupButton == row;
        CBCGPVisualManager::GetInstance()->OnDrawGridColorBox(
            &dc, row->m_rectButton, pressed ? 1 : 0, row->m_strButton, row->m_clrButton, 0, 0, &m_colours);
    }
    dc.SetTextColor(text);
    dc.DrawText(row->m_strName, &caption,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (m_colours.m_clrHorzLine != COLORREF(-1))
        dc.FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, m_colours.m_clrHorzLine);
}

// The pressed part is numbered 0 for the track, 1 for the upper button, 2 for the thumb and 3 for
// the lower button. The track covers the whole bar and therefore has to be drawn first.
void CBCGPGridCtrl::PaintScrollBar(CDC& dc)
{
    const CRect& sb = m_rectScrollVert;
    const int maxScroll = MaxScroll();
    DrawScrollPart(dc, BCGPSCROLLBAR_DRAW_INFO::Track, sb, FALSE, FALSE, m_nScrollPressedPart == 0);
    DrawScrollPart(dc, BCGPSCROLLBAR_DRAW_INFO::Button,
                   CRect(sb.left, sb.top, sb.right, sb.top + kScrollBarWidth), TRUE, FALSE,
                   m_nScrollPressedPart == 1);
    DrawScrollPart(dc, BCGPSCROLLBAR_DRAW_INFO::Button,
                   CRect(sb.left, sb.bottom - kScrollBarWidth, sb.right, sb.bottom), FALSE, FALSE,
                   m_nScrollPressedPart == 3);
    // The thumb is left out when there is nothing to scroll or it has no area; the track and
    // buttons are still drawn.
    if (maxScroll > 0 && !m_rectThumb.IsRectEmpty())
        DrawScrollPart(dc, BCGPSCROLLBAR_DRAW_INFO::Thumb, m_rectThumb, FALSE, FALSE,
                       m_nScrollPressedPart == 2);
}

void CBCGPGridCtrl::DrawScrollPart(CDC& dc, int part, CRect rect, BOOL first, BOOL highlighted, BOOL pressed)
{
    // In this style the drawing is left to whoever handles the message, and none of the built-in
    // drawing below takes place.
    if (m_nScrollBarStyle == 3)
    {
        BCGPSCROLLBAR_DRAW_INFO info;
        info.pDC = &dc;
        info.nPart = part;
        info.rect = rect;
        info.bFirst = first;
        info.bHorz = FALSE;
        info.bHighlighted = highlighted;
        info.bPressed = pressed;
        info.bDisabled = !IsWindowEnabled();
        // SendMessage returns only after the message is handled, so info can live on the stack. A
        // handler must not keep the pointer.
        SendMessage(BCGM_ON_DRAW_SCROLLBAR, 0, reinterpret_cast<LPARAM>(&info));
        return;
    }
    switch (part)
    {
    case BCGPSCROLLBAR_DRAW_INFO::Track:
        dc.FillSolidRect(&rect, globalData.clrBarLight);
        break;
    case BCGPSCROLLBAR_DRAW_INFO::Button:
        dc.FillSolidRect(&rect, globalData.clrBarFace);
        dc.Draw3dRect(&rect, pressed ? globalData.clrBarShadow : globalData.clrBarHilite,
                      globalData.clrBarShadow);
        DrawArrow(dc, rect, first ? -1 : 1, globalData.clrBarText);
        break;
    // Everything but the track and the buttons is drawn as the thumb.
    default:
        dc.FillSolidRect(&rect, pressed ? globalData.clrBarShadow : globalData.clrBarFace);
        dc.Draw3dRect(&rect, globalData.clrBarHilite, globalData.clrBarDkShadow);
        break;
    }
}
