// The popup launcher's branches on real windows: which popups open in which
// order and what the launcher does with their results (the install start
// with and without a device, the import's space check, the program update's
// close), the closure posted to the UI thread, and the window handles.
#include <QApplication>
#include <QWidget>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <utility>

#include "backend/zevr_device.h"
#include "pages/framework/message_dialog.h"
#include "pages/framework/modal_counter.h"
#include "pages/import/import_registration.h"
#include "pages/import/popup_import_control.h"
#include "pages/import/popup_import_view.h"
#include "pages/install_progress/install_progress_registration.h"
#include "pages/popups/popup_registration.h"
#include "pages/popups/popup_views.h"
#include "recording_ui_port.h"
#include "shell/ui_closures.h"
#include "temp_dir.h"
#include "ui/qt_interop.h"
#include "views_fixture.h"

using namespace views_test;
namespace fs = std::filesystem;

namespace
{
// Ends each stand-in popup with the next scripted result and records its name.
class PopupScript
{
public:
    explicit PopupScript(std::vector<int> results) : m_results(std::move(results))
    {
        CNotAvailablePopup::SetShownHook(
            [this](CNotAvailablePopup& popup)
            {
                opened.push_back(popup.GetPopupName());
                modalCount.push_back(CModalCounter::GetCount());
                const int result = m_next < m_results.size() ? m_results[m_next++] : 0;
                popup.EndDialog(result);
            });
        // The install progress page would start a real install: its stand-in runs instead.
        CPopupLauncher::SetInstallProgressRunner([](CPopupLauncher& launcher)
                                                 { return launcher.RunNotAvailable(u"Install progress"); });
    }
    ~PopupScript()
    {
        CNotAvailablePopup::SetShownHook(nullptr);
        CPopupLauncher::SetInstallProgressRunner(nullptr);
    }
    std::vector<std::u16string> opened;
    std::vector<int> modalCount;

private:
    std::vector<int> m_results;
    size_t m_next = 0;
};

using Names = std::vector<std::u16string>;

// The launcher with the families these tests open, registered as the program's start registers them.
class Launcher : public ShellViews
{
protected:
    void SetUp() override
    {
        ShellViews::SetUp();
        RegisterImportPopups(GetPopupRegistry());
        RegisterInstallProgressPopups(GetPopupRegistry());
        RegisterPopups(GetPopupRegistry());
    }
    RECORDING_UI_PORT port;
};

// A device connected: the demo device, copied to a folder of the test's own.
class LauncherWithDevice : public Launcher
{
protected:
    void SetUp() override
    {
        Launcher::SetUp();
        const char* demo = std::getenv("QUORVEX_TEST_DEMO_DEVICE");
        ASSERT_NE(demo, nullptr);
        fs::copy(demo, device.Path() / "device", fs::copy_options::recursive);
        ::setenv("QUORVEX_DEMO_DEVICE_DIR", (device.Path() / "device").c_str(), 1);
        ZEVR_RestartDeviceManager();
        ASSERT_TRUE(windows_test::RunUntil(
            []
            {
                ZEVR_WaitForBackendIdle();
                return ZEVR_IsDeviceConnected() != 0;
            },
            10000));
    }
    void TearDown() override
    {
        ZEVR_WaitForBackendIdle();
        ZEVR_Shutdown();
        Launcher::TearDown();
    }
    TempDir device{"quorvex-shell-views"};
};

std::pair<uint32_t, uint32_t> g_closureArguments;

void RecordArguments(const unsigned char* arguments)
{
    uint32_t first = 0, second = 0;
    std::memcpy(&first, arguments, sizeof(first));
    std::memcpy(&second, arguments + sizeof(first), sizeof(second));
    g_closureArguments = {first, second};
}
} // namespace

TEST_F(Launcher, WithoutDeviceTheInstallStartsWithoutTheBackupQuestion)
{
    PopupScript script({3});
    EXPECT_EQ(launcher.AskMakeBackup(), 2);
    EXPECT_TRUE(script.opened.empty());
    EXPECT_EQ(launcher.StartInstall(), 3);
    EXPECT_EQ(script.opened, Names{u"Install progress"});
    EXPECT_EQ(script.modalCount, std::vector<int>{1});
    EXPECT_EQ(CModalCounter::GetCount(), 0);
}

