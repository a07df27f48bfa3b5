// The skinned caption and window frame of frameless top-level windows: caption band, icon, title in two
// colours, caption buttons, borders, the main frame's rounded region and the activation flags.
#include "controls/visual_manager.h"

#include <algorithm>

#include "controls/visual_manager_skin.h"
#include "ui/docview.h"

using namespace vm_skin;

namespace
{
// The caption's bottom strip and the border pieces take their drawn height from this source
// rectangle, so the layout follows the loaded skin.
int PieceHeight(const CBCGPControlRenderer& piece)
{
    return piece.GetParams().m_rectImage.Height();
}

// Gives -1, which matches no named kind, for a window that is not an ISkinnedWindow. A null window
// gives -1 too, since dynamic_cast of null is null; OnNcPaint relies on that when it asks for the
// kind before its own null check.
ISkinnedWindow::Kind KindOf(CWnd* wnd)
{
    auto* skinned = dynamic_cast<ISkinnedWindow*>(wnd);
    return skinned ? skinned->GetSkinnedKind() : ISkinnedWindow::Kind(-1);
}

// The separator the frame puts between the document and the title ("Device - Manager").
constexpr int kSeparator = 3;
} // namespace

// With desktop composition on, the answer is no even if the skin could draw the caption;
// OnNcActivate and OnSetWindowRegion also step aside then.
BOOL CVisualManager::IsOwnerDrawCaption()
{
    return CanDrawOwnCaption() && !globalData.DwmIsCompositionEnabled();
}

// Client rectangle, caption layout and border painting share this one size; a different source in
// one of them would leave gaps or overlaps between the drawn frame and the content.
CSize CVisualManager::GetFrameBorderSize() const
{
    return CSize(GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME));
}

// The result is relative to the window's top left, not to the screen. With a border of 4 and a
// caption height of 23, an 800 by 600 window gives (4, 27, 796, 596), and maximized (0, 23, 800,
// 600). WS_CAPTION is made of two style bits, so the test compares with the whole mask: a window
// with just a border does not count as captioned.
CRect CVisualManager::GetSkinnedClientRect(CWnd* wnd) const
{
    if (!wnd || !wnd->GetSafeHwnd())
        return CRect();
    CRect window;
    wnd->GetWindowRect(&window);
    window.OffsetRect(-window.left, -window.top);
    // A popup without a caption (the message box, the progress popup) has no caption band or border:
    // its client area is the whole window, so the caption paint leaves it alone. So has a dialog
    // with a caption: its items are laid out from the window's top left (this layer gives dialogs
    // no non-client area), and a band would cover its title and first items.
    if ((wnd->GetStyle() & WS_CAPTION) != WS_CAPTION || dynamic_cast<CDialog*>(wnd))
        return window;
    const CSize frame = GetFrameBorderSize();
    const bool maximized = (wnd->GetStyle() & WS_MAXIMIZE) != 0;
    int captionBottom = window.top + frame.cy + GetSystemMetrics(SM_CYCAPTION);
    // A maximized window has no side or bottom borders and a band 4 pixels shorter. OnNcPaint
    // takes the same 4 off its caption rectangle, and the two must stay equal.
    if (maximized)
        return CRect(window.left, captionBottom - 4, window.right, window.bottom);
    return CRect(window.left + frame.cx, captionBottom, window.right - frame.cx, window.bottom - frame.cy);
}

BOOL CVisualManager::IsWindowActive(CWnd* wnd)
{
    if (!wnd || !wnd->GetSafeHwnd())
        return FALSE;
    // A window whose state OnNcActivate has not recorded yet counts as active.
    BOOL active = TRUE;
    m_mapActive.Lookup(wnd->GetSafeHwnd(), active);
    return active;
}

