/*
 * Writes small configuration files, loads them and checks what comes back by section and key: the
 * stored type, the default for a missing key and the area file's override. Most tests go through
 * Load, which reads the main file and then the area file, and then through Read, whose fallback is
 * what a missing key returns. The later tests turn to the shipped store, the working and backup
 * folders, and the logger, which takes its sinks from the configuration loaded before it.
 */
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include "backend_fixture.h"
#include "baselib/debugtools/debug_logger.h"

namespace
{

class ConfigStoreTest : public BackendFixture
{
protected:
    // The area file is loaded after the main one, so a key present in both ends up with the area's
    // value. Without area text no area.cfg is written.
    void Load(const std::string& main, const std::string& area = "")
    {
        WriteFile(Dir() + "/runtime/config/backend.cfg", main);
        if (!area.empty())
            WriteFile(Dir() + "/runtime/config/area.cfg", area);
        mLoad = ZEVR_LoadConfig();
        ZEVR_LoadAreaConfig();
    }

    static RkVariant Read(const char* section, const char* key, const RkVariant& fallback)
    {
        return ZEVR_GetConfigData(section, key, fallback);
    }
    static RkVariant IntDefault(int value)
    {
        RkVariant variant;
        variant.SetInt(value);
        return variant;
    }

    // Holds the main file's result only; what the area load returns is not kept.
    ZEVSTATUS mLoad;
};

TEST_F(ConfigStoreTest, ValuesKeepTheTypeTheyWereStoredWith)
{
    // Quotes force a string, so "42" stays text while a bare -17 becomes an int. 8589934592 is 2
    // to the power 33, too wide for 32 bits, and so is stored as an INT64.
    Load("[s]\n"
         "text = \"skin\\zevskin.json\"\n"
         "bare = https://shop.example/a b\n"
         "quoted_number = \"42\"\n"
         "number = -17\n"
         "big = 8589934592\n"
         "real = 0.001\n"
         "flag = true\n"
         "%brand% = \"zev\"\n");
    // A null text skips the string comparison; the double and the bool are checked by value after
    // the loop.
    struct CASE
    {
        const char* key;
        uint32_t type;
        const char16_t* text;
    } cases[] = {
        {"text", RK_TYPE_STRING, u"skin\\zevskin.json"},
        {"bare", RK_TYPE_STRING, u"https://shop.example/a b"},
        {"quoted_number", RK_TYPE_STRING, u"42"},
        {"number", RK_TYPE_INT, u"-17"},
        {"big", RK_TYPE_INT64, u"8589934592"},
        {"real", RK_TYPE_DOUBLE, nullptr},
        {"flag", RK_TYPE_BOOL, nullptr},
        {"%brand%", RK_TYPE_STRING, u"zev"},
    };
    for (const CASE& c : cases)
    {
        // The fallback is an int, so a lost key would show up as the wrong type in every row but
        // "number", which is told apart by its text.
        RkVariant value = Read("s", c.key, IntDefault(5));
        EXPECT_EQ(value.GetType(), c.type) << c.key;
        if (c.text != nullptr)
        {
            EXPECT_EQ(value.AsString(), c.text) << c.key;
        }
    }
    EXPECT_EQ(Read("s", "number", IntDefault(5)).AsInt(), -17);
    EXPECT_DOUBLE_EQ(Read("s", "real", IntDefault(5)).AsDouble(), 0.001);
    EXPECT_TRUE(Read("s", "flag", IntDefault(0)).AsBool());
}

TEST_F(ConfigStoreTest, MissingKeysGiveTheDefaultAndMistypedValuesGiveZero)
{
    Load("[params]\nmap_rollover_coloroffset = twenty\n");
    // A text that is no number reads as 0, not as the default.
    EXPECT_EQ(Read("params", "map_rollover_coloroffset", IntDefault(20)).AsInt(), 0);
    EXPECT_EQ(Read("params", "missing", IntDefault(20)).AsInt(), 20);
    EXPECT_EQ(Read("nosection", "missing", IntDefault(3)).AsInt(), 3);
    RkStringVariant text(u"fallback");
    EXPECT_EQ(Read("params", "missing", text).AsString(), u"fallback");
    // Names compare exactly.
    EXPECT_EQ(Read("PARAMS", "map_rollover_coloroffset", IntDefault(20)).AsInt(), 20);
}

TEST_F(ConfigStoreTest, AreaFileOverridesAndMalformedLinesAreSkipped)
{
    // The third line has no equals sign. It is dropped without failing the load, and the key after
    // it is still read.
    Load("[web]\nlive_url = \"https://a.example/\"\nthis line is broken\nwebpage_home = \"plNewCover\"\n",
         "[web]\nlive_url = \"https://b.example/\"\n");
    EXPECT_TRUE(mLoad.Succeeded());
    EXPECT_EQ(Read("web", "live_url", RkStringVariant(u"")).AsString(), u"https://b.example/");
    EXPECT_EQ(Read("web", "webpage_home", RkStringVariant(u"")).AsString(), u"plNewCover");
}

TEST_F(ConfigStoreTest, MissingStoreFileLeavesOnlyDefaults)
{
    // The first load succeeds, so the failed second load must also drop the x.json it had read.
    Load("[design]\nskinfile = \"x.json\"\n");
    std::filesystem::remove(Dir() + "/runtime/config/backend.cfg");
    EXPECT_EQ(ZEVR_LoadConfig(), ZEVSTATUS(ZEVSTATUS_SYSTEM_ECONF_MISS));
    EXPECT_EQ(Read("design", "skinfile", RkStringVariant(u"skin\\zevskin.json")).AsString(),
              u"skin\\zevskin.json");
}

TEST_F(ConfigStoreTest, ShippedStoreHoldsTheProgramsSections)
{
    ::setenv("QUORVEX_RUNTIME_DIR", (std::string(std::getenv("QUORVEX_SOURCE_DIR")) + "/data").c_str(), 1);
    ASSERT_TRUE(ZEVR_LoadConfig().Succeeded());
    // The fallbacks here are empty or 0, unlike any expected value, so a key missing from the
    // shipped file fails the test.
    EXPECT_EQ(Read("design", "skinfile", RkStringVariant(u"")).AsString(), u"skin\\zevskin.json");
    EXPECT_EQ(Read("registry", "regpath_engine_full", RkStringVariant(u"")).AsString(),
              u"Software\\Quorvex\\engine\\");
    EXPECT_EQ(Read("design", "default_sidebar_width", IntDefault(0)).AsInt(), 190);
    EXPECT_DOUBLE_EQ(Read("params", "map_zoom_max", IntDefault(0)).AsDouble(), 0.7);
    EXPECT_EQ(Read("variables", "%brand%", RkStringVariant(u"")).AsString(), u"zev");
    EXPECT_EQ(Read("devices", "folder_1", RkStringVariant(u"")).AsString(), u"%demo_device%");
}

TEST_F(ConfigStoreTest, FoldersLieUnderTheXdgDataFolder)
{
    EXPECT_EQ(ZEVR_GetRuntimeDir(),
              std::u16string(u"") + std::u16string(Dir().begin(), Dir().end()) + u"/runtime");
    ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
    std::u16string working, backup;
    EXPECT_TRUE(ZEVR_GetWorkingDir(working).Succeeded());
    EXPECT_TRUE(ZEVR_GetBackupDir(backup).Succeeded());
    std::string xdg = Dir() + "/xdg/quorvex/";
    EXPECT_EQ(working, std::u16string(xdg.begin(), xdg.end()) + u"workingdir");
    EXPECT_EQ(backup, std::u16string(xdg.begin(), xdg.end()) + u"backups");
    EXPECT_EQ(ZEVR_GetBackupDir(), backup);
    // Nothing in this test makes the folder, so it has to exist as a result of the calls above.
    EXPECT_TRUE(std::filesystem::is_directory(Dir() + "/xdg/quorvex/workingdir/store/content"));
    EXPECT_EQ(ZEVR_WorkingDirWritable(), 1);
    // A probe file left behind under any name does not make the folder read-only.
    WriteFile(Dir() + "/xdg/quorvex/workingdir/.write_probe_" + std::to_string(::getpid()), "");
    EXPECT_EQ(ZEVR_WorkingDirWritable(), 1);
    EXPECT_EQ(ZEVR_CheckWorkingDirectory(), 1);
    EXPECT_EQ(ZEVR_CheckBackupDirectory(), 1);
}

TEST_F(ConfigStoreTest, LoggerTakesItsSinksFromTheDebugSection)
{
    if (DEBUG_LOGGER::GetInstance()->IsInited())
        GTEST_SKIP() << "the process's logger is configured once, by an earlier run";
    const std::string log = Dir() + "/backend.log";
    WriteFile(DeviceDir() + "/quorvex_device.txt", "format = 1\nswid = LOG-1\ndisplay_name = Logged\n");
    WriteConfig("[debug]\nlog_1 = \"" + log + "::5\"\n");
    // The order matters: the sinks come from the loaded configuration, and the logger must be
    // running before Start for the device's LOG-1 to reach the file.
    ZEVR_LoadConfig();
    ASSERT_TRUE(ZEVR_InitLogger().Succeeded());
    Start();
    Stop();
    // Lines still held by the logger have to be in the file before it is read.
    DebugLogFlushAll();
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("LOG-1"), std::string::npos) << text;
}

TEST_F(ConfigStoreTest, UnwritableWorkingFolderIsReported)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
    // Without the write bit the folder can be entered and read, but no file can be created in it.
    std::filesystem::permissions(Dir() + "/xdg/quorvex/workingdir",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(ZEVR_WorkingDirWritable(), 0);
    // The rights are given back so that the folder's contents can be removed afterwards.
    std::filesystem::permissions(Dir() + "/xdg/quorvex/workingdir", std::filesystem::perms::owner_all);
}

} // namespace
