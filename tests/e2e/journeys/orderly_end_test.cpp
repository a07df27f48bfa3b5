// Every way to end the program ends it in order in every state: at the
// licence, with a popup open, and while an install, a backup, a restore, a
// transfer or a folder move runs. The ways are the caption's close button,
// the window system's close (Alt+F4), the program's quit and the session's
// signals, also while other starts keep asking whether the program is alive.
// A close never destroys a window inside a popup's loop, a signal is
// not refused by any question, and the program waits for the running job to
// reach a consistent state: a job's back-end thread is held in its first step
// (as a slow disk would hold it) until the close is seen waiting for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <unistd.h>

#include "backend/ipackage_state_manager.h"
#include "backend/zev_event_hub.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_config.h"
#include "backend/zevr_events.h"
#include "backend/zevr_folders.h"
#include "backup/backup_manager.h"
#include "backup/backup_record.h"
#include "baselib/callbacks/member_functor.h"
#include "journey.h"
#include "pages/backup/make_backup_popup.h"
#include "pages/device/device_contents_view.h"
#include "pages/framework/message_dialog.h"
#include "pages/framework/modal_counter.h"
#include "pages/framework/progress_dialog.h"
#include "pages/install_progress/install_progress_view.h"
#include "pages/install_progress/rootsw_progress_view.h"
#include "pages/popups/popup_views.h"
#include "pages/sidebar/sidebar_view.h"
#include "service/demo_service.h"
#include "shell/instance_guard.h"
#include "shell/main_frame.h"
#include "shell/popup_launcher.h"
#include "shell/view_manager.h"
#include "ui/kit_frame.h"
#include "ui/qt_interop.h"

namespace fs = std::filesystem;

namespace
{

constexpr UINT kLicencePopup = 236;
constexpr int kVinExit = 1341;
constexpr int kLanguageButton = 1052;
constexpr const char16_t* kBackupName = u"Before the end";
constexpr const char* kUserFile = "notes kept here.txt";
constexpr const char* kUserText = "kept through the move";

enum class STATE
{
    Licence,
    Popup,
    // The settings page's language menu open.
    Menu,
    Install,
    Backup,
    Restore,
    Transfer,
    FolderMove,
};

enum class WAY
{
    CaptionClose,
    WindowSystemClose,
    Quit,
    // A quit posted as the main window's end posts it, under whatever runs.
    PostedQuit,
    Terminate,
    Interrupt,
    HangUp,
};

// Holds a back-end thread in the first event of the ids it fires (the UI
// thread's own events pass), or in Hold itself, until released.
class HOLD
{
public:
    explicit HOLD(const std::vector<ZEVEventType>& ids)
    {
        for (ZEVEventType id : ids)
            mHub.Subscribe(nullptr, id, MakeMemberFunctor(this, &HOLD::OnEvent), false);
    }
    ~HOLD()
    {
        Release();
        mHub.UnsubscribeAll();
    }
    HOLD(const HOLD&) = delete;
    HOLD& operator=(const HOLD&) = delete;

    void Hold()
    {
        std::unique_lock<std::mutex> lock(mLock);
        if (mHeld || mReleased)
            return;
        mHeld = true;
        // Never for ever: a journey that fails still ends.
        mChanged.wait_for(lock, std::chrono::seconds(90), [this] { return mReleased; });
    }
    bool Held()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mHeld;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mReleased = true;
        mChanged.notify_all();
    }

private:
    ZEVSTATUS OnEvent(ZEVEventType, intptr_t, uintptr_t)
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            Hold();
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    ZEV_EVENT_HUB mHub;
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mHeld = false;
    bool mReleased = false;
};

// Starts fn on the UI thread after the step returned, for a call that runs a popup's loop.
void Later(e2e::Journey& j, std::function<void()> fn)
{
    j.OnUi([&]
           { QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection); });
}

void EndThe(e2e::Journey& j, WAY way)
{
    switch (way)
    {
    case WAY::CaptionClose:
        // What the caption's close button sends (the frame takes no clicks while a popup runs).
        j.OnUi([] { g_pMainFrame->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); });
        break;
    case WAY::WindowSystemClose:
        Later(j, [] { ui_qt::WidgetOf(g_pMainFrame)->close(); });
        break;
    case WAY::Quit:
        j.OnUi([] { ZEVR_FireEvent(nullptr, ZEV_EVENT_EXIT_PROGRAM, 0, nullptr); });
        break;
    case WAY::PostedQuit:
        j.OnUi([] { PostQuitMessage(0); });
        break;
    case WAY::Terminate:
        ::kill(::getpid(), SIGTERM);
        break;
    case WAY::Interrupt:
        ::kill(::getpid(), SIGINT);
        break;
    case WAY::HangUp:
        ::kill(::getpid(), SIGHUP);
        break;
    }
}