// Records the state the caption is to show, which can differ from the one passed in, and queues a
// repaint of the frame. FALSE means nothing was recorded or invalidated.
BOOL CVisualManager::OnNcActivate(CWnd* wnd, BOOL active)
{
    if (!wnd || !wnd->GetSafeHwnd() || globalData.DwmIsCompositionEnabled())
        return FALSE;
    BOOL remembered = active;
    // The disabled test comes first and wins: a window disabled behind a modal dialog shows as
    // inactive even with WF_STAYACTIVE. That flag otherwise keeps the caption active while another
    // window has the activation.
    if (!wnd->IsWindowEnabled())
        remembered = FALSE;
    else if (wnd->m_nFlags & WF_STAYACTIVE)
        remembered = TRUE;
    m_mapActive.SetAt(wnd->GetSafeHwnd(), remembered);
    // The repaint draws the caption in its new state: a top-level window's
    // paint ends with its WM_NCPAINT, so drawing it here as well did it twice.
    // Only the band that paint draws shows the state; the children's pixels do
    // not change with it, and repainting a whole frame's pages costs the start
    // several milliseconds at each activation change.
    CRect window;
    wnd->GetWindowRect(&window);
    window.OffsetRect(-window.left, -window.top);
    // Window and client rectangles are both relative to the window's top left here, so their
    // difference is the caption band and the borders. For a window without a caption the two are
    // equal and the difference is empty.
    const CRect inner = GetSkinnedClientRect(wnd);
    CRgn band, client;
    band.CreateRectRgnIndirect(&window);
    client.CreateRectRgnIndirect(&inner);
    band.CombineRgn(&band, &client, RGN_DIFF);
    // RDW_FRAME asks for the non-client paint as well. Without RDW_UPDATENOW the paint comes later
    // through the message queue, after the map already holds the new state.
    wnd->RedrawWindow(nullptr, &band, RDW_INVALIDATE | RDW_FRAME);
    return TRUE;
}

// TRUE means the region was handled here; FALSE comes back for windows other than the main frame,
// under desktop composition, or when the region cannot be made.
BOOL CVisualManager::OnSetWindowRegion(CWnd* wnd, CSize sizeWindow)
{
    if (!wnd || !wnd->GetSafeHwnd() || !CanDrawOwnCaption() || globalData.DwmIsCompositionEnabled())
        return FALSE;
    if (KindOf(wnd) != ISkinnedWindow::kMainFrame)
        return FALSE;
    // A maximized frame drops its region, since rounded corners would let what is behind show at
    // the screen's corners.
    if (wnd->IsZoomed())
    {
        wnd->SetWindowRgn(nullptr, TRUE);
        return TRUE;
    }
    CRgn region;
    // The right and bottom edges of a GDI region are exclusive, hence the extra pixel on each. An
    // ellipse of 12 by 12 gives corners with a radius of 6.
    if (!region.CreateRoundRectRgn(0, 0, sizeWindow.cx + 1, sizeWindow.cy + 1, 12, 12))
        return FALSE;
    wnd->SetWindowRgn(&region, TRUE);
    return TRUE;
}

// Places the buttons from the right edge leftwards, so the first in the list ends up rightmost.
// With caption.right at 800 and strip widths of 45 and 30, the first button spans 756 to 801 and
// the second 726 to 756.
void CVisualManager::LayoutCaptionButtons(CRect caption, const CObList& captionButtons, CWnd*)
{
    if (!CanDrawOwnCaption())
        return;
    const CSize size = GetFrameBorderSize();
    int x = caption.right + 1;
    // Lifted above the caption rectangle by the border height. DrawNcCaption moves the buttons
    // down by the same amount when the window is maximized.
    const int y = caption.top - size.cy;
    // Strip 3 is the background DrawCaptionButton uses for close, 2 for maximize and restore, 1
    // for minimize. The sizes match the backgrounds when the list holds the buttons in that order.
    int i = 3;
    for (POSITION_T pos = captionButtons.GetHeadPosition(); pos;)
    {
        auto* button = dynamic_cast<CBCGPCaptionButton*>(captionButtons.GetNext(pos));
        // A fifth button and any after it take the size of the last strip rather than reading past it.
        const CSize s = m_imgSysButtons[std::max(i, 0)].GetImageSize();
        // Index and position advance even for an element that is not a caption button, so it still
        // takes up its width.
        --i;
        x -= s.cx;
        if (button)
            button->SetRect(CRect(x, y, x + s.cx, y + s.cy + 8));
    }
}

