/*
 * Draws a legend in one pass over its lines: each line gets an equal cell of the panel, with a
 * bordered colour square near the cell's top left and the text beside it. All drawing goes to a
 * memory bitmap that is copied to the screen at the end. The setters just store values, so a
 * visible panel shows a change at its next repaint.
 */
#include "controls/pellora_info_box.h"

#include "controls/skin_values.h"
#include "skin/skin_resources.h"

IMPLEMENT_DYNAMIC(CPelloraInfoBox, CStatic)

CPelloraInfoBox::CPelloraInfoBox(int orientation)
    : m_nOrientation(orientation), m_clrFill(SkinColor("login_background", 0xF2EBD7))
{
}

void CPelloraInfoBox::AddText(COLORREF marker, const std::u16string& text)
{
    m_lines.push_back({marker, text});
}

void CPelloraInfoBox::SetColors(COLORREF fill, COLORREF markerBorder, COLORREF text)
{
    m_clrFill = fill;
    m_clrMarkerBorder = markerBorder;
    m_clrText = text;
}

CRect CPelloraInfoBox::GetCellRect(const CRect& item, size_t index) const
{
    if (m_lines.empty())
        return CRect();
    const unsigned n = unsigned(m_lines.size());
    const int i = int(index);
    if (m_nOrientation != 0)
    {
        const int w = int(unsigned(item.Width()) / n);
        return CRect(item.left + i * w, item.top, item.left + (i + 1) * w, item.bottom);
    }
    // The division drops the remainder: 3 lines in a height of 100 get 33 each, and the last pixel
    // row stays plain fill.
    const int h = int(unsigned(item.Height()) / n);
    return CRect(item.left, item.top + i * h, item.right, item.top + (i + 1) * h);
}

void CPelloraInfoBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!dc)
        return;
    const CRect item(dis->rcItem);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(dc, item.Width(), item.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    const CRect area(0, 0, item.Width(), item.Height());
    mem.FillSolidRect(&area, m_clrFill);

    CFont* font = g_SkinResources ? g_SkinResources->buttonfont : nullptr;
    CFont* oldFont = font ? mem.SelectObject(font) : nullptr;
    mem.SetTextColor(m_clrText);
    mem.SetBkColor(m_clrFill);
    CBrush border(m_clrMarkerBorder);
    for (size_t i = 0; i < m_lines.size(); ++i)
    {
        const CRect cell = GetCellRect(area, i);
        const CPoint at = cell.TopLeft() + CPoint(m_nMarkerMargin, m_nMarkerMargin);
        const CRect marker(at.x, at.y, at.x + m_nMarkerSize, at.y + m_nMarkerSize);
        mem.FillSolidRect(&marker, m_lines[i].marker);
        mem.FrameRect(&marker, &border);
        // With the default size 15 and margin 8 the text starts 31 pixels into the cell, past the
        // square and a margin on both sides of it.
        CRect text(cell.left + m_nMarkerSize + 2 * m_nMarkerMargin, cell.top, cell.right, cell.bottom);
        const std::u16string& s = m_lines[i].text;
        // A line too long for its cell ends in an ellipsis rather than running into the next one.
        mem.DrawText(s.c_str(), int(s.size()), &text,
                     DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (oldFont)
        mem.SelectObject(oldFont);
    dc->BitBlt(item.left, item.top, item.Width(), item.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the DC, being declared after it, so it must be selected out
    // by then.
    mem.SelectObject(old);
}
