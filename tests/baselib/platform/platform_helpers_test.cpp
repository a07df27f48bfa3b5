/*
 * Runs the registry, device name and file opening helpers against a store in a temporary folder.
 * Two environment variables name the store's files, and the store is reopened after each change to
 * them, so no test touches the user's real settings. Failed reads are checked for what they leave
 * in the buffer as well as for their result.
 */
#include "baselib/platform/platform_helpers.h"

#include "baselib/debugtools/assert.h"
#include "temp_dir.h"
#include "win32/registry_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// A registry store of the test's own in a temporary folder.
class PlatformHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QUORVEX_REGISTRY_FILE", (dir.Path() / "user.sqlite3").c_str(), 1);
        std::ofstream(dir.Path() / "machine.txt") << "";
        ::setenv("QUORVEX_REGISTRY_MACHINE_FILE", (dir.Path() / "machine.txt").c_str(), 1);
        // Has to follow both setenv calls, since the store is to be opened on the paths they name.
        win32::RegistryStoreReopen();
    }
    void TearDown() override
    {
        ::unsetenv("QUORVEX_REGISTRY_FILE");
        ::unsetenv("QUORVEX_REGISTRY_MACHINE_FILE");
        // Runs while the folder still exists: the dir member is destroyed only after TearDown.
        win32::RegistryStoreReopen();
    }
    TempDir dir;
};
} // namespace

TEST_F(PlatformHelpersTest, RegistryValuesRoundTrip)
{
    const char16_t* key = u"Software\\Quorvex\\Test";
    EXPECT_TRUE(RegistryWriteDword(HKEY_CURRENT_USER, key, u"count", 42));
    EXPECT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, key, u"name", u"Atlas"));
    EXPECT_TRUE(RegistryWriteByte(HKEY_CURRENT_USER, key, u"flag", 7));
    DWORD value = 0;
    EXPECT_TRUE(RegistryReadDword(HKEY_CURRENT_USER, key, u"count", &value));
    EXPECT_EQ(value, 42u);
    unsigned char byte = 0;
    EXPECT_TRUE(RegistryReadByte(HKEY_CURRENT_USER, key, u"flag", &byte));
    EXPECT_EQ(byte, 7);
    // Filled with x so that old content cannot pass for a result. The limit of 7 leaves one of the
    // eight elements spare.
    char16_t text[8] = {u'x', u'x', u'x', u'x'};
    EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, key, u"name", text, 7));
    EXPECT_EQ(std::u16string(text), u"Atlas");
    // A value longer than the buffer is not read at all, and never written past it.
    EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, key, u"name", text, 3));
    EXPECT_EQ(text[0], 0);
    // Makes the buffer non-empty again, so the next check proves that a missing value empties it
    // too.
    text[0] = u'x';
    EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, key, u"missing", text, 3));
    EXPECT_EQ(text[0], 0);
    // The machine root is read-only here.
    EXPECT_FALSE(RegistryWriteDword(u"value", 1));
    char narrow[8] = "zz";
    // The machine file was created empty, so the read fails, and the "zz" must be gone afterwards.
    EXPECT_FALSE(RegistryReadString(u"value", narrow, 7));
    EXPECT_EQ(narrow[0], 0);
}

TEST_F(PlatformHelpersTest, DeviceNamesAndFiles)
{
    char16_t name[32];
    DefaultDeviceName(name);
    EXPECT_EQ(std::u16string(name), u"DefaultDeviceName");
    DefaultDeviceId(name);
    EXPECT_EQ(std::u16string(name).size(), 12u);
    ASSERTION_CAPTURE capture;
    // A null buffer is reported by one assertion, and the call still returns.
    DefaultDeviceName(nullptr);
    EXPECT_EQ(capture.Count(), 1u);

    const std::string path = (dir.Path() / "f.txt").string();
    std::u16string wide(path.begin(), path.end());
    // Leading spaces in the mode are skipped, so this opens the file for writing and creates it.
    FILE* file = OpenFileWide(wide.c_str(), u"  w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The file exists by now, so the null result comes from the overlong mode and not from a
    // missing file.
    EXPECT_EQ(OpenFileWide(wide.c_str(), u"rrrrrrr"), nullptr);
}
