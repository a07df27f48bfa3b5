// The world map's build on a tiny topology: decoding (quantized, delta-encoded
// arcs, reversed arc references), regions as unions of their countries with
// one shared border, the region table, and the lines file the map reads.
#include <gtest/gtest.h>

#include "tools/world_map/world_map_builder.h"

namespace
{
// Two 10 x 10 degree countries side by side, A west of B, sharing the edge at
// 10 E: arc 0 is that edge (south to north), A's ring is arc 1 then arc 0, B's
// is arc 2 then arc 0 reversed (~0). A third country C lies apart.
const char kFixture[] = R"({
  "type": "Topology",
  "transform": {"scale": [0.5, 0.5], "translate": [0, 0]},
  "arcs": [
    [[20, 0], [0, 20]],
    [[20, 20], [-20, 0], [0, -20], [20, 0]],
    [[20, 0], [20, 0], [0, 20], [-20, 0]],
    [[100, 100], [10, 0], [0, 10], [-10, 0], [0, -10]]
  ],
  "objects": {"countries": {"type": "GeometryCollection", "geometries": [
    {"type": "Polygon", "id": "1", "properties": {"name": "A"}, "arcs": [[1, 0]]},
    {"type": "MultiPolygon", "id": "2", "properties": {"name": "B"}, "arcs": [[[2, -1]]]},
    {"type": "Polygon", "id": "3", "properties": {"name": "C"}, "arcs": [[3]]},
    {"type": null, "properties": {"name": "Nowhere"}}
  ]}}
})";

TOPOLOGY Fixture()
{
    TOPOLOGY topology;
    QString error;
    EXPECT_TRUE(ReadTopology(kFixture, "countries", topology, error)) << error.toStdString();
    return topology;
}

WORLD_MAP Build(const std::vector<MAP_REGION>& regions)
{
    WORLD_MAP map;
    QString error;
    EXPECT_TRUE(BuildWorldMap(Fixture(), regions, WORLD_MAP_OPTIONS(), map, error)) << error.toStdString();
    return map;
}

// Picture pixel of a point in degrees, at the default 8 pixels a degree.
QPoint At(double lon, double lat)
{
    return QPoint(int((lon + 180) * 8), int((90 - lat) * 8));
}

TEST(WorldMapTopology, DecodesDeltasScaleAndReversedArcs)
{
    const TOPOLOGY t = Fixture();
    ASSERT_EQ(t.arcs.size(), 4u);
    EXPECT_EQ(t.arcs[0], (std::vector<QPointF>{{10, 0}, {10, 10}}));
    EXPECT_EQ(t.arcs[1], (std::vector<QPointF>{{10, 10}, {0, 10}, {0, 0}, {10, 0}}));
    ASSERT_EQ(t.shapes.size(), 4u);
    EXPECT_EQ(t.shapes[1].name, "B");
    EXPECT_EQ(t.shapes[1].id, "2");
    EXPECT_TRUE(t.shapes[3].polygons.empty()); // a null geometry: a country without a shape
    // B's ring: its own arc, then the shared edge run backwards, each join point once.
    EXPECT_EQ(RingPoints(t.arcs, t.shapes[1].polygons[0][0]),
              (std::vector<QPointF>{{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 0}}));
    EXPECT_EQ(RingPoints(t.arcs, t.shapes[0].polygons[0][0]),
              (std::vector<QPointF>{{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}}));
}

TEST(WorldMapTopology, UnquantizedPositionsAreAbsolute)
{
    TOPOLOGY t;
    QString error;
    ASSERT_TRUE(ReadTopology(R"({"type": "Topology", "arcs": [[[1.5, 2], [3, 4]]],
        "objects": {"c": {"type": "GeometryCollection", "geometries": []}}})",
                             "c", t, error));
    EXPECT_EQ(t.arcs[0], (std::vector<QPointF>{{1.5, 2}, {3, 4}}));
}

