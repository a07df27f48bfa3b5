// Painting requests and a window's device contexts and font.
#include "ui/gdi.h"
#include "wnd_internal.h"

using namespace ui_detail;

void CWnd::Invalidate(BOOL erase)
{
    if (QWidget* w = m_impl->widget)
        w->update();
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase)
{
    if (QWidget* w = m_impl->widget)
    {
        if (rect)
            w->update(ToQRect(*rect));
        else
            w->update();
    }
}

void CWnd::UpdateWindow()
{
    QWidget* w = m_impl->widget;
    // Unlike update(), which queues a paint, repaint() paints before this returns, so a window
    // that is hidden or has SetRedraw(FALSE) in force is left alone.
    if (w && w->isVisible() && w->updatesEnabled())
        w->repaint();
}

BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* region, UINT flags)
{
    QWidget* w = m_impl->widget;
    if (!w)
        return FALSE;
    // A region wins over a rectangle, and with neither the whole widget is queued.
    if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE))
    {
        if (region)
            w->update(ui_qt::RegionOf(*region));
        else if (rect)
            w->update(ToQRect(*rect));
        else
            w->update();
    }
    // The whole widget is painted here, even when only a region or rectangle was queued above.
    if ((flags & RDW_UPDATENOW) && w->isVisible() && w->updatesEnabled())
        w->repaint();
    return TRUE;
}

void CWnd::SetRedraw(BOOL redraw)
{
    if (QWidget* w = m_impl->widget)
        w->setUpdatesEnabled(redraw != FALSE);
}

CDC* CWnd::GetDC()
{
    if (!m_hWnd)
        return nullptr;
    // The DC is allocated for the caller, who must hand it to ReleaseDC to have it deleted.
    return new CClientDC(this);
}

int CWnd::ReleaseDC(CDC* dc)
{
    delete dc;
    return 1;
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    // The pointer is remembered even when the font is null, but the widget then keeps its present
    // font.
    m_pFont = font;
    QWidget* w = m_impl->widget;
    if (w && font && !font->IsNull())
        w->setFont(ui_qt::FontOf(*font));
    if (w && redraw)
        w->update();
}
