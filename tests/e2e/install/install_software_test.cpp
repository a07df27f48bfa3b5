// The device's navigation software updated from the device-contents page: the
// wizard's default choice installs the demo service's newer software, and once
// the progress page is closed the steps to take after a software update come
// as the skinned message box. Pictures under build/screenshots/e2e/install_software/.
#include <gtest/gtest.h>

#include "install_steps.h"
#include "pages/device/device_contents_view.h"
#include "pages/framework/message_dialog.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/main_doc.h"
#include "shell/main_frame.h"
#include "shell/view_manager.h"

using namespace e2e_install;

namespace
{
std::u16string BoxTitle()
{
    auto* box = dynamic_cast<CMessageDialog*>(e2e::Journey::TopPopup());
    return box != nullptr ? e2e::Journey::TextOf(box->GetDlgItem(CMessageDialog::IDC_TITLE)) : std::u16string();
}
} // namespace

TEST(Journey, ASoftwareUpdateEndsWithTheStepsToTakeNext)
{
    e2e::Journey journey("install_software");
    // The device-contents page is view 3 when the simple-updates page is off.
    journey.SetConfig("design", "installer1_showpackages", "false");
    const std::string before = ObjectVersion(journey.DeviceDir(), "software_navigation");
    OFFER software;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            software = j.OnUi([] { return LatestOffer("software_navigation"); });
            ASSERT_NE(software.version, before) << "the demo device holds the latest software already";
            // The vehicle number and the expired trial's clean-up come as soon as the device is read.
            j.AnswerDeviceQuestions();
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            j.Click(CDeviceContentsView::IDC_MORE);
            j.WaitForPopup(kWizard);
            j.WaitUntil(
                "the regions and the space", [] { return Enabled(kWizard, kApplyChanges); }, 60000);
            ClickIn(j, kWizard, kApplyChanges);
            PassBackupQuestion(j);
            j.WaitUntil(
                "the install's end", [] { return Enabled(kProgress, IDOK); }, 180000);
            ClickIn(j, kProgress, IDOK);
            j.WaitForPopupGone(kProgress);
            // The steps after a software update, asked for by the back end's event.
            j.WaitUntil("the post-update steps", [] { return BoxTitle() == u"Exit software"; });
            j.Screenshot("post_update_steps");
            ClickIn(j, kMessageBox, CMessageDialog::IDC_OK);
            j.WaitUntil("the steps read", [] { return BoxTitle().empty(); });
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ObjectVersion(journey.DeviceDir(), "software_navigation"), software.version);
}
