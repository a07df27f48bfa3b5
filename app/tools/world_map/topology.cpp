/*
 * Decodes a TopoJSON document into arcs of positions and into shapes whose rings hold signed
 * references to those arcs. The arcs are read first, because each reference in a ring is checked
 * against their number. RingPoints later joins a ring's arcs into one line of points and relies on
 * that check. A failed read returns false with the reason in the error string and may leave the
 * topology partly filled.
 */
#include "tools/world_map/topology.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace
{
bool Fail(QString& error, const QString& why)
{
    error = why;
    return false;
}

bool ReadRing(const QJsonValue& value, size_t arcCount, TOPO_RING& ring)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue& reference : value.toArray())
    {
        // A value that is not a number is refused, as is a fraction such as 1.5. The limit of 1e9
        // keeps the conversion to int below in range.
        const double d = reference.toDouble(NAN);
        if (!reference.isDouble() || d != std::floor(d) || std::abs(d) > 1e9)
            return false;
        const int index = int(d);
        // TopoJSON writes arc i backwards as -1 - i, so with 3 arcs the references 0 to 2 and -1
        // to -3 pass.
        if (size_t(ArcIndex(index)) >= arcCount)
            return false;
        ring.push_back(index);
    }
    return !ring.empty();
}

bool ReadPolygon(const QJsonValue& value, size_t arcCount, TOPO_POLYGON& polygon)
{
    // A polygon needs at least one ring, so callers can take its front() as the outer one.
    if (!value.isArray() || value.toArray().isEmpty())
        return false;
    for (const QJsonValue& ringValue : value.toArray())
    {
        TOPO_RING ring;
        if (!ReadRing(ringValue, arcCount, ring))
            return false;
        polygon.push_back(std::move(ring));
    }
    return true;
}
} // namespace

bool ReadTopology(const QByteArray& json, const QString& object, TOPOLOGY& out, QString& error)
{
    out = TOPOLOGY();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject())
        return Fail(error, "not a JSON object: " + parseError.errorString());
    const QJsonObject root = document.object();
    if (root.value("type").toString() != "Topology")
        return Fail(error, "not a Topology");

    // Quantized positions are deltas from the previous position of their arc.
    const QJsonObject transform = root.value("transform").toObject();
    const bool quantized = !transform.isEmpty();
    const QJsonArray scale = transform.value("scale").toArray();
    const QJsonArray translate = transform.value("translate").toArray();
    if (quantized && (scale.size() != 2 || translate.size() != 2))
        return Fail(error, "a transform needs a scale and a translate of two numbers");
    const double sx = scale.at(0).toDouble(), sy = scale.at(1).toDouble();
    const double tx = translate.at(0).toDouble(), ty = translate.at(1).toDouble();

    for (const QJsonValue& arcValue : root.value("arcs").toArray())
    {
        std::vector<QPointF> arc;
        // The running sums start at zero for each arc, since its first position is absolute.
        double x = 0, y = 0;
        for (const QJsonValue& positionValue : arcValue.toArray())
        {
            const QJsonArray position = positionValue.toArray();
            if (position.size() < 2 || !position.at(0).isDouble() || !position.at(1).isDouble())
                return Fail(error, QString("arc %1: a position is not two numbers").arg(out.arcs.size()));
            if (quantized)
            {
                // The deltas are summed before scaling: with scale 0.5 and translate -180, x
                // values of 10 and 4 give sums 10 and 14, so longitudes -175 and -173.
                x += position.at(0).toDouble();
                y += position.at(1).toDouble();
                arc.emplace_back(x * sx + tx, y * sy + ty);
            }
            else
            {
                arc.emplace_back(position.at(0).toDouble(), position.at(1).toDouble());
            }
        }
        if (arc.size() < 2)
            return Fail(error, QString("arc %1 has fewer than two positions").arg(out.arcs.size()));
        out.arcs.push_back(std::move(arc));
    }

    const QJsonObject collection = root.value("objects").toObject().value(object).toObject();
    if (collection.value("type").toString() != "GeometryCollection")
        return Fail(error, "no geometry collection \"" + object + "\"");
    for (const QJsonValue& geometryValue : collection.value("geometries").toArray())
    {
        const QJsonObject geometry = geometryValue.toObject();
        TOPO_SHAPE shape;
        shape.name = geometry.value("properties").toObject().value("name").toString();
        shape.id = geometry.value("id").toString();
        const QString type = geometry.value("type").toString();
        const QJsonValue arcs = geometry.value("arcs");
        bool good = true;
        if (type == "Polygon")
        {
            TOPO_POLYGON polygon;
            good = ReadPolygon(arcs, out.arcs.size(), polygon);
            shape.polygons.push_back(std::move(polygon));
        }
        else if (type == "MultiPolygon")
        {
            good = arcs.isArray();
            for (const QJsonValue& polygonValue : arcs.toArray())
            {
                TOPO_POLYGON polygon;
                // After one bad polygon the rest are not read; the check below then rejects the
                // whole document.
                good = good && ReadPolygon(polygonValue, out.arcs.size(), polygon);
                shape.polygons.push_back(std::move(polygon));
            }
        }
        else if (!type.isEmpty() && type != "null")
        {
            // A geometry with a null or missing type does not end here: it is kept as a shape
            // without polygons.
            return Fail(error, "\"" + shape.name + "\": geometry type " + type + " is not a polygon");
        }
        if (!good)
            return Fail(error, "\"" + shape.name + "\": a ring is not a list of arcs of this topology");
        out.shapes.push_back(std::move(shape));
    }
    return true;
}

// The ring must come from the same topology as the arcs, as its references are not checked again
// here.
std::vector<QPointF> RingPoints(const std::vector<std::vector<QPointF>>& arcs, const TOPO_RING& ring)
{
    std::vector<QPointF> points;
    for (int reference : ring)
    {
        const std::vector<QPointF>& arc = arcs[size_t(ArcIndex(reference))];
        // Neighbouring arcs share an end point, so each arc after the first drops its own: arcs of
        // 4 and 3 points give 6. A closed ring still ends on a repeat of its first point.
        const size_t first = points.empty() ? 0 : 1;
        if (reference >= 0)
            points.insert(points.end(), arc.begin() + long(first), arc.end());
        else
            points.insert(points.end(), arc.rbegin() + long(first), arc.rend());
    }
    return points;
}
