// Window geometry: rectangles, coordinate mapping, moving, z-order and window regions.
#include "ui/gdi.h"
#include "wnd_internal.h"

using namespace ui_detail;

// Maps Win32 window geometry onto the Qt widget behind a window. The window and the client
// rectangle both take the widget's full size, so they differ only in origin. The rectangle,
// reverse and window-to-window conversions all go through the point form of ClientToScreen, so a
// change to its origin moves them all together. Calls that resize also report the new size through
// the bridge, and a window without a widget yields empty rectangles or is left alone.
void CWnd::GetWindowRect(LPRECT rect) const
{
    QWidget* w = m_impl->widget;
    if (!rect)
        return;
    if (!w)
    {
        *rect = RECT{};
        return;
    }
    // Right and bottom are exclusive: a 50 by 30 child at (10, 20) in a frameless window at (100,
    // 100) gives 110, 120, 160, 150.
    QPoint g = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
    *rect = CRect(g.x(), g.y(), g.x() + w->width(), g.y() + w->height());
}

void CWnd::GetClientRect(LPRECT rect) const
{
    QWidget* w = m_impl->widget;
    if (rect)
        *rect = w ? CRect(0, 0, w->width(), w->height()) : CRect();
}

void CWnd::ClientToScreen(LPPOINT p) const
{
    QWidget* w = m_impl->widget;
    if (!w || !p)
        return;
    QPoint g = w->isWindow() ? w->pos() + QPoint(p->x, p->y) : w->mapToGlobal(QPoint(p->x, p->y));
    p->x = g.x(), p->y = g.y();
}

void CWnd::ClientToScreen(LPRECT r) const
{
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *r = CRect(a.x, a.y, b.x, b.y);
}

void CWnd::ScreenToClient(LPPOINT p) const
{
    // The client origin is mapped to the screen and subtracted; without a widget it stays (0, 0)
    // and the point is unchanged.
    POINT origin{0, 0};
    ClientToScreen(&origin);
    p->x -= origin.x, p->y -= origin.y;
}

void CWnd::ScreenToClient(LPRECT r) const
{
    POINT origin{0, 0};
    ClientToScreen(&origin);
    r->left -= origin.x, r->right -= origin.x, r->top -= origin.y, r->bottom -= origin.y;
}

void CWnd::MapWindowPoints(CWnd* to, LPRECT r) const
{
    ClientToScreen(r);
    // With no target window the rectangle stays in screen coordinates.
    if (to)
        to->ScreenToClient(r);
}

void CWnd::MapWindowPoints(CWnd* to, LPPOINT p, UINT count) const
{
    for (UINT i = 0; i < count; ++i)
    {
        ClientToScreen(&p[i]);
        if (to)
            to->ScreenToClient(&p[i]);
    }
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (QWidget* w = m_impl->widget)
    {
        w->setGeometry(x, y, std::max(0, width), std::max(0, height));
        // A hidden widget gets no resize event yet, so WM_SIZE is sent from here; the bridge
        // remembers the size and does not repeat it when the event comes.
        if (m_impl->bridge)
            m_impl->bridge->SendSizeIfChanged();
    }
}

void CWnd::MoveWindow(LPCRECT r, BOOL repaint)
{
    MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    if (!(flags & SWP_NOMOVE))
        w->move(x, y);
    if (!(flags & SWP_NOSIZE))
    {
        w->resize(std::max(0, cx), std::max(0, cy));
        if (m_impl->bridge)
            m_impl->bridge->SendSizeIfChanged();
    }
    if (!(flags & SWP_NOZORDER))
    {
        if ((after == &wndTopMost || after == &wndNoTopMost) && w->isWindow())
        {
            // Changing a top-level window's flags hides it; it comes back as it was.
            const bool topmost = after == &wndTopMost;
            if (bool(w->windowFlags() & Qt::WindowStaysOnTopHint) != topmost)
            {
                const bool visible = w->isVisible();
                w->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
                if (visible)
                    w->show();
            }
            m_dwExStyle = topmost ? (m_dwExStyle | WS_EX_TOPMOST) : (m_dwExStyle & ~DWORD(WS_EX_TOPMOST));
        }
        // The markers are told apart by address. A null window means the top, and wndNoTopMost
        // changes only the flag above, not the stacking.
        if (after == &wndBottom)
            w->lower();
        else if (after == &wndTopMost || after == &wndTop || after == nullptr)
            w->raise();
        else if (after != &wndNoTopMost && ui_qt::WidgetOf(after))
            w->stackUnder(ui_qt::WidgetOf(const_cast<CWnd*>(after)));
    }
    // Showing comes last, so the window appears already in its new place and size; with both flags
    // set, hiding wins.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CWnd::BringWindowToTop()
{
    if (QWidget* w = m_impl->widget)
        w->raise();
    return m_hWnd != nullptr;
}

int CWnd::SetWindowRgn(CRgn* region, BOOL redraw)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return 0;
    if (region)
    {
        m_impl->mask = ui_qt::RegionOf(*region);
        m_impl->hasMask = true;
        w->setMask(m_impl->mask);
        // The window owns the region from here on.
        region->DeleteObject();
    }
    else
    {
        // The stored mask keeps its old value, so hasMask alone tells whether a region is set.
        m_impl->hasMask = false;
        w->clearMask();
    }
    if (redraw)
        w->update();
    return 1;
}
