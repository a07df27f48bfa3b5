// CPelloraInfoBox: a filled panel listing text lines, each behind a small
// coloured square, stacked or side by side: the legends of the device-contents
// and install pages.
#pragma once

#include <string>
#include <vector>

#include "ui/controls.h"

class CPelloraInfoBox : public CStatic
{
    DECLARE_DYNAMIC(CPelloraInfoBox)
public:
    struct LINE
    {
        COLORREF marker;
        std::u16string text;
    };

    // Non-zero orientation lays the lines side by side, zero stacks them.
    explicit CPelloraInfoBox(int orientation = 0);

    void AddText(COLORREF marker, const std::u16string& text);
    void ClearLines() { m_lines.clear(); }
    void SetColors(COLORREF fill, COLORREF markerBorder, COLORREF text);
    void SetOrientation(int orientation) { m_nOrientation = orientation; }
    const std::vector<LINE>& GetLines() const { return m_lines; }
    // The cell of line index in an item of the size: a share of its width or height.
    CRect GetCellRect(const CRect& item, size_t index) const;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

private:
    std::vector<LINE> m_lines;
    int m_nOrientation;
    COLORREF m_clrFill;
    COLORREF m_clrMarkerBorder = 0;
    COLORREF m_clrText = 0;
    int m_nMarkerSize = 15;
    int m_nMarkerMargin = 8;
};
