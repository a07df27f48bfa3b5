/*
 * Implements a skinned toolbar and its picture buttons. The bar creates its own window, tracks
 * whether the frame is extended into the client area, and drains its controller's events on a
 * timer once StartControl has run. A button takes its size from a picture strip when constructed,
 * reports that size during layout, and paints by filling a description that the visual manager
 * draws. CopyFrom carries a button's pictures and colours to another button, while each button
 * keeps its own text renderer.
 */
#include "pages/framework/pellora_toolbar.h"

#include <algorithm>

#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "skin/pellora_text_renderer.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"
#include "ui/shell.h"

IMPLEMENT_DYNCREATE(CPelloraToolbar, CBCGPToolBar)
IMPLEMENT_DYNCREATE(CPelloraToolbarButton, CBCGPToolbarButton)

namespace
{
constexpr COLORREF kButtonText = RGB(83, 95, 109);
constexpr COLORREF kToolbarFont = RGB(228, 247, 252);
constexpr COLORREF kToolbarFontHighlight = RGB(255, 115, 0);
constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;

// Takes a pointer to member so the test for g_SkinResources stands in one place; without loaded
// resources the font is null.
CFont* Font(CFont* CSkinResources::*field)
{
    return g_SkinResources ? g_SkinResources->*field : nullptr;
}

std::u16string Path(const CString& s)
{
    return std::u16string(s.c_str(), size_t(s.GetLength()));
}
} // namespace

// --- the bar

BEGIN_MESSAGE_MAP(CPelloraToolbar, CBCGPToolBar)
ON_WM_TIMER()
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CPelloraToolbar::CPelloraToolbar()
{
    SetBorders(0, 0, 0, 0);
}

CPelloraToolbar::~CPelloraToolbar() = default;

BOOL CPelloraToolbar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (!parent)
        return FALSE;
    // Cleared before the style is split, so neither the bar style nor the window style carries the
    // gripper bit.
    style &= ~DWORD(CBRS_GRIPPER);
    // The bar's fields are set ahead of CreateEx, because WM_CREATE, and with it OnCreate, runs
    // inside that call.
    m_dwBarStyle = (style & CBRS_ALL) | CBRS_HIDE_INPLACE;
    SetBarAlignment(style & CBRS_ALL);
    m_dwBCGStyle = 0;
    const CString className = globalData.RegisterWindowClass(kWindowClass);
    // The bar bits are the kit's; the window keeps the plain window bits.
    const DWORD wndStyle = (style & ~DWORD(CBRS_ALL)) | WS_CHILD | WS_CLIPSIBLINGS;
    return CWnd::CreateEx(0, className.c_str(), u"", wndStyle, CRect(0, 0, 0, 0), parent, id);
}

int CPelloraToolbar::OnCreate(LPCREATESTRUCT cs)
{
    if (CBCGPToolBar::OnCreate(cs) == -1)
        return -1;
    // Comes after the base handler, so the borders end up zero whatever the base set.
    SetBorders(CRect(0, 0, 0, 0));
    return 0;
}

void CPelloraToolbar::AdjustLayout()
{
    CBCGPToolBar::AdjustLayout();
    const BOOL before = m_bOnGlass;
    // Starts from FALSE, so composition switched off, a missing parent or a failed extension all
    // read as no glass. DwmExtendFrameIntoClientArea answers 0 on success.
    m_bOnGlass = FALSE;
    if (globalData.DwmIsCompositionEnabled())
    {
        const MARGINS none;
        CWnd* parent = GetParent();
        if (parent && DwmExtendFrameIntoClientArea(parent->GetSafeHwnd(), &none) == 0)
            m_bOnGlass = TRUE;
    }
    // Sent on a change alone, so repeated layouts with the same state do not notify the bar again.
    if (m_bOnGlass != before && IsWindow())
        SendMessage(BCGM_ONSETCONTROLAERO, WPARAM(m_bOnGlass), 0);
}

void CPelloraToolbar::ResetFrameExtension()
{
    const MARGINS none;
    if (CWnd* parent = GetParent())
        DwmExtendFrameIntoClientArea(parent->GetSafeHwnd(), &none);
}

