// The visual manager's skin images, its colours and the skinned push-button and check-box paint.
#include "controls/visual_manager.h"

#include <algorithm>

#include "controls/parent_background.h"
#include "controls/visual_manager_skin.h"
#include "skin/pellora_text_renderer.h"

IMPLEMENT_DYNCREATE(CVisualManager, CBCGPWinXPVisualManager)

using namespace vm_skin;

namespace
{
// Skin key of each frame piece, in index order.
const char* const kFrameKeys[CVisualManager::kFramePieces] = {
    "frame_caption",      "frame_caption_b",    "frame_upperpart_l",
    "frame_upperpart_r",  "frame_middlepart_l", "frame_middlepart_r",
    "frame_bottompart_l", "frame_bottompart_r", "frame_bottompart_b"};

// The corner size of a skinned button's border pieces.
constexpr int kCorner = 10;

// The border-strip frame of a state: 0 normal, 1 hot, 2 pressed or checked, 3 disabled.
int StateFrame(const BUTTON_PAINT_INFO& info)
{
    // The order of the tests sets the priority: a button both disabled and pressed gives 3, one
    // both pressed and hot gives 2.
    if (info.disabled)
        return 3;
    if (info.pressed || info.checked)
        return 2;
    return info.highlighted ? 1 : 0;
}

// A memory DC with a bitmap of the size, selected until the end of the scope.
struct MemoryDC
{
    MemoryDC(CDC* compatible, int width, int height)
    {
        dc.CreateCompatibleDC(compatible);
        // An empty size still gets a bitmap of one pixel in the DC's colour format.
        bitmap.CreateCompatibleBitmap(compatible, std::max(width, 1), std::max(height, 1));
        old = dc.SelectObject(&bitmap);
    }
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back in
    // before the members are destroyed.
    ~MemoryDC() { dc.SelectObject(old); }
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};
} // namespace

// ---------------------------------------------------------------- skin access

namespace vm_skin
{
COLORREF Colour(const char* key, COLORREF def, int index)
{
    return g_Skin ? g_Skin->GetColor(key, def, index) : def;
}

const char16_t* ImagePath(const char* key)
{
    return g_Skin ? g_Skin->GetImagePath(key, u"") : u"";
}

int Frames(const char* key)
{
    // A count below 1 from the skin is passed on as it is; LoadImageStrip raises it to 1, and
    // LoadSkinImages tests for it before loading the background texture.
    return g_Skin ? g_Skin->GetImageFrames(key, 1) : 1;
}
} // namespace vm_skin

// ---------------------------------------------------------------- strips

void CStretchImages::Draw(CDC* dc, CRect rect, int frame)
{
    const CSize size = GetImageSize();
    // Each direction is decided by itself, and a frame is only ever enlarged: one of 20 x 20 in a
    // 50 x 15 rectangle is stretched across but keeps its own height, starting at the top.
    const int horz = rect.Width() > size.cx ? ImageAlignHorzStretch : ImageAlignHorzLeft;
    const int vert = rect.Height() > size.cy ? ImageAlignVertStretch : ImageAlignVertTop;
    DrawEx(dc, rect, frame, horz, vert, CRect(0, 0, 0, 0), 255);
}

// ---------------------------------------------------------------- construction and loading

CVisualManager::CVisualManager() : CBCGPWinXPVisualManager(FALSE)
{
    // Loads the whole skin, not just the caption buttons, because it calls LoadSkinImages first.
    LoadCaptionButtons();
    // A COLORREF written in hex reads blue, green, red: this is red 0xEE, green 0xF3, blue 0xFA.
    // The other hex colours here read the same way.
    m_brBackground.CreateSolidBrush(0xFAF3EE);
}

CVisualManager::~CVisualManager() = default;

CBCGPVisualManager* GetVisualManager()
{
    return CBCGPVisualManager::GetInstance();
}

CVisualManager* GetSkinVisualManager()
{
    // Null when the current manager is of another class, so callers have to test the result.
    return dynamic_cast<CVisualManager*>(CBCGPVisualManager::GetInstance());
}

