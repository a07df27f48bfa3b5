// Backups and restores that meet a fault, as a user meets them on the backup
// page: a backup restored after it was damaged, onto a device that turned
// read-only or has no room left, a backup onto a full PC disk. An error popup
// says why in the program's words, the device keeps what it holds with no part
// file left, and the page goes on. Pictures under build/screenshots/e2e/backup_<fault>/.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "backend/zev_event_hub.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_events.h"
#include "backup/backup_record.h"
#include "backup_steps.h"
#include "baselib/callbacks/member_functor.h"
#include "faults.h"
#include "journey.h"
#include "pages/backup/backup_view.h"
#include "pages/backup/backup_wizard.h"
#include "pages/framework/message_dialog.h"
#include "pages/popups/popup_report_views.h"
#include "pages/sidebar/sidebar_view.h"
#include "rename_fault.h"
#include "shell/main_frame.h"
#include "shell/view_manager.h"

namespace fs = std::filesystem;
using namespace e2e_backup;

namespace
{

constexpr const char16_t* kName = u"Weekly";
// The error popup's text and its close button.
constexpr int kErrorText = 1299, kErrorClose = 1302;

std::vector<std::string> PartFiles(const fs::path& root)
{
    std::vector<std::string> parts;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        if (entry.path().extension() == ".filepart")
            parts.push_back(entry.path().lexically_relative(root).string());
    }
    return parts;
}

// The text of a popup telling of a failure, closed as a user closes it: the
// error popup (with its error report) or a message box; empty when none came.
std::u16string CloseFailurePopup(e2e::Journey& j, int waitMs)
{
    auto which = []
    {
        if (e2e::Journey::TopPopup() == nullptr)
            return UINT(0);
        if (e2e::Journey::FindControl(kErrorText) != nullptr)
            return CPopupErrorReport::IDD;
        // A question still on its way out is no message.
        return e2e::Journey::FindControl(CMessageDialog::IDC_TEXT) != nullptr &&
                       e2e::Journey::FindControl(CMessageDialog::IDC_YES) == nullptr
                   ? UINT(CMessageDialog::IDD)
                   : UINT(0);
    };
    UINT shown = 0;
    for (int waited = 0; waited < waitMs && shown == 0; waited += 100)
    {
        shown = j.OnUi(which);
        if (shown == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (shown == 0)
        return {};
    const int text = shown == CPopupErrorReport::IDD ? kErrorText : int(CMessageDialog::IDC_TEXT);
    std::u16string said = j.OnUi([&] { return e2e::Journey::TextOf(e2e::Journey::FindControl(text)); });
    j.Screenshot("message");
    j.Click(shown == CPopupErrorReport::IDD ? kErrorClose : int(CMessageDialog::IDC_OK));
    j.WaitForPopupGone(shown);
    return said;
}

enum class JOB
{
    Backup,
    Restore
};

struct FAULT
{
    const char* name;
    JOB job;
    // Before the program starts, with the journey's folders.
    std::function<void(e2e::Journey&)> setUp;
    // After the first backup, before the job: to its data folder ("drive0") and the device.
    std::function<void(const fs::path& data, const fs::path& device)> make;
    // In the middle of the job, on the back end's thread (see MIDWAY), with the journey.
    std::function<void(e2e::Journey&)> midway;
    // What a popup's text holds.
    std::u16string says;
    // Undone once the failure was told, before the device is looked at (a device put back).
    std::function<void(e2e::Journey&)> repair;
};

void PrintTo(const FAULT& fault, std::ostream* out)
{
    *out << fault.name;
}

// The device pulled: its folder moved away, as a card's volume goes.
void Pull(e2e::Journey& j)
{
    fs::rename(j.DeviceDir(), j.DeviceDir().string() + "-away");
}

// The device pulled between two of the restore's final renames (the third below it).
void PullWhilePlacing(e2e::Journey& j)
{
    rename_fault::Arm(j.DeviceDir().string(), 3,
                      [&j]
                      {
                          Pull(j);
                          return 0;
                      });
}

// Put back once the program saw it gone.
void PutBack(e2e::Journey& j)
{
    j.WaitUntil("the device gone from the side bar",
                []
                {
                    CWnd* device = e2e::Journey::FindControl(CSideBar::IDC_DEVICE);
                    return device == nullptr || !device->IsWindowEnabled();
                });
    fs::rename(j.DeviceDir().string() + "-away", j.DeviceDir());
}

void Unmount(const fs::path& folder)
{
    ::umount2(folder.c_str(), MNT_DETACH);
}

void RunFault(const FAULT& fault)
{
    // Small volumes and read-only mounts are made with mount(2).
    const std::string name = fault.name;
    if (::geteuid() != 0 &&
        (name.find("full") != std::string::npos || name.find("read_only") != std::string::npos))
        GTEST_SKIP() << "needs root for its mounts";
    e2e::Journey journey(std::string("backup_") + fault.name);
    const fs::path backups = journey.DataHome() / "quorvex/backups";
    if (fault.setUp)
        fault.setUp(journey);
    std::map<std::string, std::string> before;
    e2e::MIDWAY midway({ZEV_EVENT_BACKUP_STATUS, ZEV_EVENT_COPY_PROGRESS},
                       fault.midway ? std::function<void()>([&] { fault.midway(journey); }) : nullptr, false);
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            OpenBackupPage(j);
            before = e2e::FileTree(j.DeviceDir());
            if (fault.job == JOB::Restore)
            {
                MakeBackup(j, kName);
                const fs::path folder = j.OnUi(
                    []
                    {
                        BACKUP_RECORD record;
                        ReadRecord(ConnectedDeviceSwid(), kName, record);
                        return fs::path(record.Folder());
                    });
                before = e2e::FileTree(j.DeviceDir());
                if (fault.make)
                    fault.make(folder / "drive0", j.DeviceDir());
                midway.Arm();
                ClickRowButton(j, kName, u"Restore");
                j.WaitForPopup(CMessageDialog::IDD);
                j.WaitForText(u"restore the backup to this device?");
                j.Click(CMessageDialog::IDC_YES);
            }
            else
            {
                midway.Arm();
                j.Click(CBackupView::IDC_CREATE);
                // The wizard, unless the page finds no room first.
                j.WaitUntil("the wizard or a message", [] { return e2e::Journey::TopPopup() != nullptr; });
                if (j.OnUi([] { return e2e::Journey::FindControl(CPopupBackupWizard::IDC_OK) != nullptr; }))
                    j.Click(CPopupBackupWizard::IDC_OK);
            }
            // Each popup that tells of it closed; one says why.
            std::vector<std::u16string> said{CloseFailurePopup(j, e2e::kStepWaitMs)};
            while (!said.back().empty())
                said.push_back(CloseFailurePopup(j, 2000));
            EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                                    [&](const std::u16string& text)
                                    { return text.find(fault.says) != std::u16string::npos; }))
                << QString::fromStdU16String(said.front()).toStdString();
            if (fault.repair)
                fault.repair(j);
            // A device pulled and put back: the page comes back with it.
            j.WaitForControl(CSideBar::IDC_DEVICE, true);
            if (!j.OnUi([] { return ShownPage() != nullptr; }))
            {
                j.Click(CSideBar::IDC_BACKUP);
                j.WaitForView(VIEW_BACKUP);
            }
            j.WaitForPopupGone(CPopupBackupWizard::IDD);
            j.WaitUntil("the page idle, its create button enabled",
                        []
                        {
                            CBackupView* page = ShownPage();
                            return Idle() && page != nullptr && page->GetCreateButton().IsWindowEnabled();
                        });
            j.ScreenshotMainWindow("after");
            EXPECT_EQ(e2e::TreeDifferences(before, e2e::FileTree(j.DeviceDir())), std::vector<std::string>{});
            EXPECT_EQ(PartFiles(j.DeviceDir()), std::vector<std::string>{});
            // A failed backup leaves nothing behind in the backup folder.
            if (fault.job == JOB::Backup)
            {
                EXPECT_EQ(e2e::FileTree(backups), (std::map<std::string, std::string>{}));
            }
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    Unmount(journey.DeviceDir());
    Unmount(backups);
    EXPECT_EQ(code, 0);
}

