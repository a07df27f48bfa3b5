/*
 * Builds a bubble from nine skin pictures, corners at their own size with stretched edges and
 * centre, and draws its text and a bottom line with a check mark inside. SetText is the central
 * step: it sets up both renderers, lays out the parts and, once the window exists, sizes it and
 * clips it to the drawn shape. Painting uses the same rectangles, and mouse releases are reported
 * to the parent by message. ShowFor merely starts the hide timer; it does not show the window.
 */
#include "controls/pellora_tooltip.h"

#include "controls/parent_background.h"
#include "controls/skin_values.h"
#include "skin/pellora_text_renderer.h"
#include "skin/skin_resources.h"

// The number is given out at run time and is the same for every window that registers this string,
// so a receiver has to register the same text rather than use a constant.
const UINT PLM_HIDETOOLTIP = RegisterWindowMessage(u"PLM_HIDETOOLTIP");

IMPLEMENT_DYNCREATE(CPelloraTooltip, CStatic)

BEGIN_MESSAGE_MAP(CPelloraTooltip, CStatic)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SHOWWINDOW()
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace
{
// The bottom line, in the user's language (mode 0 translates it).
constexpr const char16_t* kTurnOffText = u"Click here to turn off tooltips.";
constexpr int kCheckSize = 13;
// The same colour as RGB(83, 95, 109): a COLORREF holds red in its lowest byte and blue above
// green.
constexpr COLORREF kDefaultTextColour = 0x6D5F53;

using Align = CBCGPToolBarImages;
// How each part sits in its rectangle: at its edge or stretched.
constexpr int kAlign[CPelloraTooltip::PartCount][2] = {
    {Align::ImageAlignHorzLeft, Align::ImageAlignVertTop},
    {Align::ImageAlignHorzStretch, Align::ImageAlignVertTop},
    {Align::ImageAlignHorzRight, Align::ImageAlignVertTop},
    {Align::ImageAlignHorzLeft, Align::ImageAlignVertStretch},
    {Align::ImageAlignHorzStretch, Align::ImageAlignVertStretch},
    {Align::ImageAlignHorzRight, Align::ImageAlignVertStretch},
    {Align::ImageAlignHorzLeft, Align::ImageAlignVertBottom},
    {Align::ImageAlignHorzStretch, Align::ImageAlignVertBottom},
    {Align::ImageAlignHorzRight, Align::ImageAlignVertBottom},
};
} // namespace

CPelloraTooltip::CPelloraTooltip(int corner)
    : m_size(SkinPosition("tooltip_width", 250), SkinPosition("tooltip_height", 150))
{
    // The corner named by the argument gets its "_pipe" picture; a value that matches none leaves
    // all four plain.
    LoadPart(PartTopLeft, corner == TopLeft ? "tooltip_tl_pipe" : "tooltip_tl");
    LoadPart(PartTopMiddle, "tooltip_tm");
    LoadPart(PartTopRight, corner == TopRight ? "tooltip_tr_pipe" : "tooltip_tr");
    LoadPart(PartMiddleLeft, "tooltip_ml");
    LoadPart(PartCentre, "tooltip_center");
    LoadPart(PartMiddleRight, "tooltip_mr");
    LoadPart(PartBottomLeft, corner == BottomLeft ? "tooltip_bl_pipe" : "tooltip_bl");
    LoadPart(PartBottomMiddle, "tooltip_bm");
    LoadPart(PartBottomRight, corner == BottomRight ? "tooltip_br_pipe" : "tooltip_br");
    // Normal and pressed side by side (a skin may give more state frames).
    LoadSkinStrip(m_check, SkinImagePath("tooltip_check"), SkinImageFrames("tooltip_check", 2));
}

CPelloraTooltip::~CPelloraTooltip()
{
    if (IsWindow())
        KillTimer(kHideTimer);
    ReleaseCache();
    delete m_pTextRenderer;
    delete m_pLinkRenderer;
}

void CPelloraTooltip::LoadPart(int part, const char* key)
{
    // A picture that fails to load leaves an empty rectangle, so its width and height count as 0
    // in Layout.
    m_partRects[part].SetRectEmpty();
    if (LoadSkinStrip(m_parts[part], SkinImagePath(key), 1))
    {
        const CSize s = m_parts[part].GetImageSize();
        m_partRects[part] = CRect(0, 0, s.cx, s.cy);
    }
}

