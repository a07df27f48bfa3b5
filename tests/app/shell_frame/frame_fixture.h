// The main frame's tests: the program's module on a temporary registry, the
// default skin, one application object, and a frame per test made the way the
// program makes it (the application's main window), with a document-level
// controller for the version and the pending operations.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "backend/ipackage_state_manager.h"
#include "backend/zevr_config.h"
#include "framework/gcom_init.h"
#include "pages/sidebar/frame_bars_registration.h"
#include "shell/main_app_control.h"
#include "shell/main_frame.h"
#include "shell/module_exports.h"
#include "skin/skin_resources.h"
#include "temp_dir.h"
#include "ui/afx.h"
#include "ui_language.h"
#include "win32/registry_store.h"

namespace frame_test
{
inline std::filesystem::path DataDir()
{
    return std::filesystem::path(std::getenv("QUORVEX_SOURCE_DIR")) / "data";
}

// Runs the event loop until cond holds; false when it did not within the limit.
inline bool RunUntil(const std::function<bool()>& cond, int limitMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond())
    {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

inline void Drain(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A package-state manager whose install state the test sets.
class FakePackages final : public IPackageStateManager
{
public:
    bool installing = false;
    // A folder move, an import or a contacts download, which nothing stops.
    bool operation = false;
    int cancels = 0;
    bool IsInstallInProgress() override { return installing; }
    void CancelInstall() override { ++cancels, installing = false; }
    bool IsOperationInProgress() override { return operation; }
    void DumpPackageList(int) override {}
    PACKAGE_STATE* GetPackageState(uint32_t) override { return nullptr; }
    void GetDeviceSoftwares(std::map<std::u16string, DEVICE_SOFTWARE>&) override {}
};

class FrameTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static TempDir dir("quorvex-shell-frame");
        ::setenv("QUORVEX_RUNTIME_DIR", DataDir().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_FILE", (dir.Path() / "registry.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (dir.Path() / "machine.txt").c_str(), 1);
        std::ofstream(dir.Path() / "machine.txt") << "";
        win32::RegistryStoreReopen();
        AfxEnsureUiApplication();
        s_app = new CWinApp(u"shell_frame_tests");
        InitModule(GCOMInit());
        ZEVR_LoadConfig();
        ZEVR_LoadAreaConfig();
        ui_test::ApplyUiLanguage();
        s_previous = std::filesystem::current_path();
        std::filesystem::current_path(DataDir());
        s_skin = new CSkinResources(u"skin\\zevskin.json");
        g_SkinResources = s_skin;
        // The frame's bars, as the program's start registers them.
        RegisterFrameBars(GetFrameBars());
    }
    static void TearDownTestSuite()
    {
        g_SkinResources = nullptr;
        delete s_skin;
        std::filesystem::current_path(s_previous);
    }

    void SetUp() override
    {
        g_pMainAppControl = &m_control;
        CMainFrame::SetPackageStates(&m_packages);
    }
    void TearDown() override
    {
        m_frame.reset();
        EndQuit();
        CMainFrame::SetPackageStates(nullptr);
        g_pMainAppControl = nullptr;
    }

    // A frame as the program makes it: created, the application's main window, shown.
    CMainFrame& MakeFrame()
    {
        m_frame.reset();
        EndQuit();
        m_frame = std::make_unique<CMainFrame>();
        EXPECT_TRUE(m_frame->CreateFrame(u"Pellora"));
        s_app->m_pMainWnd = m_frame.get();
        m_frame->ShowWindow(SW_SHOW);
        Drain();
        return *m_frame;
    }
    // The end of the main window asks the application's loop to end; a run of the loop takes that
    // request, so that the next frame's loops run.
    static void EndQuit()
    {
        if (IsQuitPending())
            s_app->Run();
    }

    static inline CWinApp* s_app = nullptr;
    static inline CSkinResources* s_skin = nullptr;
    static inline std::filesystem::path s_previous;
    CMainAppControl m_control;
    FakePackages m_packages;
    std::unique_ptr<CMainFrame> m_frame;
};
} // namespace frame_test
