/*
 * Keeps the caption buttons of a frame window and turns mouse input into button presses, moves and
 * resizes. UpdateCaption rebuilds the button list from the window style and then lets the frame
 * adjust it through a registered message. The mouse handlers test the buttons first and the
 * frame's edges second, in coordinates counted from the window's top left corner. m_pPressed links
 * a button-down to the moves and the release that follow; it points into the list, so it must not
 * outlive a rebuild.
 */
#include "ui/kit_frame.h"

IMPLEMENT_DYNAMIC(CBCGPCaptionButton, CObject)
IMPLEMENT_DYNAMIC(CBCGPFrameCaptionButton, CBCGPCaptionButton)

UINT GetAfterUpdateCaptionMessage()
{
    // Registering the same string gives the same number throughout the session, so receivers can
    // register it for themselves and match it; the static saves repeated calls.
    static const UINT message = RegisterWindowMessage(u"BCGM_ONAFTERUPDATECAPTION");
    return message;
}

HICON CBCGPGlobalUtils::GetWndIcon(CWnd* wnd, BOOL* destroy)
{
    // Set before the early return, so the caller can read it in every case. It stays FALSE because
    // an icon got through WM_GETICON still belongs to the window and must not be destroyed.
    if (destroy)
        *destroy = FALSE;
    if (!wnd || !wnd->GetSafeHwnd())
        return nullptr;
    return reinterpret_cast<HICON>(wnd->SendMessage(WM_GETICON, ICON_SMALL, 0));
}

CBCGPFrameImpl::CBCGPFrameImpl(CWnd* frame) : m_pFrame(frame) {}

CBCGPFrameImpl::~CBCGPFrameImpl()
{
    ClearButtons();
}

void CBCGPFrameImpl::ClearButtons()
{
    // GetNext moves pos on before the button is deleted, so the walk does not touch freed memory.
    // The list owns its buttons.
    for (POSITION_T pos = m_lstCaptionButtons.GetHeadPosition(); pos;)
        delete m_lstCaptionButtons.GetNext(pos);
    m_lstCaptionButtons.RemoveAll();
    // The pressed button was one of those just deleted.
    m_pPressed = nullptr;
}

void CBCGPFrameImpl::UpdateCaption()
{
    if (!m_pFrame || !m_pFrame->GetSafeHwnd())
        return;
    ClearButtons();
    const DWORD style = m_pFrame->GetStyle();
    // Without WS_SYSMENU there are no buttons at all, even if the maximize or minimize style is
    // set.
    if (style & WS_SYSMENU)
    {
        m_lstCaptionButtons.AddTail(new CBCGPFrameCaptionButton(CBCGPCaptionButton::kHitClose));
        if (style & WS_MAXIMIZEBOX)
            m_lstCaptionButtons.AddTail(new CBCGPFrameCaptionButton(CBCGPCaptionButton::kHitMaximize));
        if (style & WS_MINIMIZEBOX)
            m_lstCaptionButtons.AddTail(new CBCGPFrameCaptionButton(CBCGPCaptionButton::kHitMinimize));
    }
    // The receiver gets a pointer to this local, so the message has to be sent and not posted, and
    // the pointer is good only during the call.
    CRect caption = GetCaptionRect();
    m_pFrame->SendMessage(GetAfterUpdateCaptionMessage(), reinterpret_cast<WPARAM>(this),
                          reinterpret_cast<LPARAM>(&caption));
    Redraw();
}

CRect CBCGPFrameImpl::GetCaptionRect() const
{
    if (!m_pFrame)
        return CRect();
    CRect window;
    m_pFrame->GetWindowRect(&window);
    // The caption runs to the right edge but one pixel, so that the buttons laid out from its right end
    // (one pixel further) end flush with the window.
    const int cx = GetSystemMetrics(SM_CXFRAME), cy = GetSystemMetrics(SM_CYFRAME);
    // With a window 800 wide, frame metrics of 4 and a caption height of 23, this gives left 4,
    // top 4, right 799 and bottom 27.
    return CRect(cx, cy, window.Width() - 1, cy + GetSystemMetrics(SM_CYCAPTION));
}

CBCGPCaptionButton* CBCGPFrameImpl::HitTestButton(CPoint point) const
{
    // Buttons answer within the caption band only, though their rectangles may reach below it.
    if (point.y >= GetCaptionRect().bottom)
        return nullptr;
    for (POSITION_T pos = m_lstCaptionButtons.GetHeadPosition(); pos;)
    {
        auto* button = dynamic_cast<CBCGPCaptionButton*>(m_lstCaptionButtons.GetNext(pos));
        if (button && !button->m_bHidden && button->GetRect().PtInRect(point))
            return button;
    }
    return nullptr;
}

