// CPelloraToolbar: the base of the main window's two bars (the top toolbar
// and the status line). A kit toolbar of window class "NavigationBar" that
// paints only its background through the visual manager (the derived bars
// paint their buttons and texts after it) and carries a view part, so that a
// page controller drives it like a page. CPelloraToolbarButton: a kit toolbar
// button sized by a skin picture and painted with the skinned button paint.
// UI thread only.
#pragma once

#include "pages/framework/iview.h"
#include "ui/kit.h"
#include "ui/kit_toolbar.h"

class CPelloraTextRenderer;

class CPelloraToolbar : public CBCGPToolBar
{
    DECLARE_DYNCREATE(CPelloraToolbar)
public:
    static constexpr UINT_PTR kDrainTimer = 67432;
    static constexpr const char16_t* kWindowClass = u"NavigationBar";

    CPelloraToolbar();
    ~CPelloraToolbar() override;

    // The bar's own creation: no gripper, hidden in place, the alignment from the style's bar bits.
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = 0xE800) override;
    // The kit's layout, then the glass flag: set only when the parent's frame took a zero extension.
    void AdjustLayout() override;
    // Only the background.
    void DoPaint(CDC* dc) override;
    // Layout and an immediate redraw; the frame calls it after adding the buttons.
    virtual void UpdateLayout();
    // Drains the attached controller every 200 ms from now on and lets it register its item ids.
    void StartControl();

    // The view part a controller attaches itself to; it owns that controller.
    IView* GetView() { return &m_viewPart; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnTimer(UINT_PTR id);
    void OnShowWindow(BOOL show, UINT status);
    void DoDataExchange(CDataExchange*) override {}
    DECLARE_MESSAGE_MAP()

private:
    class CViewPart : public IView
    {
    public:
        int GetControlId(int) override { return 0; }
    };
    void ResetFrameExtension();

    CViewPart m_viewPart;
};

class CPelloraToolbarButton : public CBCGPToolbarButton
{
    DECLARE_DYNCREATE(CPelloraToolbarButton)
public:
    // A colour argument that stands for the skin's toolbar colours.
    static constexpr COLORREF kSkinColour = 0x30201;

    // No pictures, icon left of the caption, the renderer styled with the button fonts.
    CPelloraToolbarButton();
    // The size picture gives the button's size (one of sizeFrames frames side by side); without one the
    // icon strip's bitmap divided by sizeFrames does. Empty paths load nothing.
    CPelloraToolbarButton(UINT id, int sizeFrames, const CString& sizeImagePath, int iconFrames,
                          const CString& iconImagePath, const CString& caption, int textFlag, int iconLayout,
                          COLORREF textColour = kSkinColour, COLORREF disabledTextColour = kSkinColour,
                          COLORREF highlightTextColour = kSkinColour);
    ~CPelloraToolbarButton() override;
    CPelloraToolbarButton(const CPelloraToolbarButton&) = delete;
    CPelloraToolbarButton& operator=(const CPelloraToolbarButton&) = delete;

    // Replaces the icon strip (the size stays) and restyles the caption.
    BOOL LoadImage(const CString& path, int frames);

    // Separators 1 x 25, every other button the size picture's frame.
    SIZE OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) override;
    // The skinned push-button paint; nothing with another visual manager.
    void OnDraw(CDC* dc, const CRect& rect, CBCGPToolBarImages* images, BOOL horz = TRUE,
                BOOL customizeMode = FALSE, BOOL highlight = FALSE, BOOL drawBorder = TRUE,
                BOOL grayDisabledButtons = TRUE) override;
    void CopyFrom(const CBCGPToolbarButton& src) override;

    void SetDisabled(bool disabled) { m_bDisabled = disabled; }
    bool IsDisabled() const { return m_bDisabled; }
    void SetBaseFrame(int frame) { m_nBaseFrame = frame; }
    int GetBaseFrame() const { return m_nBaseFrame; }
    CSize GetImageSize() const { return m_sizeImage; }
    int GetIconLayout() const { return m_nIconLayout; }
    COLORREF GetTextColour() const { return m_clrText; }
    COLORREF GetDisabledTextColour() const { return m_clrDisabledText; }
    COLORREF GetHighlightTextColour() const { return m_clrHighlightText; }
    CPelloraTextRenderer* GetTextRenderer() const { return m_pTextRenderer; }

private:
    int m_nIconLayout = 1;
    CSize m_sizeImage{0, 0};
    COLORREF m_clrText = 0;
    COLORREF m_clrDisabledText = 0;
    COLORREF m_clrHighlightText = 0;
    bool m_bDisabled = false;
    int m_nTextFlag = 0;
    CPelloraTextRenderer* m_pTextRenderer;
    int m_nBaseFrame = 0;
    CBCGPToolBarImages m_sizeStrip;
    CBCGPToolBarImages m_iconStrip;
};