// Splits the window text so that the two parts can be drawn in different colours. "Phone -
// Manager" with the frame title "Manager" and prefixTitle set has 15 and 7 characters, so part is
// 10: the title becomes " - Manager" and the document "Phone". Without prefixTitle, "Manager -
// Phone" splits into "Manager - " and "Phone". Where the frame title is not found in the text, the
// title is the frame title alone and the document stays empty.
void CVisualManager::SplitCaptionText(const CString& windowText, const CString& frameTitle, BOOL addToTitle,
                                      BOOL prefixTitle, CString& title, CString& document)
{
    title = windowText;
    document = CString();
    if (!addToTitle)
        return;
    title = frameTitle;
    const int textLength = windowText.GetLength(), titleLength = frameTitle.GetLength();
    if (titleLength == 0)
    {
        document = windowText;
        return;
    }
    // A text shorter than the frame title cannot contain it; leaving here also keeps the search
    // start below from going negative.
    if (textLength < titleLength)
        return;
    // The separator stays with the title part; a text too short to hold it gives the title all of it.
    const int part = std::min(titleLength + kSeparator, textLength);
    if (prefixTitle)
    {
        // The search starts at the last place where the title still fits, so it can match just the
        // end of the text. In the 15 and 7 character case it starts at 8.
        if (windowText.Find(frameTitle.c_str(), textLength - titleLength) >= 0)
        {
            title = windowText.Right(part);
            document = windowText.Left(textLength - part);
        }
    }
    else if (windowText.Find(frameTitle.c_str(), 0) >= 0)
    {
        title = windowText.Left(part);
        document = windowText.Mid(part);
    }
}

// Draws one or two text parts side by side, each in its own colour, within the room given. With
// prefix set the document comes first, otherwise the title.
void CVisualManager::DrawNcText(CDC* dc, CRect r, const CString& title, const CString& document, BOOL prefix,
                                BOOL active, BOOL rtl)
{
    if (!dc || (title.IsEmpty() && document.IsEmpty()) || r.left >= r.right)
        return;
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->GetTextColor();
    // DT_NOPREFIX shows an ampersand in a document name as it is instead of underlining the next
    // letter.
    UINT format = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
    if (rtl)
        format |= DT_RTLREADING;
    const COLORREF titleColour = m_clrCaptionText[active ? 2 : 3];
    const COLORREF documentColour = m_clrCaptionText[active ? 0 : 1];

    if (document.IsEmpty())
    {
        r.left += 15;
        // The rectangle shrinks to the text's width, or to the room left if that is less, and then
        // the ellipsis appears.
        r.right = std::min<LONG>(r.right, r.left + dc->GetTextExtent(title).cx);
        if (r.left < r.right)
        {
            dc->SetTextColor(titleColour);
            dc->DrawText(title, &r, format);
        }
    }
    else
    {
        const CString& first = prefix ? document : title;
        const CString& second = prefix ? title : document;
        const COLORREF firstColour = prefix ? documentColour : titleColour;
        const COLORREF secondColour = prefix ? titleColour : documentColour;
        const int w1 = dc->GetTextExtent(first).cx, w2 = dc->GetTextExtent(second).cx;
        const int total = w1 + w2;
        const int left0 = r.left;
        r.right = std::min<LONG>(r.right, r.left + total);
        if (rtl)
        {
            // Right to left, the first part goes on the right. With widths 100 and 60 and enough
            // room, it gets 60 to 160. With room for 120 it gets 20 to 120, since 120 - 160 + 60
            // is 20. If the first part alone needs the whole room, it keeps it.
            const int width = r.Width();
            if (width < total)
            {
                if (w1 < width)
                    r.left += std::max(0, width - total + w2);
            }
            else
                r.left += w2;
        }
        dc->SetTextColor(firstColour);
        dc->DrawText(first, &r, format);
        // The second part gets what the first left over. In the right-to-left cases above that is
        // 0 to 60 with enough room, and 0 to 20 with room for 120.
        if (!rtl)
            r.left += w1;
        else if (r.right - left0 < total)
        {
            r.left = left0;
            r.right -= w1;
        }
        else
        {
            r.right = r.left;
            r.left = r.right - w2;
        }
        // No room is left when the first part filled the rectangle; the second part is then
        // dropped.
        if (r.left < r.right)
        {
            dc->SetTextColor(secondColour);
            dc->DrawText(second, &r, format);
        }
    }
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
}

