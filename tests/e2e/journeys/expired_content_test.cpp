// Content whose right ran out: the demo service says the demo device's safety
// cameras lost their right, the program offers their clean-up, and the user
// deletes them from the popup. Then every page shows the device as it now is:
// the files are gone from the device, the install model and the advanced
// install page no longer hold the expired version, and the transfer page's
// device list no longer lists it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <QString>

#include "install_model/install_data.h"
#include "journey.h"
#include "pages/device/device_contents_view.h"
#include "pages/framework/message_dialog.h"
#include "pages/install_progress/rootsw_progress_view.h"
#include "pages/install/install_advanced_view.h"
#include "pages/popups/popup_views.h"
#include "pages/sidebar/sidebar_view.h"
#include "pages/transfer/transfer_view.h"
#include "shell/main_doc.h"
#include "shell/view_manager.h"

namespace fs = std::filesystem;

namespace
{

// The expired content of the demo device and its one file.
constexpr char kExpiredObject[] = "content/speedcam_western_europe.object";
constexpr char kExpiredFile[] = "speedcam/western_europe.spc";
constexpr char16_t kExpiredVersion[] = u"2026.03";
constexpr int kBefore = 2; // the advanced page's Before column

template <class VIEW> VIEW* Shown()
{
    CViewManager* views = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
    return views != nullptr ? dynamic_cast<VIEW*>(views->GetCurrentView()) : nullptr;
}

// The model's safety cameras item: whether it is collected, and whether the device still holds a version.
struct CAMERAS
{
    bool listed = false;
    bool onDevice = false;
};
CAMERAS Cameras()
{
    CAMERAS cameras;
    if (g_InstallData == nullptr || !g_InstallData->GetItemsReady())
        return cameras;
    for (INSTALL_ITEM* item : g_InstallData->GetItems())
    {
        if (item->content_type == u"x-speedcam")
        {
            cameras.listed = true;
            cameras.onDevice = item->current_version >= 0;
        }
    }
    return cameras;
}

// The texts of a grid's cells of one column, rows shown or folded.
std::set<std::u16string> ColumnTexts(CBCGPGridCtrl& grid, int column)
{
    std::set<std::u16string> texts;
    for (int i = 0; i < grid.GetRowCount(); ++i)
    {
        CBCGPGridRow* row = grid.GetRow(i);
        if (CBCGPGridItem* cell = row != nullptr ? row->GetItem(column) : nullptr)
            texts.insert(cell->GetLabel().c_str());
    }
    return texts;
}

bool AnyHolds(const std::set<std::u16string>& texts, const std::u16string& part)
{
    for (const std::u16string& text : texts)
        if (text.find(part) != std::u16string::npos)
            return true;
    return false;
}

} // namespace

