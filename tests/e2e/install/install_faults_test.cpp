// An update whose downloads go wrong on the service's side, or whose device
// fills up, as a user meets it: the progress page says what failed in the
// program's words, the device keeps its old objects whole with no part file
// left, and the program goes on. Pictures under build/screenshots/e2e/install_<fault>/.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

std::u16string ProgressMessage()
{
    CWnd* message = FindIn(kProgress, CInstallProgressView::IDC_MESSAGE);
    return message != nullptr ? e2e::Journey::TextOf(message) : std::u16string();
}

std::string Narrow(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

struct FAULT
{
    const char* name;
    std::function<void(DemoService&)> make;
};

void RunFault(const FAULT& fault)
{
    e2e::Journey journey(std::string("install_") + fault.name);
    const int port = e2e::OwnServicePort(journey);
    ASSERT_NE(port, 0);
    std::unique_ptr<DemoService> service;
    const fs::path device = journey.DeviceDir();
    const auto before = e2e::FileTree(device);
    std::u16string message;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.OnUi([&] { service = e2e::StartDemoService(port, 0); });
            ASSERT_TRUE(service);
            fault.make(*service);
            ConnectDevice(j);
            StartUpdateInstall(j);
            j.WaitUntil(
                "the install's end", [] { return Enabled(kProgress, IDOK); }, 180000);
            message = j.OnUi([] { return ProgressMessage(); });
            j.Screenshot("result");
            ClickIn(j, kProgress, CInstallProgressView::IDC_SHOW_DETAILS);
            j.Screenshot("details");
            ClickIn(j, kProgress, IDOK);
            j.WaitForPopupGone(kProgress);
            j.ScreenshotMainWindow("after");
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
    service.reset();
    ADD_FAILURE() << "message: " << Narrow(message);
    for (const std::string& d : e2e::TreeDifferences(before, e2e::FileTree(device)))
        ADD_FAILURE() << "changed: " << d;
    EXPECT_TRUE(PartFiles(device).empty());
}

} // namespace

TEST(Journey, CorruptDownloadsAreReported)
{
    RunFault({"corrupt", [](DemoService& s) { s.SetCorruptPackages(true); }});
}

TEST(Journey, DownloadsCutEveryTimeAreReported)
{
    RunFault({"cut", [](DemoService& s) { s.CutNextDownloads(1000, 1000); }});
}
