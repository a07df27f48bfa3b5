// CPelloraMenuButton: a drop-down button (a click opens its menu) painted like
// the skinned push button, with the drop-down arrow at its right edge.
#pragma once

#include "ui/kit_popup.h"

class CPelloraTextRenderer;

class CPelloraMenuButton : public CBCGPMenuButton
{
    DECLARE_DYNAMIC(CPelloraMenuButton)
public:
    CPelloraMenuButton();
    ~CPelloraMenuButton() override;

    CPelloraTextRenderer* GetTextRenderer() const { return m_pTextRenderer; }
    // The arrow's look for the item state and the skin colour "combobox_arrow":
    // grey when disabled, else black or white by the colour's red part alone.
    static CBCGPMenuImages::IMAGE_STATE ArrowState(UINT itemState, COLORREF arrowColour);
    // Where the arrow goes in the item rectangle.
    static CRect ArrowRect(const CRect& item);

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void OnDraw(CDC* dc, const CRect& rect, UINT state) override;

private:
    CPelloraTextRenderer* m_pTextRenderer;
};
