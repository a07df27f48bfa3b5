// The world map as the build draws it from the country outlines: clicking a
// point of a known country chooses its region, and the map at 1x and 2x with
// LOOK's colours, saved as worldmap_1x.png, worldmap_2x.png and worldmap_world_2x.png.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "pages/device/imagemap.h"
#include "ui/afx.h"
#include "ui/app.h"
#include "ui_render.h"

namespace
{
constexpr COLORREF kChosen = RGB(0x1F, 0x6F, 0xEB); // chosen for install
constexpr COLORREF kOnDevice = RGB(0x9C, 0xC3, 0xF5);
constexpr COLORREF kLand = RGB(0xDD, 0xE3, 0xEA);
constexpr COLORREF kSea = RGB(0xF4, 0xF6, 0xF8);

QString Source(const char* path)
{
    return QString::fromUtf8(std::getenv("QUORVEX_SOURCE_DIR")) + "/" + path;
}

class Parent : public CWnd
{
public:
    std::vector<int> selected;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == MapMessageSelected())
        {
            selected.push_back(int(intptr_t(wParam)));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class WorldMap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AfxEnsureUiApplication();
        // The demo service's regions as the back end hands them over: key from 1, whole-degree bounds.
        QFile file(Source("data/demo_service/regions.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        int32_t key = 0;
        for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).object().value("regions").toArray())
        {
            const QJsonObject region = value.toObject();
            double w = 180, e = -180, s = 90, n = -90;
            for (const QJsonValue& polygon : region.value("outline").toArray())
                for (const QJsonValue& point : polygon.toArray())
                {
                    const double lon = point[0].toDouble(), lat = point[1].toDouble();
                    w = std::min(w, lon), e = std::max(e, lon), s = std::min(s, lat), n = std::max(n, lat);
                }
            HOTSPOT& h = mHotspots[++key];
            h.id = key;
            h.maskColour = MapColourFromRgb(region.value("mask_colour").toString().mid(1).toUInt(nullptr, 16));
            h.bounds = RECT{int(w + 180) * kMapPixelsPerDegree, MapPictureY(int(90 - n)),
                            int(e + 180) * kMapPixelsPerDegree, MapPictureY(int(90 - s))};
            mKeys[region.value("key").toString().toStdString()] = key;
        }
        ASSERT_TRUE(mParent.CreateEx(0, u"WorldMapTest", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 740, 380),
                                     nullptr, 0));
        ASSERT_TRUE(mMap.Create(u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 730, 370), &mParent, 1264));
        const std::u16string images = Source("data/skin/images/").toStdU16String();
        ASSERT_TRUE(mMap.Load(images + u"worldmap.png", images + u"worldmap_empty.png", 1));
        mMap.SetStateColour(0, kLand);
        mMap.SetStateColour(2, kChosen);
        mMap.SetStateColour(6, kOnDevice);
        for (auto& [id, hotspot] : mHotspots)
            mMap.AddHotspot(&hotspot);
    }

    // The client point over a place, for the view shown now.
    CPoint Over(double lon, double lat) const
    {
        const CRect view = mMap.GetViewRect();
        const double x = (lon + 180) * kMapPixelsPerDegree, y = (kMapNorth - lat) * kMapPixelsPerDegree;
        return CPoint(int(std::lround((x - view.left) * 720.0 / view.Width())),
                      int(std::lround((y - view.top) * 360.0 / view.Height())));
    }

    // The map drawn into an image of the given pixel ratio.
    QImage Draw(qreal ratio)
    {
        QImage image(int(720 * ratio), int(360 * ratio), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        {
            CDC dc;
            ui_qt::AttachImage(dc, &image);
            DRAWITEMSTRUCT dis{};
            dis.hDC = dc.GetSafeHdc();
            mMap.DrawItem(&dis);
        }
        return image;
    }

    std::map<int32_t, HOTSPOT> mHotspots;
    std::map<std::string, int32_t> mKeys;
    Parent mParent;
    CImagemap mMap;
};