bool IsSignal(WAY way)
{
    return way == WAY::Terminate || way == WAY::Interrupt || way == WAY::HangUp;
}

// The close has ended the popups and waits for the job: the window is still there.
void WaitForTheCloseToWait(e2e::Journey& j)
{
    j.WaitUntil("the close waiting for the job",
                []
                {
                    return CModalCounter::IsClosePending() && CModalCounter::GetCount() == 0 &&
                           g_pMainFrame != nullptr && g_pMainFrame->IsWindowVisible();
                });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(j.ProgramEnded()) << "the program did not wait for its job";
}

IPackageStateManager* Packages()
{
    IPackageStateManager* packages = nullptr;
    ZEVR_GetAbstractionLayer(packages);
    return packages;
}

bool InstallRunning()
{
    IPackageStateManager* packages = Packages();
    return packages != nullptr && packages->IsInstallInProgress();
}

bool BackupIdle()
{
    CBackupManager& manager = *CBackupManager::GetInstance();
    return !manager.IsBackupRunning() && !manager.IsRestoreRunning() && !manager.IsReconnectingDevice() &&
           ZEVR_IsBackupIdle();
}

std::vector<std::string> PartFiles(const std::map<std::string, std::string>& tree)
{
    std::vector<std::string> parts;
    for (const auto& [path, bytes] : tree)
    {
        if (fs::path(path).extension() == ".filepart")
            parts.push_back(path);
    }
    return parts;
}

// The device's questions at its first connect, the vehicle-number popup left open.
void ReachThePopup(e2e::Journey& j)
{
    for (;;)
    {
        UINT top = 0;
        j.WaitUntil("the vehicle-number popup or another of the device's popups",
                    [&]
                    {
                        CDialog* popup = e2e::Journey::TopPopup();
                        top = popup != nullptr ? popup->GetTemplateId() : 0;
                        return top == CPopupVinDop::IDD || top == CPopupCleanExpired::IDD ||
                               top == CRootSwUpdateProgressView::IDD;
                    });
        if (top == CPopupVinDop::IDD)
            return;
        if (top == CPopupCleanExpired::IDD)
            j.DeleteExpiredContent();
        else
            j.DeclineSystemUpdate();
    }
}

struct CASE
{
    const char* name;
    STATE state;
    WAY way;
    // Other starts ask whether the program is alive all through the end, as a second click does: the
    // program then did not end now and then, its hidden window's stop waiting for ever for the UI
    // thread's answer to a question asked as the loop ended.
    bool asked = false;
};