TEST(WorldMapTopology, RefusesWhatItCannotDraw)
{
    const char* cases[] = {
        "[]",
        R"({"type": "Feature"})",
        R"({"type": "Topology", "arcs": [[[0, 0]]], "objects": {}})",                  // one position
        R"({"type": "Topology", "arcs": [[[0, 0], ["a", 1]]], "objects": {}})",        // not a number
        R"({"type": "Topology", "arcs": [], "objects": {"c": {"type": "Polygon"}}})",  // no collection
        R"({"type": "Topology", "arcs": [[[0, 0], [1, 1]]], "objects": {"c": {"type": "GeometryCollection",
            "geometries": [{"type": "Polygon", "arcs": [[1]]}]}}})",                  // arc out of range
        R"({"type": "Topology", "arcs": [[[0, 0], [1, 1]]], "objects": {"c": {"type": "GeometryCollection",
            "geometries": [{"type": "Polygon", "arcs": [[-2]]}]}}})",                 // ~1 out of range
        R"({"type": "Topology", "arcs": [[[0, 0], [1, 1]]], "objects": {"c": {"type": "GeometryCollection",
            "geometries": [{"type": "LineString", "arcs": [0]}]}}})",                 // not a polygon
        R"({"type": "Topology", "transform": {"scale": [1]}, "arcs": [], "objects": {}})",
    };
    for (const char* json : cases)
    {
        TOPOLOGY t;
        QString error;
        EXPECT_FALSE(ReadTopology(json, "c", t, error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
}

TEST(WorldMapBuild, ARegionIsTheUnionOfItsCountriesWithOneBorderBetween)
{
    MAP_REGION region{"both", {"A", "B"}, QColor(0x2E, 0x7D, 0xB8)};
    const WORLD_MAP map = Build({region});
    const QRgb regionColour = region.maskColour.rgb();
    // Every pixel of both squares is the region's, none of the sea shows between them.
    for (int y = At(0, 10).y(); y < At(0, 0).y(); ++y)
        for (int x = At(0, 0).x(); x < At(20, 0).x(); ++x)
            ASSERT_EQ(map.mask.pixel(x, y), regionColour) << x << "," << y;
    EXPECT_EQ(map.mask.pixel(At(-1, 5)), QColor(0x23, 0x1F, 0x20).rgb()); // the sea
    EXPECT_EQ(map.mask.pixel(At(52.5, 52.5)), QColor(128, 128, 128).rgb()); // C, of no region
    EXPECT_EQ(map.picture.pixel(At(5, 5)), QColor(0xDD, 0xE3, 0xEA).rgb());
    EXPECT_EQ(map.picture.pixel(At(15, 5)), QColor(0xDD, 0xE3, 0xEA).rgb());
    EXPECT_EQ(map.picture.pixel(At(-1, 5)), QColor(0xF4, 0xF6, 0xF8).rgb());
    ASSERT_EQ(map.regionBounds.size(), 1u);
    EXPECT_EQ(map.regionBounds[0].left(), 0);
    EXPECT_EQ(map.regionBounds[0].right(), 20);
    // The shared edge is one line inside the region; the rest is coast.
    int borders = 0, coasts = 0;
    for (const MAP_LINE& line : map.lines)
    {
        if (line.kind == MAP_LINE_BORDER)
        {
            ++borders;
            EXPECT_EQ(line.xy, (std::vector<float>{1520, 720, 1520, 640}));
        }
        coasts += line.kind == MAP_LINE_COAST;
        EXPECT_NE(line.kind, MAP_LINE_REGION_BORDER);
    }
    EXPECT_EQ(borders, 1);
    EXPECT_EQ(coasts, 3);
}

TEST(WorldMapBuild, BordersBetweenRegionsAndFarPartsOutsideTheBox)
{
    MAP_REGION west{"west", {"A"}, QColor(200, 0, 0)};
    MAP_REGION east{"east", {"B", "C"}, QColor(0, 0, 200)};
    east.box = QRectF(QPointF(5, -10), QPointF(30, 20)); // C lies outside: plain land
    const WORLD_MAP map = Build({west, east});
    EXPECT_EQ(map.mask.pixel(At(5, 5)), west.maskColour.rgb());
    EXPECT_EQ(map.mask.pixel(At(15, 5)), east.maskColour.rgb());
    EXPECT_EQ(map.mask.pixel(At(52.5, 52.5)), QColor(128, 128, 128).rgb());
    EXPECT_EQ(map.regionBounds[1].right(), 20); // C is not in the east's bounds
    int regionBorders = 0;
    for (const MAP_LINE& line : map.lines)
        regionBorders += line.kind == MAP_LINE_REGION_BORDER;
    EXPECT_EQ(regionBorders, 1);

    WORLD_MAP out;
    QString error;
    EXPECT_FALSE(BuildWorldMap(Fixture(), {MAP_REGION{"x", {"Atlantis"}, QColor(1, 2, 3)}}, WORLD_MAP_OPTIONS(),
                               out, error));
    EXPECT_TRUE(error.contains("Atlantis"));
}

TEST(WorldMapBuild, CropsToTheLatitudesOfTheOptions)
{
    WORLD_MAP_OPTIONS options;
    options.north = 20;
    options.south = -20;
    WORLD_MAP map;
    QString error;
    ASSERT_TRUE(BuildWorldMap(Fixture(), {MAP_REGION{"a", {"A"}, QColor(200, 0, 0)}}, options, map, error));
    EXPECT_EQ(map.mask.size(), QSize(2880, 320));
    EXPECT_EQ(map.mask.pixel(185 * 8, (20 - 5) * 8), QColor(200, 0, 0).rgb());
    EXPECT_EQ(map.mask.pixel(185 * 8, (20 - 15) * 8), QColor(0x23, 0x1F, 0x20).rgb());
    for (const MAP_LINE& line : map.lines)
    {
        if (line.kind == MAP_LINE_BORDER)
        {
            EXPECT_EQ(line.xy, (std::vector<float>{1520, 160, 1520, 80}));
        }
    }
}

TEST(WorldMapBuild, SimplifyKeepsTheEndsAndPointsBeyondTheTolerance)
{
    const std::vector<QPointF> line{{0, 0}, {1, 0.1}, {2, -0.1}, {3, 5}, {4, 0}, {5, 0}};
    EXPECT_EQ(SimplifyLine(line, 0.5), (std::vector<QPointF>{{0, 0}, {2, -0.1}, {3, 5}, {4, 0}, {5, 0}}));
    EXPECT_EQ(SimplifyLine(line, 10), (std::vector<QPointF>{{0, 0}, {5, 0}}));
    // A closed ring (both ends one point) keeps its far side instead of collapsing to that point.
    EXPECT_EQ(SimplifyLine({{0, 0}, {4, 0}, {4, 4}, {0, 0}}, 1).size(), 4u);
}

TEST(WorldMapRegionTable, ReadsKeysBoxesAndCountries)
{
    std::vector<MAP_REGION> regions;
    QString error;
    ASSERT_TRUE(ReadRegionTable("# comment\n\nwest [-12 40 12.5 62]: France; Bosnia and Herz.\neast: B\n",
                                regions, error));
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].key, "west");
    EXPECT_EQ(regions[0].countries, (QStringList{"France", "Bosnia and Herz."}));
    EXPECT_EQ(regions[0].box, QRectF(QPointF(-12, 40), QPointF(12.5, 62)));
    EXPECT_EQ(regions[1].box, QRectF(-180, -90, 360, 180));
    const char* bad[] = {"no colon\n", ": A\n", "a: \n", "a: X\nb: X\n", "a: X\na: Y\n", "a [1 2 3]: X\n",
                         "a [3 0 1 5]: X\n", "a [1 2 3 q]: X\n"};
    for (const char* text : bad)
        EXPECT_FALSE(ReadRegionTable(text, regions, error)) << text;
}

TEST(WorldMapLines, RoundTripAndRefuseDamagedFiles)
{
    const std::vector<MAP_LINE> lines{{MAP_LINE_COAST, {1, 2, 3, 4}}, {MAP_LINE_BORDER, {5.5f, 6, 7, 8, 9, 10}}};
    const std::string bytes = SerializeMapLines(lines);
    std::vector<MAP_LINE> read;
    ASSERT_TRUE(ParseMapLines(bytes, read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].kind, MAP_LINE_BORDER);
    EXPECT_EQ(read[1].xy, lines[1].xy);
    std::string forged = bytes;
    forged[8] = char(0xFF); // a line count far beyond the bytes
    std::string kind = bytes;
    kind[12] = 7;
    std::string padding = bytes;
    padding[13] = 1;
    std::string nan = bytes;
    nan.replace(20, 4, std::string("\x00\x00\xC0\x7F", 4));
    for (const std::string& damaged :
         {bytes.substr(0, bytes.size() - 1), bytes + "x", forged, kind, padding, nan, std::string("QVXMAPL2") + bytes.substr(8),
          std::string()})
    {
        EXPECT_FALSE(ParseMapLines(damaged, read));
        EXPECT_TRUE(read.empty());
    }
}
} // namespace
