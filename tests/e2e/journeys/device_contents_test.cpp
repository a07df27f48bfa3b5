// The demo device appears: the side bar's device button comes alive, and a
// click on it shows the device-contents view with the world map coloured by
// what the device holds, its legend and the region rows.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "backend/zevr_device.h"
#include "install_model/install_data.h"
#include "journey.h"
#include "log_lines.h"
#include "pages/device/device_contents_view.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/main_doc.h"
#include "shell/main_frame.h"
#include "shell/view_manager.h"
#include "ui_render.h"

namespace
{

CDeviceContentsView* ShownPage()
{
    CViewManager* views = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
    return views != nullptr ? dynamic_cast<CDeviceContentsView*>(views->GetCurrentView()) : nullptr;
}

// The region rows' names (the column after the check box).
std::vector<std::u16string> RegionNames(CDeviceContentsView& page)
{
    std::vector<std::u16string> names;
    CRegionGridCtrl& list = page.GetRegionList();
    for (int i = 0; i < list.GetRowCount(); ++i)
    {
        if (CBCGPGridItem* cell = list.GetRow(i) != nullptr ? list.GetRow(i)->GetItem(1) : nullptr)
            names.push_back(cell->GetLabel().c_str());
    }
    return names;
}

// How many pixels of the map as it shows now have a legend line's colour.
int PixelsInLegendColours(CDeviceContentsView& page)
{
    const QImage shown = ui_test::RenderWindow(page.GetMap());
    int count = 0;
    for (const CPelloraInfoBox::LINE& line : page.GetLegend().GetLines())
    {
        const QRgb colour = qRgb(GetRValue(line.marker), GetGValue(line.marker), GetBValue(line.marker));
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                count += (shown.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(Journey, DemoDeviceShowsItsContentsOnTheMap)
{
    e2e::Journey journey("device_contents");
    // The page is view 3 when the deployment shows no simple-updates page.
    journey.SetConfig("design", "installer1_showpackages", "false");
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.AcceptLicence();
            // The device's questions come as soon as it is read.
            j.AnswerDeviceQuestions();
            // The side bar's button waits for the device.
            j.WaitForControl(CSideBar::IDC_DEVICE, true);
            j.ScreenshotMainWindow("device_found");
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            j.WaitUntil("the region rows, the legend and the map",
                        []
                        {
                            CDeviceContentsView* page = ShownPage();
                            return page != nullptr && page->GetRegionList().GetRowCount() > 0 &&
                                   !page->GetLegend().GetLines().empty() && page->GetMap().IsReady();
                        });
            // The map's first painting zooms onto the coloured regions.
            j.ScreenshotMainWindow("device_contents_shown");
            j.WaitUntil("the map zoomed onto the coloured regions",
                        []
                        {
                            const CImagemap& map = ShownPage()->GetMap();
                            return !map.IsAnimating() && map.GetViewRect() == map.GetTargetRect() &&
                                   map.GetViewRect().Width() < map.GetPictureSize().cx;
                        });
            j.OnUi(
                []
                {
                    CDeviceContentsView& page = *ShownPage();
                    const std::vector<std::u16string> names = RegionNames(page);
                    EXPECT_NE(std::find(names.begin(), names.end(), u"Western Europe"), names.end());
                    // The regions with something new are painted in the legend's colours.
                    EXPECT_GT(PixelsInLegendColours(page), 1000);
                });
            j.ScreenshotMainWindow("device_contents");
        });
    EXPECT_EQ(code, 0);
}

// An object the catalogue does not offer is listed by the name its content
// gives it, never looked up as a text key; an object file the device's
// listing refuses is logged once, however often the device is read again.
TEST(Journey, DeviceOnlyAndRefusedObjectsAreNamedAndLoggedOnce)
{
    e2e::Journey journey("device_only_objects");
    journey.SetConfig("design", "installer1_showpackages", "false");
    DEBUG_LOGGER::GetInstance()->AddSink(new LOG_LINES("journey"));
    const std::filesystem::path device = journey.DeviceDir();
    std::filesystem::create_directories(device / "routes");
    std::ofstream(device / "routes/alps.route") << "route bytes";
    std::ofstream(device / "content/route_alps_2026.object")
        << "format = 1\ntype = x-poi/poi\nname = Alpine passes\nfiles = routes/alps.route\n";
    std::ofstream(device / "content/refused_cut.object") << "format = 1\ntype = x-map/map\nname = Cu";
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.AnswerDeviceQuestions();
            j.WaitForControl(CSideBar::IDC_DEVICE, true);
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            j.WaitUntil("the device's items in the install model",
                        []
                        {
                            for (INSTALL_ITEM* item : g_InstallData->GetItems())
                            {
                                if (item->removal_key == u"route_alps_2026")
                                    return true;
                            }
                            return false;
                        });
            // The device read again, as each refresh and each install does.
            for (int i = 0; i < 3; ++i)
            {
                ZEVR_RefreshDeviceContents(nullptr);
                ZEVR_WaitForBackendIdle();
            }
            j.OnUi(
                []
                {
                    for (INSTALL_ITEM* item : g_InstallData->GetItems())
                    {
                        if (item->removal_key != u"route_alps_2026")
                            continue;
                        EXPECT_EQ(item->name, u"Alpine passes");
                        EXPECT_EQ(item->display_name, u"Alpine passes");
                    }
                });
        });
    EXPECT_EQ(code, 0);
    std::lock_guard<std::mutex> lock(LOG_LINES::Lock());
    int missing = 0;
    for (const std::string& line : LOG_LINES::Lines())
        missing += line.find("Missing localization key") != std::string::npos &&
                           line.find("route_alps_2026") != std::string::npos
                       ? 1
                       : 0;
    EXPECT_EQ(missing, 0) << "the object's id went to the translator";
    int refused = 0;
    for (const std::string& line : LOG_LINES::Lines())
        refused += line.find("content object \"refused_cut\"") != std::string::npos ? 1 : 0;
    EXPECT_EQ(refused, 1) << "a refusal is logged once while the device stays";
}
