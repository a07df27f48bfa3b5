// The device pulled while an update is being written onto it: the progress
// page says the device was lost, the side bar shows no device, the install
// ends; the device put back is found again with every object whole, and a new
// install runs to its end. Pictures under build/screenshots/e2e/install_removal/.
//
// The demo device is a folder: moving it away is, to the program, what pulling
// a card is (its descriptor is gone from where the device was found).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "install_steps.h"
#include "pages/install_progress/install_progress_view.h"
#include "service/demo_service.h"
#include "shell/main_frame.h"

namespace fs = std::filesystem;
using namespace e2e_install;

namespace
{

// The names of the progress page's result rows, as its grid shows them.
std::vector<std::u16string> ResultNames()
{
    std::vector<std::u16string> names;
    auto* page = dynamic_cast<CInstallProgressView*>(e2e::Journey::TopPopup());
    if (page == nullptr)
        return names;
    CPelloraGridCtrl& grid = page->GetGrid();
    for (int i = 0; i < grid.GetRowCount(); ++i)
    {
        if (CBCGPGridItem* cell = grid.GetRow(i) != nullptr ? grid.GetRow(i)->GetItem(0) : nullptr)
            names.push_back(cell->GetLabel().c_str());
    }
    return names;
}

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The object whole at one version: the old one as the demo device had it, byte
// for byte, or the latest with every file at its size.
void ExpectWhole(const fs::path& device, const std::string& id, const std::string& before,
                 const OFFER& latest)
{
    const std::string version = ObjectVersion(device, id);
    ASSERT_TRUE(version == before || version == latest.version) << id << " at " << version;
    if (version == latest.version)
    {
        for (const auto& [path, size] : latest.files)
        {
            ASSERT_TRUE(fs::exists(device / path)) << path;
            EXPECT_EQ(qint64(fs::file_size(device / path)), size) << path;
        }
        return;
    }
    const fs::path original = std::getenv("QUORVEX_E2E_DEMO_DEVICE");
    const fs::path object = fs::path("content") / (id + ".object");
    EXPECT_EQ(Bytes(device / object), Bytes(original / object));
    for (const auto& [path, size] : latest.files) // the same paths in both versions
        EXPECT_EQ(Bytes(device / path), Bytes(original / path)) << path;
}

} // namespace

TEST(Journey, DeviceRemovedMidInstallIsReportedAndFoundAgain)
{
    e2e::Journey journey("install_removal");
    // The journey's own service, slow enough to pull the device mid-write.
    const int port = e2e::OwnServicePort(journey);
    ASSERT_NE(port, 0);
    std::unique_ptr<DemoService> service;
    const fs::path device = journey.DeviceDir();
    const fs::path away = device.string() + "-away";
    OFFER western;
    std::string before;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.OnUi([&] { service = e2e::StartDemoService(port, 16 * 1024); });
            ASSERT_TRUE(service);
            ConnectDevice(j);
            western = j.OnUi([] { return LatestOffer("map_western_europe"); });
            before = ObjectVersion(device, "map_western_europe");
            ASSERT_NE(before, western.version) << "the demo device holds the latest map already";
            StartUpdateInstall(j);

            // The device pulled while its first object is being written.
            j.WaitUntil("a part being written on the device", [&] { return !PartFiles(device).empty(); });
            fs::rename(device, away);
            j.WaitUntil("the device gone from the side bar", [] { return !DeviceConnected(); });
            j.OnUi([&] { service->SetRateLimit(0); });
            j.WaitUntil("the install's end", [] { return Enabled(kProgress, IDOK); });
            EXPECT_NE(j.OnUi([] { return ProgressMessage(); }).find(u"the device was disconnected"),
                      std::u16string::npos);
            j.Screenshot("device_lost");
            // The details: the loss is the page's own row, and no step of the device's failed after it.
            ClickIn(j, kProgress, CInstallProgressView::IDC_SHOW_DETAILS);
            EXPECT_EQ(j.OnUi([] { return ResultNames(); }), std::vector<std::u16string>{u"Device lost"});
            j.Screenshot("device_lost_details");
            ClickIn(j, kProgress, IDOK);
            j.WaitForPopupGone(kProgress);
            j.ScreenshotMainWindow("no_device");
            // Nothing was written where the device was while it was away.
            EXPECT_FALSE(fs::exists(device));

            // Put back: found again, the interrupted object whole at one version.
            fs::rename(away, device);
            j.WaitUntil("the device found again", [] { return DeviceConnected(); });
            j.ScreenshotMainWindow("device_back");
            ExpectWhole(device, "map_western_europe", before, western);
            EXPECT_TRUE(PartFiles(device).empty()) << "the interrupted write is still on the device";

            // A new install runs to its end.
            StartUpdateInstall(j, false);
            j.WaitUntil(
                "the new install's end", [] { return Enabled(kProgress, IDOK); }, 180000);
            j.Screenshot("result");
            EXPECT_EQ(j.OnUi([] { return ProgressMessage(); }).find(u"disconnected"), std::u16string::npos);
            ClickIn(j, kProgress, IDOK);
            j.WaitForPopupGone(kProgress);
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
    service.reset();

    EXPECT_EQ(ObjectVersion(device, "map_western_europe"), western.version);
    ExpectWhole(device, "map_western_europe", before, western);
    EXPECT_TRUE(PartFiles(device).empty());
    // The PC's side: nothing half-downloaded left, no journal waiting for a device.
    const fs::path working = journey.DataHome() / "quorvex/workingdir";
    ASSERT_TRUE(fs::is_directory(working));
    EXPECT_TRUE(PartFiles(working).empty());
    EXPECT_FALSE(fs::exists(working / "install/journal.txt"));
}
