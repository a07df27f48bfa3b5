// Draws the world map's two pictures from coarse outlines of our own: the
// mask (every map region in its own colour, other land grey, the sea
// 0x201F23) and the picture shown (sea, land, regions in their default
// colour, borders). Both are equirectangular, kMapPixelsPerDegree pixels a
// degree, the frame the back end places the regions in. Neither picture is
// smoothed, so a region's pixels are the same in both.
//
//   make_world_map <land.json> <regions.json> <mask.png> <picture.png>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPolygonF>

#include <cstdio>
#include <vector>

#include "pages/device/map_geometry.h"

namespace
{
struct SHAPE
{
    std::vector<QPolygonF> outlines;
    QColor maskColour;
};

QPointF Project(const QJsonArray& point)
{
    const double lon = point.at(0).toDouble();
    const double lat = point.at(1).toDouble();
    return QPointF((lon + 180.0) * kMapPixelsPerDegree, (90.0 - lat) * kMapPixelsPerDegree);
}

QPolygonF Polygon(const QJsonArray& points)
{
    QPolygonF polygon;
    for (const QJsonValue& point : points)
        polygon << Project(point.toArray());
    return polygon;
}

bool Read(const char* path, QJsonObject& out)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
    {
        std::fprintf(stderr, "make_world_map: cannot read %s\n", path);
        return false;
    }
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
    {
        std::fprintf(stderr, "make_world_map: %s: %s\n", path, qPrintable(error.errorString()));
        return false;
    }
    out = document.object();
    return true;
}

void Fill(QImage& image, const std::vector<SHAPE>& shapes, bool mask, const QColor& land,
          const QColor& border)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const SHAPE& shape : shapes)
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(mask ? shape.maskColour : land);
        for (const QPolygonF& outline : shape.outlines)
            painter.drawPolygon(outline);
    }
    // Borders go over the fills as plain land in the mask, so recolouring a
    // region never paints over them.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(mask ? QColor(128, 128, 128) : border, 2));
    for (const SHAPE& shape : shapes)
    {
        for (const QPolygonF& outline : shape.outlines)
            painter.drawPolygon(outline);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: make_world_map <land.json> <regions.json> <mask.png> <picture.png>\n");
        return 2;
    }
    QJsonObject landFile, regionFile;
    if (!Read(argv[1], landFile) || !Read(argv[2], regionFile))
        return 1;

    std::vector<SHAPE> land, regions;
    for (const QJsonValue& value : landFile.value("land").toArray())
        land.push_back({{Polygon(value.toObject().value("outline").toArray())}, QColor(128, 128, 128)});
    for (const QJsonValue& value : regionFile.value("regions").toArray())
    {
        const QJsonObject region = value.toObject();
        SHAPE shape;
        shape.maskColour = QColor(region.value("mask_colour").toString());
        if (!shape.maskColour.isValid())
        {
            std::fprintf(stderr, "make_world_map: region %s has no valid mask colour\n",
                         qPrintable(region.value("key").toString()));
            return 1;
        }
        for (const QJsonValue& outline : region.value("outline").toArray())
            shape.outlines.push_back(Polygon(outline.toArray()));
        regions.push_back(shape);
    }

    const QColor sea(0x23, 0x1F, 0x20); // the mask's sea, 0x201F23 as the map reads it
    QImage mask(kMapPictureWidth, kMapPictureHeight, QImage::Format_RGB32);
    mask.fill(sea);
    Fill(mask, land, true, QColor(), QColor());
    Fill(mask, regions, true, QColor(), QColor());

    QImage picture(kMapPictureWidth, kMapPictureHeight, QImage::Format_RGB32);
    picture.fill(QColor(228, 237, 246));
    Fill(picture, land, false, QColor(250, 251, 252), QColor(196, 205, 216));
    Fill(picture, regions, false, QColor(221, 227, 234), QColor(176, 187, 200));

    if (!mask.save(QString::fromLocal8Bit(argv[3]), "PNG") ||
        !picture.save(QString::fromLocal8Bit(argv[4]), "PNG"))
    {
        std::fprintf(stderr, "make_world_map: cannot write the pictures\n");
        return 1;
    }
    return 0;
}
