// Drawing through a device context: fills, frames, shapes, lines, gradients, pixels, block transfers.
#include "bridge.h"
#include "dc_state.h"

using namespace ui_detail;

// A brush that reports itself null or hollow paints nothing; any other brush is used only for its
// single colour.
void CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    if (!rect || !brush || brush->IsNull() || brush->IsHollow())
        return;
    FillSolidRect(rect, brush->GetColor());
}

// The corners may come in either order, because the rectangle is normalised before the empty test:
// left 10 and right 4 become left 4 and right 10. Begin() runs before the painter is tested, and
// an inactive painter means nothing is drawn.
void CDC::FillSolidRect(LPCRECT rect, COLORREF colour)
{
    if (!rect)
        return;
    CRect r(*rect);
    r.NormalizeRect();
    Begin();
    if (!m_state->painter.isActive() || r.IsRectEmpty())
        return;
    // Source mode replaces the destination pixels instead of blending with them. The painter is
    // kept in m_state between calls, so SourceOver has to be put back or later text and shapes
    // would replace pixels too.
    m_state->painter.setCompositionMode(QPainter::CompositionMode_Source);
    m_state->painter.fillRect(ToQRect(r), ToQColor(colour));
    m_state->painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour)
{
    // A negative size is accepted and extends the other way: x 10 with cx -3 gives the edges 10
    // and 7, which the other overload puts in order.
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, colour);
}

// The border is one pixel wide and lies inside the rectangle, whose right and bottom edges are
// exclusive. For (0, 0, 10, 5) it covers rows 0 and 4 and columns 0 and 9. The rectangle is not
// normalised here, so one with reversed edges counts as empty and draws nothing.
void CDC::FrameRect(LPCRECT rect, CBrush* brush)
{
    if (!rect || !brush || brush->IsNull() || brush->IsHollow())
        return;
    CRect r(*rect);
    if (r.IsRectEmpty())
        return;
    COLORREF c = brush->GetColor();
    FillSolidRect(r.left, r.top, r.Width(), 1, c);
    FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, c);
    FillSolidRect(r.left, r.top, 1, r.Height(), c);
    FillSolidRect(r.right - 1, r.top, 1, r.Height(), c);
}

void CDC::DrawFocusRect(LPCRECT rect)
{
    if (!rect)
        return;
    CRect r(*rect);
    Begin();
    if (!m_state->painter.isActive() || r.IsRectEmpty())
        return;
    // Every other pixel of the frame inverted, so drawing it twice removes it.
    QPainter& p = m_state->painter;
    // XOR with white flips each colour bit, so a channel of 0x20 becomes 0xDF and a second pass
    // brings back 0x20.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    auto dot = [&](int x, int y) { p.fillRect(QRect(x, y, 1, 1), QColor(255, 255, 255)); };
    for (int x = r.left; x < r.right; x += 2)
    {
        dot(x, r.top);
        // In a frame one pixel high the top and bottom rows are the same, and a second dot on the
        // same pixel would undo the first. The test on the right column below guards a frame one
        // pixel wide in the same way.
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    // The sides leave out the first and last rows, which the loop above has already dotted;
    // touching a corner twice would erase it. With top 0 and bottom 6 this visits rows 1 to 4 and
    // dots rows 2 and 4.
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
        if (((y - r.top) & 1) == 0)
        {
            dot(r.left, y);
            if (r.right - 1 > r.left)
                dot(r.right - 1, y);
        }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (rect)
        Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft,
                   bottomRight);
}

// The top and left edges stop one pixel short, so the top right and bottom left corners take the
// bottomRight colour. A 10 by 5 box at the origin has topLeft on columns 0 to 8 of row 0 and on
// rows 0 to 3 of column 0; column 9 and row 4 are wholly bottomRight.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

BOOL CDC::Rectangle(LPCRECT rect)
{
    if (!rect)
        return FALSE;
    CRect r(*rect);
    r.NormalizeRect();
    // A hollow brush leaves the inside untouched, while having no brush at all fills it with
    // white.
    const bool hollow = m_brush && m_brush->IsHollow();
    COLORREF fill = m_brush && !m_brush->IsNull() ? m_brush->GetColor() : RGB(255, 255, 255);
    if (!hollow)
        FillSolidRect(&r, fill);
    // The fill covers the border pixels as well, so the outline has to be drawn after it. A
    // PS_NULL pen leaves the outline out, and no pen gives a black one.
    if (!m_pen || m_pen->m_style != PS_NULL)
    {
        CBrush edge(m_pen ? m_pen->m_colour : RGB(0, 0, 0));
        FrameRect(&r, &edge);
    }
    return TRUE;
}