TEST_F(LauncherWithDevice, InstallStartFollowsTheBackupAnswer)
{
    const struct
    {
        std::vector<int> results;
        int expected;
        Names opened;
        size_t wizardClosed;
    } cases[] = {
        // Cancel at the question: the wizard closes, nothing installs.
        {{0}, 0, {u"Make a backup"}, 1},
        // A backup first, and the backup wizard cancelled.
        {{1, 0}, 0, {u"Make a backup", u"Backup wizard"}, 1},
        // A backup first, then the install.
        {{1, 1, 6}, 6, {u"Make a backup", u"Backup wizard", u"Install progress"}, 0},
        // On without a backup.
        {{2, 4}, 4, {u"Make a backup", u"Install progress"}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.results));
        EventRecorder events({ZEV_EVENT_WIZARD_CLOSED});
        PopupScript script(c.results);
        EXPECT_EQ(launcher.StartInstall(), c.expected);
        EXPECT_EQ(script.opened, c.opened);
        EXPECT_EQ(events.Fired().size(), c.wizardClosed);
        EXPECT_EQ(CModalCounter::GetCount(), 0);
    }
}

TEST_F(Launcher, ImportNeedsADeviceAndChecksBackupSpaceOnlyWhenAsked)
{
    IMPORT_REQUEST request;
    request.folder = u"maps";
    request.files = {u"a.map"};
    int checks = 0;
    bool enough = false;
    CPopupLauncher::SetBackupSpaceCheck(
        [&]
        {
            ++checks;
            return enough;
        });
    // Ends each import popup once it is up with the next result, keeping the page it shows.
    std::vector<int> results = {5, 7};
    std::vector<int> pages;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout,
                     [&]
                     {
                         for (QWidget* w : QApplication::topLevelWidgets())
                         {
                             auto* popup = dynamic_cast<CPopupImportView*>(ui_qt::WindowOf(w));
                             if (popup == nullptr || !w->isVisible() || pages.size() >= results.size())
                                 continue;
                             auto* control =
                                 dynamic_cast<PopupImportControl*>(popup->GetViewPart().GetControl());
                             pages.push_back(control != nullptr ? control->GetPage() : -1);
                             popup->EndDialog(results[pages.size() - 1]);
                         }
                     });
    closer.start(20);

    g_pMainAppControl->SetDeviceConnected(false);
    request.checkBackupSpace = true;
    EXPECT_EQ(launcher.ShowPopupImport(request), 0);
    EXPECT_EQ(checks, 0);

    g_pMainAppControl->SetDeviceConnected(true);
    EXPECT_EQ(launcher.ShowPopupImport(request), 0);
    ASSERT_EQ(port.Messages().size(), 1u);
    EXPECT_EQ(port.Messages()[0].severity, 1);
    EXPECT_EQ(port.Messages()[0].caption, u"Warning");
    EXPECT_EQ(port.Messages()[0].text, u"There is not enough space on the disk for the backup!");
    EXPECT_TRUE(pages.empty());

    enough = true;
    EXPECT_EQ(launcher.ShowPopupImport(request), 5);
    request.checkBackupSpace = false;
    EXPECT_EQ(launcher.ShowPopupImport(request), 7);
    EXPECT_EQ(checks, 2);
    // After the space check the popup starts on page 0, which leads straight to the file list.
    EXPECT_EQ(pages, (std::vector<int>{PopupImportControl::PAGE_FILES, PopupImportControl::PAGE_FILES}));
    EXPECT_EQ(port.Messages().size(), 1u);
    CPopupLauncher::SetBackupSpaceCheck(nullptr);
    g_pMainAppControl->SetDeviceConnected(false);
}

TEST_F(Launcher, ProgramUpdateClosesTheProgramUnlessItEndsWithZero)
{
    CPopupLauncher::SetSelfUpdateCloseDelay(10);
    windows_test::MainWindow& main = windows_test::Main();
    const int closes = main.closes;
    std::vector<int> results = {0, 2, 1};
    std::vector<std::string> opened;
    SetPopupShownHook(
        [&](CMyModalDialog& popup, const char* name)
        {
            opened.push_back(name);
            popup.EndDialog(results[opened.size() - 1]);
        });

    EXPECT_EQ(launcher.ShowSelfUpdate(0, 0), 0);
    windows_test::Drain();
    EXPECT_EQ(main.closes, closes);
    EXPECT_FALSE(g_pMainAppControl->IsForceExit());

    for (int result : {2, 1})
    {
        EXPECT_EQ(launcher.ShowSelfUpdate(0, 0), result);
        EXPECT_TRUE(g_pMainAppControl->IsForceExit());
        // The close is posted, not sent: it arrives with the next messages.
        windows_test::Drain();
    }
    EXPECT_EQ(main.closes, closes + 2);
    SetPopupShownHook(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"selfupdate", "selfupdate", "selfupdate"}));
}

