// A device with nothing left to install: once every update the device-contents
// page offers is installed, the page gives its content overview with
// "Browse catalogue", and that button shows the shop's catalogue. Pictures
// under build/screenshots/e2e/browse_catalogue/.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "install_steps.h"
#include "pages/device/device_contents_view.h"
#include "pages/framework/message_dialog.h"
#include "pages/sidebar/sidebar_view.h"
#include "pages/web/web_view.h"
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

// The catalogue view has loaded the shop's catalogue page.
bool CatalogueShown()
{
    CViewManager* views = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
    auto* shop = views != nullptr ? dynamic_cast<CWebViewS*>(views->GetCurrentView()) : nullptr;
    return shop != nullptr && views->GetCurrentViewId() == VIEW_CATALOG &&
           shop->GetLocationURL().Find(u"/shop/plCatalog") >= 0 && shop->GetRequestCount() == 0;
}
} // namespace

TEST(Journey, BrowseCatalogueOnAnUpToDateDeviceShowsTheCatalogue)
{
    e2e::Journey journey("browse_catalogue");
    // The device-contents page is view 3 when the simple-updates page is off.
    journey.SetConfig("design", "installer1_showpackages", "false");
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            ConnectDevice(j);
            j.AnswerDeviceQuestions(60000);
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            // Everything the page offers, installed.
            j.Click(CDeviceContentsView::IDC_INSTALL);
            PassBackupQuestion(j);
            j.WaitUntil(
                "the install's end", [] { return Enabled(kProgress, IDOK); }, 180000);
            ClickIn(j, kProgress, IDOK);
            j.WaitForPopupGone(kProgress);
            // The navigation software was among the updates: the steps to take after it come first.
            j.WaitUntil("the post-update steps", [] { return BoxTitle() == u"Exit software"; });
            ClickIn(j, kMessageBox, CMessageDialog::IDC_OK);
            j.WaitUntil("the steps read", [] { return BoxTitle().empty(); });
            j.WaitForControl(CDeviceContentsView::IDC_BROWSE, true, 60000);
            j.ScreenshotMainWindow("up_to_date");
            j.Click(CDeviceContentsView::IDC_BROWSE);
            j.WaitUntil("the shop's catalogue", [] { return CatalogueShown(); });
            // The browser paints its frame a little after the page is there.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            j.ScreenshotMainWindow("catalogue");
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
}
