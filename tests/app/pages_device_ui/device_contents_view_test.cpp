// The device-contents page as the program shows it, on the demo service's
// regions: the controller on the install model, the map coloured from the
// page's choices, the legend and the region rows; saved as a PNG.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "../pages_device/device_contents_fixture.h"
#include "../pages_windows/program_fixture.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "pages/device/device_contents_view.h"
#include "pages/device/map_looks.h"
#include "pages/framework/page_factory.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{
// The demo service's regions: names by key (1 up, in file order) and their bounds in map pixels.
struct DEMO_REGIONS
{
    REGION_TABLE table;
    REGION_OUTLINES outlines;
};

DEMO_REGIONS ReadDemoRegions()
{
    DEMO_REGIONS out;
    QFile file(QString::fromStdString((DataDir() / "demo_service" / "regions.json").string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray regions = QJsonDocument::fromJson(file.readAll()).object().value("regions").toArray();
    uint32_t key = 0;
    for (const QJsonValue& value : regions)
    {
        const QJsonObject region = value.toObject();
        ++key;
        out.table.regions[key] = {key, region.value("name").toString().toStdU16String(),
                                  region.value("text").toString().toStdU16String()};
        double west = 180, east = -180, south = 90, north = -90;
        for (const QJsonValue& polygon : region.value("outline").toArray())
        {
            for (const QJsonValue& point : polygon.toArray())
            {
                const double lon = point.toArray().at(0).toDouble(), lat = point.toArray().at(1).toDouble();
                west = std::min(west, lon), east = std::max(east, lon);
                south = std::min(south, lat), north = std::max(north, lat);
            }
        }
        REGION_HOTSPOT_DEF def;
        def.maskColour = uint32_t(region.value("mask_colour").toString().mid(1).toUInt(nullptr, 16));
        def.left = int32_t(west + 180) - 1, def.right = int32_t(east + 180) + 2;
        def.top = int32_t(90 - north) - 1, def.bottom = int32_t(90 - south) + 2;
        out.outlines.regions[key] = def;
    }
    out.table.word = out.outlines.word = uint32_t(out.table.regions.size());
    return out;
}

class DeviceContentsPage : public SkinnedSuite
{
protected:
    void SetUp() override
    {
        SetUiThreadQueue(&mQueue);
        mModelPort.translate = false;
        // The program's skinned look: the labels and buttons draw through the visual manager.
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
        RegisterDeviceContentsPage();
    }
    void TearDown() override
    {
        if (mView != nullptr)
            mView->DestroyWindow();
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        mQueue.Drain();
        mModel.reset();
        SetUiThreadQueue(nullptr);
    }

    void AddItem(uint32_t region, int32_t current, const std::u16string& name, std::u16string package = {})
    {
        auto item = std::make_unique<INSTALL_ITEM>();
        item->handle = mManager.records.size() + 1;
        item->region_key = region;
        item->raw_name = item->name = item->removal_key = item->display_name = name;
        item->category = u"Maps";
        item->content_type = u"x-map";
        item->versions = {Version(0, 1, 10), Version(1, 1, 20)};
        item->versions[1].packageNames = {package.empty() ? name + u" 2026.12" : package};
        item->current_version = current;
        mManager.records.push_back(std::move(item));
    }
    void Settle()
    {
        for (int round = 0; round < 6; ++round)
        {
            CBackgroundJobs::GetInstance().WaitForIdle(10000);
            mQueue.Drain();
            mView->GetViewPart().GetControl()->ProcessEvents();
            QCoreApplication::processEvents();
        }
    }

    PAGE_INSTALL_MANAGER mManager;
    NO_PACKAGE_STATES mStates;
    SCRIPTED_PORT mModelPort;
    TEST_UI_QUEUE mQueue;
    std::unique_ptr<CInstallData> mModel;
    CDeviceContentsView* mView = nullptr;
};

TEST_F(DeviceContentsPage, ShowsTheDemoRegionsOnTheMapWithTheirRows)
{
    ASSERT_EQ(GetPageViewClass(PAGE_VIEW_UPDATES),
              PageShowsPackages() ? RUNTIME_CLASS(CNotAvailableView) : RUNTIME_CLASS(CDeviceContentsView));
    const DEMO_REGIONS demo = ReadDemoRegions();
    ASSERT_EQ(demo.table.regions.size(), 6u);
    // Western Europe as the demo device has it: the longest texts of the list.
    AddItem(1, 0, u"3D landmarks Western Europe", u"Safety cameras yearly"); // updatable
    AddItem(1, 0, u"Points of interest Western Europe", u"Western Europe");
    AddItem(1, 0, u"Safety cameras Western Europe", u"Western Europe");
    AddItem(2, 0, u"Central Europe Maps"); // updatable
    AddItem(3, 1, u"Northern Europe Maps"); // up to date
    AddItem(6, 1, u"North America Maps");   // up to date
    mModel = std::make_unique<CInstallData>(&mManager, &mStates, &mModelPort);
    mModel->SetSpaceResultTimeout(200);
    mManager.SetSizes({u"Internal memory"});

    mView = new CDeviceContentsView; // a view ends with its window
    new DeviceContentsControl(mView->GetView());
    ASSERT_TRUE(
        mView->Create(nullptr, u"page", WS_CHILD | WS_VISIBLE, CRect(0, 0, 750, 536), &Main(), 0xE903));
    mView->SendMessage(WM_INITIALUPDATE);

    EVENT_SCRIPT script;
    script.Add(ZEV_EVENT_DEVICE_CONNECTED)
        .Add(ZEV_EVENT_DEVICE_CONTENT_CHANGED)
        .Add(ZEV_EVENT_ITEMS_CHANGED, script.Keep(demo.table))
        .Add(ZEV_EVENT_REGIONS_CHANGED, script.Keep(demo.outlines))
        .Add(ZEV_EVENT_900087)
        .Add(ZEV_EVENT_EXPIRED_CONTENT, script.Keep(ZEV_EXPIRED_CONTENT_LIST{}))
        .Add(ZEV_EVENT_900100);
    script.Fire();
    Settle();
    ui_test::RenderWindow(*mView); // the map's first paint
    mView->GetMap().FinishAnimations();
    Settle();

    EXPECT_EQ(mView->GetRegionList().GetRowCount(), 2);
    EXPECT_EQ(mView->GetLegend().GetLines().size(), 2u);
    ASSERT_TRUE(mView->GetMap().IsReady());
    // Paris lies in Western Europe, chosen for its update; Stockholm in Northern Europe, kept.
    auto pixel = [this](double lon, double lat)
    {
        return mView->GetMap().GetPicturePixel(int((lon + 180) * kMapPixelsPerDegree),
                                               int((kMapNorth - lat) * kMapPixelsPerDegree));
    };
    EXPECT_EQ(pixel(2.35, 48.85), SkinColor("mapcolor_latest", RGB(110, 175, 75)));
    EXPECT_EQ(pixel(18.07, 59.33), SkinColor("mapcolor_keep", RGB(225, 228, 131)));
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "device_contents").empty());

    // At the template's size and at the page's size in the frame's default (and smallest) size: the
    // map runs across the page to the lists' right edge, and a cut cell shows its whole text in its
    // tooltip. In the frame no region or package cell is cut and the Country/State column is the widest;
    // only Western Europe's three changing contents are longer than the whole list leaves it.
    for (const CSize size : {CSize(750, 536), CSize(820, 640)})
    {
        const bool inFrame = size.cx == 820;
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        mView->MoveWindow(0, 0, size.cx, size.cy, TRUE);
        Settle();
        auto placed = [this](CWnd& w)
        {
            CRect r;
            w.GetWindowRect(&r);
            mView->ScreenToClient(&r);
            return r;
        };
        EXPECT_EQ(placed(mView->GetMap()).right, placed(mView->GetRegionList()).right);
        CRegionGridCtrl& list = mView->GetRegionList();
        list.AdjustColumnWidths(-1, -1);
        ui_test::RenderWindow(list); // a paint marks the cells it cuts
        for (int i = 0; i < list.GetRowCount(); ++i)
            for (int column = 1; column <= 3; ++column)
            {
                CBCGPGridItem* cell = list.GetRow(i)->GetItem(column);
                ASSERT_NE(cell, nullptr);
                const CString tooltip = cell->GetValueTooltip();
                const CString label = cell->GetLabel();
                EXPECT_TRUE(tooltip.IsEmpty() || tooltip == label);
                const bool threeNames =
                    std::u16string(label.c_str()).find(u"Safety cameras Western Europe") != std::u16string::npos;
                if (inFrame && !threeNames)
                {
                    EXPECT_TRUE(tooltip.IsEmpty())
                        << "cut: " << QString::fromStdU16String(label.c_str()).toStdString()
                        << " in a column of " << list.GetColumnWidth(column);
                }
            }
        if (inFrame)
        {
            EXPECT_GT(list.GetColumnWidth(3), list.GetColumnWidth(1) + list.GetColumnWidth(2));
        }
    }
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "device_contents_wider").empty());
}
} // namespace