TEST_F(Launcher, PopupsWithoutTheirPageOpenTheStandInOwnedByTheMainWindow)
{
    PopupScript script({});
    // The backup side's popups come through hooks this program does not install.
    EXPECT_EQ(launcher.ShowPopupBackupWizard(0), 0);
    EXPECT_EQ(launcher.ShowCleanRestore(nullptr), 0);
    EXPECT_EQ(script.opened, (Names{u"Backup wizard", u"Clean restore"}));
    // So does a registry entry no family has filled.
    const auto about = std::exchange(GetPopupRegistry().about, nullptr);
    EXPECT_EQ(launcher.ShowAbout(), 0);
    GetPopupRegistry().about = about;
    EXPECT_EQ(script.opened.back(), u"About");
    // A close request ends an open stand-in as it ends every popup.
    CNotAvailablePopup::SetShownHook([](CNotAvailablePopup&)
                                     { ZEVR_FireEvent(nullptr, ZEV_EVENT_CLOSE_REQUESTED, 0, nullptr); });
    EXPECT_EQ(launcher.ShowCleanRestore(nullptr), 0);
    EXPECT_EQ(CModalCounter::GetCount(), 0);
}

TEST_F(Launcher, MessageBoxIsARealPopupThatEndsOnACloseRequest)
{
    int during = -1;
    QTimer::singleShot(50,
                       [&]
                       {
                           during = CModalCounter::GetCount();
                           ZEVR_FireEvent(nullptr, ZEV_EVENT_CLOSE_REQUESTED, 0, nullptr);
                       });
    EXPECT_EQ(launcher.ShowMessageBox(1, u"Title", u"Text", CMessageDialog::BUTTON_OK), 0);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(CModalCounter::GetCount(), 0);
}

TEST_F(Launcher, ClosureReachesTheUiThreadAsARegisteredCallThatRunsOnce)
{
    EventRecorder events({ZEV_EVENT_RUN_ON_UI_THREAD});
    unsigned char* closure = MakeUiThreadClosure(&RecordArguments, 7, 0xFFFFFFFFu);
    CPopupLauncher::PostToUiThread(closure);
    const std::vector<FIRED> fired = events.Fired();
    ASSERT_EQ(fired.size(), 1u);
    // The event carries the number of a registered call, not the block's address.
    EXPECT_NE(fired[0].first, reinterpret_cast<intptr_t>(closure));
    EXPECT_FALSE(RunUiClosure(reinterpret_cast<intptr_t>(closure)));
    // The receiver runs it once, which frees the block (the sanitizer build checks the free).
    EXPECT_TRUE(RunUiClosure(fired[0].first));
    EXPECT_EQ(g_closureArguments, (std::pair<uint32_t, uint32_t>{7, 0xFFFFFFFFu}));
    EXPECT_FALSE(RunUiClosure(fired[0].first));
    CPopupLauncher::PostToUiThread(nullptr);
    EXPECT_EQ(events.Fired().size(), 1u);
}

TEST_F(Launcher, WindowHandlesActOnTheMainWindowAndTheDocument)
{
    launcher.SetDocumentTitle(u"Device");
    EXPECT_EQ(std::u16string(doc->GetTitle().GetString()), u"Device");
    launcher.EnableMainWindow(false);
    EXPECT_FALSE(windows_test::Main().IsWindowEnabled());
    launcher.EnableMainWindow(true);
    EXPECT_TRUE(windows_test::Main().IsWindowEnabled());
    EXPECT_TRUE(launcher.SwitchToView(VIEW_SETTINGS, false, -1, false));
    EXPECT_EQ(launcher.GetCurrentViewId(), int(VIEW_SETTINGS));

    const int closes = windows_test::Main().closes;
    launcher.CloseUI(true);
    EXPECT_EQ(windows_test::Main().closes, closes + 1);
}