// Asks the hidden window, again and again, while it lives.
class ASKER
{
public:
    ASKER()
        : mThread(
              [this]
              {
                  while (!mStop)
                  {
                      intptr_t answer = 0;
                      pid_t peer = 0;
                      SendToHiddenWindow("PLM_CHECK_IF_ALIVE", kAliveProbeWaitMs, answer, peer);
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }
              })
    {
    }
    ~ASKER()
    {
        mStop = true;
        mThread.join();
    }
    ASKER(const ASKER&) = delete;
    ASKER& operator=(const ASKER&) = delete;

private:
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

class OrderlyEnd : public ::testing::TestWithParam<CASE>
{
};

TEST_P(OrderlyEnd, EndsInOrder)
{
    const CASE& c = GetParam();
    e2e::Journey journey(std::string("orderly_end_") + c.name);
    journey.SetConfig("design", "installer1_showpackages", "false");
    journey.SetConfig("params", "minimum_freespace_on_device", "0");
    std::unique_ptr<DemoService> service;
    const int port = c.state == STATE::Install ? e2e::OwnServicePort(journey) : 0;
    const fs::path device = journey.DeviceDir();
    const auto before = e2e::FileTree(device);
    // The device as the job found it.
    auto atTheJob = before;
    const fs::path store = journey.DataHome() / "quorvex/workingdir/store";
    const fs::path moveTarget = journey.DataHome() / "moved working folder";

    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            if (c.state == STATE::Install)
            {
                // The journey's own demo service, slow enough to end the program mid-install.
                j.OnUi([&] { service = e2e::StartDemoService(port, 16 * 1024); });
                ASSERT_TRUE(service);
            }
            if (c.state == STATE::Licence)
            {
                j.WaitForPopup(kLicencePopup);
                EndThe(j, c.way);
                // At once, not once the licence is answered.
                EXPECT_EQ(j.WaitForEnd(10000), 0);
                return;
            }
            j.AcceptLicence();
            if (c.state == STATE::Popup)
            {
                ReachThePopup(j);
                j.Screenshot("popup");
                std::unique_ptr<ASKER> asker = c.asked ? std::make_unique<ASKER>() : nullptr;
                if (c.way == WAY::Quit)
                    j.Click(kVinExit);
                else
                    EndThe(j, c.way);
                EXPECT_EQ(j.WaitForEnd(), 0);
                return;
            }
            j.AnswerDeviceQuestions();
            if (c.state == STATE::Menu)
            {
                j.Click(CSideBar::IDC_SETTINGS);
                j.WaitForControl(kLanguageButton, true);
                j.Click(kLanguageButton);
                j.WaitUntil("the menu open", [] { return QApplication::activePopupWidget() != nullptr; });
                EndThe(j, c.way);
                EXPECT_EQ(j.WaitForEnd(), 0);
                return;
            }
            atTheJob = e2e::FileTree(j.DeviceDir());
            std::unique_ptr<HOLD> hold;
            switch (c.state)
            {
            case STATE::Install:
                j.Click(CSideBar::IDC_DEVICE);
                j.WaitForView(VIEW_DEVICE_CONTENTS);
                j.Click(CDeviceContentsView::IDC_INSTALL);
                j.WaitForPopup(CPopupMakeBackup::IDD);
                j.Click(CPopupMakeBackup::IDC_NO);
                j.WaitForPopup(CInstallProgressView::IDD);
                j.WaitUntil("the install under way", [] { return InstallRunning(); });
                break;
            case STATE::Backup:
                hold = std::make_unique<HOLD>(std::vector<ZEVEventType>{ZEV_EVENT_BACKUP_STATUS});
                j.WaitUntil("the backup started",
                            [] { return CBackupManager::GetInstance()->StartBackup(kBackupName); });
                break;
            case STATE::Restore:
                j.WaitUntil("the backup started",
                            [] { return CBackupManager::GetInstance()->StartBackup(kBackupName); });
                j.WaitUntil(
                    "the backup done", [] { return BackupIdle(); }, 60000);
                // The user loses a file, and the restore that would bring it back is stopped.
                fs::remove(j.DeviceDir() / "maps/western_europe.map");
                atTheJob = e2e::FileTree(j.DeviceDir());
                hold = std::make_unique<HOLD>(
                    std::vector<ZEVEventType>{ZEV_EVENT_BACKUP_STATUS, ZEV_EVENT_COPY_PROGRESS});
                j.OnUi([] { CBackupManager::GetInstance()->StartRestore(kBackupName); });
                break;
            case STATE::Transfer:
                hold = std::make_unique<HOLD>(std::vector<ZEVEventType>{ZEV_EVENT_TRANSFER_OBJECT_STATUS});
                j.OnUi(
                    []
                    {
                        // The device's map copied to the PC's store, on the back end's thread.
                        std::map<std::u16string, DEVICE_SOFTWARE> softwares;
                        Packages()->GetDeviceSoftwares(softwares);
                        for (const auto& [id, software] : softwares)
                        {
                            if (software.type == u"x-map/map")
                            {
                                EXPECT_TRUE(ZEVR_SaveObject(software.handle, 0, u"Copy", nullptr, nullptr)
                                                .Succeeded());
                            }
                        }
                    });
                break;
            case STATE::FolderMove:
            {
                // A file of the user's: the move holds at its copy. What the start left in the
                // folder is not for the journey to count on (an offline page only while the
                // service was not yet ready).
                std::u16string working;
                ZEVR_GetWorkingDir(working);
                std::ofstream(fs::path(working) / kUserFile) << kUserText;
                hold = std::make_unique<HOLD>(std::vector<ZEVEventType>{});
                ZEVR_SetFolderMoveHook(
                    [raw = hold.get()](const char* stage)
                    {
                        if (std::string(stage) == "copying")
                            raw->Hold();
                    });
                Later(j, [&] { g_pPopupLauncher->ShowChangeDirProgress(moveTarget.u16string(), 0); });
                j.WaitForPopup(CMyProgressDlg::IDD);
                break;
            }
            default:
                break;
            }
            if (hold)
                j.WaitUntil("the job's thread in its first step", [&] { return hold->Held(); });
            j.Screenshot("under_way");
            EndThe(j, c.way);
            if (!IsSignal(c.way) && c.state != STATE::Transfer && c.state != STATE::FolderMove)
            {
                // The user's close asks first; Yes stops the job.
                j.WaitForPopup(CMessageDialog::IDD);
                j.Screenshot("question");
                j.Click(CMessageDialog::IDC_YES);
            }
            if (hold)
            {
                WaitForTheCloseToWait(j);
                hold->Release();
            }
            EXPECT_EQ(j.WaitForEnd(), 0);
            ZEVR_SetFolderMoveHook({});
        });
    EXPECT_EQ(code, 0);

    const auto after = e2e::FileTree(device);
    EXPECT_EQ(PartFiles(after), std::vector<std::string>{});
    switch (c.state)
    {
    case STATE::Licence:
        // The licence was not accepted: the next start asks again.
        EXPECT_NE(e2e::UserRegistryDword(u"Software\\Quorvex\\engine", u"eula_ok"), std::optional<DWORD>(1));
        break;
    case STATE::Install:
        // The object being written kept its old version, whole.
        EXPECT_EQ(after.at("content/map_western_europe.object"),
                  before.at("content/map_western_europe.object"));
        break;
    case STATE::Restore:
        // A stopped restore leaves the device as it was.
        EXPECT_EQ(e2e::TreeDifferences(atTheJob, after), std::vector<std::string>{});
        break;
    case STATE::Transfer:
    {
        // The copy finished: the map whole in the store, still on the device.
        const auto kept = e2e::FileTree(store);
        EXPECT_EQ(PartFiles(kept), std::vector<std::string>{});
        EXPECT_EQ(kept.count("content/map_western_europe.object"), 1u);
        for (const auto& [path, bytes] : kept)
            EXPECT_TRUE(after.count(path) != 0 && after.at(path) == bytes) << path;
        EXPECT_EQ(e2e::TreeDifferences(atTheJob, after), std::vector<std::string>{});
        break;
    }
    case STATE::FolderMove:
    {
        // The move finished before the end: the working folder is in the new place.
        std::u16string working;
        ZEVR_GetWorkingDir(working);
        EXPECT_EQ(fs::path(working).string().rfind(moveTarget.string() + "/", 0), 0u) << fs::path(working);
        std::ifstream moved(fs::path(working) / kUserFile);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), kUserText);
        break;
    }
    default:
        break;
    }
}

