// CVisualManager: the application's visual manager. The kit asks it how to draw window frames, captions,
// bars, popups, grids and standard controls; the skinned controls ask it to paint buttons, check boxes
// and the parent's background under them. Bitmaps, colours and frame counts come from the skin (g_Skin).
// One instance per process, made by the kit from the class record; UI thread only.
#pragma once

#include "ui/collections.h"
#include "ui/cstring.h"
#include "ui/gdi.h"
#include "ui/kit.h"
#include "ui/kit_frame.h"
#include "ui/wnd.h"

class CPelloraTextRenderer;

// What the window bases tell the visual manager about themselves: their kind (the manager draws some
// kinds apart) and, for the kinds that keep one, their cached skinned background. The page framework's
// and the settings' window classes derive from it; the manager finds it with dynamic_cast.
class ISkinnedWindow
{
public:
    enum Kind
    {
        kPageBase,      // paints its own background
        kModalDialog,   // cached background
        kPropertyPage,  // cached background; the kit draws its non-client area
        kPageView,      // cached background, released after a dialog fill
        kSettingsSheet, // non-client area in "dialog_background"
        kMainFrame,     // rounded window region
        kTopToolbar,    // bar background from the skin
        kStatusLine,    // bar background from the skin
    };
    virtual ~ISkinnedWindow() = default;
    virtual Kind GetSkinnedKind() const = 0;
    // The memory DC holding the window's painted background (rebuilt when forced or when rect is larger
    // than the cache); null when the window keeps none.
    virtual CDC* GetBackgroundDC(BOOL force, CDC* dc, CRect rect) { return nullptr; }
    // Page views: frees the cached page and side-bar backgrounds.
    virtual void ReleaseBackgroundCaches(BOOL page, BOOL sideBar) {}
};

// An image strip that stretches a frame over a larger rectangle and draws it at the top left otherwise.
class CStretchImages : public CBCGPToolBarImages
{
public:
    void Draw(CDC* dc, CRect rect, int frame);
};

// The paint record of one skinned push-button or check-box paint, built on the stack by the control.
struct BUTTON_PAINT_INFO
{
    CDC* dc = nullptr;
    RECT rect{};
    CString text;
    BOOL pressed = FALSE;
    BOOL checked = FALSE;
    int checkState = 0; // frame of a custom check strip
    BOOL highlighted = FALSE;
    BOOL disabled = FALSE;
    BOOL focused = FALSE;
    BOOL defaultButton = FALSE;
    CPelloraTextRenderer* textRenderer = nullptr;
    CBCGPToolBarImages* iconStrip = nullptr;        // push buttons
    CBCGPToolBarImages* checkedStrip = nullptr;     // check boxes
    CBCGPToolBarImages* uncheckedStrip = nullptr;   // check boxes
    CBCGPToolBarImages* customCheckStrip = nullptr; // check boxes: a frame per check state
    int baseFrame = 0;
    BOOL useStateFrames = FALSE;
    BOOL skinnedBackground = FALSE;
    int iconLayout = 0; // 0 none, 1 left, 2 top, 3 centred without caption, 4 or more centred
    int iconOffsetY = 0;
    int iconOffsetX = 0;
    int iconTextGap = 0;
    int textBottomInset = 0;
    COLORREF textColour = 0;
    COLORREF disabledTextColour = 0;
    COLORREF highlightTextColour = 0;
    CWnd* control = nullptr; // its parent's background is copied under it
    BOOL ownBackground = FALSE;
    int textFlag = 1;
};

class CVisualManager : public CBCGPWinXPVisualManager
{
    DECLARE_DYNCREATE(CVisualManager)
public:
    // A caption colour that stands for the colour the skin gives.
    static constexpr COLORREF kSkinColour = 0x30201;
    // Frame pieces, indexes into m_ctrlFrameSource and m_ctrlFrame.
    enum FramePiece
    {
        kFrameCaption,
        kFrameCaptionBottom,
        kFrameUpperLeft,
        kFrameUpperRight,
        kFrameMiddleLeft,
        kFrameMiddleRight,
        kFrameBottomLeft,
        kFrameBottomRight,
        kFrameBottom,
        kFramePieces
    };
    // Dialog frame pieces, indexes into m_imgDlgFrame.
    enum DialogFramePiece
    {
        kDlgTopLeft,
        kDlgTop,
        kDlgTopRight,
        kDlgLeft,
        kDlgRight,
        kDlgBottomLeft,
        kDlgBottom,
        kDlgBottomRight,
        kDlgPieces
    };
    // Caption-button states.
    enum CaptionButtonState
    {
        kButtonNormal = 0,
        kButtonPressed = 1,
        kButtonHot = 2
    };