CRect CVisualManager::GetImageFileRect(LPCTSTR path)
{
    CBitmap bitmap;
    // The picture is loaded in full just to be measured. A null or empty path and an unreadable
    // file all give an empty rectangle.
    if (!path || !*path || !CImageFile::Load(path, bitmap))
        return CRect();
    BITMAP info;
    bitmap.GetBitmap(&info);
    return CRect(0, 0, info.bmWidth, info.bmHeight);
}

void CVisualManager::LoadImageStrip(CBCGPToolBarImages& strip, LPCTSTR path, int frames)
{
    // A count below 1 would divide by zero; such a strip shows its whole bitmap as one frame.
    frames = std::max(frames, 1);
    if (!strip.LoadStr(path))
        return;
    const CSize size = strip.GetBitmapSize();
    // A bitmap of 120 x 20 with 4 frames gives frames of 30 x 20.
    strip.SetImageSize(CSize(size.cx / frames, size.cy));
}

void CVisualManager::LoadSkinImages()
{
    for (int i = 0; i < kFramePieces; ++i)
    {
        const char16_t* path = ImagePath(kFrameKeys[i]);
        const CRect corners = g_Skin ? g_Skin->GetCorners(kFrameKeys[i], 0, 0, 0, 0) : CRect();
        CBCGPControlRendererParams params(path, GetImageFileRect(path), corners, CRect(), CRect());
        // A piece that could not be created is reset, so it ends up empty and not half set up.
        if (!m_ctrlFrameSource[i].Create(params, FALSE))
            m_ctrlFrameSource[i].CleanUp();
    }

    struct StripKey
    {
        const char* key;
        const char* framesKey;
        CBCGPToolBarImages* strip;
    };
    // The second key says where the frame count is read. The corners, top and bottom share the
    // count of button_topleft, and the right side that of button_left, so the pictures within such
    // a group need the same number of frames.
    const StripKey strips[] = {
        {"button_bottom", "button_topleft", &m_imgButtonBottom},
        {"button_left", "button_left", &m_imgButtonLeft},
        {"button_right", "button_left", &m_imgButtonRight},
        {"button_bottomleft", "button_topleft", &m_imgButtonBottomLeft},
        {"button_bottomright", "button_topleft", &m_imgButtonBottomRight},
        {"button_topleft", "button_topleft", &m_imgButtonTopLeft},
        {"button_topright", "button_topleft", &m_imgButtonTopRight},
        {"button_top", "button_topleft", &m_imgButtonTop},
        {"checkbox_yes", "checkbox_yes", &m_imgCheckYes},
        {"checkbox_no", "checkbox_no", &m_imgCheckNo},
        {"checkbox_half", "checkbox_half", &m_imgCheckHalf},
        {"checkboxes", "checkboxes", &m_imgCheckStates},
        {"dlgframel_top", "dlgframel_top", &m_imgDlgFrame[kDlgTopLeft]},
        {"dlgframer_top", "dlgframer_top", &m_imgDlgFrame[kDlgTopRight]},
        {"dlgframem_top", "dlgframem_top", &m_imgDlgFrame[kDlgTop]},
        {"dlgframe_left", "dlgframe_left", &m_imgDlgFrame[kDlgLeft]},
        {"dlgframe_right", "dlgframe_right", &m_imgDlgFrame[kDlgRight]},
        {"dlgframel_bottom", "dlgframel_bottom", &m_imgDlgFrame[kDlgBottomLeft]},
        {"dlgframem_bottom", "dlgframem_bottom", &m_imgDlgFrame[kDlgBottom]},
        {"dlgframer_bottom", "dlgframer_bottom", &m_imgDlgFrame[kDlgBottomRight]},
        {"statusbar_middle", "statusbar_middle", &m_imgToolbarBack[0]},
        {"statusbar_left", "statusbar_left", &m_imgToolbarBack[1]},
        {"statusbar_right", "statusbar_right", &m_imgToolbarBack[2]},
    };
    for (const StripKey& s : strips)
        LoadImageStrip(*s.strip, ImagePath(s.key), Frames(s.framesKey));

    // A skin count of 0 or less skips the texture, whereas the strips above would load such a
    // picture as one frame.
    if (Frames("background_texture") > 0)
        LoadImageStrip(m_imgBackgroundTexture, ImagePath("background_texture"), Frames("background_texture"));
    LoadImageStrip(m_imgSysButtonsBackSource, ImagePath("sysbtns3_back"), Frames("sysbtns3_back"));

    // The frame pieces and the caption back strip exist twice, as loaded source and as copy. The
    // copying has to follow the loading, and ReleaseSkin clears both sets.
    for (int i = 0; i < kFramePieces; ++i)
        m_ctrlFrameSource[i].CopyTo(m_ctrlFrame[i]);
    m_imgSysButtonsBackSource.CopyTo(m_imgSysButtons[0]);
}

