// Regions of device pixels.
#include "bridge.h"
#include "ui/gdi.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>

#include <vector>

using namespace ui_detail;

// Each creator builds a fresh QRegion that replaces the one held before. m_region stays null until
// one of them has succeeded.
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CRgn::CRgn() = default;
CRgn::~CRgn() = default;

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b)
{
    CRect rc(l, t, r, b);
    // Corners given in reverse are swapped, so (10, 10, 0, 0) gives the same region as (0, 0, 10,
    // 10).
    rc.NormalizeRect();
    m_region = std::make_unique<QRegion>(ToQRect(rc));
    m_hasObject = true;
    return TRUE;
}

BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int w, int h)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    // Win32 rounded regions stop one pixel short of right and bottom.
    int width = rc.Width() - 1, height = rc.Height() - 1;
    // A one-pixel side leaves nothing after the subtraction. The result is then an empty region,
    // which still counts as success.
    if (width <= 0 || height <= 0)
    {
        m_region = std::make_unique<QRegion>();
        m_hasObject = true;
        return TRUE;
    }
    QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        // Without antialiasing a pixel is either fully covered or untouched, so the one-bit mask
        // below has no partial edge pixels to decide.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        QPainterPath path;
        // w and h are the full axes of the corner ellipse, so half of each is the radius. With w =
        // 20 and a width of 9 the radius is 4.5.
        path.addRoundedRect(QRectF(0, 0, width, height), std::min(w, width) / 2.0, std::min(h, height) / 2.0);
        p.drawPath(path);
    }
    QRegion region(QBitmap::fromImage(mask.createAlphaMask()));
    // The mask was drawn from (0, 0), so the region still has to move to the rectangle's corner.
    region.translate(rc.left, rc.top);
    m_region = std::make_unique<QRegion>(region);
    m_hasObject = true;
    return TRUE;
}

BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    m_region = std::make_unique<QRegion>(ToQRect(rc), QRegion::Ellipse);
    m_hasObject = true;
    return TRUE;
}

BOOL CRgn::CreateFromNonBlackPixels(const CBitmap& bitmap)
{
    const QImage* img = ui_qt::ImageOf(bitmap);
    if (!img)
        return FALSE;
    // A fixed 32-bit format lets each row be read as QRgb, whatever the bitmap's own depth.
    const QImage rgb = img->convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    std::vector<QRect> rects;
    for (int y = 0; y < rgb.height(); ++y)
    {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int x = 0;
        while (x < rgb.width())
        {
            // The mask drops the alpha byte, so only the colour decides whether a pixel is black.
            while (x < rgb.width() && (row[x] & 0xFFFFFF) == 0)
                ++x;
            int start = x;
            while (x < rgb.width() && (row[x] & 0xFFFFFF) != 0)
                ++x;
            // Runs are gathered top to bottom and left to right, one pixel high and never
            // overlapping, which is the order setRects requires.
            if (x > start)
                rects.emplace_back(start, y, x - start, 1);
        }
    }
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    m_region = std::make_unique<QRegion>(region);
    m_hasObject = true;
    return TRUE;
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    // RGN_COPY reads only the first operand, so b may be null in that mode.
    if (!a || !a->m_region || (mode != RGN_COPY && (!b || !b->m_region)))
        return RGN_ERROR;
    // The result is built apart from m_region, so this region may also be one of the operands.
    QRegion r;
    switch (mode)
    {
    case RGN_AND:
        r = a->m_region->intersected(*b->m_region);
        break;
    case RGN_OR:
        r = a->m_region->united(*b->m_region);
        break;
    case RGN_XOR:
        r = a->m_region->xored(*b->m_region);
        break;
    case RGN_DIFF:
        r = a->m_region->subtracted(*b->m_region);
        break;
    case RGN_COPY:
        r = *a->m_region;
        break;
    default:
        return RGN_ERROR;
    }
    m_region = std::make_unique<QRegion>(r);
    m_hasObject = true;
    return RegionKind(r);
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    return m_region && m_region->contains(QPoint(x, y));
}

int CRgn::GetRgnBox(LPRECT rect) const
{
    if (!m_region || !rect)
        return RGN_ERROR;
    *rect = m_region->isEmpty() ? CRect() : FromQRect(m_region->boundingRect());
    return RegionKind(*m_region);
}

int CRgn::OffsetRgn(int dx, int dy)
{
    if (!m_region)
        return RGN_ERROR;
    m_region->translate(dx, dy);
    return RegionKind(*m_region);
}

BOOL CRgn::EqualRgn(const CRgn* other) const
{
    return other && m_region && other->m_region && *m_region == *other->m_region;
}

void CRgn::Reset()
{
    m_region.reset();
}