const CASE kCases[] = {
    {"licence_sigterm", STATE::Licence, WAY::Terminate},
    {"licence_sigint", STATE::Licence, WAY::Interrupt},
    {"popup_caption", STATE::Popup, WAY::CaptionClose},
    {"popup_alt_f4", STATE::Popup, WAY::WindowSystemClose},
    {"popup_quit", STATE::Popup, WAY::Quit},
    {"popup_posted_quit", STATE::Popup, WAY::PostedQuit},
    {"popup_sigterm", STATE::Popup, WAY::Terminate},
    {"popup_sigterm_asked", STATE::Popup, WAY::Terminate, true},
    {"menu_sigterm", STATE::Menu, WAY::Terminate},
    {"menu_caption", STATE::Menu, WAY::CaptionClose},
    {"menu_posted_quit", STATE::Menu, WAY::PostedQuit},
    {"install_sighup", STATE::Install, WAY::HangUp},
    {"backup_caption", STATE::Backup, WAY::CaptionClose},
    {"backup_sigterm", STATE::Backup, WAY::Terminate},
    {"restore_sigint", STATE::Restore, WAY::Interrupt},
    {"transfer_alt_f4", STATE::Transfer, WAY::WindowSystemClose},
    {"folder_move_sigterm", STATE::FolderMove, WAY::Terminate},
    {"folder_move_quit", STATE::FolderMove, WAY::Quit},
};

INSTANTIATE_TEST_SUITE_P(Journey, OrderlyEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CASE>& info)
                         { return std::string(info.param.name); });

} // namespace