TEST(Journey, DeletedExpiredContentIsGoneFromEveryPage)
{
    e2e::Journey journey("expired_content");
    journey.SetConfig("design", "installer1_showpackages", "false");
    // The wizard offers its advanced page on a device of kind 2 only.
    {
        const fs::path descriptor = journey.DeviceDir() / "quorvex_device.txt";
        std::ifstream in(descriptor);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const size_t kind = text.find("\nkind = 0\n");
        ASSERT_NE(kind, std::string::npos);
        text.replace(kind, 11, "\nkind = 2\n");
        std::ofstream(descriptor) << text;
    }
    ASSERT_TRUE(fs::exists(journey.DeviceDir() / kExpiredFile));
    const fs::path deviceDir = journey.DeviceDir();
    const int code = journey.Run(
        [&deviceDir](e2e::Journey& j)
        {
            j.AcceptLicence();
            // As soon as the device is read the vehicle number is asked and the system-files update offered
            // too, in an order of their own; the offer lists the expired cameras.
            bool vinAnswered = false, expiredAnswered = false, updateAnswered = false;
            while (!vinAnswered || !expiredAnswered || !updateAnswered)
            {
                UINT top = 0;
                j.WaitUntil("the vehicle-number, the expired-content or the system-files update popup",
                            [&]
                            {
                                CDialog* popup = e2e::Journey::TopPopup();
                                top = popup != nullptr ? popup->GetTemplateId() : 0;
                                return (!vinAnswered && top == CPopupVinDop::IDD) ||
                                       (!expiredAnswered && top == CPopupCleanExpired::IDD) ||
                                       (!updateAnswered && top == CRootSwUpdateProgressView::IDD);
                            });
                if (top == CRootSwUpdateProgressView::IDD)
                {
                    j.DeclineSystemUpdate();
                    updateAnswered = true;
                    continue;
                }
                if (top == CPopupCleanExpired::IDD)
                {
                    j.WaitUntil("the cameras listed in the offer",
                                []
                                {
                                    auto* popup = dynamic_cast<CPopupCleanExpired*>(e2e::Journey::TopPopup());
                                    return popup != nullptr &&
                                           ColumnTexts(popup->GetGrid(), 0) ==
                                               std::set<std::u16string>{u"Safety cameras Western Europe"};
                                });
                    j.Screenshot("expired_offer");
                    j.DeleteExpiredContent();
                    expiredAnswered = true;
                    continue;
                }
                j.AnswerVehicleNumber();
                vinAnswered = true;
            }
            EXPECT_FALSE(fs::exists(deviceDir / kExpiredFile)) << "deleted from the device";
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);

            // The model collects the device again: the cameras are offered, no longer on the device.
            j.WaitUntil("the cameras collected as not on the device",
                        []
                        {
                            const CAMERAS cameras = Cameras();
                            return cameras.listed && !cameras.onDevice;
                        });
            j.WaitUntil("the device page's regions",
                        []
                        {
                            auto* page = Shown<CDeviceContentsView>();
                            return page != nullptr && page->GetRegionList().GetRowCount() > 0;
                        });
            j.ScreenshotMainWindow("device_contents_after");

            // The advanced page: no Before cell holds the deleted version.
            j.Click(CDeviceContentsView::IDC_MORE);
            j.WaitUntil("the wizard's Advanced button enabled",
                        []
                        {
                            CWnd* button = e2e::Journey::FindButton(u"Advanced");
                            return button != nullptr && button->IsWindowEnabled();
                        });
            j.ClickButton(u"Advanced");
            j.WaitForPopup(CInstallAdvancedView::IDD);
            j.WaitUntil("the advanced page's rows",
                        []
                        {
                            auto* page = dynamic_cast<CInstallAdvancedView*>(e2e::Journey::TopPopup());
                            return page != nullptr && page->GetInstallGrid().GetRowCount() > 0;
                        });
            j.Screenshot("advanced_after");
            j.OnUi(
                []
                {
                    auto* page = dynamic_cast<CInstallAdvancedView*>(e2e::Journey::TopPopup());
                    const std::set<std::u16string> before = ColumnTexts(page->GetInstallGrid(), kBefore);
                    EXPECT_FALSE(AnyHolds(before, kExpiredVersion))
                        << "the deleted version still stands in Before";
                    EXPECT_FALSE(AnyHolds(before, u"Expired"));
                });
            j.Click(IDCANCEL);
            j.WaitForPopupGone(CInstallAdvancedView::IDD);

            // The transfer page's device list holds the device's objects, the cameras not among them.
            j.Click(CSideBar::IDC_TRANSFER);
            j.WaitForView(VIEW_TRANSFER);
            j.WaitUntil("the device's objects listed",
                        []
                        {
                            auto* page = Shown<CPageTransferView>();
                            return page != nullptr && page->GetList(0).GetRowCount() > 0;
                        });
            j.ScreenshotMainWindow("transfer_after");
            j.OnUi(
                []
                {
                    const std::set<std::u16string> names = ColumnTexts(Shown<CPageTransferView>()->GetList(0), 1);
                    EXPECT_FALSE(AnyHolds(names, kExpiredVersion)) << "the transfer page lists the deleted content";
                });
        });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(journey.DeviceDir() / kExpiredObject));
    EXPECT_FALSE(fs::exists(journey.DeviceDir() / kExpiredFile));
    EXPECT_TRUE(fs::exists(journey.DeviceDir() / "content/map_western_europe.object")) << "only it went";
}