    CVisualManager();
    ~CVisualManager() override;

    // --- skin images, colours, buttons
    void OnUpdateSystemColors() override;
    // Drops the frame, caption-button and texture images, the caption font and the activation flags;
    // nothing while the system colours are being updated.
    virtual void ReleaseSkin();
    // Every skin image of the manager: LoadSkinImages, then the caption-button strips.
    void LoadCaptionButtons();
    // The frame renderers and all strips but the caption-button ones.
    void LoadSkinImages();
    // Loads the file into the strip with frames side by side (a count below 1 counts as 1).
    static void LoadImageStrip(CBCGPToolBarImages& strip, LPCTSTR path, int frames);
    // (0, 0, width, height) of the image file; empty when it cannot be read.
    static CRect GetImageFileRect(LPCTSTR path);
    // More than 8 bits per pixel and no high contrast.
    BOOL CanDrawOwnCaption() const;
    CBrush* GetBackgroundBrush() { return &m_brBackground; }

    void PaintSkinnedButton(BUTTON_PAINT_INFO& info);
    void PaintSkinnedCheckBox(BUTTON_PAINT_INFO& info, BOOL centred);
    void PaintButtonBackground(const BUTTON_PAINT_INFO& info, CDC* dc, const CRect* rect);
    void PaintButtonText(CDC* dc, CRect* rect, const CString& text, CPelloraTextRenderer* renderer,
                         BOOL disabled, COLORREF textColour, COLORREF disabledTextColour, int textFlag);

    // --- caption and frame
    BOOL IsOwnerDrawCaption() override;
    BOOL OnSetWindowRegion(CWnd* wnd, CSize sizeWindow) override;
    BOOL OnNcPaint(CWnd* wnd, const CObList& captionButtons, CRect rectRedraw) override;
    BOOL OnNcActivate(CWnd* wnd, BOOL active) override;
    // Places the caption buttons from right to left at the sizes of their strips.
    void LayoutCaptionButtons(CRect caption, const CObList& captionButtons, CWnd* frame);
    // The remembered activation flag; true for a window never (de)activated, false without a window.
    BOOL IsWindowActive(CWnd* wnd);
    CSize GetFrameBorderSize() const;
    // The client area of a frameless skinned window in window coordinates: the window less the caption
    // band and the borders; what a frame lays its children out in.
    CRect GetSkinnedClientRect(CWnd* wnd) const;
    void DrawNcCaption(CDC* dc, CRect caption, DWORD style, DWORD exStyle, const CString& title,
                       const CString& document, HICON icon, BOOL prefix, BOOL active,
                       const CObList& captionButtons);
    void DrawNcText(CDC* dc, CRect rect, const CString& title, const CString& document, BOOL prefix,
                    BOOL active, BOOL rtl);
    void DrawCaptionButton(CDC* dc, CRect rect, UINT command, int state, BOOL active);
    // Splits a window text into its title part (which keeps the separator) and its document part.
    static void SplitCaptionText(const CString& windowText, const CString& frameTitle, BOOL addToTitle,
                                 BOOL prefixTitle, CString& title, CString& document);

    // --- bars, popups, grids, dialogs
    void OnFillBarBackground(CDC* dc, CBCGPBaseControlBar* bar, CRect rectClient, CRect rectClip,
                             BOOL ncArea = FALSE) override;
    void OnDrawBarBorder(CDC* dc, CBCGPBaseControlBar* bar, CRect& rect) override;
    void OnDrawComboBorder(CDC* dc, CRect rect, BOOL disabled, BOOL dropped, BOOL highlighted,
                           CBCGPToolbarComboBoxButton* button) override;
    COLORREF GetTabTextColor(const CBCGPBaseTabWnd* tabWnd, int tab, BOOL active) override;
    // The pages' tab rows lie on the dialog colour, as the pages do.
    void OnEraseTabsArea(CDC* dc, CRect rect, const CBCGPBaseTabWnd* tabWnd) override;
    void OnDrawSplitterBorder(CDC* dc, CBCGPSplitterWnd* splitter, CRect rect) override;
    void OnDrawCheckBox(CDC* dc, CRect rect, BOOL highlighted, BOOL checked, BOOL enabled) override;
    // A two-pixel ring in "button_focus".
    void OnDrawFocusRect(CDC* dc, CRect rect) override;
    void OnFillPopupWindowBackground(CDC* dc, CRect rect) override;
    COLORREF OnDrawPopupWindowCaption(CDC* dc, CRect rectCaption, CBCGPPopupWindow* popup) override;
    void OnFillGridBackground(CDC* dc, CRect rect) override;
    // Every progress bar of the program (grid cells and the common control): the skin's track and fill.
    void OnDrawRibbonProgressBar(CDC* dc, CBCGPRibbonProgressBar* progress, CRect rectProgress,
                                 CRect rectChunk, BOOL infinite) override;
    void OnDrawGridCheckBox(CDC* dc, CRect rect, int state) override;
    void OnDrawGridColorBox(CDC* dc, CRect rect, int pressed, const CString& label, COLORREF colour,
                            int highlighted, int disabled, const BCGP_GRID_COLOR_DATA* colours) override;
    BOOL OnFillDialog(CDC* dc, CWnd* dlg, CRect rect) override;
    BOOL IsOwnerDrawScrollBar() const override { return TRUE; }
    COLORREF GetURLLinkColor(CBCGPURLLinkButton* link, BOOL hover) override;

