// First start on a fresh profile: the licence popup comes before the frame;
// its link opens in the system browser there; accepting it shows the frame and
// is remembered in the user's engine key. A settings file that cannot be read
// is kept aside before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backend/zevr_account.h"
#include "journey.h"
#include "pages/framework/message_dialog.h"
#include "shell/main_frame.h"
#include "shell/vellicor_app.h"
#include "ui/richedit.h"
#include "ui/shell.h"
#include "win32/utf8.h"

namespace
{

constexpr UINT kLicencePopup = 236;
constexpr int kAccept = 1240;
constexpr int kLicenceText = 1239;
// The link the licence texts carry: the help page of the service this start reaches (the embedded one
// listens on a port of its own each time).
std::u16string LicenceLink()
{
    WSTRING help;
    return ZEVR_GetHelpUrl(help).Succeeded() ? std::u16string(help.c_str()) : std::u16string();
}

} // namespace

TEST(Journey, FirstStartShowsTheLicenceThenTheFrame)
{
    e2e::Journey journey("first_start");
    SetUrlOpener(&e2e::Browse);
    std::u16string link;
    const int code = journey.Run(
        [&link](e2e::Journey& j)
        {
            j.WaitForPopup(kLicencePopup);
            // The licence text is read on a worker and shown when it came.
            j.WaitUntil(
                "the licence text",
                [] { return e2e::Journey::TextOf(e2e::Journey::FindControl(kLicenceText)).size() > 200; });
            EXPECT_FALSE(j.OnUi([] { return IsMainFrameReady(); })) << "the frame came before the licence";
            j.Screenshot("licence");
            // The link's third character, scrolled into view.
            HWND text = nullptr;
            link = j.OnUi([] { return LicenceLink(); });
            const std::u16string service =
                j.OnUi([] { return std::u16string(ZEVR_GetServiceUrl().c_str()); });
            ASSERT_FALSE(service.empty());
            ASSERT_EQ(link.rfind(service + u"/", 0), 0u)
                << "the licence links no page of this start's service";
            const POINT onLink = j.OnUi(
                [&text, &link]
                {
                    auto* edit = dynamic_cast<CRichEditCtrl*>(e2e::Journey::FindControl(kLicenceText));
                    if (edit == nullptr)
                        return POINT{-1, -1};
                    text = edit->GetSafeHwnd();
                    FINDTEXTEX find;
                    find.chrg = {0, -1};
                    find.lpstrText = link.c_str();
                    const long at = edit->FindText(FR_DOWN, &find);
                    if (at < 0)
                        return POINT{-1, -1};
                    edit->SetSel(at, at);
                    const CPoint p = edit->PosFromChar(UINT(at + 3));
                    return POINT{p.x + 2, p.y + 4};
                });
            ASSERT_GE(onLink.x, 0) << "no link in the licence text";
            j.ClickAt(text, onLink);
            j.WaitUntil("the browser asked to open the licence's link",
                        [&link] { return e2e::Browsed() == std::vector<std::u16string>{link}; });
            j.Click(kAccept);
            j.WaitForPopupGone(kLicencePopup);
            j.WaitForMainFrame();
            j.ScreenshotMainWindow("frame");
            // A close through the frame with nothing running ends at once.
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
    SetUrlOpener(nullptr);
    // Once, and nothing more on the way to the frame.
    EXPECT_EQ(e2e::Browsed(), std::vector<std::u16string>{link});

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
