/*
 * Turns a region table and decoded country outlines into two images, classified polylines and
 * per-region bounds. ReadRegionTable supplies the regions, whose country names BuildWorldMap
 * matches exactly against the shape names before it draws anything. From there two sets of arcs
 * run side by side under the same indices: the original ones in degrees, used for box tests and
 * bounds, and projected, simplified ones in pixels, used for fills and lines. A ring reference
 * must therefore mean the same arc in both sets.
 */
#include "tools/world_map/world_map_builder.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
bool Fail(QString& error, const QString& why)
{
    error = why;
    return false;
}

// Projects p onto the line through a and b and clamps the foot to the segment, so a point beyond
// an end is measured to that end. For p (5,3), a (0,0), b (4,0), t is 20/16, clamped to 1, and the
// distance is the root of 10. Coinciding ends, as in a closed arc, give t = 0 and the distance to
// a.
double SegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    double t = length2 > 0 ? QPointF::dotProduct(p - a, ab) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::sqrt(QPointF::dotProduct(d, d));
}

// Only sets flags for points strictly between first and last; the caller must mark those two
// itself.
void Simplify(const std::vector<QPointF>& points, size_t first, size_t last, double tolerance,
              std::vector<bool>& keep)
{
    // An explicit stack: a long coast would recurse thousands deep.
    std::vector<std::pair<size_t, size_t>> spans{{first, last}};
    while (!spans.empty())
    {
        const auto [from, to] = spans.back();
        spans.pop_back();
        // Neighbouring indices have no point between them, so farthest stays -1 and the span ends
        // without a split.
        double farthest = -1;
        size_t at = from;
        for (size_t i = from + 1; i < to; ++i)
        {
            const double d = SegmentDistance(points[i], points[from], points[to]);
            if (d > farthest)
                farthest = d, at = i;
        }
        if (farthest > tolerance)
        {
            keep[at] = true;
            // The split point lies strictly inside the span, so both halves are shorter and the
            // loop must end. Both include it as an end, since it is now a fixed point of the line.
            spans.push_back({from, at});
            spans.push_back({at, to});
        }
    }
}

// A point on the frame's edge: the antimeridian and the south pole are cuts of the data, not coasts.
bool OnFrameEdge(const QPointF& degrees)
{
    // The small margins absorb rounding, as callers pass degrees converted back from pixels.
    return std::abs(degrees.x()) >= 179.999 || degrees.y() <= -89.99;
}
} // namespace

// On failure, regions still holds the entries accepted before the bad line. The mask colours are
// not set here, so they must be filled in before the regions are drawn.
bool ReadRegionTable(const QByteArray& text, std::vector<MAP_REGION>& regions, QString& error)
{
    regions.clear();
    std::set<QString> countries;
    int lineNumber = 0;
    for (const QByteArray& rawLine : text.split('\n'))
    {
        ++lineNumber;
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Without a colon this is -1 and left() returns the whole line. That case is rejected only
        // after the box is parsed, so a bad box is reported first.
        const int colon = line.indexOf(':');
        MAP_REGION region;
        QString head = line.left(colon).trimmed();
        const int open = head.indexOf('[');
        if (open >= 0)
        {
            const QStringList numbers =
                head.mid(open + 1).chopped(head.endsWith(']') ? 1 : 0).split(' ', Qt::SkipEmptyParts);
            double v[4] = {0, 0, 0, 0};
            bool good = head.endsWith(']') && numbers.size() == 4;
            for (int i = 0; good && i < 4; ++i)
                v[i] = numbers[i].toDouble(&good);
            // West must be less than east, so a box cannot span the antimeridian: 170 to -170 is
            // refused.
            if (!good || v[2] <= v[0] || v[3] <= v[1])
                return Fail(error, QString("line %1: the box is not [west south east north]").arg(lineNumber));
            // South becomes the rectangle's top and north its bottom, the reverse of the pixel
            // frame. PartInBox relies on top() being the smaller latitude.
            region.box = QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3]));
            head = head.left(open).trimmed();
        }
        region.key = head;
        if (colon <= 0 || region.key.isEmpty())
            return Fail(error, QString("line %1: not \"<region key>: <countries>\"").arg(lineNumber));
        for (const QString& part : line.mid(colon + 1).split(';'))
        {
            const QString country = part.trimmed();
            if (country.isEmpty())
                continue;
            // The set spans the whole table, so a country repeated within one line fails as well.
            if (!countries.insert(country).second)
                return Fail(error, QString("line %1: %2 is in two regions").arg(lineNumber).arg(country));
            region.countries << country;
        }
        for (const MAP_REGION& other : regions)
        {
            if (other.key == region.key)
                return Fail(error, QString("line %1: region %2 is given twice").arg(lineNumber).arg(region.key));
        }
        if (region.countries.isEmpty())
            return Fail(error, QString("line %1: region %2 has no country").arg(lineNumber).arg(region.key));
        regions.push_back(region);
    }
    return true;
}