namespace
{
// Shapes draw their outline with the selected pen (black without one) and fill with the selected brush
// (white without one).
void UseShapePenAndBrush(QPainter& p, const CPen* pen, const CBrush* brush)
{
    // Both pen and brush are set on each call, even to Qt's "none" values, because the painter
    // would otherwise draw with whatever the previous operation left in it.
    p.setPen(pen && pen->m_style == PS_NULL ? QPen(Qt::NoPen) : QPen(ToQColor(pen ? pen->m_colour : 0)));
    p.setBrush(brush && brush->IsHollow() ? QBrush(Qt::NoBrush)
                                          : QBrush(ToQColor(brush ? brush->GetColor() : RGB(255, 255, 255))));
}
} // namespace

BOOL CDC::RoundRect(LPCRECT rect, POINT ellipse)
{
    if (!rect)
        return FALSE;
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    CRect r(*rect);
    UseShapePenAndBrush(p, m_pen, m_brush);
    // Qt draws a thin outline one pixel past the width it is given, so the size is reduced by one:
    // a rectangle from 0 to 10 is passed as width 9 and its outline falls on columns 0 and 9. The
    // ellipse argument holds full corner diameters, while Qt takes radii, hence the halves.
    p.drawRoundedRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1), ellipse.x / 2.0, ellipse.y / 2.0);
    return TRUE;
}

BOOL CDC::Ellipse(LPCRECT rect)
{
    if (!rect)
        return FALSE;
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    CRect r(*rect);
    UseShapePenAndBrush(p, m_pen, m_brush);
    // The size is one less for the same reason as in RoundRect, which keeps the outline inside the
    // exclusive right and bottom edges.
    p.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
    return TRUE;
}

// Nothing is painted; only the start point for the next LineTo changes. The old position is
// returned so that a caller can restore it.
CPoint CDC::MoveTo(int x, int y)
{
    CPoint old = m_penPos;
    m_penPos = CPoint(x, y);
    return old;
}

// The line runs from the stored pen position, which then moves to (x, y) so that successive calls
// join up. The position moves even when a PS_NULL pen draws nothing, but stays put when the
// painter is inactive.
BOOL CDC::LineTo(int x, int y)
{
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    if (!m_pen || m_pen->m_style != PS_NULL)
    {
        QPen pen(ToQColor(m_pen ? m_pen->m_colour : 0));
        pen.setWidth(m_pen ? m_pen->m_width : 1);
        if (m_pen && m_pen->m_style == PS_DOT)
            pen.setStyle(Qt::DotLine);
        else if (m_pen && m_pen->m_style == PS_DASH)
            pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        // The end point is not drawn, as in GDI.
        int dx = x - m_penPos.x, dy = y - m_penPos.y;
        // The end is pulled back one pixel towards the start on each axis that moves: from x 2 to
        // 10 the last pixel is 9, and from 10 to 2 it is 3.
        int ex = x - (dx > 0) + (dx < 0), ey = y - (dy > 0) + (dy < 0);
        if (dx == 0 || dy == 0)
        {
            // A line of no length is skipped, since drawing from a point to itself would still
            // leave a dot.
            if (dx != 0 || dy != 0)
                p.drawLine(m_penPos.x, m_penPos.y, ex, ey);
        }
        else
            p.drawLine(QPointF(m_penPos.x, m_penPos.y), QPointF(x, y));
    }
    m_penPos = CPoint(x, y);
    return TRUE;
}

// The area is painted as strips one pixel thick, rows when vertical and columns otherwise, with
// one colour step for each strip.
void CDC::GradientFill(LPCRECT rect, COLORREF from, COLORREF to, BOOL vertical)
{
    if (!rect)
        return;
    CRect r(*rect);
    r.NormalizeRect();
    const int steps = vertical ? r.Height() : r.Width();
    if (steps <= 0 || r.IsRectEmpty())
        return;
    // Dividing by steps - 1 makes the last strip reach the end colour exactly: from 0 to 100 in 5
    // steps gives 0, 25, 50, 75, 100. A single strip takes the start colour, which also avoids
    // dividing by zero. Multiplying before dividing keeps the integer result from collapsing to
    // zero.
    auto mix = [&](int a, int b, int i) { return steps == 1 ? a : a + (b - a) * i / (steps - 1); };
    for (int i = 0; i < steps; ++i)
    {
        COLORREF c = RGB(mix(GetRValue(from), GetRValue(to), i), mix(GetGValue(from), GetGValue(to), i),
                         mix(GetBValue(from), GetBValue(to), i));
        if (vertical)
            FillSolidRect(r.left, r.top + i, r.Width(), 1, c);
        else
            FillSolidRect(r.left + i, r.top, 1, r.Height(), c);
    }
}

