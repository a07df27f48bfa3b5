// First start on a fresh profile: the licence popup comes before the frame;
// accepting it shows the frame and is remembered in the user's engine key.
#include <gtest/gtest.h>

#include "journey.h"
#include "shell/main_frame.h"
#include "shell/vellicor_app.h"

namespace
{

constexpr UINT kLicencePopup = 236;
constexpr int kAccept = 1240;
constexpr int kLicenceText = 1239;

} // namespace

TEST(Journey, FirstStartShowsTheLicenceThenTheFrame)
{
    e2e::Journey journey("first_start");
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.WaitForPopup(kLicencePopup);
            // The licence text is read on a worker and shown when it came.
            j.WaitUntil(
                "the licence text",
                [] { return e2e::Journey::TextOf(e2e::Journey::FindControl(kLicenceText)).size() > 200; });
            EXPECT_FALSE(j.OnUi([] { return IsMainFrameReady(); })) << "the frame came before the licence";
            j.Screenshot("licence");
            j.Click(kAccept);
            j.WaitForPopupGone(kLicencePopup);
            j.WaitForMainFrame();
            j.ScreenshotMainWindow("frame");
            // A close through the frame with nothing running ends at once.
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);

    EXPECT_EQ(e2e::UserRegistryDword(u"Software\\Quorvex\\engine", u"eula_ok"), DWORD(1));
}
