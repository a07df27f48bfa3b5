// The system-files update the program offers at its start: the demo device's
// navigation software is older than the catalogue's system update. Declined,
// the device stays as it was and the offer does not come back in that run;
// accepted, the update page installs the new software and the steps to finish
// it on the device follow. Pictures under build/screenshots/e2e/system_update*/.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "install_steps.h"
#include "pages/framework/message_dialog.h"
#include "pages/install_progress/rootsw_progress_view.h"
#include "pages/popups/popup_views.h"
#include "pages/sidebar/sidebar_view.h"
#include "pages/simple_updates/updates_simple_view.h"
#include "shell/main_frame.h"
#include "shell/view_manager.h"

namespace fs = std::filesystem;
using namespace e2e_install;

namespace
{

const char16_t kPostInstall[] = u"To finish the update, disconnect your device";

// The top popup is the message box titled "Exit software" with the post-install steps.
bool PostInstallShown()
{
    auto* box = dynamic_cast<CMessageDialog*>(e2e::Journey::TopPopup());
    return box != nullptr &&
           e2e::Journey::TextOf(box->GetDlgItem(CMessageDialog::IDC_TITLE)) == u"Exit software" &&
           e2e::Journey::FindText(box, kPostInstall) != nullptr;
}

// The device's navigation software: its object and its files.
std::map<std::string, std::string> SoftwareFiles(const fs::path& device)
{
    std::map<std::string, std::string> files;
    for (const auto& [path, bytes] : e2e::FileTree(device))
    {
        if (path.rfind("software/", 0) == 0 || path == "content/software_navigation.object")
            files[path] = bytes;
    }
    return files;
}

} // namespace

TEST(Journey, ADeclinedSystemUpdateLeavesTheDeviceAsItWas)
{
    e2e::Journey journey("system_update_declined");
    const auto before = SoftwareFiles(journey.DeviceDir());
    ASSERT_FALSE(before.empty());
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            ConnectDevice(j);
            // Declined with the device's other questions, in their order.
            j.AnswerDeviceQuestions(60000);
            // The expired trial's removal changed the device, so its content was read and checked again:
            // the offer, made once a run, stays away.
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            j.WaitForControl(CUpdatesSimpleView::IDC_INSTALL, true);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            j.OnUi([] { EXPECT_EQ(e2e::Journey::TopPopup(), nullptr); });
            j.ScreenshotMainWindow("declined");
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(e2e::TreeDifferences(before, SoftwareFiles(journey.DeviceDir())), std::vector<std::string>{});
}

TEST(Journey, AnAcceptedSystemUpdateInstallsTheNavigationSoftware)
{
    e2e::Journey journey("system_update");
    const fs::path device = journey.DeviceDir();
    ASSERT_EQ(ObjectVersion(device, "software_navigation"), "9.4.2");
    OFFER software;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            ConnectDevice(j);
            software = j.OnUi([] { return LatestOffer("software_navigation"); });
            ASSERT_EQ(software.version, "9.5.0");
            // The device's other questions come as well, in an order of their own; the post-install steps
            // follow the update.
            bool vin = false, expired = false, updated = false, told = false;
            while (!vin || !expired || !updated || !told)
            {
                UINT top = 0;
                j.WaitUntil(
                    "one of the device's popups or the post-install steps on top",
                    [&]
                    {
                        CDialog* popup = e2e::Journey::TopPopup();
                        top = popup != nullptr ? popup->GetTemplateId() : 0;
                        return (!vin && top == CPopupVinDop::IDD) || (!expired && top == CPopupCleanExpired::IDD) ||
                               (!updated && top == CRootSwUpdateProgressView::IDD) ||
                               (updated && !told && PostInstallShown());
                    },
                    60000);
                if (top == CPopupVinDop::IDD)
                {
                    j.AnswerVehicleNumber();
                    vin = true;
                }
                else if (top == CPopupCleanExpired::IDD)
                {
                    j.DeleteExpiredContent();
                    expired = true;
                }
                else if (top == CRootSwUpdateProgressView::IDD)
                {
                    j.WaitForText(u"Navigation software 9.5");
                    j.Screenshot("offer");
                    j.Click(IDOK);
                    j.WaitForText(u"The update process finished successfully.", 180000);
                    j.Screenshot("finished");
                    j.Click(IDOK);
                    j.WaitForPopupGone(CRootSwUpdateProgressView::IDD);
                    updated = true;
                }
                else
                {
                    j.Screenshot("post_install");
                    j.Click(CMessageDialog::IDC_OK);
                    j.WaitUntil("the steps read", [] { return !PostInstallShown(); });
                    told = true;
                }
            }
            j.ScreenshotMainWindow("after");
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);

    // The new software is on the device, whole, and its object says so.
    EXPECT_EQ(ObjectVersion(device, "software_navigation"), software.version);
    for (const auto& [path, size] : software.files)
    {
        ASSERT_TRUE(fs::exists(device / path)) << path;
        EXPECT_EQ(qint64(fs::file_size(device / path)), size) << path;
    }
    EXPECT_EQ(PartFiles(device), std::vector<std::string>{});
}