void CVisualManager::LoadCaptionButtons()
{
    // This also fills m_imgSysButtons[0] from the back strip; the table below adds only slots 1 to
    // 4.
    LoadSkinImages();
    const std::pair<const char*, CBCGPToolBarImages*> strips[] = {
        {"sysbtnmin", &m_imgSysButtons[1]},    {"sysbtnmax", &m_imgSysButtons[2]},
        {"sysbtnclose", &m_imgSysButtons[3]},  {"sysbtn_back", &m_imgSysButtons[4]},
        {"sysiconclose", &m_imgSysIconClose},  {"sysiconrestore", &m_imgSysIconRestore},
        {"sysiconmax", &m_imgSysIconMaximize}, {"sysiconmin", &m_imgSysIconMinimize},
    };
    for (const auto& s : strips)
        LoadImageStrip(*s.second, ImagePath(s.first), Frames(s.first));
}

void CVisualManager::ReleaseSkin()
{
    // A release arriving while OnUpdateSystemColors is running does nothing, so images and caption
    // font stay in place until the update is over.
    if (m_bUpdatingColors)
        return;
    for (CBCGPControlRenderer& piece : m_ctrlFrameSource)
        piece.CleanUp();
    m_imgSysButtonsBackSource.Clear();
    for (CBCGPControlRenderer& piece : m_ctrlFrame)
        piece.CleanUp();
    for (CBCGPToolBarImages& strip : m_imgSysButtons)
        strip.Clear();
    m_imgSysIconClose.Clear();
    m_imgSysIconRestore.Clear();
    m_imgSysIconMaximize.Clear();
    m_imgSysIconMinimize.Clear();
    m_fontCaption.DeleteObject();
    m_mapActive.RemoveAll();
    m_imgBackgroundTexture.Clear();
}

BOOL CVisualManager::CanDrawOwnCaption() const
{
    // With 256 colours or fewer, or in high contrast mode, the system's colours are left to rule;
    // OnUpdateSystemColors then stops after the base class's work.
    return globalData.m_nBitsPerPixel > 8 && !globalData.IsHighContastMode();
}

void CVisualManager::OnUpdateSystemColors()
{
    // Cleared on every way out, so that a skin release is never refused for good.
    struct Updating
    {
        explicit Updating(BOOL& flag) : m_flag(flag) { m_flag = TRUE; }
        ~Updating() { m_flag = FALSE; }
        BOOL& m_flag;
    } updating(m_bUpdatingColors);

    // Comes before the overrides, so that the bar colours set below have the last word over
    // whatever the base class sets.
    CBCGPWinXPVisualManager::OnUpdateSystemColors();
    if (!CanDrawOwnCaption())
        return;
    globalData.clrBarText = 0xFFFFFF;
    globalData.clrBarFace = 0x000000;
    // A brush object that still holds a handle cannot take a new one, so the old handle is deleted
    // first. The caption font below follows the same rule.
    globalData.brBarFace.DeleteObject();
    globalData.brBarFace.CreateSolidBrush(globalData.clrBarFace);
    for (COLORREF& c : m_clrCaptionText)
        c = 0xFFFFFF;
    LOGFONT caption;
    // When the metrics cannot be read, the previous caption font is kept. Otherwise only its
    // quality is changed, so face and size stay those of the system.
    if (globalData.GetNonClientMetrics(caption))
    {
        m_fontCaption.DeleteObject();
        caption.lfQuality = CLEARTYPE_QUALITY;
        m_fontCaption.CreateFontIndirect(&caption);
    }
}

