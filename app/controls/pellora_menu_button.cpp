/*
 * Hands the button face to the visual manager and then draws the arrow over it. DrawItem falls
 * back to the base class when the current manager is not a CVisualManager; otherwise it passes the
 * item's rectangle and state to OnDraw, which gathers the window's live state, the colours and the
 * renderer into one BUTTON_PAINT_INFO. The button owns that renderer and deletes it in its
 * destructor.
 */
#include "controls/pellora_menu_button.h"

#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "skin/pellora_text_renderer.h"
#include "skin/skin_resources.h"

IMPLEMENT_DYNAMIC(CPelloraMenuButton, CBCGPMenuButton)

namespace
{
constexpr COLORREF kButtonText = RGB(83, 95, 109);
constexpr COLORREF kButtonTextDisabled = RGB(96, 107, 117);
constexpr COLORREF kButtonTextHigh = RGB(255, 115, 0);
// Space kept right of the arrow image.
constexpr int kArrowPadding = 20;
} // namespace

CPelloraMenuButton::CPelloraMenuButton() : m_pTextRenderer(new CPelloraTextRenderer())
{
    // The button keeps its pressed look while its menu is open.
    m_bStayPressed = TRUE;
    CFont* font = g_SkinResources ? g_SkinResources->buttonfont : nullptr;
    CFont* second = g_SkinResources ? g_SkinResources->btnsubfont : nullptr;
    const COLORREF colour = SkinColor("button_text", kButtonText);
    m_pTextRenderer->SetStyle(font, second, &colour,
                              CPelloraTextRenderer::kCentre | CPelloraTextRenderer::kMiddle, DT_CENTER, 0,
                              0x1F);
}

CPelloraMenuButton::~CPelloraMenuButton()
{
    delete m_pTextRenderer;
}

CBCGPMenuImages::IMAGE_STATE CPelloraMenuButton::ArrowState(UINT itemState, COLORREF arrowColour)
{
    if (itemState & ODS_DISABLED)
        return CBCGPMenuImages::ImageGray;
    // The limit lies between 128 and 129: a red part of 128 gives a black arrow, 129 a white one,
    // whatever green and blue are.
    return GetRValue(arrowColour) < 129 ? CBCGPMenuImages::ImageBlack : CBCGPMenuImages::ImageWhite;
}

CRect CPelloraMenuButton::ArrowRect(const CRect& item)
{
    CRect r(item);
    // The rectangle reaches the item's right edge and includes the padding: an image 16 wide and a
    // right edge at 200 make it start at 164.
    r.left = r.right - CBCGPMenuImages::Size().cx - kArrowPadding;
    return r;
}

void CPelloraMenuButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dynamic_cast<CVisualManager*>(GetVisualManager()))
    {
        CBCGPMenuButton::DrawItem(dis);
        return;
    }
    OnDraw(CDC::FromHandle(dis->hDC), CRect(dis->rcItem), dis->itemState);
}

void CPelloraMenuButton::OnDraw(CDC* dc, const CRect& rect, UINT state)
{
    // OnDraw overrides a base class method, so it makes its own checks rather than count on those
    // in DrawItem.
    CVisualManager* vm = dynamic_cast<CVisualManager*>(GetVisualManager());
    if (!vm || !dc)
        return;
    BUTTON_PAINT_INFO info;
    info.dc = dc;
    info.rect = rect;
    GetWindowText(info.text);
    info.pressed = IsPressed();
    info.highlighted = IsHighlighted();
    info.checked = IsChecked();
    info.defaultButton = IsDefaultButton();
    info.checkState = info.checked ? 1 : 0;
    // The face takes its disabled look from the window itself, the arrow from the item state
    // passed in.
    info.disabled = !IsWindowEnabled();
    info.focused = CWnd::GetFocus() == this;
    info.textRenderer = m_pTextRenderer;
    info.iconStrip = nullptr;
    info.baseFrame = 0;
    info.useStateFrames = TRUE;
    info.skinnedBackground = TRUE;
    info.iconLayout = 0;
    info.textColour = SkinColor("button_text", kButtonText);
    info.disabledTextColour = SkinColor("button_text_disabled", kButtonTextDisabled);
    info.highlightTextColour = SkinColor("button_text_high", kButtonTextHigh);
    info.control = this;
    info.ownBackground = FALSE;
    info.textFlag = 1;
    vm->PaintSkinnedButton(info);
    // Comes after the face, which would otherwise cover the arrow.
    CBCGPMenuImages::Draw(
        dc, m_bRightArrow ? CBCGPMenuImages::IdArowRightLarge : CBCGPMenuImages::IdArowDownLarge,
        ArrowRect(rect), ArrowState(state, SkinColor("combobox_arrow", 0)));
}