void CPelloraToolbar::OnShowWindow(BOOL show, UINT status)
{
    CBCGPToolBar::OnShowWindow(show, status);
    // m_bOnGlass is not cleared here; the next AdjustLayout works it out afresh.
    if (!show && m_bOnGlass)
        ResetFrameExtension();
}

void CPelloraToolbar::DoPaint(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    CRect clip;
    dc->GetClipBox(&clip);
    CBCGPVisualManager::GetInstance()->OnFillBarBackground(dc, this, client, clip, FALSE);
}

void CPelloraToolbar::UpdateLayout()
{
    AdjustLayout();
    if (IsWindow())
        RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CPelloraToolbar::StartControl()
{
    // SetTimer needs a window, so StartControl has to follow Create for events to be drained.
    // Without a window the controller is still registered and started, but no tick reaches it.
    if (IsWindow())
        SetTimer(kDrainTimer, 200);
    if (IControls* control = m_viewPart.GetControl())
    {
        control->RegisterItemIDs();
        control->OnDrainStarted();
    }
}

void CPelloraToolbar::OnTimer(UINT_PTR id)
{
    if (id == kDrainTimer)
    {
        if (IControls* control = m_viewPart.GetControl())
            control->ProcessEvents();
        // The drain tick ends here even when no controller is attached; other timers go on to the
        // base class.
        return;
    }
    CBCGPToolBar::OnTimer(id);
}

// --- the buttons

CPelloraToolbarButton::CPelloraToolbarButton() : m_pTextRenderer(new CPelloraTextRenderer())
{
    const COLORREF colour = SkinColor("button_text", kButtonText);
    m_pTextRenderer->SetStyle(Font(&CSkinResources::buttonfont), Font(&CSkinResources::btnsubfont), &colour,
                              0x41, 0, 0, 31);
}

CPelloraToolbarButton::CPelloraToolbarButton(UINT id, int sizeFrames, const CString& sizeImagePath,
                                             int iconFrames, const CString& iconImagePath,
                                             const CString& caption, int textFlag, int iconLayout,
                                             COLORREF textColour, COLORREF disabledTextColour,
                                             COLORREF highlightTextColour)
    : CBCGPToolbarButton(id, -1, caption.c_str(), FALSE, FALSE), m_nIconLayout(iconLayout),
      m_clrText(textColour), m_clrDisabledText(disabledTextColour), m_clrHighlightText(highlightTextColour),
      m_nTextFlag(textFlag), m_pTextRenderer(new CPelloraTextRenderer())
{
    // A frame count below 1 reads as 1, so no picture divides by zero.
    const int frames = std::max(1, sizeFrames);
    // A size picture, when named, sets the button's size to one frame of its strip. If it fails to
    // load, the icon does not step in, because the test below asks whether the path is empty and
    // not whether the load worked.
    if (!sizeImagePath.IsEmpty() && LoadSkinStrip(m_sizeStrip, Path(sizeImagePath), frames))
        m_sizeImage = m_sizeStrip.GetImageSize();
    if (!iconImagePath.IsEmpty() && LoadSkinStrip(m_iconStrip, Path(iconImagePath), iconFrames) &&
        sizeImagePath.IsEmpty())
    {
        const CSize bitmap = m_iconStrip.GetBitmapSize();
        // The width is divided by the size frame count, not by iconFrames. An icon bitmap of 240
        // by 60 with sizeFrames 4 gives a button of 60 by 60; with sizeFrames 1 the button is 240
        // wide, however many frames the icon has.
        m_sizeImage = CSize(bitmap.cx / frames, bitmap.cy);
    }
    // kSkinColour is a marker that asks for the skin's value; another colour passed by the caller
    // is kept. The disabled text falls back to the same constant as the normal text.
    if (m_clrText == kSkinColour)
        m_clrText = SkinColor("toolbar_font", kToolbarFont);
    if (m_clrDisabledText == kSkinColour)
        m_clrDisabledText = SkinColor("toolbar_font_disabled", kToolbarFont);
    if (m_clrHighlightText == kSkinColour)
        m_clrHighlightText = SkinColor("toolbar_font_highlight", kToolbarFontHighlight);
}

CPelloraToolbarButton::~CPelloraToolbarButton()
{
    delete m_pTextRenderer;
}

BOOL CPelloraToolbarButton::LoadImage(const CString& path, int frames)
{
    // Cleared first, so the old icon does not stay behind a failed load. m_sizeImage is left
    // alone: a new icon does not change the button's size.
    m_iconStrip.Clear();
    const BOOL loaded = LoadSkinStrip(m_iconStrip, Path(path), frames) ? TRUE : FALSE;
    const COLORREF colour = SkinColor("button_text", kButtonText);
    m_pTextRenderer->SetStyle(Font(&CSkinResources::buttonfont), Font(&CSkinResources::btnsubfont), &colour,
                              0, 0, 0, 0x13);
    return loaded;
}

SIZE CPelloraToolbarButton::OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz)
{
    // The result of the base call is dropped; the size comes from the pictures, or is a fixed 1 by
    // 25 for a separator.
    CBCGPToolbarButton::OnCalculateSize(dc, sizeDefault, horz);
    if (m_nStyle & TBBS_SEPARATOR)
        return CSize(1, 25);
    return m_sizeImage;
}