// Uses the middle of the extent, not the centroid: longitudes 10 to 14 and latitudes 40 to 46 give
// (12, 43). A middle exactly on the box's edge counts as inside, and an empty ring never does.
bool PartInBox(const std::vector<QPointF>& outerRing, const QRectF& box)
{
    if (outerRing.empty())
        return false;
    double w = 1e9, e = -1e9, south = 1e9, n = -1e9;
    for (const QPointF& p : outerRing)
        w = std::min(w, p.x()), e = std::max(e, p.x()), south = std::min(south, p.y()), n = std::max(n, p.y());
    const QPointF middle((w + e) / 2, (south + n) / 2);
    return middle.x() >= box.left() && middle.x() <= box.right() && middle.y() >= box.top() &&
           middle.y() <= box.bottom();
}

std::vector<QPointF> SimplifyLine(const std::vector<QPointF>& points, double tolerance)
{
    // Besides having nothing to drop, short input must leave here because front() and size() - 1
    // below need at least one point.
    if (points.size() < 3)
        return points;
    std::vector<bool> keep(points.size(), false);
    keep.front() = keep.back() = true;
    Simplify(points, 0, points.size() - 1, tolerance, keep);
    std::vector<QPointF> out;
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (keep[i])
            out.push_back(points[i]);
    }
    return out;
}

