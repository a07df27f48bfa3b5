// The caption renderer's translation modes, with the program's English pack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "backend/zevr_config.h"
#include "framework/gcom_init.h"
#include "shell/main_app_control.h"
#include "shell/module_exports.h"
#include "skin/pellora_text_renderer.h"
#include "temp_dir.h"
#include "win32/registry_store.h"

namespace
{
// Compares the text a renderer will show with the key it was given and with the program's own
// translation of that key. The suite's set-up runs once for both tests: it points the runtime,
// data and registry paths at known places, reopens the registry, then starts the module and loads
// the configuration. Each test makes its own renderers, because a renderer remembers its last
// text.
class RendererTranslation : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Static, so the folder outlives this function; the registry files in it are still needed
        // while the tests run.
        static TempDir dir("quorvex-renderer-texts");
        ::setenv("QUORVEX_RUNTIME_DIR", (std::string(std::getenv("QUORVEX_SOURCE_DIR")) + "/data").c_str(),
                 1);
        ::setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_FILE", (dir.Path() / "registry.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (dir.Path() / "machine.txt").c_str(), 1);
        std::ofstream(dir.Path() / "machine.txt") << "";
        // Has to follow the environment changes, so that the store opens the files they name.
        win32::RegistryStoreReopen();
        InitModule(GCOMInit());
        ZEVR_LoadConfig();
        ZEVR_LoadAreaConfig();
    }
};

constexpr const char16_t* kKey = u"ROOTSW_POSTINSTALL_INSTRUCTION";
} // namespace

TEST_F(RendererTranslation, KeysModeTranslatesOnlyMarkedTexts)
{
    const std::u16string translated = CMainAppControl::TranslateText(kKey);
    // Without a real translation the key and its translated text would be equal, and the checks
    // below could not tell the modes apart.
    ASSERT_NE(std::u16string(kKey), translated);

    CPelloraTextRenderer r;
    r.SetText(kKey, CPelloraTextRenderer::kTranslateKeys);
    EXPECT_EQ(std::u16string(kKey), r.GetDisplayText());

    // A new mode alone does not make the renderer take the same text again, which is why the mode
    // 0 check below needs a fresh one.
    r.SetText(kKey, 0);
    EXPECT_EQ(std::u16string(kKey), r.GetDisplayText()) << "same text, same language: nothing changes";

    CPelloraTextRenderer any;
    any.SetText(kKey, 0);
    EXPECT_EQ(translated, any.GetDisplayText());

    CPelloraTextRenderer marked;
    // The "{:" and ":}" marks ask for translation in this mode and do not appear in the result.
    marked.SetText((u"{:" + std::u16string(kKey) + u":}").c_str(), CPelloraTextRenderer::kTranslateKeys);
    EXPECT_EQ(translated, marked.GetDisplayText());

    // Empty texts are never translated.
    CPelloraTextRenderer empty;
    empty.SetText(u"", 0);
    EXPECT_EQ(std::u16string(), empty.GetDisplayText());
}

TEST_F(RendererTranslation, LanguageChangeTranslatesAgainOnTheNextText)
{
    CPelloraTextRenderer r;
    r.SetText(kKey, CPelloraTextRenderer::kTranslateKeys);
    EXPECT_EQ(std::u16string(kKey), r.GetDisplayText());
    // The same text in mode 0 is taken again only once the language changed.
    r.SetText(kKey, 0);
    EXPECT_EQ(std::u16string(kKey), r.GetDisplayText());
    // The language itself stays the same. The notice alone is enough to make the next SetText
    // translate a text it already holds.
    CMainAppControl::OnLanguageChanged();
    r.SetText(kKey, 0);
    EXPECT_EQ(std::u16string(CMainAppControl::TranslateText(kKey)), r.GetDisplayText());
}
