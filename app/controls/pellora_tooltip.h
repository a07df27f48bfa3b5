// CPelloraTooltip: the tooltip bubble pages place on themselves: a frame of
// nine skin pictures (one corner drawn as a pointer), a word-wrapped text and
// a bottom line "Click here to turn off tooltips." behind a small check box.
// The window is cut to the frame: pure black frame pixels are not part of it.
// A click tells the parent (PLM_HIDETOOLTIP) to hide the bubbles, and to turn
// tooltips off when the click was on the bottom line.
#pragma once

#include <memory>
#include <string>

#include "ui/controls.h"
#include "ui/kit.h"

class CPelloraTextRenderer;

// Sent to the bubble's parent on a release over the bubble: wParam 1 when the
// user asks to turn tooltips off, 0 otherwise; lParam 0.
extern const UINT PLM_HIDETOOLTIP;

class CPelloraTooltip : public CStatic
{
    DECLARE_DYNCREATE(CPelloraTooltip)
public:
    static constexpr UINT_PTR kHideTimer = 1001;
    // Where the pointer corner is.
    enum Corner
    {
        TopLeft = 0,
        BottomLeft = 1,
        TopRight = 2,
        BottomRight = 3,
    };
    // The nine frame parts, in layout order.
    enum Part
    {
        PartTopLeft,
        PartTopMiddle,
        PartTopRight,
        PartMiddleLeft,
        PartCentre,
        PartMiddleRight,
        PartBottomLeft,
        PartBottomMiddle,
        PartBottomRight,
        PartCount
    };

    explicit CPelloraTooltip(int corner = BottomRight);
    ~CPelloraTooltip() override;

    // Sets the text and (when both sides are at least the skin size) the
    // size, lays the parts out, sizes and shapes the window. Once, after creation.
    void SetText(const char16_t* text, SIZE* size);
    // Hides the bubble after ms (-1: stays).
    void ShowFor(int ms);

    CSize GetSize() const { return m_size; }
    const CRect& GetPartRect(int part) const { return m_partRects[part]; }
    const CRect& GetCheckRect() const { return m_checkRect; }
    bool IsHot() const { return m_bHot; }

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnShowWindow(BOOL show, UINT status);
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void LoadPart(int part, const char* key);
    void Layout();
    void DrawParts(CDC* dc);
    void ReleaseCache();

    bool m_bHot = false;
    CPelloraTextRenderer* m_pTextRenderer = nullptr;
    CPelloraTextRenderer* m_pLinkRenderer = nullptr;
    std::u16string m_text;
    CPoint m_margin{40, 44};
    std::unique_ptr<CDC> m_pCacheDC;
    CBitmap m_cacheBitmap;
    CBitmap* m_pPreviousBitmap = nullptr;
    CBCGPToolBarImages m_parts[PartCount];
    CBCGPToolBarImages m_check;
    CRect m_partRects[PartCount];
    CRect m_checkRect;
    CSize m_size;
};
