// The device as the program recognises it while it comes and goes: a device
// made for a newer program is told at each plug-in, a device missing one of
// its storage cards says which, and nothing of a pulled device stays on the
// side bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "backend/zevr_device.h"
#include "journey.h"
#include "pages/framework/message_dialog.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/main_frame.h"

namespace fs = std::filesystem;

namespace
{

bool AnyDevice()
{
    DEVICE_INFO device;
    return ZEVR_GetDevice(device).Succeeded();
}

// The side bar's device text (empty without a device).
std::u16string DeviceText()
{
    CWnd* info = e2e::Journey::FindControl(CSideBar::IDC_INFO);
    return info != nullptr ? e2e::Journey::TextOf(info) : std::u16string();
}

} // namespace

// Pulled and plugged in again, the same device of a newer format is told again.
TEST(Journey, IncompatibleDeviceIsToldAtEachPlugIn)
{
    e2e::Journey journey("incompatible_again");
    const fs::path device = journey.DeviceDir();
    const fs::path pulled = device.string() + ".pulled";
    std::ofstream(device / "quorvex_device.txt", std::ios::trunc)
        << "format = 2\nswid = NEXT-NAV-0001\ndisplay_name = Next Navigator\nbrand = nextnav\n";
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            for (int plug = 1; plug <= 2; ++plug)
            {
                j.WaitUntil("the incompatible-device box",
                            [] { return e2e::Journey::BoxSays(u"cannot be recognized"); });
                if (plug == 2)
                    j.Screenshot("incompatible_again");
                j.Click(CMessageDialog::IDC_OK);
                j.WaitUntil("the box closed", [] { return !e2e::Journey::BoxSays(u"cannot be recognized"); });
                fs::rename(device, pulled);
                j.WaitUntil("the device gone", [] { return !AnyDevice(); });
                EXPECT_EQ(DeviceText(), u"");
                fs::rename(pulled, device);
            }
        });
    EXPECT_EQ(code, 0);
}

// A device whose card is missing names it in a box; pulled, the device leaves
// the side bar's text and buttons.
TEST(Journey, MissingStorageCardIsNamedAndAPulledDeviceLeavesTheSideBar)
{
    e2e::Journey journey("missing_card");
    const fs::path device = journey.DeviceDir();
    {
        std::ifstream in(device / "quorvex_device.txt");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(device / "quorvex_device.txt", std::ios::trunc) << text << "missing_storages = sdcard\n";
    }
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.WaitUntil("the missing-card box",
                        [] { return e2e::Journey::BoxSays(u"sdcard can not be found"); });
            j.Screenshot("missing_card");
            j.Click(CMessageDialog::IDC_OK);
            j.WaitUntil("the box closed", [] { return !e2e::Journey::BoxSays(u"sdcard can not be found"); });
            j.AnswerDeviceQuestions();
            j.WaitUntil("the device's text", [] { return DeviceText().find(u"Demo Navigator") != std::u16string::npos; });
            fs::remove_all(device);
            j.WaitUntil("the device gone from the side bar",
                        []
                        {
                            CWnd* button = e2e::Journey::FindControl(CSideBar::IDC_DEVICE);
                            return !AnyDevice() && DeviceText().empty() && button != nullptr &&
                                   !button->IsWindowEnabled();
                        });
            j.ScreenshotMainWindow("pulled");
        });
    EXPECT_EQ(code, 0);
}

// A device's name holding what a caption reads as markup is shown whole, on
// the side bar and the toolbar, and none of it is looked up as a text.
TEST(Journey, OddDeviceNameIsShownWhole)
{
    e2e::Journey journey("odd_name");
    const fs::path device = journey.DeviceDir();
    {
        std::ifstream in(device / "quorvex_device.txt");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.replace(text.find("display_name = Demo Navigator 5"), 31, "display_name = Nav^Pro {:Updates:} 100% <b>x</b> &amp;");
        std::ofstream(device / "quorvex_device.txt", std::ios::trunc) << text;
    }
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.AnswerDeviceQuestions();
            j.WaitUntil("the device's text", [] { return DeviceText().find(u"Nav") != std::u16string::npos; });
            j.OnUi([] { EXPECT_NE(DeviceText().find(u"Pro {\u2060:Updates:} 100% <b>x</b> &amp;"), std::u16string::npos); });
            j.ScreenshotMainWindow("odd");
        });
    EXPECT_EQ(code, 0);
}
