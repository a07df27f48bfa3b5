// Closing the program while an install runs: the caption's close ends the
// install page and asks whether to quit; No, or Enter, keeps the program and
// its install, Yes cancels the install and the program ends cleanly, the object
// being written still whole in its old version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "backend/ipackage_state_manager.h"
#include "backend/zevr_device.h"
#include "journey.h"
#include "pages/backup/make_backup_popup.h"
#include "pages/device/device_contents_view.h"
#include "pages/framework/message_dialog.h"
#include "pages/install_progress/install_progress_view.h"
#include "pages/sidebar/sidebar_view.h"
#include "service/demo_service.h"
#include "shell/main_frame.h"
#include "shell/popup_launcher.h"
#include "shell/view_manager.h"
#include "ui/kit_frame.h"

namespace fs = std::filesystem;

namespace
{

bool InstallRunning()
{
    IPackageStateManager* packages = nullptr;
    return ZEVR_GetAbstractionLayer(packages).Succeeded() && packages != nullptr &&
           packages->IsInstallInProgress();
}

std::vector<fs::path> PartFiles(const fs::path& folder)
{
    std::vector<fs::path> parts;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    {
        if (entry.path().extension() == ".filepart")
            parts.push_back(entry.path());
    }
    return parts;
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(Journey, CloseDuringAnInstallAsksThenEndsCleanly)
{
    e2e::Journey journey("close_questions");
    journey.SetConfig("design", "installer1_showpackages", "false");
    // The device is a folder on this machine's disk: its free space is the
    // disk's, which must not decide whether the update fits.
    journey.SetConfig("params", "minimum_freespace_on_device", "0");
    // The demo service of this journey, slow enough to close mid-install.
    const int port = e2e::OwnServicePort(journey);
    ASSERT_NE(port, 0);
    std::unique_ptr<DemoService> service;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.OnUi([&] { service = e2e::StartDemoService(port, 16 * 1024); });
            ASSERT_TRUE(service);
            j.AcceptLicence();
            // The demo device holds an expired trial: its clean-up is offered first, with the vehicle
            // number, as soon as the device is read (the side bar waits under them).
            j.AnswerDeviceQuestions();
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            j.Click(CDeviceContentsView::IDC_INSTALL);
            j.WaitForPopup(CPopupMakeBackup::IDD);
            j.Screenshot("backup_question");
            j.Click(CPopupMakeBackup::IDC_NO);
            j.WaitForPopup(CInstallProgressView::IDD);
            j.WaitUntil("the install under way", [] { return InstallRunning(); });
            j.Screenshot("installing");

            // The user closes the main window (what its caption's close button sends; the frame takes no
            // clicks while the page's popup runs): the page goes, the question comes.
            j.OnUi([] { g_pMainFrame->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); });
            j.WaitForPopup(CMessageDialog::IDD);
            j.Screenshot("quit_question");
            j.Click(CMessageDialog::IDC_NO);
            j.WaitForPopupGone(CMessageDialog::IDD);
            EXPECT_TRUE(j.OnUi([] { return InstallRunning(); })) << "No stopped the install";
            EXPECT_FALSE(j.ProgramEnded());
            j.ScreenshotMainWindow("stayed");

            // A stray Enter on the question is No: the program and its install go on.
            j.OnUi([] { g_pMainFrame->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); });
            j.WaitForPopup(CMessageDialog::IDD);
            j.Key(Qt::Key_Return);
            j.WaitForPopupGone(CMessageDialog::IDD);
            EXPECT_TRUE(j.OnUi([] { return InstallRunning(); })) << "Enter stopped the install";
            EXPECT_FALSE(j.ProgramEnded());

            j.OnUi([] { g_pMainFrame->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); });
            j.WaitForPopup(CMessageDialog::IDD);
            j.Click(CMessageDialog::IDC_YES);
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
    // What was being written when the install stopped kept its old version, whole.
    const fs::path before = std::getenv("QUORVEX_E2E_DEMO_DEVICE");
    for (const fs::path& part : PartFiles(journey.DeviceDir()))
    {
        const fs::path target = part.parent_path() / part.stem();
        const fs::path relative = fs::relative(target, journey.DeviceDir());
        SCOPED_TRACE(relative.string());
        EXPECT_EQ(ReadAll(target), ReadAll(before / relative));
    }
    EXPECT_EQ(ReadAll(journey.DeviceDir() / "content/map_western_europe.object"),
              ReadAll(before / "content/map_western_europe.object"));
}