// ---------------------------------------------------------------- push buttons and check boxes

void CVisualManager::PaintButtonBackground(const BUTTON_PAINT_INFO& info, CDC* dc, const CRect* rect)
{
    if (!dc || !rect)
        return;
    // Only the size of rect is used. Drawing starts at (0, 0), so dc has to be a bitmap whose
    // origin is the button's top left, as both callers provide.
    const int W = rect->Width(), H = rect->Height();
    if (info.defaultButton)
    {
        // The primary action of its window: filled with the accent, no grey border.
        const char* key = info.disabled                  ? "button_primary_disabled"
                          : info.pressed || info.checked ? "button_primary_down"
                          : info.highlighted             ? "button_primary_hover"
                                                         : "button_primary_normal";
        // The defaults follow the same order of tests as the keys above; a change to one chain
        // needs the same change in the other, or a state gets another state's default.
        const COLORREF fill = Colour(key, info.disabled                  ? RGB(165, 197, 247)
                                          : info.pressed || info.checked ? RGB(24, 88, 188)
                                          : info.highlighted             ? RGB(59, 130, 240)
                                                                         : RGB(31, 111, 235));
        CBrush brush(fill);
        CPen pen(PS_SOLID, 1, fill);
        CBrush* oldBrush = dc->SelectObject(&brush);
        CPen* oldPen = dc->SelectObject(&pen);
        const CRect whole(0, 0, W, H);
        dc->RoundRect(&whole, CPoint(8, 8));
        // The brush and pen are locals and must be out of the DC before they are destroyed at the
        // return.
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
        return;
    }
    CRect interior(0, 0, W, H);
    interior.DeflateRect(kCorner, kCorner);
    // The clip ends two pixels beyond the gradient on the right and bottom: for W = 100 the
    // interior runs from 10 to 90, and the clip from 10 to 80 + 12 = 92.
    dc->IntersectClipRect(kCorner, kCorner, interior.Width() + 12, interior.Height() + 12);

    struct Fill
    {
        const char* key;
        int startIndex;
        COLORREF startDef;
        int finishIndex;
        COLORREF finishDef;
    };
    // The states are tested in the same order as in StateFrame, so fill and border agree. Each
    // default belongs to the index beside it; the disabled fill runs the other way, from index 1
    // to index 0.
    Fill fill = {"button_normal", 0, 0xE8DBC8, 1, 0xF4F0EA};
    if (info.disabled)
        fill = {"button_disabled", 1, 0xE2DDD5, 0, 0xD6D1C9};
    else if (info.pressed || info.checked)
        fill = {"button_down", 0, 0xFBFCFE, 1, 0xD6DFF2};
    else if (info.highlighted)
        fill = {"button_hover", 0, 0xE4E4E4, 1, 0xFCFCFC};
    CBCGPDrawManager(*dc).FillGradient(interior, Colour(fill.key, fill.startDef, fill.startIndex),
                                       Colour(fill.key, fill.finishDef, fill.finishIndex), TRUE, 0, 0);
    // The border pieces lie outside the interior and would be cut off by the clip. This removes
    // the clip altogether, including one the caller had set.
    dc->SelectClipRgn(nullptr);

    const int frame = StateFrame(info);
    struct Piece
    {
        CBCGPToolBarImages* strip;
        CRect rect;
        int horz, vert;
    };
    // The corners are squares of kCorner and the sides fill the gaps between them. On a 100 x 30
    // button the left piece spans y 10 to 20 and the top piece x 10 to 90. The left piece is as
    // wide as its picture, while the right one is kCorner wide.
    const Piece pieces[] = {
        {&m_imgButtonLeft, CRect(0, kCorner, m_imgButtonLeft.GetImageSize().cx, H - kCorner), 0, 3},
        {&m_imgButtonTopLeft, CRect(0, 0, kCorner, kCorner), 0, 0},
        {&m_imgButtonBottomLeft, CRect(0, H - kCorner, kCorner, H), 0, 0},
        {&m_imgButtonRight, CRect(W - kCorner, kCorner, W, H - kCorner), 0, 3},
        {&m_imgButtonTopRight, CRect(W - kCorner, 0, W, kCorner), 0, 0},
        {&m_imgButtonBottomRight, CRect(W - kCorner, H - kCorner, W, H), 0, 0},
        {&m_imgButtonTop, CRect(kCorner, 0, W - kCorner, kCorner), 3, 0},
        {&m_imgButtonBottom, CRect(kCorner, H - kCorner, W - kCorner, H), 3, 0},
    };
    // One frame number serves all eight strips, so each needs its states in the order StateFrame
    // gives.
    for (const Piece& p : pieces)
        p.strip->DrawEx(dc, p.rect, frame, p.horz, p.vert, CRect(0, 0, 0, 0), 255);
}