class BackupFault : public ::testing::TestWithParam<FAULT>
{
};

const FAULT kFaults[] = {
    {"damaged", JOB::Restore, nullptr,
     [](const fs::path& data, const fs::path&) { fs::remove(data / "content/map_western_europe.object"); },
     nullptr, u"the backup is damaged", nullptr},
    {"cut_short", JOB::Restore, nullptr,
     [](const fs::path& data, const fs::path&) { fs::resize_file(data / "maps/western_europe.map", 10); },
     nullptr, u"the backup is damaged", nullptr},
    {"read_only_device", JOB::Restore, nullptr,
     [](const fs::path&, const fs::path& device)
     {
         ASSERT_EQ(::mount(device.c_str(), device.c_str(), nullptr, MS_BIND, nullptr), 0) << "needs root";
         ASSERT_EQ(::mount(nullptr, device.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
     },
     nullptr, u"the device is write-protected", nullptr},
    {"full_device", JOB::Restore, [](e2e::Journey& j) { e2e::MountSmallVolume(j.DeviceDir(), "2m"); },
     [](const fs::path&, const fs::path& device) { e2e::FillVolume(device, 64 * 1024); }, nullptr,
     u"no room on the device", [](e2e::Journey& j) { fs::remove(j.DeviceDir() / "filler.bin"); }},
    {"full_pc", JOB::Backup,
     [](e2e::Journey& j) { e2e::MountSmallVolume(j.DataHome() / "quorvex/backups", "256k"); }, nullptr,
     nullptr, u"not enough space on the disk for the backup", nullptr},
    {"pc_full_midway", JOB::Backup,
     [](e2e::Journey& j) { e2e::MountSmallVolume(j.DataHome() / "quorvex/backups", "4m"); }, nullptr,
     [](e2e::Journey& j) { e2e::FillVolume(j.DataHome() / "quorvex/backups", 64 * 1024); }, u"No space left",
     [](e2e::Journey& j) { fs::remove(j.DataHome() / "quorvex/backups/filler.bin"); }},
    {"device_full_midway", JOB::Restore, [](e2e::Journey& j) { e2e::MountSmallVolume(j.DeviceDir(), "4m"); },
     nullptr, [](e2e::Journey& j) { e2e::FillVolume(j.DeviceDir(), 64 * 1024); }, u"No space left",
     [](e2e::Journey& j) { fs::remove(j.DeviceDir() / "filler.bin"); }},
    {"device_pulled_mid_backup", JOB::Backup, nullptr, nullptr, Pull, u"the device was disconnected",
     PutBack},
    {"device_pulled_mid_restore", JOB::Restore, nullptr, nullptr, Pull, u"the device was disconnected",
     PutBack},
    // Its return finishes the restore from the journal the pull left.
    {"device_pulled_while_placing", JOB::Restore, nullptr, nullptr, PullWhilePlacing,
     u"the device was disconnected",
     [](e2e::Journey& j)
     {
         rename_fault::Disarm();
         PutBack(j);
     }},
};

} // namespace

TEST_P(BackupFault, IsReportedAndLosesNothing)
{
    RunFault(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Journey, BackupFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FAULT>& info)
                         { return std::string(info.param.name); });
