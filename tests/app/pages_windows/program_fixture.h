// The program's module for the window tests: English pack (or the one
// $QUORVEX_UI_LANGUAGE names, ui_language.h), configuration, registry in a
// temporary folder (started once per process), and the default skin with its
// fonts for each suite that draws.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backend/zevr_config.h"
#include "controls/visual_manager.h"
#include "framework/gcom_init.h"
#include "shell/module_exports.h"
#include "skin/skin_resources.h"
#include "temp_dir.h"
#include "ui_language.h"
#include "win32/registry_store.h"
#include "windows_fixture.h"

namespace windows_test
{
inline std::filesystem::path DataDir()
{
    return std::filesystem::path(std::getenv("QUORVEX_SOURCE_DIR")) / "data";
}

inline void StartProgramOnce()
{
    static bool started = []
    {
        static TempDir dir("quorvex-pages-windows");
        ::setenv("QUORVEX_RUNTIME_DIR", DataDir().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_FILE", (dir.Path() / "registry.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (dir.Path() / "machine.txt").c_str(), 1);
        std::ofstream(dir.Path() / "machine.txt") << "";
        win32::RegistryStoreReopen();
        InitModule(GCOMInit());
        ZEVR_LoadConfig();
        ZEVR_LoadAreaConfig();
        Main();
        ui_test::ApplyUiLanguage();
        return true;
    }();
    (void)started;
}

// A suite whose windows draw from the default skin through the program's visual manager.
class SkinnedSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartProgramOnce();
        s_previous = std::filesystem::current_path();
        std::filesystem::current_path(DataDir());
        s_skin = new CSkinResources(u"skin\\zevskin.json");
        g_SkinResources = s_skin;
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
    }
    static void TearDownTestSuite()
    {
        g_SkinResources = nullptr;
        delete s_skin;
        s_skin = nullptr;
        std::filesystem::current_path(s_previous);
    }

    static inline CSkinResources* s_skin = nullptr;
    static inline std::filesystem::path s_previous;
};
} // namespace windows_test
