// Set-up shared by the skinned-control tests: the Qt application, the module
// with the program's data folder (translations, configuration), the default
// skin's resources, and a parent window that answers the tooltip message.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backend/zevr_config.h"
#include "controls/pellora_tooltip.h"
#include "framework/gcom_init.h"
#include "shell/module_exports.h"
#include "skin/skin_resources.h"
#include "temp_dir.h"
#include "ui/afx.h"
#include "ui_language.h"
#include "win32/registry_store.h"

namespace controls_test
{
// The program's data folder.
inline std::filesystem::path DataDir()
{
    return std::filesystem::path(std::getenv("QUORVEX_SOURCE_DIR")) / "data";
}

// Links the tests click: one to a web page, one to a local file, one to another scheme.
constexpr const char* kLinksConfig = "[links]\n"
                                     "help = \"https://example.com/help\"\n"
                                     "local = \"file:///etc/passwd\"\n"
                                     "script = \"javascript:alert(1)\"\n";

// Starts everything once per process: the module over the program's data
// folder, whose configuration is read with the links above added.
inline void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    AfxEnsureUiApplication();
    static TempDir dir("quorvex-controls");
    const std::filesystem::path data = DataDir();
    ::setenv("QUORVEX_RUNTIME_DIR", data.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
    ::setenv("QUORVEX_REGISTRY_FILE", (dir.Path() / "registry.sqlite3").c_str(), 1);
    ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (dir.Path() / "machine.txt").c_str(), 1);
    std::ofstream(dir.Path() / "machine.txt") << "";
    win32::RegistryStoreReopen();
    InitModule(GCOMInit());
    // The configuration comes from a copy with the links; everything else from the data folder.
    const std::filesystem::path runtime = dir.Path() / "runtime";
    std::filesystem::create_directories(runtime / "config");
    std::filesystem::copy_file(data / "config" / "backend.cfg", runtime / "config" / "backend.cfg");
    std::ofstream(runtime / "config" / "backend.cfg", std::ios::app) << "\n" << kLinksConfig;
    ::setenv("QUORVEX_RUNTIME_DIR", runtime.c_str(), 1);
    ZEVR_LoadConfig();
    ::setenv("QUORVEX_RUNTIME_DIR", data.c_str(), 1);
    ZEVR_LoadAreaConfig();
    ui_test::ApplyUiLanguage();
    // The skin names its files relative to the program folder.
    std::filesystem::current_path(data);
    g_SkinResources = new CSkinResources();
}

// Runs the event loop until cond holds; false when it did not within the limit.
inline bool RunUntil(const std::function<bool()>& cond, int limitMs = 8000)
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

// A top-level window that records the commands and tooltip messages its children send.
class RecordingParent : public CWnd
{
public:
    struct COMMAND
    {
        UINT id;
        UINT code;
        HWND from;
    };
    std::vector<COMMAND> commands;
    std::vector<WPARAM> hideTooltips;

    BOOL Make(int w = 400, int h = 300)
    {
        return CreateEx(0, u"ControlsTest", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, w, h), nullptr, 0);
    }

protected:
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        commands.push_back({LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l)});
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == PLM_HIDETOOLTIP)
        {
            hideTooltips.push_back(wParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
} // namespace controls_test
