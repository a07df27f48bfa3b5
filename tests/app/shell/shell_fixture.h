/*
 * Sets up the environment once before the tests run, then lets each test shape it: WritePack puts
 * language packs into the folders and SetLanguage stores the wanted language in the registry. The
 * test sources that include this header share one ShellEnvironment through Instance, which gives
 * them the same folders.
 */
#pragma once
// One runtime folder, working folder and registry store for the whole test
// program (the framework's "app" file system keeps the runtime folder it
// started with), with helpers that write language packs into them, and a log
// sink that keeps the lines for the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/registration/factorymanager.h"
#include "framework/gcom_init.h"
#include "log_lines.h"
#include "registry/iregistry.h"
#include "shell/module_exports.h"
#include "temp_dir.h"
#include "utf16_text.h"
#include "win32/registry_store.h"
#include "zip_writer.h"

class CAPTURE_SINK : public LOG_LINES
{
public:
    CAPTURE_SINK() : LOG_LINES("capture") {}
};

// Filled by position in brace lists, so the order of the fields matters; the last three may be
// left out.
struct PACK
{
    std::string languageKey;
    std::string lcid; // hexadecimal digits, as the packs write them
    std::u16string dictionary;
    int version = 1;
    int contentId = 0;
    // Written only as the EULA_File entry of info.ini; no such file is added to the zip.
    std::string licence = "english.rtf";
};

// The environment variables come first, then the files, and InitModule last, so that the module
// starts on the test's own folders.
class ShellEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ::setenv("QUORVEX_RUNTIME_DIR", Runtime().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_FILE", (mDir / "registry.sqlite3").c_str(), 1);
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (mDir / "machine.txt").c_str(), 1);
        std::ofstream(mDir / "machine.txt") << "";
        win32::RegistryStoreReopen();
        // Also creates the config folder above it, which the next statement needs because a stream
        // creates no folders.
        std::filesystem::create_directories(PackFolder());
        // The brand here is "zev", as in the pack folder's name; the branding file below gives
        // translated texts the name Quorvex instead.
        std::ofstream(Runtime() + "/config/system.cfg") << "[variables]\n%brand% = \"zev\"\n";
        const std::vector<uint8_t> branding = Utf16LeWithBom(u"%brand%=Quorvex\r\n");
        std::ofstream(PackFolder() + "/branding.ini", std::ios::binary)
            .write(reinterpret_cast<const char*>(branding.data()), std::streamsize(branding.size()));
        // The program's start: the module takes the repository and its services.
        InitModule(GCOMInit());
        (new CAPTURE_SINK())->Register();
    }
    static std::string Runtime() { return (Dir() / "runtime").string(); }
    static std::string PackFolder() { return Runtime() + "/config/localization/zev"; }
    // Lies under the data folder that SetUp names in XDG_DATA_HOME.
    static std::string WorkingPackFolder()
    {
        return (Dir() / "data/quorvex/workingdir/config/localization").string();
    }
    static const TempDir& Dir() { return Instance()->mDir; }
    // Allocated with new because GoogleTest takes ownership of a registered environment and
    // deletes it.
    static ShellEnvironment* Instance()
    {
        static ShellEnvironment* environment = new ShellEnvironment();
        return environment;
    }

private:
    TempDir mDir{"quorvex-shell"};
};

// Writes or replaces a pack. Key, lcid and licence are widened character by character, which suits
// ASCII only. A failed assertion leaves this function but not the calling test.
inline void WritePack(const std::string& path, const PACK& pack)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::u16string info = u"[INFO]\r\nlanguagekey=" +
                          std::u16string(pack.languageKey.begin(), pack.languageKey.end()) + u"\r\nname=" +
                          std::u16string(pack.languageKey.begin(), pack.languageKey.end()) + u"\r\nlcid=" +
                          std::u16string(pack.lcid.begin(), pack.lcid.end()) + u"\r\nEULA_File=" +
                          std::u16string(pack.licence.begin(), pack.licence.end()) + u"\r\n";
    // Unlike the other two entries, this one is stored as plain bytes, not as UTF-16.
    std::string content = "version = " + std::to_string(pack.version) +
                          "\ncontent_id = " + std::to_string(pack.contentId) + "\n";
    ASSERT_TRUE(WriteZip(path, {{"info.ini", Utf16LeWithBom(info)},
                                {"i18n/Dictionary.lang", Utf16LeWithBom(pack.dictionary)},
                                {"content.zev", Bytes(content)}}));
}

// Takes the lcid as a number, 0x407 for a pack that says "407". It only stores the value; a test
// using the shared cache must still call ClearTranslationCache or OnLanguageChanged.
inline void SetLanguage(DWORD lcid)
{
    AUTOGCOM<IREGISTRY> registry;
    ASSERT_TRUE(registry);
    ASSERT_TRUE(registry->SetDWORD(u"Software\\Quorvex\\Pellora", u"lang", lcid));
}
