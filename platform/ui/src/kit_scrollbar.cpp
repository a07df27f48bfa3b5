/*
 * Paints a scroll bar in the kit's own look while Qt keeps the range, page and value. In
 * owner-draw style, DefWindowProc takes over the paint message, works out the rectangles and has
 * DrawPart paint the track, the two buttons and the thumb in that order. DrawPart fills each part
 * with the kit's colours first and then offers it to the owner window by message. All geometry is
 * derived afresh from the client rectangle and the Qt widget on each paint, so no layout is
 * cached.
 */
#include "ui/kit_scrollbar.h"

#include "ui/kit.h"
#include "ui/kit_popup.h"
#include "ui/qt_interop.h"

#include <QCursor>
#include <QScrollBar>

#include <algorithm>

IMPLEMENT_DYNAMIC(CBCGPScrollBar, CScrollBar)

namespace
{
QScrollBar* Bar(const CWnd* w)
{
    return qobject_cast<QScrollBar*>(ui_qt::WidgetOf(w));
}
} // namespace

void CBCGPScrollBar::SetVisualStyle(int style)
{
    m_nStyle = style;
    if (IsWindow())
        Invalidate();
}

// The Qt widget decides when there is one; otherwise the style bit does, and a bar without
// SBS_VERT counts as horizontal.
BOOL CBCGPScrollBar::IsHorizontal() const
{
    QScrollBar* s = Bar(this);
    return s ? s->orientation() == Qt::Horizontal : (m_dwStyle & SBS_VERT) == 0;
}

// A button is square until the bar gets too short, then each takes half the length so the two
// never overlap. A horizontal bar of 100 by 20 has buttons at 0-20 and 80-100; at a width of 30
// each shrinks to 15.
CRect CBCGPScrollBar::GetButtonRect(BOOL first) const
{
    CRect r;
    GetClientRect(&r);
    if (IsHorizontal())
    {
        const int size = std::min(r.Height(), r.Width() / 2);
        return first ? CRect(r.left, r.top, r.left + size, r.bottom)
                     : CRect(r.right - size, r.top, r.right, r.bottom);
    }
    const int size = std::min(r.Width(), r.Height() / 2);
    return first ? CRect(r.left, r.top, r.right, r.top + size)
                 : CRect(r.left, r.bottom - size, r.right, r.bottom);
}

CRect CBCGPScrollBar::GetTrackRect() const
{
    CRect r;
    GetClientRect(&r);
    const CRect a = GetButtonRect(TRUE), b = GetButtonRect(FALSE);
    return IsHorizontal() ? CRect(a.right, r.top, b.left, r.bottom) : CRect(r.left, a.bottom, r.right, b.top);
}

CRect CBCGPScrollBar::GetThumbRect() const
{
    const CRect track = GetTrackRect();
    QScrollBar* s = Bar(this);
    // An empty range gives an empty rectangle, which DrawPart skips. It also keeps the divisions
    // below from dividing by zero.
    if (!s || s->maximum() <= s->minimum())
        return CRect();
    const bool horz = IsHorizontal();
    const int length = horz ? track.Width() : track.Height();
    // The 64-bit type keeps the subtraction and the products below from overflowing with extreme
    // int ranges.
    const long long range = static_cast<long long>(s->maximum()) - s->minimum();
    const long long page = std::max(0, s->pageStep());
    // The thumb's share of the track is the page's share of the whole content. A track of 200, a
    // range of 0 to 100 and a page of 25 give 200 * 25 / 125 = 40. At value 50 the offset is (200
    // - 40) * 50 / 100 = 80, and at the maximum the thumb ends flush with the track.
    int thumb = page > 0 ? int(length * page / (range + page)) : length / 8;
    // The lower bound is itself capped by the length, because std::clamp needs its low bound not
    // to exceed its high one on tracks under 8 pixels.
    thumb = std::clamp(thumb, std::min(8, length), length);
    const int offset = int((length - thumb) * (static_cast<long long>(s->value()) - s->minimum()) / range);
    if (horz)
        return CRect(track.left + offset, track.top, track.left + offset + thumb, track.bottom);
    return CRect(track.left, track.top + offset, track.right, track.top + offset + thumb);
}

