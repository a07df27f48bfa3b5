// The kit's scroll bar: a scroll bar control whose owner may paint every part of it.
#pragma once

#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/kit_scrollbar_draw.h"

enum BCGP_SB_STYLE
{
    BCGP_SBSTYLE_DEFAULT = 0,
    BCGP_SBSTYLE_VISUAL_MANAGER = 1,
    BCGP_SBSTYLE_VISUAL_MANAGER_FRAME = 2,
    // Each part (track, first and second button, thumb) is painted by the owner through
    // BCGM_ON_DRAW_SCROLLBAR.
    BCGP_SBSTYLE_OWNER_DRAW = 3,
};

class CBCGPScrollBar : public CScrollBar
{
    DECLARE_DYNAMIC(CBCGPScrollBar)
public:
    void SetVisualStyle(int style);
    int GetVisualStyle() const { return m_nStyle; }
    // Rectangles of the parts in client coordinates: the two buttons are square at the ends, the thumb
    // is as long as the page is of the whole range (at least 8 pixels), the track lies between the buttons.
    CRect GetButtonRect(BOOL first) const;
    CRect GetTrackRect() const;
    CRect GetThumbRect() const;
    BOOL IsHorizontal() const;

protected:
    bool PaintsThroughMessages() const override { return m_nStyle == BCGP_SBSTYLE_OWNER_DRAW; }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void DrawPart(CDC* dc, int part, const CRect& rect, BOOL first, CPoint cursor, bool sliderDown);
    int m_nStyle = BCGP_SBSTYLE_DEFAULT;
};