void CPelloraTooltip::SetText(const char16_t* text, SIZE* size)
{
    // The size is taken if neither side shrinks: at 250 x 150, a request of 300 x 100 is ignored
    // as a whole. A larger size stays for later calls.
    if (size && size->cx >= m_size.cx && size->cy >= m_size.cy)
        m_size = CSize(size->cx, size->cy);
    m_text = text ? text : u"";

    CFont* font = g_SkinResources ? g_SkinResources->buttonfont : nullptr;
    CFont* small = g_SkinResources ? g_SkinResources->buttonfont_small : nullptr;
    CFont* second = g_SkinResources ? g_SkinResources->btnsubfont : nullptr;
    const COLORREF colour = SkinColor("button_text", kDefaultTextColour);
    constexpr int all = 0x1F;
    if (!m_pTextRenderer)
        m_pTextRenderer = new CPelloraTextRenderer();
    m_pTextRenderer->SetStyle(font, second, &colour, CPelloraTextRenderer::kLeft | CPelloraTextRenderer::kTop,
                              0, 0, all);
    m_pTextRenderer->SetMargins(CRect(0, 0, 0, 0));
    m_pTextRenderer->SetText(m_text.c_str(), CPelloraTextRenderer::kTranslateKeys);
    if (!m_pLinkRenderer)
        m_pLinkRenderer = new CPelloraTextRenderer();
    m_pLinkRenderer->SetStyle(small, second, &colour,
                              CPelloraTextRenderer::kLeft | CPelloraTextRenderer::kMiddle, 0, 0, all);
    m_pLinkRenderer->SetMargins(CRect(0, 0, 0, 0));
    m_pLinkRenderer->SetText(kTurnOffText, 0);

    Layout();
    // Without a window the call ends with texts and layout ready; the window size and clipping
    // region need a SetText after creation.
    if (!IsWindow())
        return;
    SetWindowPos(&wndTop, 0, 0, m_size.cx, m_size.cy, SWP_NOMOVE);

    // The window keeps every pixel of the frame that is not pure black.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap shape;
    shape.CreateBitmap32(m_size.cx, m_size.cy);
    CBitmap* old = dc.SelectObject(&shape);
    dc.FillSolidRect(0, 0, m_size.cx, m_size.cy, RGB(0, 0, 0));
    DrawParts(&dc);
    dc.SelectObject(old);
    CRgn region;
    region.CreateFromNonBlackPixels(shape);
    SetWindowRgn(&region, TRUE);
}

void CPelloraTooltip::Layout()
{
    const int W = m_size.cx;
    const int H = m_size.cy;
    CRect* r = m_partRects;
    // Corners go first, since the edges are spanned between them and the centre between the edges.
    // The picture sizes read here survive the moves, so a second run with another size works: at W
    // = 250 a top right corner 20 wide starts at 230.
    r[PartTopRight].MoveToX(W - r[PartTopRight].Width());
    r[PartBottomLeft].MoveToY(H - r[PartBottomLeft].Height());
    r[PartBottomRight].MoveToXY(W - r[PartBottomRight].Width(), H - r[PartBottomRight].Height());
    r[PartTopMiddle] = CRect(r[PartTopLeft].Width(), 0, r[PartTopRight].left, r[PartTopLeft].Height());
    r[PartMiddleLeft] = CRect(0, r[PartTopLeft].bottom, r[PartMiddleLeft].Width(), r[PartBottomLeft].top);
    r[PartMiddleRight] =
        CRect(W - r[PartMiddleRight].Width(), r[PartTopRight].bottom, W, r[PartBottomRight].top);
    r[PartBottomMiddle] =
        CRect(r[PartBottomLeft].Width(), H - r[PartBottomMiddle].Height(), r[PartBottomRight].left, H);
    r[PartCentre] = CRect(r[PartMiddleLeft].right, r[PartTopMiddle].bottom, r[PartMiddleRight].left,
                          r[PartBottomMiddle].top);
    // Relative to the bottom left corner, so the mark follows the height: with H = 150 and a
    // corner 30 high it starts at (40, 108).
    const CPoint check = r[PartBottomLeft].TopLeft() + CPoint(40, -12);
    m_checkRect = CRect(check.x, check.y, check.x + kCheckSize, check.y + kCheckSize);
}

