// Draws the world map from Natural Earth's country outlines (TopoJSON): the
// mask (every map region in its own colour, other land grey, the sea
// 0x201F23), the picture shown (land and sea) and the coasts and borders the
// map draws over it at the screen's resolution. The pictures are
// equirectangular, kMapPixelsPerDegree pixels a degree, the frame the back end
// places the regions in from kMapNorth to kMapSouth; neither is smoothed, so a region's pixels are the
// same in both.
//
//   make_world_map <countries.json> <regions.txt> <regions.json> <mask.png> <picture.png> <lines>
//   make_world_map --outlines <countries.json> <regions.txt> <regions.json>
//
// --outlines prints each region's coarse outline (its larger parts, simplified,
// the extremes on whole degrees outward) for the service's region table, whose
// bounds must hold the region's countries.
#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "pages/device/map_geometry.h"
#include "tools/world_map/world_map_builder.h"

namespace
{
bool ReadFile(const char* path, QByteArray& out)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
    {
        std::fprintf(stderr, "make_world_map: cannot read %s\n", path);
        return false;
    }
    out = file.readAll();
    return true;
}

// The service's regions: mask colour and bounds [west, south, east, north] from the outline.
struct SERVICE_REGION
{
    QColor maskColour;
    double west = 180, south = 90, east = -180, north = -90;
};

bool ReadServiceRegions(const char* path, std::map<QString, SERVICE_REGION>& out)
{
    QByteArray bytes;
    if (!ReadFile(path, bytes))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    for (const QJsonValue& value : document.object().value("regions").toArray())
    {
        const QJsonObject region = value.toObject();
        SERVICE_REGION entry;
        entry.maskColour = QColor(region.value("mask_colour").toString());
        for (const QJsonValue& polygon : region.value("outline").toArray())
            for (const QJsonValue& point : polygon.toArray())
            {
                const double lon = point.toArray().at(0).toDouble(), lat = point.toArray().at(1).toDouble();
                entry.west = std::min(entry.west, lon), entry.east = std::max(entry.east, lon);
                entry.south = std::min(entry.south, lat), entry.north = std::max(entry.north, lat);
            }
        out[region.value("key").toString()] = entry;
    }
    if (out.empty())
    {
        std::fprintf(stderr, "make_world_map: %s holds no regions\n", path);
        return false;
    }
    return true;
}

bool Load(const char* countriesPath, const char* tablePath, const char* servicePath, TOPOLOGY& topology,
          std::vector<MAP_REGION>& regions, std::map<QString, SERVICE_REGION>& service)
{
    QByteArray countries, table;
    QString error;
    if (!ReadFile(countriesPath, countries) || !ReadFile(tablePath, table) ||
        !ReadServiceRegions(servicePath, service))
        return false;
    if (!ReadTopology(countries, "countries", topology, error))
    {
        std::fprintf(stderr, "make_world_map: %s: %s\n", countriesPath, qPrintable(error));
        return false;
    }
    if (!ReadRegionTable(table, regions, error))
    {
        std::fprintf(stderr, "make_world_map: %s: %s\n", tablePath, qPrintable(error));
        return false;
    }
    for (MAP_REGION& region : regions)
    {
        auto it = service.find(region.key);
        if (it == service.end() || !it->second.maskColour.isValid())
        {
            std::fprintf(stderr, "make_world_map: region %s has no valid mask colour in %s\n",
                         qPrintable(region.key), servicePath);
            return false;
        }
        region.maskColour = it->second.maskColour;
    }
    return true;
}

