// An update whose downloads go wrong on the service's side, or whose device or
// PC disk fills up under it, as a user meets it: the progress page ends saying
// there were errors, each failed item's row says what failed in the program's
// words, the device keeps its old objects whole with no part file left, and
// the program goes on. Pictures under build/screenshots/e2e/install_<fault>/.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>

#include "backend/zev_event_hub.h"
#include "backend/zevr_events.h"
#include "baselib/callbacks/member_functor.h"
#include "faults.h"
#include "install_steps.h"
#include "pages/install_progress/install_progress_view.h"
#include "service/demo_service.h"
#include "shell/main_frame.h"

namespace fs = std::filesystem;
using namespace e2e_install;

namespace
{

// The progress page's failed result rows: item and action.
std::vector<std::pair<std::u16string, std::u16string>> FailedRows()
{
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    auto* page = dynamic_cast<CInstallProgressView*>(e2e::Journey::TopPopup());
    if (page == nullptr)
        return rows;
    CPelloraGridCtrl& grid = page->GetGrid();
    for (int i = 0; i < grid.GetRowCount(); ++i)
    {
        CBCGPGridRow* row = grid.GetRow(i);
        if (row == nullptr || row->GetItemCount() < 3)
            continue;
        const std::u16string result(row->GetItem(2)->GetLabel().c_str());
        if (result.find(u"errors") != std::u16string::npos)
            rows.emplace_back(row->GetItem(0)->GetLabel().c_str(), row->GetItem(1)->GetLabel().c_str());
    }
    return rows;
}

std::string Narrow(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

struct FAULT
{
    const char* name;
    // Before the program starts (a small volume), with the journey.
    std::function<void(e2e::Journey&)> setUp;
    // On the journey's own service before the install.
    std::function<void(DemoService&)> service;
    // On the install's thread at its first download progress.
    std::function<void(e2e::Journey&)> midway;
    // The action every failed row shows.
    std::u16string failedAction;
    // Undone after the install, before the device is compared (a filler removed).
    std::function<void(e2e::Journey&)> repair;
    // A volume to unmount at the end.
    std::function<fs::path(e2e::Journey&)> volume;
};

void PrintTo(const FAULT& fault, std::ostream* out)
{
    *out << fault.name;
}

fs::path DownloadCache(e2e::Journey& j)
{
    return j.DataHome() / "quorvex/workingdir/downloads";
}

class InstallFault : public ::testing::TestWithParam<FAULT>
{
};

const FAULT kFaults[] = {
    {"corrupt", nullptr, [](DemoService& s) { s.SetCorruptPackages(true); }, nullptr,
     u"Downloaded data is damaged", nullptr, nullptr},
    {"cut", nullptr, [](DemoService& s) { s.CutNextDownloads(1000, 1000); }, nullptr, u"Download failed",
     nullptr, nullptr},
    {"device_full_midway", [](e2e::Journey& j) { e2e::MountSmallVolume(j.DeviceDir(), "8m"); }, nullptr,
     [](e2e::Journey& j) { e2e::FillVolume(j.DeviceDir(), 16 * 1024); }, u"Not enough space on the device",
     [](e2e::Journey& j) { fs::remove(j.DeviceDir() / "filler.bin"); },
     [](e2e::Journey& j) { return j.DeviceDir(); }},
    {"pc_full_midway", [](e2e::Journey& j) { e2e::MountSmallVolume(DownloadCache(j), "8m"); }, nullptr,
     [](e2e::Journey& j) { e2e::FillVolume(DownloadCache(j), 16 * 1024); },
     u"Not enough space on the computer",
     [](e2e::Journey& j) { fs::remove(DownloadCache(j) / "filler.bin"); },
     [](e2e::Journey& j) { return DownloadCache(j); }},
};

} // namespace

TEST_P(InstallFault, IsReportedAndLosesNothing)
{
    const FAULT& fault = GetParam();
    if (fault.volume && ::geteuid() != 0)
        GTEST_SKIP() << "needs root for its mounts";
    e2e::Journey journey(std::string("install_") + fault.name);
    const int port = e2e::OwnServicePort(journey);
    ASSERT_NE(port, 0);
    if (fault.setUp)
        fault.setUp(journey);
    std::unique_ptr<DemoService> service;
    const fs::path device = journey.DeviceDir();
    std::map<std::string, std::string> before;
    e2e::MIDWAY midway({ZEV_EVENT_DOWNLOAD_PROGRESS},
                       fault.midway ? std::function<void()>([&] { fault.midway(journey); }) : nullptr);
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.OnUi([&] { service = e2e::StartDemoService(port, 0); });
            ASSERT_TRUE(service);
            if (fault.service)
                fault.service(*service);
            ConnectDevice(j);
            StartUpdateInstall(j);
            // The device as the install found it, its expired trial cleaned up.
            before = e2e::FileTree(device);
            j.WaitUntil(
                "the install's end", [] { return Enabled(kProgress, IDOK); }, 180000);
            const std::u16string message = j.OnUi([] { return ProgressMessage(); });
            EXPECT_NE(message.find(u"There were some errors"), std::u16string::npos) << Narrow(message);
            j.Screenshot("result");
            ClickIn(j, kProgress, CInstallProgressView::IDC_SHOW_DETAILS);
            j.WaitUntil("the failed rows", [] { return !FailedRows().empty(); });
            for (const auto& [item, action] : j.OnUi([] { return FailedRows(); }))
                EXPECT_EQ(Narrow(action), Narrow(fault.failedAction)) << Narrow(item);
            j.Screenshot("details");
            ClickIn(j, kProgress, IDOK);
            j.WaitForPopupGone(kProgress);
            j.ScreenshotMainWindow("after");
            if (fault.repair)
                fault.repair(j);
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
    service.reset();
    // What failed left the device as it was: nothing gone, and a file changed
    // only with the object that lists it (an item installed whole before the fault).
    const auto after = e2e::FileTree(device);
    std::set<std::string> changed;
    for (const std::string& change : e2e::TreeDifferences(before, after))
    {
        EXPECT_EQ(change.find("(gone)"), std::string::npos) << change;
        changed.insert(change.substr(0, change.rfind(" (")));
    }
    for (const std::string& path : changed)
    {
        if (path.rfind("content/", 0) == 0)
            continue;
        bool withItsObject = false;
        for (const auto& [file, text] : after)
        {
            if (file.rfind("content/", 0) == 0 && text.find(path) != std::string::npos && changed.count(file))
                withItsObject = true;
        }
        EXPECT_TRUE(withItsObject) << path << " changed without its object";
    }
    EXPECT_TRUE(PartFiles(device).empty());
    if (fault.volume)
        ::umount2(fault.volume(journey).c_str(), MNT_DETACH);
}

INSTANTIATE_TEST_SUITE_P(Journey, InstallFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FAULT>& info)
                         { return std::string(info.param.name); });