TEST_F(WorldMap, ClickingAPlaceChoosesTheRegionOfItsCountry)
{
    ui_test::RenderWindow(mParent);
    mMap.FinishAnimations();
    ASSERT_TRUE(mMap.IsReady());
    struct CASE
    {
        const char* place;
        double lon, lat;
        const char* region; // null: no region
    } cases[] = {
        {"Paris", 2.35, 48.85, "western_europe"},  {"Dublin", -6.26, 53.35, "western_europe"},
        {"Berlin", 13.4, 52.52, "central_europe"}, {"Vienna", 16.37, 48.21, "central_europe"},
        {"Oslo", 10.75, 59.91, "northern_europe"}, {"Tampere", 23.76, 61.5, "northern_europe"},
        {"Madrid", -3.7, 40.42, "southern_europe"}, {"Rome", 12.5, 41.9, "southern_europe"},
        {"Budapest", 19.04, 47.5, "eastern_europe"}, {"Riga", 24.1, 56.95, "eastern_europe"},
        {"Denver", -104.99, 39.74, "north_america"}, {"Winnipeg", -97.14, 49.9, "north_america"},
        {"Moscow", 37.62, 55.75, nullptr},          {"Mid-Atlantic", -30, 40, nullptr},
    };
    for (const CASE& c : cases)
    {
        const int expected = c.region != nullptr ? mKeys.at(c.region) : 0;
        EXPECT_EQ(mMap.HitTest(Over(c.lon, c.lat)), expected) << c.place;
    }
    mMap.OnLButtonDown(0, Over(2.35, 48.85));
    mMap.OnLButtonUp(0, Over(2.35, 48.85));
    EXPECT_EQ(mParent.selected, std::vector<int>{mKeys.at("western_europe")});
}

TEST_F(WorldMap, DrawsTheCountriesInLooksColoursAtOneAndTwoTimes)
{
    mMap.SetRegionState(mKeys.at("western_europe"), 2);
    mMap.SetRegionState(mKeys.at("northern_europe"), 6);
    ui_test::RenderWindow(mParent);
    mMap.FinishAnimations();
    const QImage one = Draw(1), two = Draw(2);
    ASSERT_EQ(two.width(), 2 * one.width());
    EXPECT_TRUE(one.save(ui_test::RenderDir() + "/worldmap_1x.png", "PNG"));
    EXPECT_TRUE(two.save(ui_test::RenderDir() + "/worldmap_2x.png", "PNG"));
    // Inland points, away from any line: the region's state colour, land of no region, the sea.
    auto at = [this](const QImage& image, double lon, double lat)
    {
        const CPoint p = Over(lon, lat);
        const qreal r = image.devicePixelRatio();
        const QRgb c = image.pixel(int(p.x * r), int(p.y * r));
        return RGB(qRed(c), qGreen(c), qBlue(c));
    };
    for (const QImage* image : {&one, &two})
    {
        EXPECT_EQ(at(*image, 2.35, 47.5), kChosen);    // France
        EXPECT_EQ(at(*image, 16.0, 64.0), kOnDevice);  // Sweden
        EXPECT_EQ(at(*image, 10.5, 51.0), kLand);      // Germany, nothing on the device
        EXPECT_EQ(at(*image, -20.0, 45.0), kSea);      // the Atlantic
    }
    // The coast is drawn: somewhere on the row through Brittany a pixel is neither sea nor land.
    bool line = false;
    const CPoint from = Over(-8, 48.3), to = Over(-2, 48.3);
    for (int x = from.x; x <= to.x && !line; ++x)
    {
        const QRgb c = one.pixel(x, from.y);
        const COLORREF pixel = RGB(qRed(c), qGreen(c), qBlue(c));
        line = pixel != kSea && pixel != kChosen;
    }
    EXPECT_TRUE(line);
    // The whole world, North America on the device too: Canada's islands to Alaska's tip in its colour.
    mMap.SetRegionState(mKeys.at("north_america"), 6);
    mMap.ZoomTo(0, nullptr, false, true);
    mMap.FinishAnimations();
    const QImage world = Draw(2);
    EXPECT_TRUE(world.save(ui_test::RenderDir() + "/worldmap_world_2x.png", "PNG"));
    EXPECT_EQ(at(world, -80.0, 78.5), kOnDevice); // Ellesmere Island
    EXPECT_EQ(at(world, -150.0, 65.0), kOnDevice); // Alaska
    EXPECT_EQ(at(world, -100.0, 20.0), kLand);     // Mexico
}
} // namespace