// The region's larger parts simplified to about a degree; the points nearest each side of the
// region's extent moved out to the whole degree beyond it, so the bounds hold every part.
QJsonArray CoarseOutline(const TOPOLOGY& topology, const MAP_REGION& region)
{
    std::vector<std::vector<QPointF>> rings;
    double w = 180, e = -180, s = 90, n = -90;
    for (const TOPO_SHAPE& shape : topology.shapes)
    {
        if (!region.countries.contains(shape.name))
            continue;
        for (const TOPO_POLYGON& polygon : shape.polygons)
        {
            const std::vector<QPointF> ring = RingPoints(topology.arcs, polygon.front());
            if (!PartInBox(ring, region.box))
                continue;
            QRectF extent;
            for (const QPointF& p : ring)
            {
                w = std::min(w, p.x()), e = std::max(e, p.x()), s = std::min(s, p.y()), n = std::max(n, p.y());
                extent = extent.isNull() ? QRectF(p, QSizeF(1e-9, 1e-9)) : extent.united(QRectF(p, QSizeF(1e-9, 1e-9)));
            }
            std::vector<QPointF> coarse = SimplifyLine(ring, 0.8);
            if (coarse.size() > 1 && coarse.front() == coarse.back())
                coarse.pop_back();
            if (extent.width() * extent.height() >= 2.0 && coarse.size() >= 3)
                rings.push_back(coarse);
        }
    }
    auto nearest = [&rings](auto score) -> QPointF*
    {
        QPointF* best = nullptr;
        for (auto& ring : rings)
            for (QPointF& p : ring)
                if (best == nullptr || score(p) < score(*best))
                    best = &p;
        return best;
    };
    if (!rings.empty())
    {
        nearest([](const QPointF& p) { return p.x(); })->setX(std::floor(w));
        nearest([](const QPointF& p) { return -p.x(); })->setX(std::ceil(e));
        nearest([](const QPointF& p) { return p.y(); })->setY(std::floor(s));
        nearest([](const QPointF& p) { return -p.y(); })->setY(std::ceil(n));
    }
    QJsonArray outline;
    for (const auto& ring : rings)
    {
        QJsonArray points;
        for (const QPointF& p : ring)
            points.append(QJsonArray{std::round(p.x() * 10) / 10, std::round(p.y() * 10) / 10});
        outline.append(points);
    }
    return outline;
}
} // namespace

int main(int argc, char** argv)
{
    const bool outlines = argc == 5 && std::strcmp(argv[1], "--outlines") == 0;
    if (!outlines && argc != 7)
    {
        std::fprintf(stderr, "usage: make_world_map <countries.json> <regions.txt> <regions.json> <mask.png> "
                             "<picture.png> <lines>\n"
                             "       make_world_map --outlines <countries.json> <regions.txt> <regions.json>\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const int first = outlines ? 2 : 1;
    TOPOLOGY topology;
    std::vector<MAP_REGION> regions;
    std::map<QString, SERVICE_REGION> service;
    if (!Load(argv[first], argv[first + 1], argv[first + 2], topology, regions, service))
        return 1;
    if (outlines)
    {
        for (const MAP_REGION& region : regions)
            std::printf("%s: %s\n", qPrintable(region.key),
                        QJsonDocument(CoarseOutline(topology, region)).toJson(QJsonDocument::Compact).constData());
        return 0;
    }

    WORLD_MAP_OPTIONS options;
    options.pixelsPerDegree = kMapPixelsPerDegree;
    options.north = kMapNorth;
    options.south = kMapSouth;
    WORLD_MAP map;
    QString error;
    if (!BuildWorldMap(topology, regions, options, map, error))
    {
        std::fprintf(stderr, "make_world_map: %s\n", qPrintable(error));
        return 1;
    }
    // The map recolours a region only inside the bounds the service gives it.
    for (size_t r = 0; r < regions.size(); ++r)
    {
        const SERVICE_REGION& given = service[regions[r].key];
        const QRectF& drawn = map.regionBounds[r];
        // As the back end turns the degrees into whole-degree picture bounds.
        if (drawn.left() < std::floor(given.west) || drawn.right() > std::floor(given.east) ||
            drawn.top() < std::ceil(given.south) || drawn.bottom() > std::ceil(given.north))
            std::fprintf(stderr, "make_world_map: warning: region %s reaches beyond its bounds in the service's table\n",
                         qPrintable(regions[r].key));
    }
    const std::string lines = SerializeMapLines(map.lines);
    QFile linesFile(QString::fromLocal8Bit(argv[6]));
    if (!map.mask.save(QString::fromLocal8Bit(argv[4]), "PNG") ||
        !map.picture.save(QString::fromLocal8Bit(argv[5]), "PNG") || !linesFile.open(QIODevice::WriteOnly) ||
        linesFile.write(lines.data(), qint64(lines.size())) != qint64(lines.size()))
    {
        std::fprintf(stderr, "make_world_map: cannot write the map\n");
        return 1;
    }
    std::printf("make_world_map: %zu lines, %zu bytes, %lld ms\n", map.lines.size(), lines.size(),
                static_cast<long long>(timer.elapsed()));
    return 0;
}