// The result is the colour asked for; it is not read back from the image.
COLORREF CDC::SetPixel(int x, int y, COLORREF colour)
{
    FillSolidRect(x, y, 1, 1, colour);
    return colour;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    if (!m_image)
        return CLR_INVALID;
    // The image is read directly and not through the painter, so the origin is added by hand: with
    // origin (5, 5), pixel (1, 2) is read at (6, 7). The clip is tested against these shifted
    // image coordinates.
    const int dx = x + m_origin.x, dy = y + m_origin.y;
    if (dx < 0 || dy < 0 || dx >= m_image->width() || dy >= m_image->height())
        return CLR_INVALID;
    if (m_state->clip && !m_state->clip->contains(QPoint(dx, dy)))
        return CLR_INVALID;
    return FromQColor(m_image->pixelColor(dx, dy));
}

BOOL CDC::FillRgn(CRgn* region, CBrush* brush)
{
    if (!region || !brush || brush->IsNull())
        return FALSE;
    // A region is painted one rectangle at a time. A hollow brush gets this far, but FillRect then
    // skips each piece and the result is still TRUE.
    for (const QRect& r : ui_qt::RegionOf(*region))
    {
        CRect rc = FromQRect(r);
        FillRect(&rc, brush);
    }
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop)
{
    // These three operations take no pixels from a source, so src may be null for them. Everything
    // else is a StretchBlt with equal source and target sizes.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY)
    {
        COLORREF c = rop == BLACKNESS ? RGB(0, 0, 0)
                     : rop == WHITENESS
                         ? RGB(255, 255, 255)
                         : (m_brush && !m_brush->IsNull() ? m_brush->GetColor() : RGB(255, 255, 255));
        FillSolidRect(x, y, width, height, c);
        return TRUE;
    }
    return StretchBlt(x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, DWORD rop)
{
    if (!src || !src->m_image || !m_image || width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
        return FALSE;
    // The source's viewport origin applies to its coordinates too.
    QRect from(xSrc + src->m_origin.x, ySrc + src->m_origin.y, srcWidth, srcHeight);
    QImage copy;
    const QImage* source = src->m_image;
    // When a context copies within its own image, for instance to scroll it, the source block is
    // copied out first so that drawing cannot overwrite pixels still to be read. The copy holds
    // only that block, so a source at (30, 40) is then read from (0, 0).
    if (source == m_image)
    {
        copy = m_image->copy(from.normalized());
        from.moveTo(0, 0);
        source = &copy;
    }
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    // SRCAND keeps the destination where the source is white, and SRCPAINT keeps it where the
    // source is black, which is how a mask and image pair is combined.
    switch (rop)
    {
    case SRCAND:
        p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case SRCPAINT:
        p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    default:
        p.setCompositionMode(QPainter::CompositionMode_Source);
        break;
    }
    // Scaling is smoothed only in HALFTONE mode. The hint and the composition mode are both reset
    // afterwards because the painter is reused.
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_stretchMode == HALFTONE);
    p.drawImage(QRect(x, y, width, height), *source, from);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return TRUE;
}

BOOL CDC::AlphaBlend(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, BYTE constantAlpha)
{
    if (!src || !src->m_image || !m_image)
        return FALSE;
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    // The constant alpha scales the source's own alpha: 255 leaves it as it is and 51 gives an
    // opacity of 0.2. It must return to 1.0 below, or all later drawing on this painter would be
    // faded.
    p.setOpacity(constantAlpha / 255.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, srcWidth != width || srcHeight != height);
    p.drawImage(QRect(x, y, width, height), *src->m_image,
                QRect(xSrc + src->m_origin.x, ySrc + src->m_origin.y, srcWidth, srcHeight));
    p.setOpacity(1.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    return TRUE;
}

// StretchBlt reads this mode; AlphaBlend ignores it and smooths whenever the two sizes differ. The
// old mode is returned so that a caller can restore it.
int CDC::SetStretchBltMode(int mode)
{
    int old = m_stretchMode;
    m_stretchMode = mode;
    return old;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon, int cx, int cy)
{
    // An icon handle here is a pointer to a QImage, so a handle of another kind must not be
    // passed. The image is only read and stays with its owner.
    auto* img = reinterpret_cast<QImage*>(icon);
    if (!img)
        return FALSE;
    Begin();
    QPainter& p = m_state->painter;
    if (!p.isActive())
        return FALSE;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Each size falls back to the image's own when it is zero or less: cx 32 and cy 0 draw a 16 by
    // 16 icon as 32 by 16.
    p.drawImage(QRect(x, y, cx > 0 ? cx : img->width(), cy > 0 ? cy : img->height()), *img);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    return TRUE;
}