// Draws the state's background first and the icon over it. Maximize and restore share a
// background, since they stand in the same place. A command outside the four draws nothing, which
// DrawNcCaption uses for buttons it does not know by passing 0.
void CVisualManager::DrawCaptionButton(CDC* dc, CRect r, UINT command, int state, BOOL active)
{
    if (!dc)
        return;
    CBCGPToolBarImages* icon = nullptr;
    CBCGPToolBarImages* back = nullptr;
    switch (command)
    {
    case SC_CLOSE:
        icon = &m_imgSysIconClose, back = &m_imgSysButtons[3];
        break;
    case SC_MAXIMIZE:
        icon = &m_imgSysIconMaximize, back = &m_imgSysButtons[2];
        break;
    case SC_RESTORE:
        icon = &m_imgSysIconRestore, back = &m_imgSysButtons[2];
        break;
    case SC_MINIMIZE:
        icon = &m_imgSysIconMinimize, back = &m_imgSysButtons[1];
        break;
    default:
        return;
    }
    // An inactive window shows no hot or pressed backgrounds.
    if (active && state != kButtonNormal)
    {
        // The rectangle may start above the window's top because of the lift in
        // LayoutCaptionButtons. The background then starts at 0 and keeps its height of 26, while
        // the icon still uses the full rectangle.
        const int top = std::max<LONG>(0, r.top);
        back->DrawEx(dc, CRect(r.left, top, r.right, top + 26), state == kButtonHot ? 0 : 1, 0, 0);
    }
    icon->DrawEx(dc, r, 0, 1, 0);
}

// Paints the caption in layers, each over the last: skin band, button strip, bottom strip, icon,
// buttons, title. K is in window coordinates. The title comes after the buttons because the
// leftmost button decides where it must end.
void CVisualManager::DrawNcCaption(CDC* dc, CRect K, DWORD style, DWORD exStyle, const CString& title,
                                   const CString& document, HICON icon, BOOL prefix, BOOL active,
                                   const CObList& captionButtons)
{
    if (!dc || K.IsRectEmpty())
        return;
    const BOOL rtl = (exStyle & WS_EX_LAYOUTRTL) != 0;
    const int captionHeight = GetSystemMetrics(SM_CYCAPTION);
    const CSize frame = GetFrameBorderSize();
    const bool maximized = (style & WS_MAXIMIZE) != 0;

    // Composed off screen over a copy of what the window shows there, then copied once.
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(dc, K.Width(), K.Height());
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    mem.BitBlt(0, 0, K.Width(), K.Height(), dc, K.left, K.top, SRCCOPY);
    // From here on drawing uses window coordinates although the bitmap starts at 0. The copy above
    // had to come before this shift, and the copy back needs the origin reset.
    mem.SetViewportOrg(-K.left, -K.top);

    m_ctrlFrame[kFrameCaption].Draw(&mem, K, 0, 255);

    if (!captionButtons.IsEmpty())
    {
        CRect back;
        back.right = maximized ? K.right + 3 : K.right - frame.cx + 3;
        back.top = maximized ? 0 : K.top;
        back.bottom = K.bottom;
        back.left = back.right - m_imgSysButtons[0].GetImageSize().cx;
        // A single button uses strip 4 instead of strip 0, at a shifted place but still with the
        // width of strip 0.
        if (captionButtons.GetCount() == 1)
        {
            back.OffsetRect(52, 0);
            m_imgSysButtons[4].DrawEx(&mem, back, 0, 0, 0);
        }
        else
            m_imgSysButtons[0].DrawEx(&mem, back, 0, 0, 0);
    }

    CRect bottom = K;
    // The inset is one pixel less than the border, so the strip overlaps each side border by a
    // pixel. When maximized, the negative inset widens it one pixel past both edges.
    const int inset = maximized ? -1 : frame.cx - 1;
    bottom.DeflateRect(inset, 0);
    bottom.top = bottom.bottom - PieceHeight(m_ctrlFrame[kFrameCaptionBottom]);
    m_ctrlFrame[kFrameCaptionBottom].Draw(&mem, bottom, 0, 255);

    CRect T = K;
    T.DeflateRect(frame.cx, frame.cy, frame.cx, 0);
    // The text area is measured up from the band's bottom. With a band of 27 and a caption height
    // of 23 it starts at 3.
    T.top = T.bottom - captionHeight - 1;

    if (icon)
    {
        const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
        // The icon moves T.left past itself, so the title starts after it. With T.left at 4 and an
        // icon 16 wide, the icon starts at 6 and the title at 26; a maximized window uses the
        // border width for the extra gaps.
        const int x = T.left + 2 + (maximized ? frame.cx : 0);
        const int y = T.top + std::max(0, (captionHeight - cy) / 2);
        DrawIconEx(mem.GetSafeHdc(), x, y, icon, cx, cy, 0, nullptr, DI_NORMAL);
        T.left = x + cx + (maximized ? frame.cx : 4);
    }

    // Moves left to the leftmost button's edge, and the title ends one pixel before it. An unknown
    // button is not drawn but still holds its place.
    int limit = T.right;
    for (POSITION_T pos = captionButtons.GetHeadPosition(); pos;)
    {
        auto* button = dynamic_cast<CBCGPCaptionButton*>(captionButtons.GetNext(pos));
        if (!button)
            continue;
        // Pressed needs both flags, so a button that is pushed but no longer focused goes back to
        // its normal look.
        const int state = button->m_bPushed && button->m_bFocused ? kButtonPressed
                          : button->m_bFocused                    ? kButtonHot
                                                                  : kButtonNormal;
        UINT command = 0;
        switch (button->GetHit())
        {
        case CBCGPCaptionButton::kHitClose:
            command = SC_CLOSE;
            break;
        case CBCGPCaptionButton::kHitMaximize:
            command = maximized ? SC_RESTORE : SC_MAXIMIZE;
            break;
        case CBCGPCaptionButton::kHitMinimize:
            command = (style & WS_MINIMIZE) ? SC_RESTORE : SC_MINIMIZE;
            break;
        default:
            break;
        }
        // A copy is shifted, so the button's own rectangle stays as laid out.
        CRect r = button->GetRect();
        if (maximized)
            r.OffsetRect(0, frame.cy);
        DrawCaptionButton(&mem, r, command, state, active);
        limit = std::min<int>(limit, r.left);
    }

    if ((!title.IsEmpty() || !document.IsEmpty()) && T.left < T.right)
    {
        CFont* oldFont = m_fontCaption.IsNull() ? nullptr : mem.SelectObject(&m_fontCaption);
        DrawNcText(&mem, CRect(T.left, T.top, limit - 1, T.bottom), title, document, prefix, active, rtl);
        if (oldFont)
            mem.SelectObject(oldFont);
    }

    mem.SetViewportOrg(0, 0);
    dc->BitBlt(K.left, K.top, K.Width(), K.Height(), &mem, 0, 0, SRCCOPY);
    // GDI cannot delete a bitmap that is still selected, so the old one goes back before the
    // locals are destroyed.
    mem.SelectObject(oldBitmap);
}