void CVisualManager::PaintButtonText(CDC* dc, CRect* rect, const CString& text,
                                     CPelloraTextRenderer* renderer, BOOL disabled, COLORREF textColour,
                                     COLORREF disabledTextColour, int textFlag)
{
    if (!dc || !rect || !renderer)
        return;
    renderer->SetText(text.c_str(), textFlag);
    COLORREF colour;
    // kSkinColour means that the caller has no colour of its own and the skin decides; any other
    // value is used as given.
    if (disabled)
        colour =
            disabledTextColour == kSkinColour ? Colour("button_text_disabled", 0x756B60) : disabledTextColour;
    else
        colour = textColour == kSkinColour ? Colour("button_text", 0x6D5F53) : textColour;
    // The mask names only the colour. Placement and format are set by the callers before they get
    // here.
    renderer->SetStyle(nullptr, nullptr, &colour, 0, 0, 0, CPelloraTextRenderer::kSetColour);
    renderer->Draw(dc, *rect, textFlag);
}

// Paints in layers into a bitmap: what lies behind the button, its skinned background, the icon,
// the caption and the focus ring. The finished bitmap reaches the screen in one copy, so no
// half-painted state shows.
void CVisualManager::PaintSkinnedButton(BUTTON_PAINT_INFO& info)
{
    if (!info.dc)
        return;
    const CRect target(info.rect);
    const int W = target.Width(), H = target.Height();
    if (W <= 0 || H <= 0)
        return;
    // The caption's area. It starts as the whole button; the icon layouts and the pressed state
    // change it on the way to PaintButtonText.
    CRect rc(0, 0, W, H);
    MemoryDC mem(info.dc, W, H);

    // The parent's background, else the pixels under the button: the button's own surface holds the
    // layer's blank, which showed as a white box behind buttons without a picture (links).
    if (!info.control || !DrawParentBackground(info.control, &mem.dc))
        CopyPixelsUnder(info.control, info.dc, target, &mem.dc);
    if (info.skinnedBackground)
        PaintButtonBackground(info, &mem.dc, &rc);

    if (info.iconStrip && info.iconStrip->IsValid())
    {
        int frame = info.baseFrame;
        // The state is added to baseFrame, so one strip can hold several icons of four frames
        // each: with baseFrame 4, a highlighted button draws frame 5.
        if (info.useStateFrames)
            frame += info.disabled ? 3 : (info.pressed || info.checked) ? 2 : info.highlighted ? 1 : 0;
        CRect r = rc;
        // The offset moves the icon only. The caption's area stays put, except in layout 1, where
        // it begins behind the moved icon.
        r.OffsetRect(info.iconOffsetX, info.iconOffsetY);
        switch (info.iconLayout)
        {
        case 0:
            break;
        case 1:
            info.iconStrip->DrawEx(&mem.dc, r, frame, 0, 1);
            // With an offset of 6, an icon 16 wide and a gap of 4, the caption starts at 26.
            rc.left = r.left + info.iconStrip->GetImageSize().cx + info.iconTextGap;
            break;
        case 2:
            info.iconStrip->DrawEx(&mem.dc, r, frame, 1, 0);
            break;
        case 3:
            info.iconStrip->DrawEx(&mem.dc, r, frame, 1, 1);
            break;
        default:
            // Uses rc and not r, so the icon offset has no effect in this layout.
            info.iconStrip->DrawEx(&mem.dc, rc, frame, 1, 1);
            break;
        }
    }

    if (info.textRenderer)
    {
        using R = CPelloraTextRenderer;
        // The caption's placement follows the layout even when there is no valid icon strip.
        // Layout 3 sets nothing, as it draws no caption further down.
        switch (info.iconLayout)
        {
        case 0:
            info.textRenderer->SetStyle(nullptr, nullptr, nullptr, 0x44, 1, 0,
                                        R::kSetPlacement | R::kSetFormat);
            break;
        case 1:
            info.textRenderer->SetStyle(nullptr, nullptr, nullptr, 0x41, 0, 0,
                                        R::kSetPlacement | R::kSetFormat);
            break;
        case 2:
            // The caption sits above the inset, measured in the button's own coordinates.
            rc.bottom = H - info.textBottomInset;
            info.textRenderer->SetStyle(nullptr, nullptr, nullptr, 0x24, 0, 0, R::kSetPlacement);
            break;
        case 3:
            break;
        default:
            info.textRenderer->SetStyle(nullptr, nullptr, nullptr, 0x24, 0, 0, R::kSetPlacement);
            break;
        }
    }

    if ((info.pressed || info.checked) && !info.disabled)
    {
        // The icon is already drawn, so only the caption moves: one pixel right, and, as the area
        // grows by two at the top, one pixel up where the text is centred vertically.
        rc.OffsetRect(1, 0);
        rc.top -= 2;
    }
    if (info.iconLayout != 3)
    {
        const bool lit = (info.highlighted || info.pressed || info.checked) && !info.disabled;
        // A primary button's caption reads on the accent in every state.
        const bool primary = info.defaultButton && info.skinnedBackground;
        const COLORREF onAccent = Colour("button_primary_text", RGB(255, 255, 255));
        // Without a text renderer this draws nothing, which leaves a button of background and icon
        // only.
        PaintButtonText(&mem.dc, &rc, info.text, info.textRenderer, info.disabled,
                        primary ? onAccent
                        : lit   ? info.highlightTextColour
                                : info.textColour,
                        primary ? onAccent : info.disabledTextColour, info.textFlag);
    }
    if (info.focused)
    {
        // Measured from the whole button and not from rc, so the ring does not move with the
        // caption when pressed. On a 100 pixel wide button it runs from 4 to 96.
        CRect focus(0, 0, W, H);
        focus.DeflateRect(4, 4);
        // On the accent fill the ring takes the caption's colour, since the usual focus colour is
        // the accent itself and would hardly show.
        CBrush brush(info.defaultButton && info.skinnedBackground
                         ? Colour("button_primary_text", RGB(255, 255, 255))
                         : Colour("button_focus", 0xBFB077));
        mem.dc.FrameRect(&focus, &brush);
    }
    // An opaque copy: whatever the bitmap holds replaces the screen, which is why the background
    // had to be filled in first.
    info.dc->BitBlt(target.left, target.top, W, H, &mem.dc, 0, 0, SRCCOPY);
}

