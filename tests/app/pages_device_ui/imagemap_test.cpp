// The world map on a small synthetic mask: hit test, recolouring, the fit
// rectangle, wheel limits, clicks against drags, and hover.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

#include "pages/device/imagemap.h"
#include "temp_dir.h"
#include "ui/afx.h"
#include "ui/app.h"
#include "ui_render.h"

namespace
{
constexpr COLORREF kRegionA = RGB(200, 0, 0);
constexpr COLORREF kRegionB = RGB(0, 0, 200);
constexpr COLORREF kStray = RGB(9, 99, 9); // a colour no hotspot has
constexpr COLORREF kLand = RGB(180, 180, 170);

QRgb Q(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

bool SameRect(const CRect& a, const CRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The map's parent: records the map's messages with the id and point.
class MapParent : public CWnd
{
public:
    struct MESSAGE
    {
        UINT message;
        int id;
        POINT point;
    };
    std::vector<MESSAGE> messages;

    std::vector<int> Ids(UINT message) const
    {
        std::vector<int> out;
        for (const MESSAGE& m : messages)
        {
            if (m.message == message)
                out.push_back(m.id);
        }
        return out;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == MapMessageSelected() || message == MapMessageSelected2() ||
            message == MapMessageSelected3() || message == MapMessageHovered())
        {
            messages.push_back({message, int(intptr_t(wParam)), *reinterpret_cast<const POINT*>(lParam)});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A 200 x 100 picture: region A fills x 10-49, y 10-29 (and a second patch at
// x 150-159 outside A's bounds), region B x 60-89, y 40-69, a stray colour at
// x 100-109, white in the last rows, the sea elsewhere.
class ImagemapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AfxEnsureUiApplication();
        QImage mask(200, 100, QImage::Format_RGB32);
        mask.fill(Q(CImagemap::kSeaColour));
        auto fill = [&mask](int l, int t, int r, int b, COLORREF c)
        {
            for (int y = t; y < b; ++y)
                for (int x = l; x < r; ++x)
                    mask.setPixel(x, y, Q(c));
        };
        fill(10, 10, 50, 30, kRegionA);
        fill(150, 10, 160, 30, kRegionA);
        fill(60, 40, 90, 70, kRegionB);
        fill(100, 40, 110, 70, kStray);
        fill(0, 90, 200, 100, RGB(255, 255, 255));
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Q(kLand));
        mMaskPath = (mDir.Path() / "mask.png").u16string();
        mPicturePath = (mDir.Path() / "picture.png").u16string();
        ASSERT_TRUE(mask.save(QString::fromStdU16String(mMaskPath), "PNG"));
        ASSERT_TRUE(picture.save(QString::fromStdU16String(mPicturePath), "PNG"));

        mA.id = 1;
        mA.maskColour = kRegionA;
        mA.bounds = RECT{10, 10, 50, 30};
        mB.id = 2;
        mB.maskColour = kRegionB;
        mB.bounds = RECT{60, 40, 90, 70};
    }

    // A map of the client size, loaded, with both hotspots in their states.
    void Make(int width, int height, int stateA, int stateB)
    {
        ASSERT_TRUE(mParent.CreateEx(0, u"MapTest", u"", WS_POPUP | WS_VISIBLE,
                                     CRect(0, 0, width + 20, height + 20), nullptr, 0));
        ASSERT_TRUE(
            mMap.Create(u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + width, 10 + height), &mParent, 1264));
        ASSERT_TRUE(mMap.Load(mMaskPath, mPicturePath, 1));
        mMap.SetStateColour(2, RGB(110, 175, 75));
        mMap.SetStateColour(5, RGB(10, 228, 131));
        mA.state = stateA;
        mB.state = stateB;
        mMap.AddHotspot(&mA);
        mMap.AddHotspot(&mB);
    }
    void Paint()
    {
        ui_test::RenderWindow(mParent);
        ASSERT_TRUE(mMap.IsReady());
        mMap.FinishAnimations();
    }

    TempDir mDir{"quorvex-map"};
    std::u16string mMaskPath, mPicturePath;
    HOTSPOT mA, mB;
    MapParent mParent;
    CImagemap mMap;
};

TEST_F(ImagemapTest, HitTestReadsTheMaskUnderThePoint)
{
    Make(200, 100, 0, 0); // nothing coloured: the whole picture at scale 1
    Paint();
    EXPECT_DOUBLE_EQ(mMap.GetZoom(), 1.0);
    struct CASE
    {
        CPoint point;
        int id;
    } cases[] = {
        {{20, 20}, 1},  {{155, 20}, 1}, {{70, 50}, 2},   {{5, 5}, 0},
        {{105, 50}, 0}, {{50, 95}, -1}, {{250, 20}, -1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(mMap.HitTest(c.point), c.id) << c.point.x << "," << c.point.y;
}

TEST_F(ImagemapTest, ColouringChangesExactlyTheRegionsPixelsInsideItsBounds)
{
    Make(200, 100, 2, 0);
    Paint();
    EXPECT_EQ(mMap.GetPicturePixel(20, 20), RGB(110, 175, 75));
    EXPECT_EQ(mMap.GetPicturePixel(155, 20), kLand); // the region's colour, but outside its bounds
    EXPECT_EQ(mMap.GetPicturePixel(9, 20), kLand);
    EXPECT_EQ(mMap.GetPicturePixel(70, 50), kLand); // state 0 stays as drawn
    // A state change after the first paint recolours at once.
    mMap.SetRegionState(2, 5);
    EXPECT_EQ(mMap.GetPicturePixel(70, 50), RGB(10, 228, 131));
    EXPECT_EQ(mMap.GetPicturePixel(105, 50), kLand);
    // Expired rights are hatched: stripes of the colour over its pale half (x + y in steps of 6).
    mMap.SetStateColour(8, RGB(212, 167, 44));
    mMap.SetRegionState(2, 8);
    EXPECT_EQ(mMap.GetPicturePixel(66, 54), RGB(212, 167, 44)); // 120: an even stripe
    EXPECT_EQ(mMap.GetPicturePixel(66, 60), RGB(233, 211, 149)); // 126: an odd one
}

TEST_F(ImagemapTest, NothingIsPaintedOrSentBeforeTheFirstPaint)
{
    Make(200, 100, 0, 0);
    mMap.SetRegionState(1, 2);
    EXPECT_EQ(mMap.GetPicturePixel(20, 20), kLand);
    mMap.OnLButtonDown(0, CPoint(20, 20));
    mMap.OnLButtonUp(0, CPoint(20, 20));
    mMap.OnRButtonUp(0, CPoint(20, 20));
    EXPECT_TRUE(mParent.messages.empty());
    // The stored state is drawn by the progressive colouring.
    Paint();
    EXPECT_EQ(mMap.GetPicturePixel(20, 20), RGB(110, 175, 75));
}

// Coloured bounds grown to the control's aspect, kept inside the picture.
TEST_F(ImagemapTest, FitRectShowsTheColouredRegionsWithTheControlsAspect)
{
    Make(100, 100, 2, 0);
    Paint();
    EXPECT_TRUE(SameRect(mMap.GetFitRect(), CRect(10, 0, 50, 40))); // 40 x 20 made square; the top stops at 0
    EXPECT_TRUE(SameRect(mMap.GetViewRect(), mMap.GetFitRect()));   // the animation ends there
    mMap.SetRegionState(1, 0);
    // Nothing coloured: the whole picture (grown to the aspect, then cut back to the picture).
    EXPECT_TRUE(SameRect(mMap.GetFitRect(), CRect(0, 0, 200, 100)));
}

TEST_F(ImagemapTest, WheelZoomStaysBetweenTheWholePictureAndTheMaximum)
{
    Make(100, 50, 0, 0);
    Paint();
    CRect screen;
    mMap.GetWindowRect(&screen);
    const CPoint centre(screen.left + 50, screen.top + 25);
    for (int i = 0; i < 10; ++i)
    {
        mMap.OnMouseWheel(0, 120, centre);
        mMap.FinishAnimations();
    }
    EXPECT_LE(mMap.GetZoom(), 0.7 + 1e-9);
    EXPECT_GT(mMap.GetZoom(), 0.69);
    const CRect in = mMap.GetViewRect();
    EXPECT_GE(in.left, 0);
    EXPECT_LE(in.right, 200);
    for (int i = 0; i < 10; ++i)
    {
        mMap.OnMouseWheel(0, -120, centre);
        mMap.FinishAnimations();
    }
    EXPECT_DOUBLE_EQ(mMap.GetZoom(), 0.5);
    EXPECT_TRUE(SameRect(mMap.GetViewRect(), CRect(0, 0, 200, 100)));
}

TEST_F(ImagemapTest, ClickSelectsButADragThatMovedDoesNot)
{
    Make(200, 100, 0, 0);
    Paint();
    mMap.OnLButtonDown(0, CPoint(20, 20));
    mMap.OnLButtonUp(0, CPoint(20, 20));
    mMap.OnLButtonDown(0, CPoint(5, 5)); // the sea: nothing
    mMap.OnLButtonUp(0, CPoint(5, 5));
    EXPECT_EQ(mParent.Ids(MapMessageSelected()), std::vector<int>{1});
    // Zoomed in, a drag moves the view and the release selects nothing.
    POINT at{100, 50};
    mMap.ZoomTo(2.0, &at, false, false);
    mMap.FinishAnimations();
    const CRect before = mMap.GetViewRect();
    mMap.OnLButtonDown(0, CPoint(100, 50));
    mMap.OnMouseMove(0, CPoint(80, 40));
    mMap.OnLButtonUp(0, CPoint(80, 40));
    EXPECT_FALSE(SameRect(mMap.GetViewRect(), before));
    EXPECT_EQ(mParent.Ids(MapMessageSelected()), std::vector<int>{1});
    // Right button: any hit-test result; middle button: regions only.
    mParent.messages.clear();
    mMap.ZoomTo(0, nullptr, false, true);
    mMap.FinishAnimations();
    mMap.OnRButtonUp(0, CPoint(5, 5));
    mMap.OnRButtonUp(0, CPoint(50, 95));
    mMap.OnRButtonUp(0, CPoint(70, 50));
    mMap.OnMButtonDown(0, CPoint(5, 5));
    mMap.OnMButtonDown(0, CPoint(70, 50));
    EXPECT_EQ(mParent.Ids(MapMessageSelected2()), (std::vector<int>{0, -1, 2}));
    EXPECT_EQ(mParent.Ids(MapMessageSelected3()), std::vector<int>{2});
}

TEST_F(ImagemapTest, HoverHighlightsTheRegionAndReportsChangesAndLeaving)
{
    Make(200, 100, 5, 2);
    Paint();
    mMap.ZoomTo(0, nullptr, false, true); // back to the whole picture: client = picture pixels
    mMap.FinishAnimations();
    mMap.OnMouseMove(0, CPoint(20, 20));
    mMap.OnMouseMove(0, CPoint(25, 22)); // the same region: no second report
    // The rollover colour: each channel 20 lower, wrapping below 0 (10 -> 246).
    EXPECT_EQ(mMap.GetPicturePixel(20, 20), RGB(246, 208, 111));
    mMap.OnMouseMove(0, CPoint(5, 5)); // the sea changes nothing
    EXPECT_EQ(mMap.GetPicturePixel(20, 20), RGB(246, 208, 111));
    mMap.OnMouseMove(0, CPoint(70, 50));
    EXPECT_EQ(mMap.GetPicturePixel(20, 20), RGB(10, 228, 131)); // back to its state colour
    EXPECT_EQ(mMap.GetPicturePixel(70, 50), RGB(90, 155, 55));
    mMap.OnMouseMove(0, CPoint(300, 50)); // left the control
    EXPECT_EQ(mMap.GetPicturePixel(70, 50), RGB(110, 175, 75));
    EXPECT_EQ(mParent.Ids(MapMessageHovered()), (std::vector<int>{1, 2, -1}));
    EXPECT_EQ(mParent.messages.back().point.x, 300);
}

TEST_F(ImagemapTest, ALoadReplacesThePicturesAndTheirHotspots)
{
    Make(200, 100, 2, 0);
    Paint();
    ASSERT_TRUE(mMap.Load(mMaskPath, mPicturePath, 2));
    EXPECT_FALSE(mMap.IsReady());
    EXPECT_EQ(mMap.HitTest(CPoint(20, 20)), 0); // its hotspots are gone until added again
    EXPECT_FALSE(mMap.Load(u"missing.bmp", mPicturePath, 3));
}
} // namespace