namespace
{
// The details panel: opening while it slides and closing a closed panel do
// nothing; a finished close hides the package list again.
TEST_F(DeviceContentsPage, DetailsPanelSlidesInAndOutOnce)
{
    mModel = std::make_unique<CInstallData>(&mManager, &mStates, &mModelPort);
    mView = new CDeviceContentsView;
    new DeviceContentsControl(mView->GetView());
    ASSERT_TRUE(
        mView->Create(nullptr, u"page", WS_CHILD | WS_VISIBLE, CRect(0, 0, 750, 536), &Main(), 0xE904));
    mView->SendMessage(WM_INITIALUPDATE);
    IView* view = mView->GetView();
    auto left = [this](CWnd& w)
    {
        CRect r;
        w.GetWindowRect(&r);
        mView->ScreenToClient(&r);
        return r.left;
    };
    auto finish = [this]
    {
        for (int i = 0; i < 1000 && (i == 0 || mView->IsSliding()); ++i)
            mView->SendMessage(WM_TIMER, CDeviceContentsView::TIMER_SLIDE, 0);
    };

    EXPECT_FALSE(view->StartSlideClose(0)); // closed already
    ASSERT_TRUE(view->StartSlideOpen(0));
    mView->SendMessage(WM_TIMER, CDeviceContentsView::TIMER_SLIDE, 0);
    EXPECT_TRUE(mView->IsSliding());
    EXPECT_FALSE(view->StartSlideOpen(0)); // still moving
    finish();
    EXPECT_FALSE(mView->IsSliding());
    EXPECT_TRUE(mView->IsPanelOpen());
    EXPECT_EQ(left(mView->GetPackageList()), 30);
    EXPECT_LT(left(mView->GetRegionList()), 0);
    EXPECT_TRUE(mView->GetPackageList().IsWindowVisible());

    ASSERT_TRUE(view->StartSlideClose(0));
    finish();
    EXPECT_EQ(left(mView->GetRegionList()), 30);
    EXPECT_FALSE(mView->GetPackageList().IsWindowVisible());
    EXPECT_FALSE(view->StartSlideClose(0));
}
} // namespace

