// The program's own data/: its configuration store holds every key of the
// table with the table's default, and its English pack loads and translates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "backend/zevr.h"
#include "backend/zevr_config.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/registration/factorymanager.h"
#include "framework/gcom_init.h"
#include "shell/config_keys.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "shell/module_exports.h"
#include "temp_dir.h"
#include "win32/registry_store.h"

namespace
{

class RealData : public ::testing::Test
{
protected:
    // The order matters: the variables must name the new paths before the registry store is
    // reopened, and the module must be up before the two configuration loads. QUORVEX_SOURCE_DIR
    // has to be set, since its value goes straight into a std::string.
    static void SetUpTestSuite()
    {
        // Static, so the folder outlives this function and the paths in the environment stay valid
        // for every test of the suite.
        static TempDir dir("quorvex-real-data");
        ::setenv("QUORVEX_RUNTIME_DIR", (std::string(std::getenv("QUORVEX_SOURCE_DIR")) + "/data").c_str(),
                 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_FILE", (dir / "registry.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (dir / "machine.txt").c_str(), 1);
        // An empty machine file, so the registry brings in no machine-wide values of its own.
        std::ofstream(dir / "machine.txt") << "";
        win32::RegistryStoreReopen();
        // The program's start: the module takes the repository and its services.
        InitModule(GCOMInit());
        ZEVR_LoadConfig();
        ZEVR_LoadAreaConfig();
    }
};

TEST_F(RealData, EveryConfigurationKeyIsStoredWithItsDefault)
{
    size_t count = 0;
    // Fills count by reference along with returning the table, so it has to run before the loop
    // reads count.
    const CONFIG_KEY* keys = GetConfigKeys(count);
    for (size_t i = 0; i < count; ++i)
    {
        const CONFIG_KEY& k = keys[i];
        // Read with a default the store cannot hold: a missing key shows.
        switch (k.type)
        {
        case CONFIG_TYPE::Text:
            EXPECT_EQ(CMainAppControl::GetConfigString(k.section, k.key, u"\x01"), std::u16string(k.text))
                << k.section << "/" << k.key;
            break;
        case CONFIG_TYPE::Bool:
            // A bool has no impossible value, so the default passed in is the opposite of the
            // expected one. For a key whose number is 1 the default is false and true must come
            // back.
            EXPECT_EQ(CMainAppControl::GetConfigBool(k.section, k.key, k.number == 0), k.number != 0)
                << k.section << "/" << k.key;
            break;
        case CONFIG_TYPE::Int:
            // The table keeps its numbers as double, so the expected value is cast to int for the
            // comparison.
            EXPECT_EQ(CMainAppControl::GetConfigInt(k.section, k.key, -77777), int(k.number))
                << k.section << "/" << k.key;
            break;
        case CONFIG_TYPE::Double:
            EXPECT_DOUBLE_EQ(CMainAppControl::GetConfigDouble(k.section, k.key, -77777.5), k.number)
                << k.section << "/" << k.key;
            break;
        }
    }
}

TEST_F(RealData, TheEnglishPackLoadsAndTranslatesWithBranding)
{
    // A key that is no English text itself: only the pack can answer it.
    EXPECT_EQ(
        std::u16string(CMainAppControl::TranslateText(u"ROOTSW_POSTINSTALL_INSTRUCTION")),
        u"To finish the update, disconnect your device, start the navigation software once and close it "
        u"again. Then connect the device to Pellora again.");
    // The "{:" and ":}" marks are gone from the result and %product% has become the product name.
    // The next check shows that a text which already contains the name comes back unchanged.
    EXPECT_EQ(std::u16string(CMainAppControl::TranslateText(u"{:Welcome to %product%:}")),
              u"Welcome to Pellora");
    EXPECT_EQ(std::u16string(CMainAppControl::TranslateText(u"Restarting Pellora")), u"Restarting Pellora");
    const LanguagePack* english = Localization::GetInstance().GetActiveLocalization();
    // An ASSERT, as the pointer is dereferenced on the lines that follow.
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->name, u"English");
    EXPECT_EQ(english->lcid, 2057);
    EXPECT_EQ(english->languageKey, u"ENG");
    EXPECT_EQ(english->version, 1u);
    EXPECT_EQ(english->contentId, 4101u);
    std::u16string size;
    // 1536 / 1024 = 1.5, so the size is counted in steps of 1024 and keeps one decimal here.
    EXPECT_EQ(CMainAppControl::FormatSize(size, 1536, 0), u"1.5 KB");
}

} // namespace