BOOL CBCGPFrameImpl::HitTestFrame(CPoint point, FrameEdge& edge) const
{
    if (!m_pFrame)
        return FALSE;
    CRect window;
    m_pFrame->GetWindowRect(&window);
    const int W = window.Width(), H = window.Height();
    // The right and bottom limits are exclusive: in a window 200 wide, x = 199 is inside and x =
    // 200 is not.
    if (point.x < 0 || point.y < 0 || point.x >= W || point.y >= H)
        return FALSE;
    const DWORD style = m_pFrame->GetStyle();
    // A maximized window, or one without a sizing border, has no edges to drag and goes straight
    // to the caption test.
    if ((style & WS_THICKFRAME) && !(style & WS_MAXIMIZE))
    {
        // Corners reach a little further along the edges, so that they are easy to grab.
        const int k = kResizeBorder, corner = 2 * kResizeBorder;
        const bool left = point.x < k, right = point.x >= W - k;
        const bool top = point.y < k, bottom = point.y >= H - k;
        const bool nearLeft = point.x < corner, nearRight = point.x >= W - corner;
        const bool nearTop = point.y < corner, nearBottom = point.y >= H - corner;
        // Corners come before sides because a point in a corner also passes a side test. If
        // kResizeBorder were 4, (6, 2) would be TopLeft, as 6 is below 8, and (10, 2) would fall
        // through to Top.
        if ((top && nearLeft) || (left && nearTop))
            return edge = FrameEdge::TopLeft, TRUE;
        if ((top && nearRight) || (right && nearTop))
            return edge = FrameEdge::TopRight, TRUE;
        if ((bottom && nearLeft) || (left && nearBottom))
            return edge = FrameEdge::BottomLeft, TRUE;
        if ((bottom && nearRight) || (right && nearBottom))
            return edge = FrameEdge::BottomRight, TRUE;
        if (left)
            return edge = FrameEdge::Left, TRUE;
        if (right)
            return edge = FrameEdge::Right, TRUE;
        if (top)
            return edge = FrameEdge::Top, TRUE;
        if (bottom)
            return edge = FrameEdge::Bottom, TRUE;
    }
    // Only the lower limit of the caption is compared, so whatever lies above or beside it and was
    // not taken as an edge moves the window too.
    if (point.y < GetCaptionRect().bottom)
        return edge = FrameEdge::Move, TRUE;
    return FALSE;
}

void CBCGPFrameImpl::Redraw()
{
    if (m_pFrame && m_pFrame->GetSafeHwnd())
        m_pFrame->Invalidate(FALSE);
}

BOOL CBCGPFrameImpl::OnLButtonDown(CPoint point)
{
    // Buttons lie within the caption band, so testing the frame first would start a move instead
    // of a press.
    if (CBCGPCaptionButton* button = HitTestButton(point))
    {
        m_pPressed = button;
        button->m_bPushed = button->m_bFocused = TRUE;
        // With the capture held, the release arrives here even if the pointer has left the window.
        m_pFrame->SetCapture();
        Redraw();
        return TRUE;
    }
    FrameEdge edge;
    if (!HitTestFrame(point, edge))
        return FALSE;
    StartSystemMoveOrResize(m_pFrame, edge);
    return TRUE;
}

BOOL CBCGPFrameImpl::OnMouseMove(CPoint point)
{
    CBCGPCaptionButton* over = HitTestButton(point);
    bool changed = false;
    for (POSITION_T pos = m_lstCaptionButtons.GetHeadPosition(); pos;)
    {
        auto* button = dynamic_cast<CBCGPCaptionButton*>(m_lstCaptionButtons.GetNext(pos));
        if (!button)
            continue;
        // While a button is held, only that one lights up, and only under the pointer.
        const BOOL focused = button == over && (!m_pPressed || m_pPressed == button);
        changed = changed || button->m_bFocused != focused;
        button->m_bFocused = focused;
    }
    if (changed)
        Redraw();
    // Hovering alone is not reported as handled; only a held button claims the move.
    return m_pPressed != nullptr;
}

BOOL CBCGPFrameImpl::OnLButtonUp(CPoint point)
{
    CBCGPCaptionButton* pressed = m_pPressed;
    if (!pressed)
        return FALSE;
    // Cleared before the capture is released and the command sent, so that handlers run by either
    // find no press under way.
    m_pPressed = nullptr;
    ReleaseCapture();
    // Sliding off the button before letting go cancels the press: it is drawn released and no
    // command is sent.
    const bool released = HitTestButton(point) == pressed;
    pressed->m_bPushed = FALSE;
    pressed->m_bFocused = released;
    UINT command = 0;
    const DWORD style = m_pFrame->GetStyle();
    switch (pressed->GetHit())
    {
    case CBCGPCaptionButton::kHitClose:
        command = SC_CLOSE;
        break;
    case CBCGPCaptionButton::kHitMaximize:
        command = (style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE;
        break;
    case CBCGPCaptionButton::kHitMinimize:
        command = (style & WS_MINIMIZE) ? SC_RESTORE : SC_MINIMIZE;
        break;
    default:
        break;
    }
    Redraw();
    // Sent last, because the command may rebuild the buttons or close the frame; neither pressed
    // nor any member is used after it.
    if (released && command)
        m_pFrame->SendMessage(WM_SYSCOMMAND, command, 0);
    return TRUE;
}

BOOL CBCGPFrameImpl::OnLButtonDblClk(CPoint point)
{
    FrameEdge edge;
    // HitTestFrame sets edge only when it returns TRUE, so the order of these tests keeps edge
    // from being read unset.
    if (HitTestButton(point) || !HitTestFrame(point, edge) || edge != FrameEdge::Move)
        return FALSE;
    const DWORD style = m_pFrame->GetStyle();
    // A double-click on the caption counts as handled even when the window cannot be maximized.
    if (!(style & WS_MAXIMIZEBOX))
        return TRUE;
    m_pFrame->SendMessage(WM_SYSCOMMAND, (style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, 0);
    return TRUE;
}

void CBCGPFrameImpl::OnMouseLeave()
{
    // A held button keeps its look when the pointer leaves, as the capture still brings moves and
    // the release to this object.
    if (m_pPressed)
        return;
    bool changed = false;
    for (POSITION_T pos = m_lstCaptionButtons.GetHeadPosition(); pos;)
    {
        auto* button = dynamic_cast<CBCGPCaptionButton*>(m_lstCaptionButtons.GetNext(pos));
        if (button && button->m_bFocused)
            button->m_bFocused = FALSE, changed = true;
    }
    if (changed)
        Redraw();
}
