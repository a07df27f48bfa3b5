/*
 * Implements a push button, check box or radio button that is painted from skin picture strips.
 * The constructors and Setup supply colours, strips and the text renderer; Paint joins them with
 * the window's present state in one BUTTON_PAINT_INFO and leaves the drawing to CVisualManager.
 * Under any other visual manager DrawItem falls back to the base class. EnableButton lays a lock
 * over the enabled state, and PreTranslateMessage turns Enter and Space into clicks reported to
 * the parent.
 */
#include "controls/pellora_button.h"

#include "controls/pellora_tooltip.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "skin/pellora_text_renderer.h"
#include "skin/skin_resources.h"

IMPLEMENT_DYNAMIC(CPelloraButton, CBCGPButton)

BEGIN_MESSAGE_MAP(CPelloraButton, CBCGPButton)
ON_MESSAGE(CPelloraButton::kHideTooltipsMessage, OnHideTooltips)
END_MESSAGE_MAP()

namespace
{
// Defaults handed to SkinColor together with the skin's colour keys.
constexpr COLORREF kButtonText = RGB(83, 95, 109);
constexpr COLORREF kButtonTextDisabled = RGB(96, 107, 117);
constexpr COLORREF kButtonTextHigh = RGB(255, 115, 0);
constexpr COLORREF kCheckboxFont = RGB(228, 247, 252);

std::u16string Path(const CString& s)
{
    return std::u16string(s.c_str(), size_t(s.GetLength()));
}
} // namespace

// The renderer is created in the initialiser list because StyleRenderer in the body already
// dereferences it.
CPelloraButton::CPelloraButton() : m_pTextRenderer(new CPelloraTextRenderer())
{
    ReadColours(kSkinColour, kSkinColour, kSkinColour);
    StyleRenderer(0x1F);
}

CPelloraButton::CPelloraButton(int backgroundFrames, const CString& backgroundPath, int iconLayout,
                               int iconFrames, const CString& iconPath, int iconBaseFrame, int, int,
                               int checkFrames, const CString& checkPath, COLORREF textColour,
                               COLORREF disabledTextColour, COLORREF highlightTextColour)
    : m_nIconLayout(iconLayout), m_pTextRenderer(nullptr)
{
    ReadColours(textColour, disabledTextColour, highlightTextColour);
    if (!backgroundPath.IsEmpty())
    {
        // The skinned paint covers face, border and focus: the kit's own look stays off.
        m_nFlatStyle = BUTTONSTYLE_NOBORDERS;
        m_bDrawFocus = FALSE;
        m_bTransparent = TRUE;
        m_bGrayDisabled = TRUE;
        CBCGPButton::m_bDontSkin = FALSE;
    }
    // Remembers which colours were left to the skin: for a check box LoadStrips may replace those,
    // while a colour the caller chose stays.
    const bool skin[3] = {textColour == kSkinColour, disabledTextColour == kSkinColour,
                          highlightTextColour == kSkinColour};
    LoadStrips(backgroundFrames, backgroundPath, iconFrames, iconPath, iconBaseFrame, checkFrames, checkPath,
               skin);
    // StyleRenderer is not called here, so the renderer begins with the defaults of its own class.
    m_pTextRenderer = new CPelloraTextRenderer();
}

CPelloraButton::~CPelloraButton()
{
    // The button owns its renderer, so a pointer to it must not be used after the button is gone.
    delete m_pTextRenderer;
}

// May be called on a button already set up. An empty path leaves the strip loaded earlier in
// place, whereas the colours and the icon layout are replaced on each call. The two unnamed
// parameters are ignored.
void CPelloraButton::Setup(int backgroundFrames, const CString& backgroundPath, int iconLayout,
                           int iconFrames, const CString& iconPath, int iconBaseFrame, int, int,
                           int checkFrames, const CString& checkPath, COLORREF textColour,
                           COLORREF disabledTextColour, COLORREF highlightTextColour)
{
    m_nIconLayout = iconLayout;
    ReadColours(textColour, disabledTextColour, highlightTextColour);
    const bool skin[3] = {textColour == kSkinColour, disabledTextColour == kSkinColour,
                          highlightTextColour == kSkinColour};
    LoadStrips(backgroundFrames, backgroundPath, iconFrames, iconPath, iconBaseFrame, checkFrames, checkPath,
               skin);
    StyleRenderer(CPelloraTextRenderer::kSetFont | CPelloraTextRenderer::kSetColour |
                  CPelloraTextRenderer::kSetSecondFont);
}

void CPelloraButton::ReadColours(COLORREF text, COLORREF disabled, COLORREF highlight)
{
    // The offsets are cleared on each call, so SetColors has to come after the constructor or
    // Setup, or its values are lost.
    m_nIconOffsetY = m_nIconOffsetX = m_nIconTextGap = m_nTextBottomInset = 0;
    m_clrText = text == kSkinColour ? SkinColor("button_text", kButtonText) : text;
    m_clrDisabledText =
        disabled == kSkinColour ? SkinColor("button_text_disabled", kButtonTextDisabled) : disabled;
    m_clrHighlightText =
        highlight == kSkinColour ? SkinColor("button_text_high", kButtonTextHigh) : highlight;
    m_bUseStateFrames = true;
}

