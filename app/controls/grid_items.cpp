/*
 * Paints and drives the special cells of the skinned grid. The button cell draws itself off screen
 * through the visual manager, or in system colours without one, and turns a mouse release into a
 * message to the grid's parent. The progress cell keeps its done amount as the grid value and
 * builds its text from that, the total and a time estimator. The picture cell leaves the tooltip
 * delay to the grid, and the edited cell reports a value only after the base class accepted it.
 */
#include "controls/grid_items.h"

#include <algorithm>
#include <string>

#include "baselib/debugtools/assert.h"
#include "baselib/text/format.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/visual_manager.h"
#include "shell/main_support.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"

// CButtonItem can be created by its class through the default constructor. CProgressItem has no
// such constructor, so it gets the run-time class information only.
IMPLEMENT_DYNCREATE(CButtonItem, CBCGPGridItem)
IMPLEMENT_DYNAMIC(CProgressItem, CBCGPGridItem)

namespace
{
COLORREF SkinColor(const char* key, COLORREF def)
{
    return g_Skin ? g_Skin->GetColor(key, def) : def;
}

// Sizes can be formatted before the shared support object exists: a local one, built on first use,
// stands in for it.
const CMainSupport& Support()
{
    static const CMainSupport local;
    return g_pMainSupport ? *g_pMainSupport : local;
}

CString SizeText(std::int64_t bytes)
{
    std::u16string out;
    Support().FormatSize(out, bytes, 0);
    return CString(out.c_str());
}
} // namespace

// --- button cell

CButtonItem::CButtonItem() = default;

CButtonItem::CButtonItem(const CString& caption, DWORD_PTR data)
    : CBCGPGridItem(_variant_t(caption)), m_clickData(data)
{
    const COLORREF text = SkinColor("button_text", RGB(83, 95, 109));
    m_textRenderer.SetStyle(g_SkinResources ? g_SkinResources->buttonfont : nullptr,
                            g_SkinResources ? g_SkinResources->btnsubfont : nullptr, &text,
                            CPelloraTextRenderer::kCentre | CPelloraTextRenderer::kMiddle, DT_CENTER, 0,
                            0x1F);
}

