// The kit's drawing of bars, combo and splitter borders, tab texts, check boxes, desktop alerts, grids,
// dialog backgrounds and links, from the skin.
#include "controls/visual_manager.h"

#include "baselib/debugtools/assert.h"
#include "controls/visual_manager_skin.h"
#include "ui/kit_grid.h"
#include "ui/kit_toolbar.h"

using namespace vm_skin;

namespace
{
// The cast goes by the object's run-time type, so a kit window that does not derive from
// ISkinnedWindow gives null, and so does a null pointer. Callers turn that null into kind -1,
// which matches no enum value.
ISkinnedWindow* SkinnedOf(CObject* object)
{
    return dynamic_cast<ISkinnedWindow*>(object);
}

// Fills rect of dc through a memory bitmap of its size.
void FillThroughBitmap(CDC* dc, const CRect& rect, COLORREF colour)
{
    if (!dc || rect.IsRectEmpty())
        return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    // The bitmap is made from dc, not mem: a new memory DC holds a one-pixel monochrome bitmap,
    // and a bitmap compatible with that would lose the colour.
    bitmap.CreateCompatibleBitmap(dc, rect.Width(), rect.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, rect.Width(), rect.Height(), colour);
    dc->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap has to be out of the DC before it is destroyed, and as the later local it is
    // destroyed first.
    mem.SelectObject(old);
}

// Copies the rect-sized block at (0, 0) of a window's cached background to dc at rect.
void CopyBackground(CDC* dc, CDC* background, const CRect& rect)
{
    // The source always starts at (0, 0), whatever rect's own position is. Without a cached
    // background nothing is drawn and dc keeps its pixels.
    if (background)
        dc->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), background, 0, 0, SRCCOPY);
}
} // namespace