// Paints the whole frame of a window and returns TRUE once that is done. Property pages, and
// windows whose caption the skin cannot draw, go to the base class. An empty area stands for the
// whole window.
BOOL CVisualManager::OnNcPaint(CWnd* wnd, const CObList& captionButtons, CRect area)
{
    if (!CanDrawOwnCaption() || KindOf(wnd) == ISkinnedWindow::kPropertyPage)
        return CBCGPWinXPVisualManager::OnNcPaint(wnd, captionButtons, area);
    if (!wnd || !wnd->GetSafeHwnd())
        return FALSE;
    // A settings sheet gets a plain background fill and no caption or borders, and the result is
    // FALSE.
    if (KindOf(wnd) == ISkinnedWindow::kSettingsSheet)
    {
        CDC* dc = wnd->GetWindowDC();
        if (dc)
        {
            CRect fill = area;
            if (fill.IsRectEmpty())
                wnd->GetClientRect(&fill);
            CDC mem;
            mem.CreateCompatibleDC(dc);
            CBitmap bitmap;
            bitmap.CreateCompatibleBitmap(dc, fill.Width(), fill.Height());
            CBitmap* old = mem.SelectObject(&bitmap);
            mem.FillSolidRect(0, 0, fill.Width(), fill.Height(), Colour("dialog_background", 0xFFFBF0));
            dc->BitBlt(fill.left, fill.top, fill.Width(), fill.Height(), &mem, 0, 0, SRCCOPY);
            mem.SelectObject(old);
            wnd->ReleaseDC(dc);
        }
        return FALSE;
    }
    CDC* dc = wnd->GetWindowDC();
    if (!dc || !dc->GetSafeHdc())
    {
        if (dc)
            wnd->ReleaseDC(dc);
        return CBCGPWinXPVisualManager::OnNcPaint(wnd, captionButtons, area);
    }

    CRect W;
    wnd->GetWindowRect(&W);
    W.OffsetRect(-W.left, -W.top);
    // The layer's top-level windows have no system frame: the client area is the window less the
    // caption band and the borders drawn here.
    const CRect I = GetSkinnedClientRect(wnd);
    const CRect clip = area.IsRectEmpty() ? W : area;
    // Clipping out the client rectangle keeps the caption and border pieces from painting over the
    // window's content.
    dc->IntersectClipRect(&clip);
    dc->ExcludeClipRect(&I);

    const BOOL active = IsWindowActive(wnd);
    const DWORD style = wnd->GetStyle(), exStyle = wnd->GetExStyle();
    const bool maximized = (style & WS_MAXIMIZE) != 0;
    const CSize frame = GetFrameBorderSize();
    CRect K(W.left, W.top, W.right, W.top + frame.cy + GetSystemMetrics(SM_CYCAPTION));
    // The same 4 pixels as in GetSkinnedClientRect, so that the band ends where the client area
    // starts.
    if (maximized)
        K.bottom -= 4;

    BOOL destroyIcon = FALSE;
    HICON icon = CBCGPGlobalUtils::GetWndIcon(wnd, &destroyIcon);

    CString text;
    wnd->GetWindowText(text);
    auto* frameWnd = dynamic_cast<CFrameWnd*>(wnd);
    // The title is split just for a frame window with FWS_ADDTOTITLE; for others SplitCaptionText
    // returns the whole text as the title.
    const BOOL addToTitle = (style & FWS_ADDTOTITLE) && frameWnd;
    const BOOL prefix = addToTitle && (style & FWS_PREFIXTITLE);
    CString title, document;
    SplitCaptionText(text, frameWnd ? frameWnd->GetTitle() : CString(), addToTitle, prefix, title, document);

    DrawNcCaption(dc, K, style, exStyle, title, document, icon, prefix, active, captionButtons);
    if (icon && destroyIcon)
        DestroyIcon(icon);

    if (!maximized)
    {
        W.top = K.bottom;
        // The caption is finished, so it is clipped out before the border pieces are drawn next to
        // it.
        dc->ExcludeClipRect(&K);
        auto H = [this](int piece) { return PieceHeight(m_ctrlFrame[piece]); };
        // Each side is a stack of three pieces above a bottom strip of full width, and the middle
        // piece takes the height left over. With a height of 600, a band of 27 and piece heights
        // of 10, 20 and 4, the left side runs 27 to 37, 37 to 576 and 576 to 596, and the strip
        // 596 to 600.
        CRect r2(W.left, W.top, W.left + frame.cx, W.top + H(kFrameUpperLeft));
        // Wider than the border by 2 pixels, as the right side is by 3. The extra columns lie over
        // the client rectangle, where the clip hides them.
        CRect r4(W.left, r2.bottom, W.left + frame.cx + 2, W.bottom - H(kFrameBottomLeft) - H(kFrameBottom));
        CRect r6(W.left, r4.bottom, W.left + frame.cx + 2, W.bottom - H(kFrameBottom));
        CRect r3(W.right - frame.cx, W.top, W.right, W.top + H(kFrameUpperRight));
        CRect r5(W.right - frame.cx - 3, r3.bottom, W.right,
                 W.bottom - H(kFrameBottomRight) - H(kFrameBottom));
        CRect r7(W.right - frame.cx - 3, r5.bottom, W.right, W.bottom - H(kFrameBottom));
        CRect r8(W.left, W.bottom - H(kFrameBottom), W.right, W.bottom);
        m_ctrlFrame[kFrameUpperLeft].Draw(dc, r2, 0, 255);
        m_ctrlFrame[kFrameMiddleLeft].Draw(dc, r4, 0, 255);
        m_ctrlFrame[kFrameBottomLeft].Draw(dc, r6, 0, 255);
        m_ctrlFrame[kFrameUpperRight].Draw(dc, r3, 0, 255);
        m_ctrlFrame[kFrameMiddleRight].Draw(dc, r5, 0, 255);
        m_ctrlFrame[kFrameBottomRight].Draw(dc, r7, 0, 255);
        m_ctrlFrame[kFrameBottom].Draw(dc, r8, 0, 255);
    }
    dc->SelectClipRgn(nullptr);
    wnd->ReleaseDC(dc);
    return TRUE;
}
