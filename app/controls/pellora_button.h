// CPelloraButton: the push button, check box and radio button of every page,
// popup and bar. It keeps the kit button's behaviour (hover, check state,
// radio groups, tooltip) but is painted by the application's visual manager
// from skin colours, the skin's button background and up to three image
// strips of its own; its caption goes through a CPelloraTextRenderer.
#pragma once

#include "ui/kit.h"
#include "ui/kit_button.h"

class CPelloraTextRenderer;

class CPelloraButton : public CBCGPButton
{
    DECLARE_DYNAMIC(CPelloraButton)
public:
    // A colour argument that stands for the skin's colour.
    static constexpr COLORREF kSkinColour = 0x30201;
    // The private message that hides the parent's tooltip bubbles.
    static constexpr UINT kHideTooltipsMessage = 0xBD11;

    // No strips, skin colours, the renderer styled with the button fonts.
    CPelloraButton();
    // Strips by path (empty: none) with their frame counts; the two unused
    // values are accepted for the callers' sake.
    CPelloraButton(int backgroundFrames, const CString& backgroundPath, int iconLayout, int iconFrames,
                   const CString& iconPath, int iconBaseFrame, int unused1, int unused2, int checkFrames,
                   const CString& checkPath, COLORREF textColour = kSkinColour,
                   COLORREF disabledTextColour = kSkinColour, COLORREF highlightTextColour = kSkinColour);
    ~CPelloraButton() override;

    // The same for a button that a template made.
    void Setup(int backgroundFrames, const CString& backgroundPath, int iconLayout, int iconFrames,
               const CString& iconPath, int iconBaseFrame, int unused1, int unused2, int checkFrames,
               const CString& checkPath, COLORREF textColour = kSkinColour,
               COLORREF disabledTextColour = kSkinColour, COLORREF highlightTextColour = kSkinColour);

    // Enable lock: while locked, plain calls only record the wanted state,
    // which applies when the lock ends.
    void EnableButton(bool enable, bool lock);
    bool IsEnableLocked() const { return m_bEnableLocked; }
    // Check path: draw over the button's own pixels, not the parent's background.
    void SetOwnBackground(bool ownBackground) { m_bOwnBackground = ownBackground; }
    // Drawn as its window's primary action (filled with the accent) without being the default button:
    // Enter keeps going where it went, for a window whose text field takes Enter itself.
    void SetPrimaryLook(bool primary) { m_bPrimaryLook = primary; }
    bool HasPrimaryLook() const { return m_bPrimaryLook; }
    // Icon placement: offsets from the button rectangle, icon-to-caption gap,
    // caption bottom inset (the second argument is not used).
    void SetColors(int iconOffsetY, int unused, int iconOffsetX, int iconTextGap, int textBottomInset);

    CPelloraTextRenderer* GetTextRenderer() const { return m_pTextRenderer; }
    bool HasSkinnedBackground() const { return m_backgroundStrip.IsValid(); }
    int GetIconLayout() const { return m_nIconLayout; }
    COLORREF GetTextColour() const { return m_clrText; }
    COLORREF GetDisabledTextColour() const { return m_clrDisabledText; }
    COLORREF GetHighlightTextColour() const { return m_clrHighlightText; }

    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    // Draws the button through the visual manager.
    void Paint(CDC* dc, const CRect& rect);
    void OnFillBackground(CDC* dc, const CRect& rectClient) override;
    void OnDrawBorder(CDC* dc, CRect& rectClient, UINT state) override;
    void OnDrawFocusRect(CDC* dc, const CRect& rectClient) override;
    LRESULT OnHideTooltips(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ReadColours(COLORREF text, COLORREF disabled, COLORREF highlight);
    void LoadStrips(int backgroundFrames, const CString& backgroundPath, int iconFrames,
                    const CString& iconPath, int iconBaseFrame, int checkFrames, const CString& checkPath,
                    const bool skinArguments[3]);
    void StyleRenderer(int mask);
    // The kit's own look draws under the skinned paint only without a background strip.
    bool KitDrawsBackground() const;
    // Sends WM_COMMAND to the parent as a click does.
    void NotifyClick();

    int m_nIconLayout = 0;
    int m_nIconOffsetY = 0;
    int m_nIconOffsetX = 0;
    int m_nIconTextGap = 0;
    int m_nTextBottomInset = 0;
    COLORREF m_clrText = 0;
    COLORREF m_clrDisabledText = 0;
    COLORREF m_clrHighlightText = 0;
    bool m_bCentredCheck = false;
    bool m_bRememberedEnabled = false;
    bool m_bEnableLocked = false;
    bool m_bCheckSkinnedBackground = false;
    CBCGPToolBarImages m_backgroundStrip;
    CBCGPToolBarImages m_checkedStrip;
    CBCGPToolBarImages m_iconStrip;
    bool m_bOwnBackground = false;
    bool m_bPrimaryLook = false;
    bool m_bUseStateFrames = true;
    int m_nIconBaseFrame = 0;
    CPelloraTextRenderer* m_pTextRenderer;
};
