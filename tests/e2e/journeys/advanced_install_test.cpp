// The advanced install page, reached as a user reaches it: the device-contents
// page's More... opens the basic install wizard, whose Advanced button opens
// the page. Its list shows the device's contents in groups with their group
// buttons, in each of the three groupings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "journey.h"
#include "pages/device/device_contents_view.h"
#include "pages/install/install_advanced_view.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/main_frame.h"
#include "shell/popup_launcher.h"
#include "shell/view_manager.h"

namespace
{

constexpr UINT kAdvancedPage = CInstallAdvancedView::IDD;
constexpr int kCancel = 2;
// The grouping buttons and the grouping each shows (0 by country, 1 by type, 2 by region).
struct GROUPING
{
    int button;
    int grouping;
    const char* picture;
};
constexpr GROUPING kGroupings[] = {
    {1282, 2, "by_region"},
    {1232, 0, "by_country"},
    {1114, 1, "by_type"},
};

CInstallAdvancedView* AdvancedPage()
{
    return dynamic_cast<CInstallAdvancedView*>(e2e::Journey::TopPopup());
}

// The list's groups, with the group buttons of those that offer something.
bool GroupsWithButtons()
{
    CInstallAdvancedView* page = AdvancedPage();
    if (page == nullptr)
        return false;
    CInstallAdvancedGrid& grid = page->GetInstallGrid();
    int buttons = 0;
    for (int i = 0; i < grid.GetGroupRowCount(); ++i)
        buttons += grid.GetGroupRow(i)->HasGroupButton() ? 1 : 0;
    return grid.GetGroupRowCount() > 1 && buttons > 0;
}

} // namespace

TEST(Journey, AdvancedInstallPageShowsTheContentsInGroups)
{
    e2e::Journey journey("advanced_install");
    // The device-contents page is view 3 when the simple-updates page is off.
    journey.SetConfig("design", "installer1_showpackages", "false");
    // Only a device of kind 2 offers the wizard's advanced mode: this copy of the demo device is one.
    {
        const std::filesystem::path descriptor = journey.DeviceDir() / "quorvex_device.txt";
        std::ifstream in(descriptor);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t kind = text.find("\nkind = 0\n");
        ASSERT_NE(kind, std::string::npos);
        text.replace(kind, 11, "\nkind = 2\n");
        in.close();
        std::ofstream(descriptor) << text;
    }
    bool wizardBuilt = true;
    const int code = journey.Run(
        [&wizardBuilt](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            // The demo device holds an expired trial: its clean-up is offered first.
            j.AnswerDeviceQuestions();
            // More... comes alive once the page has validated the device's contents.
            j.Click(CDeviceContentsView::IDC_MORE);
            j.WaitUntil("the install wizard", [] { return e2e::Journey::TopPopup() != nullptr; });
            j.Screenshot("install_wizard");
            wizardBuilt = !j.OnUi(
                [] { return dynamic_cast<CNotAvailablePopup*>(e2e::Journey::TopPopup()) != nullptr; });
            if (!wizardBuilt)
                return;
            j.ClickButton(u"Advanced");
            j.WaitForPopup(kAdvancedPage);
            for (const GROUPING& grouping : kGroupings)
            {
                SCOPED_TRACE(grouping.picture);
                j.Click(grouping.button);
                j.WaitUntil(std::string("the groups ") + grouping.picture,
                            [&grouping]
                            {
                                CInstallAdvancedView* page = AdvancedPage();
                                return page != nullptr && page->GetGrouping() == grouping.grouping &&
                                       GroupsWithButtons();
                            });
                j.Screenshot(grouping.picture);
            }
            j.Click(kCancel);
            j.WaitForPopupGone(kAdvancedPage);
            j.ScreenshotMainWindow("back");
        });
    EXPECT_EQ(code, 0);
    if (!wizardBuilt)
        GTEST_SKIP() << "the basic install wizard is not in this build";
}