void CVisualManager::OnDrawFocusRect(CDC* dc, CRect rect)
{
    if (!dc || rect.IsRectEmpty())
        return;
    // The look's focus ring: two pixels of the skin's focus colour (the accent), not the kit's dots.
    CBrush brush(Colour("button_focus", 0xBFB077));
    // FrameRect draws a line one pixel thick, so a second frame one pixel further in makes the
    // ring two thick. rect is a copy, and the caller's rectangle stays as it was.
    dc->FrameRect(&rect, &brush);
    rect.DeflateRect(1, 1);
    dc->FrameRect(&rect, &brush);
}

void CVisualManager::PaintSkinnedCheckBox(BUTTON_PAINT_INFO& info, BOOL centred)
{
    if (!info.dc)
        return;
    using R = CPelloraTextRenderer;
    if (info.textRenderer)
    {
        if (centred)
            info.textRenderer->SetStyle(nullptr, nullptr, nullptr, 0x44, 1, 0,
                                        R::kSetPlacement | R::kSetFormat);
        else
            info.textRenderer->SetStyle(nullptr, nullptr, nullptr, 0x41, 0, 0,
                                        R::kSetPlacement | R::kSetFormat);
    }
    const CRect target(info.rect);
    const int W = target.Width(), H = target.Height();
    if (W <= 0 || H <= 0)
        return;
    // Everything below is drawn in the memory bitmap, whose origin is the control's top left.
    const CRect rc(0, 0, W, H);
    MemoryDC mem(info.dc, W, H);
    // The background comes from the parent: the box's own surface holds the layer's blank or the last
    // paint, which showed as a white band and thickened the caption with every repaint.
    if (!info.control || info.ownBackground || !DrawParentBackground(info.control, &mem.dc))
        CopyPixelsUnder(info.control, info.dc, target, &mem.dc);
    if (info.skinnedBackground)
        PaintButtonBackground(info, &mem.dc, &rc);

    CBCGPToolBarImages* image = nullptr;
    int frame = 0;
    // A custom strip holds the states as frames, so checkState 1 shows its second frame. The
    // separate pictures hold one state each and are drawn with frame 0.
    if (info.customCheckStrip && info.customCheckStrip->IsValid())
        image = info.customCheckStrip, frame = info.checkState;
    else if (info.checkedStrip && info.checkedStrip->IsValid() && info.checkState == 1)
        image = info.checkedStrip;
    else if (info.uncheckedStrip && info.uncheckedStrip->IsValid())
        image = info.uncheckedStrip;

    CRect caption = rc;
    if (image)
    {
        const CSize f = image->GetImageSize();
        // A box without text sits in the middle of the control; with text it starts at the left
        // edge, unless centred moves it below.
        int x = info.text.IsEmpty() ? (W - f.cx) / 2 : 0;
        if (centred && !info.text.IsEmpty())
        {
            CFont* font = info.textRenderer ? info.textRenderer->GetFont() : nullptr;
            // The width has to be measured in the font the caption is drawn with; the memory DC
            // starts out with the system's default font.
            CFont* old = font ? mem.dc.SelectObject(font) : nullptr;
            const int textWidth = mem.dc.GetTextExtent(info.text).cx;
            if (font)
                mem.dc.SelectObject(old);
            // With W = 200, a box of 16 and a text of 60 pixels, x is 92 - 65 = 27.
            x = (W - f.cx) / 2 - (textWidth + 5);
        }
        const int y = (H - f.cy) / 2;
        image->DrawEx(&mem.dc, CRect(x, y, x + f.cx, y + f.cy), frame, 0, 0);
        // Counted from the left edge and not from x: a 16 pixel box puts the start of the
        // caption's area at 31 in either alignment.
        caption.left += f.cx + 15;
    }
    if (info.focused)
    {
        CRect focus = rc;
        // Brings the ring inside the button's border; without a skinned background it follows the
        // control's outer edge.
        if (info.skinnedBackground)
            focus.DeflateRect(7, 7);
        OnDrawFocusRect(&mem.dc, focus);
    }
    // Comes after the focus ring, so the caption stays on top where the two meet.
    if (info.textRenderer)
        PaintButtonText(&mem.dc, &caption, info.text, info.textRenderer, info.disabled, info.textColour,
                        info.disabledTextColour, 0);
    info.dc->BitBlt(target.left, target.top, W, H, &mem.dc, 0, 0, SRCCOPY);
}