void CBCGPScrollBar::DrawPart(CDC* dc, int part, const CRect& rect, BOOL first, CPoint cursor,
                              bool sliderDown)
{
    if (rect.IsRectEmpty())
        return;
    const bool disabled = !IsWindowEnabled();
    const bool over = rect.PtInRect(cursor);
    // The kit's own face first, so that an owner which paints nothing still shows a scroll bar.
    if (part == BCGPSCROLLBAR_DRAW_INFO::Track)
        dc->FillSolidRect(&rect, globalData.clrBarLight);
    else
    {
        CRect face(rect);
        dc->FillSolidRect(&face, over && !disabled ? globalData.clrBarHilite : globalData.clrBarFace);
        dc->Draw3dRect(&face, globalData.clrBarHilite, globalData.clrBarShadow);
        if (part == BCGPSCROLLBAR_DRAW_INFO::Button)
        {
            const auto id =
                IsHorizontal()
                    ? (first ? CBCGPMenuImages::IdArowLeftLarge : CBCGPMenuImages::IdArowRightLarge)
                    : (first ? CBCGPMenuImages::IdArowUpLarge : CBCGPMenuImages::IdArowDownLarge);
            CBCGPMenuImages::Draw(dc, id, rect,
                                  disabled ? CBCGPMenuImages::ImageGray : CBCGPMenuImages::ImageBlack);
        }
    }
    CWnd* owner = GetOwner();
    if (!owner)
        return;
    // The structure lives on the stack and SendMessage returns only after the handler has run, so
    // the owner may use the pointer only during the message.
    BCGPSCROLLBAR_DRAW_INFO info;
    info.pDC = dc;
    info.nPart = part;
    info.rect = rect;
    info.bFirst = first;
    info.bHorz = IsHorizontal();
    info.bHighlighted = over && !disabled;
    info.bPressed = part == BCGPSCROLLBAR_DRAW_INFO::Thumb && sliderDown;
    info.bDisabled = disabled;
    owner->SendMessage(BCGM_ON_DRAW_SCROLLBAR, 0, reinterpret_cast<LPARAM>(&info));
}

LRESULT CBCGPScrollBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_nStyle == BCGP_SBSTYLE_OWNER_DRAW)
    {
        // Reports the background as erased, since the track and buttons together cover the client
        // area and a separate erase would only flicker.
        if (message == WM_ERASEBKGND)
            return 1;
        if (message == WM_PAINT)
        {
            CPaintDC dc(this);
            QScrollBar* s = Bar(this);
            // This point lies outside every part, so nothing is drawn hot unless the mouse is over
            // the widget.
            CPoint cursor(-1, -1);
            if (s && s->underMouse())
            {
                const QPoint p = s->mapFromGlobal(QCursor::pos());
                cursor = CPoint(p.x(), p.y());
            }
            const bool down = s && s->isSliderDown();
            // Taken before the first message to the owner, whose handler could end this object.
            // After the track is drawn, an expired token ends the paint before another member is
            // used.
            std::weak_ptr<int> alive = LifeToken();
            DrawPart(&dc, BCGPSCROLLBAR_DRAW_INFO::Track, GetTrackRect(), FALSE, cursor, down);
            if (alive.expired())
                return 0;
            DrawPart(&dc, BCGPSCROLLBAR_DRAW_INFO::Button, GetButtonRect(TRUE), TRUE, cursor, down);
            DrawPart(&dc, BCGPSCROLLBAR_DRAW_INFO::Button, GetButtonRect(FALSE), FALSE, cursor, down);
            DrawPart(&dc, BCGPSCROLLBAR_DRAW_INFO::Thumb, GetThumbRect(), FALSE, cursor, down);
            return 0;
        }
    }
    return CScrollBar::DefWindowProc(message, wParam, lParam);
}
