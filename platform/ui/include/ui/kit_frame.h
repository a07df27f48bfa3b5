// The kit's frame pieces: caption buttons with their hit codes and states, the frame helper that keeps
// a frameless top-level window's caption buttons and turns presses on its client-drawn caption and
// edges into the window system's move and resize, and the window icon lookup.
#pragma once

#include "ui/collections.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "ui/wnd.h"

// System commands (WM_SYSCOMMAND wParam) and the icon request.
enum : UINT
{
    WM_GETICON = 0x007F,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_RESTORE = 0xF120,
    ICON_SMALL = 0,
};

// One caption button of a frame: which button it is (its hit code), its rectangle in window coordinates
// and its state (pushed while the mouse button is down on it, focused while the pointer is over it).
class CBCGPCaptionButton : public CObject
{
    DECLARE_DYNAMIC(CBCGPCaptionButton)
public:
    // Hit codes of the three caption buttons.
    static constexpr UINT kHitClose = 0x13;
    static constexpr UINT kHitMaximize = 0x1A;
    static constexpr UINT kHitMinimize = 0x1B;

    explicit CBCGPCaptionButton(UINT hit = 0) : m_nHit(hit) {}
    UINT GetHit() const { return m_nHit; }
    CRect GetRect() const { return m_rect; }
    void SetRect(const CRect& rect) { m_rect = rect; }

    BOOL m_bPushed = FALSE;
    BOOL m_bFocused = FALSE;
    BOOL m_bHidden = FALSE;

protected:
    UINT m_nHit;
    CRect m_rect;
};

class CBCGPFrameCaptionButton : public CBCGPCaptionButton
{
    DECLARE_DYNAMIC(CBCGPFrameCaptionButton)
public:
    explicit CBCGPFrameCaptionButton(UINT hit = 0) : CBCGPCaptionButton(hit) {}
};

// Sent to the frame (registered message "BCGM_ONAFTERUPDATECAPTION") after its caption was recomputed.
UINT GetAfterUpdateCaptionMessage();

// What a frameless top-level window needs of the kit for its client-drawn caption: the caption buttons
// (close, maximize, minimize, in that order, as the window's style asks), the caption height, and the
// mouse: presses on a caption button press it and its release sends WM_SYSCOMMAND; a press on the caption
// moves the window, on an edge resizes it, both through the window system; a double click on the caption
// maximizes or restores. The frame forwards its mouse messages (client coordinates) to the helper.
class CBCGPFrameImpl
{
public:
    explicit CBCGPFrameImpl(CWnd* frame);
    ~CBCGPFrameImpl();
    CBCGPFrameImpl(const CBCGPFrameImpl&) = delete;
    CBCGPFrameImpl& operator=(const CBCGPFrameImpl&) = delete;

    // Rebuilds the caption buttons from the window's style and sends the after-update message with the
    // caption rectangle (window coordinates) as lParam (a CRect*) and the helper as wParam.
    void UpdateCaption();
    const CObList& GetCaptionButtons() const { return m_lstCaptionButtons; }
    // The caption rectangle in window coordinates: below and right of the frame border, up to the last
    // pixel column, the caption height high.
    CRect GetCaptionRect() const;
    // The edge or caption under the point (window coordinates); Move for the caption, false elsewhere.
    BOOL HitTestFrame(CPoint point, FrameEdge& edge) const;
    CBCGPCaptionButton* HitTestButton(CPoint point) const;

    // Mouse input of the frame, in window coordinates; true when the helper took it.
    BOOL OnLButtonDown(CPoint point);
    BOOL OnLButtonUp(CPoint point);
    BOOL OnLButtonDblClk(CPoint point);
    BOOL OnMouseMove(CPoint point);
    void OnMouseLeave();

    // Border width that resizes the window.
    static constexpr int kResizeBorder = 4;

private:
    void ClearButtons();
    void Redraw();
    CWnd* m_pFrame;
    CObList m_lstCaptionButtons;
    CBCGPCaptionButton* m_pPressed = nullptr;
};

class CBCGPGlobalUtils
{
public:
    // The window's small icon (its WM_GETICON answer); destroy tells whether the caller must destroy it.
    static HICON GetWndIcon(CWnd* wnd, BOOL* destroy = nullptr);
};