// Has to run after ReadColours, which would otherwise overwrite the check-box colours set here
// with the button ones.
void CPelloraButton::LoadStrips(int backgroundFrames, const CString& backgroundPath, int iconFrames,
                                const CString& iconPath, int iconBaseFrame, int checkFrames,
                                const CString& checkPath, const bool skinArguments[3])
{
    if (!backgroundPath.IsEmpty())
        LoadSkinStrip(m_backgroundStrip, Path(backgroundPath), backgroundFrames);
    if (!iconPath.IsEmpty())
    {
        LoadSkinStrip(m_iconStrip, Path(iconPath), iconFrames);
        // The base frame belongs to the icon strip and changes only together with it.
        m_nIconBaseFrame = iconBaseFrame;
    }
    if (!checkPath.IsEmpty())
    {
        // A box caption sits on the box's own background, in the check-box colours.
        if (skinArguments[0])
            m_clrText = SkinColor("checkbox_font", kCheckboxFont);
        if (skinArguments[1])
            m_clrDisabledText = SkinColor("checkbox_font_disabled", kCheckboxFont);
        LoadSkinStrip(m_checkedStrip, Path(checkPath), checkFrames);
    }
}

void CPelloraButton::StyleRenderer(int mask)
{
    CFont* font = g_SkinResources ? g_SkinResources->buttonfont : nullptr;
    CFont* second = g_SkinResources ? g_SkinResources->btnsubfont : nullptr;
    // The renderer gets the general button colour even if the caller chose others; those reach the
    // visual manager through the paint information.
    const COLORREF colour = SkinColor("button_text", kButtonText);
    m_pTextRenderer->SetStyle(font, second, &colour,
                              CPelloraTextRenderer::kCentre | CPelloraTextRenderer::kMiddle, DT_CENTER, 0,
                              mask);
}

// Despite its name this stores distances for the icon and the text, not colours. The second
// parameter is ignored, and no redraw is requested, so the values show at the next paint.
void CPelloraButton::SetColors(int iconOffsetY, int, int iconOffsetX, int iconTextGap, int textBottomInset)
{
    m_nIconOffsetY = iconOffsetY;
    m_nIconOffsetX = iconOffsetX;
    m_nIconTextGap = iconTextGap;
    m_nTextBottomInset = textBottomInset;
}

// With lock set, false disables the button and holds it so, and true lifts the hold and restores
// the remembered state. Without lock, a call made during the hold changes only what is remembered.
// For example, an enabled button is locked, then EnableButton(false, false) is called: after
// unlocking it stays disabled.
void CPelloraButton::EnableButton(bool enable, bool lock)
{
    if (lock)
    {
        if (!enable)
        {
            // A second lock keeps the state remembered by the first, or the button would stay disabled.
            if (!m_bEnableLocked)
                m_bRememberedEnabled = IsWindowEnabled() != FALSE;
            m_bEnableLocked = true;
            EnableWindow(FALSE);
            return;
        }
        // A window that is enabled at this point stays so; otherwise a state remembered from an
        // earlier lock could disable it.
        if (IsWindowEnabled())
            m_bRememberedEnabled = true;
        m_bEnableLocked = false;
        EnableWindow(m_bRememberedEnabled);
        return;
    }
    if (m_bEnableLocked)
        m_bRememberedEnabled = enable;
    else
        EnableWindow(enable);
}

// Shared test of the three overrides below: when the skin paints the face, the base class must not
// draw its background, border or focus over it.
bool CPelloraButton::KitDrawsBackground() const
{
    return !m_backgroundStrip.IsValid() || !dynamic_cast<CVisualManager*>(GetVisualManager());
}

void CPelloraButton::OnFillBackground(CDC* dc, const CRect& rectClient)
{
    if (KitDrawsBackground())
        CBCGPButton::OnFillBackground(dc, rectClient);
}

void CPelloraButton::OnDrawBorder(CDC* dc, CRect& rectClient, UINT state)
{
    if (KitDrawsBackground())
        CBCGPButton::OnDrawBorder(dc, rectClient, state);
}

void CPelloraButton::OnDrawFocusRect(CDC* dc, const CRect& rectClient)
{
    if (KitDrawsBackground())
        CBCGPButton::OnDrawFocusRect(dc, rectClient);
}

void CPelloraButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dynamic_cast<CVisualManager*>(GetVisualManager()))
    {
        CBCGPButton::DrawItem(dis);
        return;
    }
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!dc)
        return;
    const CRect rect(dis->rcItem);
    Paint(dc, rect);
    // Without a skinned background a push button keeps the kit's border.
    const bool push = !IsCheckBox() && !IsRadioButton();
    if (push && !m_backgroundStrip.IsValid() && m_nFlatStyle != BUTTONSTYLE_NOBORDERS)
    {
        // OnDrawBorder takes a rectangle it may change, so it gets a copy. It runs after Paint so
        // that the border lies on top.
        CRect border(rect);
        OnDrawBorder(dc, border, dis->itemState);
    }
}