// Expects arc references already checked by ReadTopology and a positive pixelsPerDegree. The
// country check comes before any image is made, so a failure leaves out empty.
bool BuildWorldMap(const TOPOLOGY& topology, const std::vector<MAP_REGION>& regions,
                   const WORLD_MAP_OPTIONS& options, WORLD_MAP& out, QString& error)
{
    const int ppd = options.pixelsPerDegree;
    out = WORLD_MAP();

    // Which region each shape belongs to (-1: none).
    QHash<QString, int> regionOfName;
    for (size_t r = 0; r < regions.size(); ++r)
    {
        for (const QString& country : regions[r].countries)
            regionOfName.insert(country, int(r));
    }
    std::vector<int> regionOfShape(topology.shapes.size(), -1);
    std::set<QString> found;
    for (size_t s = 0; s < topology.shapes.size(); ++s)
    {
        // Several shapes may carry the same name; each of them joins the region.
        auto it = regionOfName.find(topology.shapes[s].name);
        if (it != regionOfName.end())
        {
            regionOfShape[s] = it.value();
            found.insert(topology.shapes[s].name);
        }
    }
    for (const MAP_REGION& region : regions)
    {
        for (const QString& country : region.countries)
        {
            if (found.count(country) == 0)
                return Fail(error, "region " + region.key + ": no country \"" + country + "\" in the outlines");
        }
    }

    // Arcs projected and simplified once: a border shared by two countries stays one line.
    std::vector<std::vector<QPointF>> arcs;
    arcs.reserve(topology.arcs.size());
    for (const std::vector<QPointF>& arc : topology.arcs)
    {
        std::vector<QPointF> projected;
        projected.reserve(arc.size());
        // At 8 pixels a degree and north 90, longitude 10, latitude 50 becomes (1520, 320).
        // Projection precedes simplification because the tolerance is in pixels.
        for (const QPointF& p : arc)
            projected.emplace_back((p.x() + 180.0) * ppd, (options.north - p.y()) * ppd);
        arcs.push_back(SimplifyLine(projected, options.tolerance));
    }

    // Who uses each arc: one shape makes it a coast, two a border.
    std::vector<std::vector<int>> users(arcs.size());
    for (size_t s = 0; s < topology.shapes.size(); ++s)
    {
        for (const TOPO_POLYGON& polygon : topology.shapes[s].polygons)
            for (const TOPO_RING& ring : polygon)
                for (int reference : ring)
                    users[size_t(ArcIndex(reference))].push_back(int(s));
    }

    const int width = 360 * ppd, height = (options.north - options.south) * ppd;
    // The south pole's y in pixels, which lies below the image when options.south is above -90.
    const double poleY = (options.north + 90.0) * ppd;
    out.mask = QImage(width, height, QImage::Format_RGB32);
    out.mask.fill(options.maskSea);
    out.picture = QImage(width, height, QImage::Format_RGB32);
    out.picture.fill(options.sea);
    out.regionBounds.assign(regions.size(), QRectF());
    {
        // Aliased fills: a pixel belongs to the one shape its centre lies in, so neighbours
        // meet without a gap or an overlap, and the mask and picture agree pixel for pixel.
        QPainter mask(&out.mask);
        QPainter picture(&out.picture);
        mask.setPen(Qt::NoPen);
        picture.setPen(Qt::NoPen);
        picture.setBrush(options.land);
        const double frameWidth = width;
        for (size_t s = 0; s < topology.shapes.size(); ++s)
        {
            for (const TOPO_POLYGON& polygon : topology.shapes[s].polygons)
            {
                if (polygon.empty())
                    continue;
                int region = regionOfShape[s];
                // Taken from the arcs in degrees, since the box and the region bounds are in
                // degrees. The test is made for each polygon, so one country can have parts inside
                // and outside its region.
                const std::vector<QPointF> outer = RingPoints(topology.arcs, polygon.front());
                if (region >= 0 && !PartInBox(outer, regions[size_t(region)].box))
                    region = -1;
                QPainterPath path;
                // Odd-even filling leaves the holes open whichever way their rings run.
                path.setFillRule(Qt::OddEvenFill);
                bool wraps = false;
                for (const TOPO_RING& ring : polygon)
                {
                    std::vector<QPointF> points = RingPoints(arcs, ring);
                    // A ring across the antimeridian is made continuous, then drawn on both sides.
                    for (size_t i = 1; i < points.size(); ++i)
                    {
                        const double dx = points[i].x() - points[i - 1].x();
                        // A ring may run along the pole across the full width; that long step is a
                        // real edge of the polygon and must not be taken for a wrap.
                        const bool pole = points[i].y() >= poleY - 0.5 && points[i - 1].y() >= poleY - 0.5;
                        if (!pole && std::abs(dx) > frameWidth / 2)
                        {
                            // In a frame 2880 wide, a step from x 2876 to 4 has dx -2872, so 4
                            // becomes 2884. All later points move too, which keeps their steps
                            // intact, and a crossing back cancels the shift.
                            const double shift = dx > 0 ? -frameWidth : frameWidth;
                            for (size_t j = i; j < points.size(); ++j)
                                points[j].rx() += shift;
                            wraps = true;
                        }
                    }
                    path.addPolygon(QPolygonF(QList<QPointF>(points.begin(), points.end())));
                    path.closeSubpath();
                }
                // The continuous path sticks out of one side of the frame, and the copy supplies
                // the part cut off there. With x from 2800 to 2960 the centre is 2880, so the copy
                // goes left and covers -80 to 80.
                if (wraps)
                    path.addPath(path.translated(path.boundingRect().center().x() < frameWidth / 2 ? frameWidth
                                                                                                    : -frameWidth,
                                                 0));
                if (region >= 0)
                {
                    QRectF& bounds = out.regionBounds[size_t(region)];
                    for (const QPointF& p : outer)
                    {
                        // A rectangle of zero width and height is null, so the tiny size marks the
                        // bounds as started. Without it the second point would restart them if the
                        // first left them null. A region with no accepted part keeps a null
                        // rectangle.
                        if (bounds.isNull())
                            bounds = QRectF(p, QSizeF(1e-9, 1e-9));
                        bounds.setLeft(std::min(bounds.left(), p.x()));
                        bounds.setRight(std::max(bounds.right(), p.x()));
                        bounds.setTop(std::min(bounds.top(), p.y()));
                        bounds.setBottom(std::max(bounds.bottom(), p.y()));
                    }
                }
                mask.setBrush(region >= 0 ? regions[size_t(region)].maskColour : options.maskLand);
                mask.drawPath(path);
                picture.drawPath(path);
            }
        }
    }

    for (size_t a = 0; a < arcs.size(); ++a)
    {
        // No shape of the chosen object refers to this arc, so it yields no line.
        if (users[a].empty())
            continue;
        MAP_LINE_KIND kind = MAP_LINE_COAST;
        if (users[a].size() >= 2)
        {
            // Only the first two users are compared. Two shapes of no region both hold -1 and so
            // share a plain border, while one with a region and one without give a region border.
            // The regions' boxes play no part here.
            const bool sameRegion = regionOfShape[size_t(users[a][0])] == regionOfShape[size_t(users[a][1])];
            kind = sameRegion ? MAP_LINE_BORDER : MAP_LINE_REGION_BORDER;
        }
        // Cut where a segment runs along the frame's edge.
        MAP_LINE line;
        line.kind = kind;
        const std::vector<QPointF>& points = arcs[a];
        for (size_t i = 0; i < points.size(); ++i)
        {
            const QPointF degrees(points[i].x() / ppd - 180.0, options.north - points[i].y() / ppd);
            // A segment is cut when both its ends lie on the frame's edge, or when it jumps more
            // than half the width. One that merely touches the edge with a single end is kept.
            const bool edge =
                i + 1 < points.size() &&
                ((OnFrameEdge(degrees) &&
                  OnFrameEdge(QPointF(points[i + 1].x() / ppd - 180.0, options.north - points[i + 1].y() / ppd))) ||
                 std::abs(points[i + 1].x() - points[i].x()) > width / 2.0);
            line.xy.push_back(float(points[i].x()));
            line.xy.push_back(float(points[i].y()));
            // The point is stored before the cut, so it closes one piece and the next point opens
            // another. With five points and a cut between the third and fourth, the pieces have
            // three and two points.
            if (edge || i + 1 == points.size())
            {
                // Four floats are two points; a lone point, as left between two cuts, makes no
                // line.
                if (line.xy.size() >= 4)
                    out.lines.push_back(line);
                line.xy.clear();
            }
        }
    }
    return true;
}