// The look without a skin manager: two nested 3D frames whose light and dark edges change places
// while the button is down, so that it appears sunken.
void CButtonItem::DrawClassic(CDC* dc, CRect rect)
{
    rect.DeflateRect(1, 1);
    dc->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
    const COLORREF light = m_bButtonIsDown ? GetSysColor(COLOR_3DDKSHADOW) : GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF dark = m_bButtonIsDown ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_3DDKSHADOW);
    dc->Draw3dRect(&rect, light, dark);
    rect.DeflateRect(1, 1);
    dc->Draw3dRect(&rect, m_bButtonIsDown ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_3DLIGHT),
                   m_bButtonIsDown ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_BTNSHADOW));
    const COLORREF old = dc->SetTextColor(GetSysColor(m_bEnabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->DrawText(GetLabel(), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(old);
}

void CButtonItem::OnDrawValue(CDC* dc, CRect rect)
{
    CVisualManager* manager = GetSkinVisualManager();
    if (!manager)
    {
        DrawClassic(dc, rect);
        return;
    }
    // A collapsed cell has nothing to show, so no off-screen bitmap is made for it.
    const int width = rect.Width(), height = rect.Height();
    if (width <= 0 || height <= 0)
        return;
    // Off screen over what the row painted under the cell, then copied back.
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(dc, width + 2, height + 2);
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    memory.BitBlt(0, 0, width + 2, height + 2, dc, rect.left, rect.top, SRCCOPY);
    const CRect local(0, 0, width, height);
    OnFillBackground(&memory, local);
    CRect button = local;
    // The horizontal inset is the one GetFitWidth adds on both sides, so the two have to change
    // together.
    button.DeflateRect(kButtonInset, 4);

    BUTTON_PAINT_INFO info;
    info.dc = &memory;
    info.rect = button;
    info.text = GetLabel();
    info.pressed = m_bButtonIsDown;
    info.disabled = !m_bEnabled;
    info.textRenderer = &m_textRenderer;
    info.skinnedBackground = TRUE;
    info.textColour = SkinColor("button_text", RGB(83, 95, 109));
    info.disabledTextColour = SkinColor("button_text_disabled", RGB(96, 107, 117));
    info.highlightTextColour = SkinColor("button_text_high", RGB(255, 115, 0));
    info.textFlag = 1;
    manager->PaintSkinnedButton(info);

    dc->BitBlt(rect.left, rect.top, width, height, &memory, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, being declared later, and GDI does not delete
    // a bitmap that is still selected into a DC.
    memory.SelectObject(oldBitmap);
}

int CButtonItem::GetFitWidth(CDC& dc)
{
    // The caption has to be measured in the font it is painted with, or the width would not fit
    // it.
    CFont* font = g_SkinResources ? g_SkinResources->buttonfont : nullptr;
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const int caption = dc.GetTextExtent(GetLabel()).cx;
    if (old)
        dc.SelectObject(old);
    // A caption 50 pixels wide gives 50 + 2 * (10 + 8) = 86.
    return caption + 2 * (kButtonInset + kCaptionPadding);
}

BOOL CButtonItem::OnClickValue(UINT message, CPoint point)
{
    CBCGPGridCtrl* grid = GetOwnerList();
    // A disabled button neither presses nor reports.
    if (!grid || !m_bEnabled)
        return message == WM_LBUTTONUP;
    if (message == WM_LBUTTONDOWN)
    {
        m_bButtonIsDown = TRUE;
        // Invalidate alone would leave the pressed look to a later paint message; UpdateWindow
        // paints it at once.
        grid->Invalidate();
        grid->UpdateWindow();
        return CBCGPGridItem::OnClickValue(message, point);
    }
    if (message == WM_LBUTTONUP)
    {
        // The button is released first because SendMessage returns only after the parent's handler
        // has run, which may take long or open a window.
        m_bButtonIsDown = FALSE;
        grid->Invalidate();
        if (CWnd* parent = grid->GetParent())
            parent->SendMessage(PLM_GRIDBUTTON_CLICKED, WPARAM(m_clickData), 0);
        return TRUE;
    }
    return CBCGPGridItem::OnClickValue(message, point);
}

// --- progress cell

CProgressItem::CProgressItem(std::int64_t done, std::int64_t total, int mode, TimeEstimator::CLOCK clock)
    : CBCGPGridItem(_variant_t(done)), m_estimator(std::make_unique<TimeEstimator>(clock)), m_total(total),
      m_mode(mode)
{
}

void CProgressItem::SetProgress(std::int64_t done)
{
    // The estimator gets the total as it is now, so when both values change SetTotal has to come
    // before this call.
    if (done != 0)
        m_estimator->AddProgress(done, m_total);
    SetValue(_variant_t(done), TRUE);
}

CString CProgressItem::FormatText(std::int64_t done, std::int64_t total, int mode, int remainingSeconds)
{
    // Multiplying before the integer division keeps the percentage: 1 of 4 gives 100 / 4 = 25. The
    // fraction is cut off, so 2 of 3 shows 66%.
    if (mode != kSizesAndTime)
        return CString(FormatToStd(u"%d%%", total > 0 ? done * 100 / total : 0).c_str());
    const CString doneText = SizeText(done);
    const CString totalText = SizeText(total);
    // Zero and negative estimates both end here, so no negative time part reaches the format
    // below.
    if (remainingSeconds < 1)
        return CString(FormatToStd(u"%s / %s (0:00:00)", doneText, totalText).c_str());
    // 3725 seconds give 1 hour, 125 / 60 = 2 minutes and 5 seconds, shown as 1:02:05.
    return CString(FormatToStd(u"%s / %s (%d:%02d:%02d)", doneText, totalText, remainingSeconds / 3600,
                               (remainingSeconds % 3600) / 60, remainingSeconds % 60)
                       .c_str());
}

CString CProgressItem::GetText()
{
    // Only the mode that shows a time asks the estimator; the percentage modes ignore this
    // argument.
    const int remaining = m_mode == kSizesAndTime ? m_estimator->GetRemainingSeconds() : 0;
    return FormatText(GetDone(), m_total, m_mode, remaining);
}

void CProgressItem::OnDrawValue(CDC* dc, CRect rect)
{
    const std::int64_t done = GetDone();
    OnFillBackground(dc, rect);
    const CString text = GetText();
    CRect bar = rect;
    bar.DeflateRect(2, 2);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    if (m_mode == kSizesAndTime || m_mode == kPercentUnder)
    {
        // The small font stays selected until the text is both drawn and measured, because
        // GetTextExtent uses the DC's current font. In a cell 40 pixels high with text 12 high,
        // the bar keeps 36 - 12 - 2 = 22.
        CFont* small = g_SkinResources ? g_SkinResources->buttonfont_small : nullptr;
        CFont* old = small ? dc->SelectObject(small) : nullptr;
        // The text 4 pixels inside the cell's edge, the bar ending a gap above it, so that neither
        // touches the other.
        CRect textRect = bar;
        textRect.right -= kTextInset;
        dc->DrawText(text, &textRect, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The text's own height: what DrawText returns for bottom-aligned text reaches from the top.
        bar.bottom -= dc->GetTextExtent(text).cy + kTextGap;
        if (old)
            dc->SelectObject(old);
    }
    else
    {
        CRect textRect = bar;
        dc->DrawText(text, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The bar starts where the text ends, so it gets shorter as the percentage gains digits.
        bar.left += dc->GetTextExtent(text).cx;
        bar.DeflateRect(2, 4);
    }
    dc->SetBkMode(oldMode);
    // In a cell this narrow or low the text stands alone. The background mode is already restored,
    // so leaving here is complete.
    if (bar.Width() <= 10 || bar.Height() <= 0)
        return;
    // A total of 0 (or done beyond it) would divide by zero or overrun the bar.
    const double share = m_total > 0 ? std::clamp(double(done) / double(m_total), 0.0, 1.0) : 0.0;
    CRect chunk = bar;
    // A quarter done in a bar 200 pixels wide fills 50 of them.
    chunk.right = chunk.left + int(double(bar.Width()) * share);
    CBCGPVisualManager::GetInstance()->OnDrawRibbonProgressBar(dc, nullptr, bar, chunk, FALSE);
}

// --- picture cell

CImageItem::CImageItem(int frameCount, const CString& imagePath, int frameIndex)
    : CBCGPGridItem(_variant_t(CString())), m_frameIndex(frameIndex)
{
    if (m_strip.Load(imagePath.c_str()))
    {
        // The width of one frame follows from the whole picture: 96 pixels and 4 frames make
        // frames 24 wide, each of the full height.
        const CSize size = m_strip.GetBitmapSize();
        // A frame count below 1 in the skin would divide by zero.
        m_strip.SetImageSize(CSize(size.cx / std::max(1, frameCount), size.cy));
    }
    AllowEdit(FALSE);
}

void CImageItem::SetFrameIndex(int frame)
{
    m_frameIndex = frame;
    Redraw();
}

void CImageItem::OnDrawValue(CDC* dc, CRect rect)
{
    OnFillBackground(dc, rect);
    if (m_strip.IsValid())
        m_strip.DrawEx(dc, rect, m_frameIndex, CBCGPToolBarImages::ImageAlignHorzCenter,
                       CBCGPToolBarImages::ImageAlignVertCenter, CRect(0, 0, 0, 0), 255);
    // So that the grid asks the cell for its tooltip.
    m_bValueIsTruncated = TRUE;
}

// Works in two rounds. While the grid's tooltip is not armed, the request only tells the grid that
// the mouse is over an item and returns nothing. Once it is armed, the next request disarms it and
// returns the text, so a further tooltip has to go through the grid's delay again. A value that is
// not a string gives no tooltip.
CString CImageItem::GetValueTooltip()
{
    auto* grid = dynamic_cast<CPelloraGridCtrl*>(GetOwnerList());
    if (!grid)
        return CString();
    if (!grid->IsTooltipArmed())
    {
        grid->OnHoverItem();
        return CString();
    }
    grid->DisarmTooltip();
    return GetValue().IsString() ? GetValue().GetString() : CString();
}

// --- edited cell

BOOL CComboItem::OnUpdateValue()
{
    // The base class goes first, so a value it rejects is not reported.
    const BOOL result = CBCGPGridItem::OnUpdateValue();
    if (!result)
        return result;
    if (!ASSERT_AS(m_pWndInPlace && ::IsWindow(m_pWndInPlace->GetSafeHwnd()),
                   "::IsWindow (m_pWndInPlace->GetSafeHwnd ())"))
        return result;
    CString text;
    m_pWndInPlace->GetWindowText(text);
    CBCGPGridCtrl* grid = GetOwnerList();
    // The parent gets the address of a local string, which is valid only while SendMessage runs; a
    // handler that needs the text later has to copy it.
    if (CWnd* parent = grid ? grid->GetParent() : nullptr)
        parent->SendMessage(PLM_GRIDCOMBO_CHANGED, reinterpret_cast<WPARAM>(&text), LPARAM(GetData()));
    return result;
}
