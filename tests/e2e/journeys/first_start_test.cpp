// First start on a fresh profile: the licence popup comes before the frame;
// accepting it shows the frame and is remembered in the user's engine key. A
// settings file that cannot be read is kept aside before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "journey.h"
#include "pages/framework/message_dialog.h"
#include "shell/main_frame.h"
#include "shell/vellicor_app.h"
#include "win32/utf8.h"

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

// A settings file that is no database refused every write, so the licence came
// at every start: it is kept aside, the user is told where, and the start goes
// on with fresh settings that keep the licence's answer.
TEST(Journey, AnUnreadableSettingsFileIsKeptAsideAndTheStartGoesOn)
{
    e2e::Journey journey("unreadable_settings");
    const std::filesystem::path store = journey.ConfigHome() / "quorvex" / "registry.sqlite3";
    std::filesystem::create_directories(store.parent_path());
    const std::string garbage(5000, '\x7f');
    std::ofstream(store, std::ios::binary) << garbage;
    const int code = journey.Run(
        [&store](e2e::Journey& j)
        {
            j.WaitForPopup(CMessageDialog::IDD);
            j.WaitForText(u"The program's settings could not be read");
            const std::string kept = store.string() + ".unreadable";
            j.WaitForText(utf::ToUtf16(kept.data(), kept.size()));
            j.Screenshot("settings_set_aside");
            j.Click(CMessageDialog::IDC_OK);
            j.WaitForPopup(kLicencePopup);
            j.Click(kAccept);
            j.WaitForMainFrame();
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
    std::ifstream kept(store.string() + ".unreadable", std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()) == garbage)
        << "the kept file differs from the unreadable one";
    EXPECT_EQ(e2e::UserRegistryDword(u"Software\\Quorvex\\engine", u"eula_ok"), DWORD(1));
}