    // --- backgrounds and screen metrics
    void FillSolidRect(CDC* dc, COLORREF colour, CRect rect);
    bool HasBackgroundTexture();
    // Tiles the texture over rect (client coordinates of wnd) lined up with the main window's client
    // origin; false when there is no texture.
    bool DrawBackgroundTexture(CDC* dc, CWnd* wnd, CRect rect);
    // The top toolbar's background over rect (client coordinates of bar): the texture, then the skin's
    // left end, middle and right end pieces over the full height.
    void DrawToolbarBackground(CDC* dc, CWnd* bar, CRect rect);
    CDC* GetParentBackgroundDC(BOOL force, CDC* dc, CWnd* wnd, CRect rect, void* a = nullptr, int b = 0,
                               int c = 0);
    // Copies the parent's cached background under the control into dc at (0, 0); false when none.
    bool DrawParentBackground(CWnd* control, CDC* dc);
    void DrawDialogFrame(CDC* dc, const CRect* rect);
    // The largest monitor's size (measured once) capped at 1020 x 720.
    void GetWorkingSize(CRect* out);
    bool IsSmallScreen();
    static constexpr int kWorkingWidth = 1020;
    static constexpr int kWorkingHeight = 720;
    // One step of the monitor measurement: a monitor wider or higher than the kept size replaces it.
    static void MeasureMonitor(CRect& screen, const RECT& monitor);
    static int ScaleForDpi(int& value, bool toDevice);

    // The screen DPI read on first use (0 = not read yet); tests set it.
    static int& ScreenDpi();
    // Forgets the measured monitor so that the next GetWorkingSize measures again (tests).
    void ResetScreenSize() { m_rectScreen.SetRectEmpty(); }

    // --- members, in the order of the skin's use
    CRect m_rectScreen;
    CBCGPToolBarImages m_imgButtonLeft, m_imgButtonRight, m_imgButtonTopLeft, m_imgButtonTopRight,
        m_imgButtonBottomLeft, m_imgButtonBottomRight, m_imgButtonBottom, m_imgButtonTop;
    CBCGPToolBarImages m_imgCheckNo, m_imgCheckYes, m_imgCheckHalf, m_imgCheckStates;
    CBCGPControlRenderer m_ctrlFrameSource[kFramePieces];
    CBCGPToolBarImages m_imgSysButtonsBackSource;
    CBCGPControlRenderer m_ctrlFrame[kFramePieces];
    CFont m_fontCaption;
    // Document part active, document part inactive, title active, title inactive.
    COLORREF m_clrCaptionText[4] = {0, 0, 0, 0};
    // [0] three-button background, [1] minimize, [2] maximize, [3] close, [4] single-button background.
    CBCGPToolBarImages m_imgSysButtons[5];
    CBCGPToolBarImages m_imgSysIconClose, m_imgSysIconRestore, m_imgSysIconMaximize, m_imgSysIconMinimize;
    CStretchImages m_imgDlgFrame[kDlgPieces];
    // Middle, left end, right end.
    CStretchImages m_imgToolbarBack[3];
    CStretchImages m_imgBackgroundTexture;
    CMap<HWND, HWND, BOOL, BOOL> m_mapActive{10};
    BOOL m_bUpdatingColors = FALSE;
    CBrush m_brBackground;
};

// The installed visual manager (the kit's instance); callers check for a CVisualManager with
// dynamic_cast and fall back to the kit's own drawing otherwise.
CBCGPVisualManager* GetVisualManager();

// The installed manager when it is a CVisualManager, else null.
CVisualManager* GetSkinVisualManager();
