// The world map's pictures and lines from a topology of country outlines:
// countries projected equirectangular onto the frame the back end places the
// regions in (x east from 180 W, y south from the north edge, pixelsPerDegree
// pixels a degree), cropped to the latitudes of the options, each arc simplified once so that neighbours keep sharing their
// border exactly, regions filled as the union of their countries.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

#include "pages/device/map_lines.h"
#include "tools/world_map/topology.h"

struct MAP_REGION
{
    QString key;
    QStringList countries;
    QColor maskColour; // from the service's region table
    // Parts of its countries outside this box (x west to east, y south to north, degrees) are
    // plain land: a country's far-off islands are not the region.
    QRectF box{-180, -90, 360, 180};
};

// "<key> [<west> <south> <east> <north>]: <country>; <country>" lines, the box optional; '#'
// starts a comment line. False with a reason for a
// malformed line, a repeated key or a country named twice.
bool ReadRegionTable(const QByteArray& text, std::vector<MAP_REGION>& regions, QString& error);

struct WORLD_MAP_OPTIONS
{
    int pixelsPerDegree = 8;
    int north = 90, south = -90; // the latitudes of the picture's top and bottom edges
    double tolerance = 0.5; // pixels an arc may move when it is simplified
    QColor sea{0xF4, 0xF6, 0xF8};
    QColor land{0xDD, 0xE3, 0xEA};
    QColor maskSea{0x23, 0x1F, 0x20};   // the map reads it as 0x201F23
    QColor maskLand{128, 128, 128};     // land of no region: no hotspot has it
};

struct WORLD_MAP
{
    QImage mask;    // each region in its mask colour, other land maskLand, the sea maskSea
    QImage picture; // land and sea
    std::vector<MAP_LINE> lines;
    std::vector<QRectF> regionBounds; // per region, in degrees (x west to east, y south to north)
};

// The points of a polyline kept by Douglas-Peucker within tolerance; the ends are always kept.
std::vector<QPointF> SimplifyLine(const std::vector<QPointF>& points, double tolerance);

// The part belongs to the region when the middle of its outer ring's extent lies in the box.
bool PartInBox(const std::vector<QPointF>& outerRing, const QRectF& box);

// False with a reason when a region names a country the topology lacks.
bool BuildWorldMap(const TOPOLOGY& topology, const std::vector<MAP_REGION>& regions,
                   const WORLD_MAP_OPTIONS& options, WORLD_MAP& out, QString& error);