void CVisualManager::OnFillBarBackground(CDC* dc, CBCGPBaseControlBar* bar, CRect rectClient, CRect rectClip,
                                         BOOL ncArea)
{
    // With 8 bits per pixel or fewer, or in high contrast, the skin is not used and the kit's base
    // manager fills the bar.
    if (!CanDrawOwnCaption())
    {
        CBCGPWinXPVisualManager::OnFillBarBackground(dc, bar, rectClient, rectClip, ncArea);
        return;
    }
    if (!dc || rectClient.IsRectEmpty())
        return;
    ISkinnedWindow* skinned = SkinnedOf(bar);
    const int kind = skinned ? skinned->GetSkinnedKind() : -1;
    // Just the two bar kinds have a skinned background here. Another kind, or a bar that is no
    // ISkinnedWindow (-1), asserts and leaves dc unpainted.
    if (kind != ISkinnedWindow::kTopToolbar && kind != ISkinnedWindow::kStatusLine)
    {
        ASSERTION_HANDLER::AssertionFailed(ASSERTION_HANDLER::GetInstance(), "VisualManager", 1437, "0",
                                           nullptr);
        return;
    }
    const int W = rectClient.Width(), H = rectClient.Height();
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(dc, W, H);
    CBitmap* old = mem.SelectObject(&bitmap);
    // The bitmap holds the client rectangle with its top left at (0, 0).
    mem.SetViewportOrg(-rectClient.left, -rectClient.top);
    if (kind == ISkinnedWindow::kTopToolbar)
    {
        // The viewport shift lets this work in the bar's client coordinates, which the texture
        // needs to line up with the main window. With rectClient.left at 10, x 10 lands on bitmap
        // column 0.
        DrawToolbarBackground(&mem, bar, rectClient);
    }
    else
    {
        // Over a texture the status line shows what is already there.
        if (HasBackgroundTexture())
        {
            // This early way out must also deselect the bitmap. Nothing has been copied yet, so dc
            // stays as it was.
            mem.SelectObject(old);
            return;
        }
        CBCGPDrawManager(mem).FillGradient(rectClient, Colour("sidebarback", 0xB2A799, 1),
                                           Colour("sidebarback", 0x716559, 0), TRUE, 0, 0);
    }
    // BitBlt takes its source point in logical coordinates, so the shift must be undone first.
    // With rectClient.left at 10, source x 0 would otherwise mean column -10, outside the bitmap.
    mem.SetViewportOrg(0, 0);
    dc->BitBlt(rectClient.left, rectClient.top, W, H, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void CVisualManager::DrawToolbarBackground(CDC* dc, CWnd* bar, CRect rect)
{
    if (!dc || rect.IsRectEmpty())
        return;
    // The texture goes down first because the three skin pieces are drawn over it. The result is
    // ignored: without a texture the pieces are still drawn.
    DrawBackgroundTexture(dc, bar, rect);
    const int leftWidth = m_imgToolbarBack[1].GetImageSize().cx;
    const int rightWidth = m_imgToolbarBack[2].GetImageSize().cx;
    m_imgToolbarBack[1].Draw(dc, CRect(rect.left, rect.top, rect.left + leftWidth, rect.bottom), 0);
    m_imgToolbarBack[2].Draw(dc, CRect(rect.right - rightWidth, rect.top, rect.right, rect.bottom), 0);
    // The end pieces keep their image widths and the middle takes what is left. In a bar from 0 to
    // 800 with ends of 20 and 30, it runs from 20 to 770.
    m_imgToolbarBack[0].Draw(dc, CRect(rect.left + leftWidth, rect.top, rect.right - rightWidth, rect.bottom),
                             0);
}

void CVisualManager::OnDrawBarBorder(CDC* dc, CBCGPBaseControlBar*, CRect& rect)
{
    if (!dc || rect.IsRectEmpty())
        return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(dc, rect.Width(), rect.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    CRect fill(0, 0, rect.Width(), rect.Height());
    mem.FillRect(&fill, &m_brBackground);
    dc->BitBlt(0, 0, rect.Width(), rect.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void CVisualManager::OnDrawComboBorder(CDC* dc, CRect rect, BOOL, BOOL dropped, BOOL highlighted,
                                       CBCGPToolbarComboBoxButton*)
{
    // A combo box that is neither hot nor open gets no border at all.
    if (!dc || !(highlighted || dropped))
        return;
    // The layer has neither the flat menu look nor glass (composition is off): the raised border.
    dc->Draw3dRect(&rect, globalData.clrBarShadow, globalData.clrBarHilite);
}

COLORREF CVisualManager::GetTabTextColor(const CBCGPBaseTabWnd*, int, BOOL active)
{
    // The fallbacks are nested: the tab's own colour key, then the general button text key, then
    // the literal.
    if (active)
        return Colour("settingstab_text_active", Colour("button_text_high", RGB(255, 115, 0)));
    return Colour("settingstab_text", Colour("button_text", 0x6D5F53));
}

void CVisualManager::OnEraseTabsArea(CDC* dc, CRect rect, const CBCGPBaseTabWnd*)
{
    // The default is the same colour OnFillDialog uses for "dialog_background": a COLORREF is
    // stored as blue, green, red, so RGB(240, 251, 255) equals 0xFFFBF0.
    dc->FillSolidRect(&rect, Colour("dialog_background", RGB(240, 251, 255)));
}

void CVisualManager::OnDrawSplitterBorder(CDC* dc, CBCGPSplitterWnd* splitter, CRect rect)
{
    // A splitter that starts at or beyond the left edge is left undrawn over a texture, so the
    // texture stays visible there.
    if (rect.left <= 0 && HasBackgroundTexture())
        return;
    // TRUE makes this a temporary manager, which borrows the kit's XP drawing without replacing
    // the installed one.
    CBCGPVisualManagerXP xp(TRUE);
    xp.OnDrawSplitterBorder(dc, splitter, rect);
}

void CVisualManager::OnDrawCheckBox(CDC* dc, CRect rect, BOOL highlighted, BOOL checked, BOOL enabled)
{
    BUTTON_PAINT_INFO info;
    info.dc = dc;
    info.rect = rect;
    info.checkState = checked;
    info.highlighted = highlighted;
    info.disabled = !enabled;
    info.checkedStrip = &m_imgCheckYes;
    info.uncheckedStrip = &m_imgCheckNo;
    info.customCheckStrip = &m_imgCheckStates;
    info.useStateFrames = TRUE;
    // Layout 1 puts the check image at the left, and FALSE below asks for no centring.
    info.iconLayout = 1;
    PaintSkinnedCheckBox(info, FALSE);
}

void CVisualManager::OnFillPopupWindowBackground(CDC* dc, CRect rect)
{
    if (!dc)
        return;
    dc->FillSolidRect(&rect, Colour("popup_background", 0xFFFFFF));
    const COLORREF a = Colour("popupheader", 0x856E58, 0), b = Colour("popupheader", 0xC2AE9C, 1);
    // The header band always ends at y 30, split at its centre into two mirrored halves.
    CRect header(rect.left, rect.top, rect.right, 30);
    // Both halves share this edge, so an odd width leaves no gap: from 0 to 301 the middle is 150,
    // giving halves of 150 and 151. Swapping a and b in the second fill makes the mirror.
    const int middle = header.left + header.Width() / 2;
    CBCGPDrawManager draw(*dc);
    draw.FillGradient(CRect(header.left, header.top, middle, header.bottom), a, b, FALSE, 0, 0);
    draw.FillGradient(CRect(middle, header.top, header.right, header.bottom), b, a, FALSE, 0, 0);
}

COLORREF CVisualManager::OnDrawPopupWindowCaption(CDC* dc, CRect rectCaption, CBCGPPopupWindow* popup)
{
    if (globalData.IsHighContastMode() || globalData.m_nBitsPerPixel <= 8)
    {
        CBCGPVisualManagerXP xp(TRUE);
        return xp.OnDrawPopupWindowCaption(dc, rectCaption, popup);
    }
    // The alert's title band in the palette: the popup header's light gradient over a border line; the
    // close glyph in the secondary text colour.
    if (dc)
    {
        CBCGPDrawManager(*dc).FillGradient(rectCaption, Colour("popupheader", RGB(244, 246, 248), 1),
                                           Colour("popupheader", RGB(255, 255, 255), 0), TRUE, 0, 0);
        // The line takes the last pixel row inside the caption, so it has to follow the gradient,
        // which covers the whole rectangle.
        dc->FillSolidRect(rectCaption.left, rectCaption.bottom - 1, rectCaption.Width(), 1,
                          Colour("legendcolor_frame", RGB(213, 219, 225)));
    }
    // The colour is returned even when dc is null and nothing was painted.
    return Colour("text_info2", RGB(82, 96, 109));
}

void CVisualManager::OnFillGridBackground(CDC* dc, CRect rect)
{
    FillThroughBitmap(dc, rect, Colour("grid_emptybackground", 0xF1EAD6));
}

void CVisualManager::OnDrawRibbonProgressBar(CDC* dc, CBCGPRibbonProgressBar*, CRect rectProgress,
                                             CRect rectChunk, BOOL)
{
    if (!dc)
        return;
    dc->FillSolidRect(&rectProgress, Colour("progress_track", RGB(233, 237, 241)));
    // The fill is clipped to the track: with a track from 0 to 100, a chunk from 90 to 120 is
    // painted from 90 to 100. A chunk wholly outside becomes empty and is skipped.
    rectChunk.IntersectRect(rectChunk, rectProgress);
    if (!rectChunk.IsRectEmpty())
        dc->FillSolidRect(&rectChunk, Colour("progress_fill", RGB(31, 111, 235)));
}

void CVisualManager::OnDrawGridCheckBox(CDC* dc, CRect rect, int state)
{
    if (!dc)
        return;
    CBCGPToolBarImages* image = nullptr;
    int frame = 0;
    // A valid state strip wins, with state itself as the frame index. Otherwise 0, 1 and 2 pick
    // the no, yes and half images at frame 0, and a state without a valid image draws nothing.
    if (m_imgCheckStates.IsValid())
        image = &m_imgCheckStates, frame = state;
    else if (state == 1 && m_imgCheckYes.IsValid())
        image = &m_imgCheckYes;
    else if (state == 2 && m_imgCheckHalf.IsValid())
        image = &m_imgCheckHalf;
    else if (state == 0 && m_imgCheckNo.IsValid())
        image = &m_imgCheckNo;
    if (!image)
        return;
    const CSize f = image->GetImageSize();
    // The image sits against the right edge, centred in height: a 13-pixel image in a 21-pixel row
    // starts 4 pixels down.
    const int x = rect.right - f.cx, y = rect.top + (rect.Height() - f.cy) / 2;
    image->DrawEx(dc, CRect(x, y, x + f.cx, y + f.cy), frame, 0, 0);
}

void CVisualManager::OnDrawGridColorBox(CDC* dc, CRect rect, int, const CString& label, COLORREF colour, int,
                                        int, const BCGP_GRID_COLOR_DATA* colours)
{
    if (!dc)
        return;
    // A button of the look's height (24 px in a 28 px group row), flat, framed in the panel border.
    constexpr int kButtonHeight = 24;
    // At least 2 pixels go from the top and the bottom. A 28-pixel row gives 24, a 40-pixel row
    // loses 8 on each side and also gives 24, and a 26-pixel row gives 22.
    rect.DeflateRect(0, std::max(2, (rect.Height() - kButtonHeight) / 2));
    // Colour -1 means the box has no colour of its own, so the group colours are drawn if given;
    // without them the background stays as it is.
    if (colour != COLORREF(-1))
        dc->FillSolidRect(&rect, colour);
    else if (colours)
        colours->m_GroupColors.Draw(dc, rect, FALSE);
    const COLORREF frame = Colour("legendcolor_frame", RGB(213, 219, 225));
    dc->Draw3dRect(&rect, frame, frame);
    rect.DeflateRect(1, 1);

    const COLORREF plain = Colour("text_listbutton", RGB(255, 0, 0));
    COLORREF text = plain;
    // The first map colour the box has decides its label colour.
    const struct
    {
        const char* key;
        COLORREF def;
        const char* font;
    } states[] = {
        {"mapcolor_downgrade", 0xC9C9C9, "mapcolor_downgrade_font"},
        {"mapcolor_expired", 0xC9C9C9, "mapcolor_expired_font"},
        {"mapcolor_latest", 0x4BAF6E, "mapcolor_latest_font"},
        {"mapcolor_keep", 0x83E4E1, "mapcolor_keep_font"},
        {"mapcolor_remove", 0xC9C9C9, "mapcolor_remove_font"},
    };
    // Order matters, as the loop stops at the first match. Three entries share the default
    // 0xC9C9C9, so where those defaults apply such a box takes the downgrade font colour. No match
    // keeps the plain button colour.
    for (const auto& s : states)
        if (colour == Colour(s.key, s.def))
        {
            text = Colour(s.font, plain);
            break;
        }
    const COLORREF oldColour = dc->SetTextColor(text);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    CRect r = rect;
    dc->DrawText(label, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
}

BOOL CVisualManager::OnFillDialog(CDC* dc, CWnd* dlg, CRect rect)
{
    if (!dc)
        return TRUE;
    ISkinnedWindow* skinned = SkinnedOf(dlg);
    const int kind = skinned ? skinned->GetSkinnedKind() : -1;
    switch (kind)
    {
    // These pages paint their own background, so nothing is drawn, yet TRUE is still returned.
    case ISkinnedWindow::kPageBase:
        break;
    case ISkinnedWindow::kModalDialog:
    case ISkinnedWindow::kPropertyPage:
        // FALSE lets the window reuse its cache unless rect has outgrown it.
        CopyBackground(dc, skinned->GetBackgroundDC(FALSE, dc, rect), rect);
        break;
    case ISkinnedWindow::kPageView:
        // The background comes from the parent and is rebuilt by force. The page's own caches are
        // freed only after the copy.
        CopyBackground(dc, GetParentBackgroundDC(TRUE, dc, dlg, rect), rect);
        skinned->ReleaseBackgroundCaches(TRUE, TRUE);
        break;
    default:
        // Windows that are not skinned, and the remaining kinds such as the settings sheet, get
        // the plain dialog colour.
        FillThroughBitmap(dc, rect, Colour("dialog_background", 0xFFFBF0));
        break;
    }
    return TRUE;
}

COLORREF CVisualManager::GetURLLinkColor(CBCGPURLLinkButton*, BOOL)
{
    // As a COLORREF this is RGB(171, 213, 253), a light blue, the same with or without hover.
    return 0xFDD5AB;
}