void CPelloraTooltip::DrawParts(CDC* dc)
{
    // kAlign has its rows in part order, so a change to the part numbers needs the table changed
    // with it.
    for (int i = 0; i < PartCount; ++i)
        if (m_parts[i].IsValid() && !m_partRects[i].IsRectEmpty())
            m_parts[i].DrawEx(dc, m_partRects[i], 0, kAlign[i][0], kAlign[i][1]);
}

void CPelloraTooltip::ShowFor(int ms)
{
    // -1 starts no timer; one already running goes on.
    if (ms != -1)
        SetTimer(kHideTimer, UINT(ms));
}

void CPelloraTooltip::ReleaseCache()
{
    if (!m_pCacheDC)
        return;
    m_pCacheDC->SelectObject(m_pPreviousBitmap);
    m_pCacheDC.reset();
    m_cacheBitmap.DeleteObject();
    m_pPreviousBitmap = nullptr;
}

void CPelloraTooltip::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!dc)
        return;
    const CRect item(dis->rcItem);
    // The cache follows the bubble's size should it change after the first paint.
    if (m_pCacheDC && m_cacheBitmap.GetSize() != item.Size())
        ReleaseCache();
    if (!m_pCacheDC)
    {
        m_pCacheDC = std::make_unique<CDC>();
        m_pCacheDC->CreateCompatibleDC(dc);
        m_cacheBitmap.CreateCompatibleBitmap(dc, item.Width(), item.Height());
        m_pPreviousBitmap = m_pCacheDC->SelectObject(&m_cacheBitmap);
    }
    CDC* mem = m_pCacheDC.get();
    // The kept DC saves making the bitmap again; its content is redrawn from the background up at
    // each paint.
    CopyPixelsUnder(this, dc, item, mem);
    DrawParts(mem);
    if (m_check.IsValid())
        m_check.DrawEx(mem, m_checkRect, m_bHot && m_check.GetCount() > 1 ? 1 : 0);
    const CRect& tl = m_partRects[PartTopLeft];
    const CRect& tr = m_partRects[PartTopRight];
    const CRect& bl = m_partRects[PartBottomLeft];
    const CRect& br = m_partRects[PartBottomRight];
    if (!m_text.empty() && m_pTextRenderer)
    {
        // With a horizontal margin of 10 and a bubble 250 wide the right side is 250 - 20 + 5 =
        // 235, and the offset then moves the text to x = 10 to 245.
        CRect text(tl.left, tl.top, tr.right - 2 * m_margin.x + 5, bl.top - 15);
        text.OffsetRect(m_margin);
        m_pTextRenderer->Draw(mem, text, CPelloraTextRenderer::kTranslateKeys);
    }
    if (m_pLinkRenderer)
        m_pLinkRenderer->Draw(mem, CRect(m_checkRect.right + 6, m_checkRect.top, br.left, m_checkRect.bottom),
                              0);
    dc->BitBlt(item.left, item.top, item.Width(), item.Height(), mem, 0, 0, SRCCOPY);
}

void CPelloraTooltip::OnLButtonDown(UINT flags, CPoint point)
{
    // Everything below the top of the check mark counts, at any x, so the text beside it works as
    // well.
    if (point.y > m_checkRect.top)
        m_bHot = true;
    Invalidate(FALSE);
}

void CPelloraTooltip::OnLButtonUp(UINT flags, CPoint point)
{
    WPARAM turnOff = 0;
    // The release point decides, not where the press began: the parent gets 1 for the bottom strip
    // and 0 for the rest of the bubble.
    if (point.y > m_checkRect.top)
    {
        m_bHot = false;
        turnOff = 1;
    }
    if (CWnd* parent = GetParent())
        parent->SendMessage(PLM_HIDETOOLTIP, turnOff, 0);
}

void CPelloraTooltip::OnShowWindow(BOOL show, UINT status)
{
    if (show)
    {
        m_bHot = false;
        SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    Default();
}

void CPelloraTooltip::OnTimer(UINT_PTR id)
{
    if (id != kHideTimer)
    {
        Default();
        return;
    }
    // A window timer repeats until killed, so the first firing hides the bubble and ends it; the
    // parent gets no PLM_HIDETOOLTIP from here.
    ShowWindow(SW_HIDE);
    KillTimer(kHideTimer);
}