namespace
{
// Every colour the map paints comes from the skin; "Custom" (a region chosen item by item) too, in the
// default skin's accent.
TEST_F(DeviceContentsPage, CustomRegionsTakeTheirColourFromTheSkin)
{
    EXPECT_EQ(MapStateColour(7), RGB(0x1F, 0x6F, 0xEB));
}
} // namespace

namespace
{
// A list of names too long for its cell ends after its last whole name that fits with ", …"; a text one
// character wide per letter shows which.
TEST(ElideNameList, CutsAfterTheLastWholeNameThatFits)
{
    const auto letters = [](const std::u16string& text) { return int(text.size()); };
    const std::u16string three = u"3D landmarks West, Points of interest West, Safety cameras West";
    struct CASE
    {
        int width;
        const char16_t* shown;
    } cases[] = {
        {int(three.size()) - 1, u"3D landmarks West, Points of interest West, \u2026"},
        {45, u"3D landmarks West, Points of interest West, \u2026"},
        {44, u"3D landmarks West, \u2026"},
        {20, u"3D landmarks West, \u2026"},
        {19, u""}, // not even the first name: the cell cuts it as any other
    };
    for (const CASE& c : cases)
        EXPECT_EQ(ElideNameList(three, c.width, letters), c.shown) << c.width;
    EXPECT_EQ(ElideNameList(u"Western Europe Maps", 5, letters), u""); // one name: nothing to cut at
    EXPECT_EQ(ElideNameList(u"", 5, letters), u"");
}
} // namespace
