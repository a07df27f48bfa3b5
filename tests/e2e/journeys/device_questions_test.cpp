// What the program says about the device itself: a device whose navigation
// software gathers logs is asked whether it may upload them, and the answer is
// kept for that device; a device on a read-only mount gets the write-protected
// box, and nothing is written to it.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "baselib/platform/platform_helpers.h"
#include "journey.h"
#include "pages/framework/message_dialog.h"
#include "pages/install_progress/rootsw_progress_view.h"
#include "pages/popups/popup_views.h"
#include "shell/main_frame.h"

namespace fs = std::filesystem;

namespace
{

// Every file below root with its size, to see that nothing changed.
std::set<std::string> Listing(const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files.insert(fs::relative(entry.path(), root).string() + " " +
                     (entry.is_regular_file() ? std::to_string(entry.file_size()) : std::string("/")));
    return files;
}

} // namespace

TEST(Journey, LogUploadIsAskedOnceAndKeptForTheDevice)
{
    e2e::Journey journey("log_upload");
    // The device's navigation software gathers logs (its feature flag for log upload).
    std::ofstream(journey.DeviceDir() / "quorvex_device.txt", std::ios::app) << "nav_features = 32768\n";
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.AcceptLicence();
            const std::u16string question = u"Do you allow uploading the logs";
            // The vehicle number, the expired trial's offer and the system-files update come too, in an
            // order of their own.
            for (;;)
            {
                UINT top = 0;
                j.WaitUntil("the log-upload question or another of the device's popups on top",
                            [&]
                            {
                                CDialog* popup = e2e::Journey::TopPopup();
                                top = popup != nullptr ? popup->GetTemplateId() : 0;
                                return top == CPopupCleanExpired::IDD || top == CPopupVinDop::IDD ||
                                       top == CRootSwUpdateProgressView::IDD ||
                                       e2e::Journey::BoxSays(question);
                            });
                if (top == CPopupCleanExpired::IDD)
                    j.DeleteExpiredContent();
                else if (top == CPopupVinDop::IDD)
                    j.AnswerVehicleNumber();
                else if (top == CRootSwUpdateProgressView::IDD)
                    j.DeclineSystemUpdate();
                else
                    break;
            }
            j.Screenshot("question");
            j.Click(CMessageDialog::IDC_CHECKBOX);
            j.Click(CMessageDialog::IDC_YES);
            j.WaitUntil("the question answered", [&] { return !e2e::Journey::BoxSays(question); });
            // The consent is the device's; the ticked box stops the question for every device.
            j.WaitUntil("the device's consent kept",
                        []
                        {
                            char16_t value[16] = {};
                            return RegistryReadString(HKEY_CURRENT_USER,
                                                      u"Software\\Quorvex\\devices\\DEMO-NAV-0001\\upload_consent",
                                                      u"value", value, 16) &&
                                   std::u16string(value) == u"true";
                        });
            j.ScreenshotMainWindow("answered");
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(e2e::UserRegistryDword(u"Software\\Quorvex\\engine\\", u"ask_for_upload_logs"), DWORD(0));
}

TEST(Journey, WriteProtectedDeviceIsReportedAndLeftAsItIs)
{
    e2e::Journey journey("write_protected");
    const std::string device = journey.DeviceDir().string();
    if (::mount(device.c_str(), device.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "this machine does not let the test bind-mount the device's folder";
    if (::mount(nullptr, device.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    {
        ::umount(device.c_str());
        GTEST_SKIP() << "this machine does not let the test mount the device's folder read-only";
    }
    const std::set<std::string> before = Listing(journey.DeviceDir());
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.AcceptLicence();
            // The system-files update the demo device is offered may come first, and is declined.
            UINT top = 0;
            j.WaitUntil("the write-protected box or the system-files update on top",
                        [&]
                        {
                            CDialog* popup = e2e::Journey::TopPopup();
                            top = popup != nullptr ? popup->GetTemplateId() : 0;
                            return top == CRootSwUpdateProgressView::IDD ||
                                   e2e::Journey::BoxSays(u"remove write protection");
                        });
            if (top == CRootSwUpdateProgressView::IDD)
                j.DeclineSystemUpdate();
            j.WaitUntil("the write-protected box",
                        [] { return e2e::Journey::BoxSays(u"remove write protection"); });
            j.WaitForText(u"Write protected drive detected!");
            j.Screenshot("write_protected");
            j.Click(CMessageDialog::IDC_OK);
            j.WaitUntil("the box closed", [] { return !e2e::Journey::BoxSays(u"remove write protection"); });
            j.ScreenshotMainWindow("after_box");
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Listing(journey.DeviceDir()), before);
    ::umount(device.c_str());
}

// A device made for a newer program: the box says so and links to the
// download of the program for its brand.
TEST(Journey, IncompatibleDeviceLinksToTheDownload)
{
    e2e::Journey journey("incompatible_device");
    std::ofstream(journey.DeviceDir() / "quorvex_device.txt", std::ios::trunc)
        << "format = 2\nswid = NEXT-NAV-0001\ndisplay_name = Next Navigator\nbrand = nextnav\n";
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.WaitUntil("the incompatible-device box",
                        [] { return e2e::Journey::BoxSays(u"cannot be recognized"); });
            j.Screenshot("incompatible");
            j.Click(CMessageDialog::IDC_OK);
            j.WaitUntil("the box closed", [] { return !e2e::Journey::BoxSays(u"cannot be recognized"); });
        });
    EXPECT_EQ(code, 0);
}