void CPelloraButton::Paint(CDC* dc, const CRect& rect)
{
    CVisualManager* vm = dynamic_cast<CVisualManager*>(GetVisualManager());
    if (!vm)
        return;
    BUTTON_PAINT_INFO info;
    info.dc = dc;
    info.rect = rect;
    GetWindowText(info.text);
    info.pressed = IsPressed();
    // Check boxes get no hover highlight.
    info.highlighted = IsHighlighted() && !IsCheckBox();
    info.checked = IsChecked();
    // m_bPrimaryLook gives the look of a default button without making it the one the dialog
    // presses on Enter.
    info.defaultButton = IsDefaultButton() || m_bPrimaryLook;
    info.checkState = info.checked ? 1 : 0;
    info.disabled = !IsWindowEnabled();
    info.textRenderer = m_pTextRenderer;
    info.iconLayout = m_nIconLayout;
    info.iconOffsetY = m_nIconOffsetY;
    info.iconOffsetX = m_nIconOffsetX;
    info.iconTextGap = m_nIconTextGap;
    info.textBottomInset = m_nTextBottomInset;
    info.focused = CWnd::GetFocus() == this;
    info.textColour = m_clrText;
    info.disabledTextColour = m_clrDisabledText;
    info.highlightTextColour = m_clrHighlightText;
    info.control = this;
    info.useStateFrames = m_bUseStateFrames;
    info.ownBackground = m_bOwnBackground;
    info.textFlag = 1;
    // A radio button with BS_PUSHLIKE is painted as a push button, but a check box with that style
    // still takes the check-box path.
    const bool pushPath =
        (!IsCheckBox() && !IsRadioButton()) || (IsRadioButton() && (GetStyle() & BS_PUSHLIKE) != 0);
    if (pushPath)
    {
        info.iconStrip = m_iconStrip.IsValid() ? &m_iconStrip : nullptr;
        info.baseFrame = m_nIconBaseFrame;
        info.skinnedBackground = m_backgroundStrip.IsValid();
        vm->PaintSkinnedButton(info);
        return;
    }
    info.iconStrip = nullptr;
    info.baseFrame = 0;
    // For a box the background strip serves as the picture of the unchecked state, so the
    // background path given to the constructor or Setup has to name that picture.
    info.checkedStrip = &m_checkedStrip;
    info.uncheckedStrip = &m_backgroundStrip;
    info.customCheckStrip = nullptr;
    info.skinnedBackground = m_bCheckSkinnedBackground;
    vm->PaintSkinnedCheckBox(info, m_bCentredCheck);
}

// Sends the WM_COMMAND a mouse click would cause, so the parent needs no separate handling for the
// keyboard. The call returns only after the parent's handler has finished.
void CPelloraButton::NotifyClick()
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), LPARAM(GetSafeHwnd()));
}

BOOL CPelloraButton::PreTranslateMessage(MSG* msg)
{
    // The kit tooltip of the layer is the widget's own and needs no relayed mouse messages.
    if (msg->message == WM_KEYDOWN && msg->hwnd == GetSafeHwnd())
    {
        const bool radio = IsRadioButton() != FALSE;
        // Enter selects a radio button that is not yet checked, but does not toggle a check box;
        // in either case the click is reported.
        if (msg->wParam == VK_RETURN && GetParent())
        {
            if (radio && !IsChecked())
            {
                // The check marks change before NotifyClick, so the parent's handler already reads
                // the new selection.
                SetCheck(1);
                UncheckRadioButtonsInGroup();
            }
            NotifyClick();
            // TRUE ends the handling of the key, so the dialog does not press its default button
            // as well.
            return TRUE;
        }
        // Only boxes and radio buttons that manage their own check mark are handled here; for
        // others Space goes on to the base class.
        if (msg->wParam == VK_SPACE && IsAutoCheck() && GetParent())
        {
            if (!radio)
                SetCheck(IsChecked() ? 0 : 1);
            else if (!IsChecked())
            {
                SetCheck(1);
                UncheckRadioButtonsInGroup();
            }
            // Paints the new mark at once, before the parent's handler runs and possibly keeps the
            // thread busy.
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            NotifyClick();
            return TRUE;
        }
    }
    return CBCGPButton::PreTranslateMessage(msg);
}

LRESULT CPelloraButton::OnHideTooltips(WPARAM, LPARAM)
{
    // The window bases answer the bubbles' message by hiding every bubble; 0 keeps the user's setting.
    if (CWnd* parent = GetParent())
        parent->SendMessage(PLM_HIDETOOLTIP, 0, 0);
    return 0;
}
