// TopoJSON as the world map's build reads it: the arcs (quantized and
// delta-encoded when the topology has a transform) decoded to degrees, and one
// object's polygons as rings of arc references.
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <vector>

// A ring lists arc references: i is arc i as stored, ~i (a negative number) arc i reversed.
using TOPO_RING = std::vector<int>;
using TOPO_POLYGON = std::vector<TOPO_RING>; // the outer ring, then its holes

struct TOPO_SHAPE
{
    QString name; // properties.name
    QString id;
    std::vector<TOPO_POLYGON> polygons;
};

struct TOPOLOGY
{
    std::vector<std::vector<QPointF>> arcs; // x longitude, y latitude
    std::vector<TOPO_SHAPE> shapes;
};

// Reads the arcs and the geometries of the named object (a GeometryCollection of
// Polygon, MultiPolygon and null geometries). False with a reason for anything
// else, an arc reference out of range among them.
bool ReadTopology(const QByteArray& json, const QString& object, TOPOLOGY& out, QString& error);

// The ring's points: its arcs joined, each arc's first point dropped after the first arc (it
// repeats the previous arc's last). References must be in range (ReadTopology checks them).
std::vector<QPointF> RingPoints(const std::vector<std::vector<QPointF>>& arcs, const TOPO_RING& ring);

// The arc a reference names, and whether it runs reversed.
inline int ArcIndex(int reference)
{
    return reference < 0 ? ~reference : reference;
}