void CPelloraToolbarButton::OnDraw(CDC* dc, const CRect& rect, CBCGPToolBarImages*, BOOL, BOOL,
                                   BOOL highlight, BOOL, BOOL)
{
    auto* vm = dynamic_cast<CVisualManager*>(GetVisualManager());
    // Nothing is drawn under a visual manager of another class, since PaintSkinnedButton is
    // reached through CVisualManager.
    if (!vm || !dc)
        return;
    BUTTON_PAINT_INFO info;
    info.dc = dc;
    info.rect = rect;
    info.text = m_strText;
    info.pressed = (m_nStyle & TBBS_PRESSED) ? TRUE : FALSE;
    info.checked = (m_nStyle & TBBS_CHECKED) ? TRUE : FALSE;
    info.highlighted = highlight;
    info.disabled = m_bDisabled ? TRUE : FALSE;
    info.focused = FALSE;
    info.defaultButton = FALSE;
    info.textRenderer = m_pTextRenderer;
    // Null tells the painter that there is no icon, as when no path was given or the load failed.
    info.iconStrip = m_iconStrip.IsValid() ? &m_iconStrip : nullptr;
    info.baseFrame = m_nBaseFrame;
    info.useStateFrames = FALSE;
    info.skinnedBackground = FALSE;
    info.iconLayout = m_nIconLayout;
    info.iconOffsetY = SkinPosition("menubar_padding_top", -7);
    info.iconOffsetX = 0;
    info.iconTextGap = 0;
    info.textBottomInset = SkinPosition("menubar_padding_bottom", 0);
    info.textColour = m_clrText;
    info.disabledTextColour = m_clrDisabledText;
    info.highlightTextColour = m_clrHighlightText;
    info.control = nullptr;
    info.ownBackground = FALSE;
    info.textFlag = m_nTextFlag;
    vm->PaintSkinnedButton(info);
}

void CPelloraToolbarButton::CopyFrom(const CBCGPToolbarButton& src)
{
    CBCGPToolbarButton::CopyFrom(src);
    const auto* other = dynamic_cast<const CPelloraToolbarButton*>(&src);
    // A plain kit button has just the base fields to give. The self test matters because the Clear
    // calls below would empty the source before it is copied.
    if (!other || other == this)
        return;
    m_sizeStrip.Clear();
    m_iconStrip.Clear();
    other->m_sizeStrip.CopyTo(m_sizeStrip);
    other->m_iconStrip.CopyTo(m_iconStrip);
    // A new button field has to be added to this list, or copies lose it. m_pTextRenderer is left
    // out on purpose: both destructors delete their renderer, so a shared pointer would be freed
    // twice.
    m_nIconLayout = other->m_nIconLayout;
    m_sizeImage = other->m_sizeImage;
    m_clrText = other->m_clrText;
    m_clrDisabledText = other->m_clrDisabledText;
    m_clrHighlightText = other->m_clrHighlightText;
    m_nBaseFrame = other->m_nBaseFrame;
    m_nTextFlag = other->m_nTextFlag;
}
