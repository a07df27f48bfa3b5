/*
 * Tests file access through roots: folders on disk, zip archives, and named file systems that
 * stack several roots by priority. A factory opens each root, a root hands out files, listings and
 * entries, and the caller owns all of them, which is why they go straight into unique_ptr. Each
 * test writes its input into its own temporary folder and reads it back through the interfaces.
 * The last test puts localisation and configuration on top, reading both from a zip mounted in the
 * "app" file system. Mounting does not take ownership, so roots are unmounted before they are
 * destroyed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/ifilesys.h"
#include "baselib/lumcore/ilocalization.h"
#include "baselib/lumcore/isysconfig.h"
#include "framework/gcom_init.h"
#include "temp_dir.h"
#include "utf16_text.h"
#include "zip_writer.h"

namespace
{

class FrameworkFiles : public ::testing::Test
{
protected:
    // Runs before the first fixture object is built, so the global pointer is set by the time the
    // mFactory member is constructed.
    static void SetUpTestSuite() { g_pRepository = GCOMInit(); }
    // A fatal failure in SetUp skips the test body, so the tests can use mFactory without checking
    // it.
    void SetUp() override { ASSERT_TRUE(mFactory); }
    static WSTRING Wide(const std::string& text) { return Utf8ToWide(CSTRING(text.c_str())); }
    // Makes missing parent folders first, so "sub/b.zvl" works in an empty directory. Binary mode
    // keeps "\r\n" exactly as given, which the line lengths below rely on.
    void WriteFile(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories((mDir / name).parent_path());
        std::ofstream(mDir / name, std::ios::binary) << text;
    }
    // Collects the rest of the file in pieces of at most 7 bytes, so a longer text takes several
    // reads. A result of 0 or below ends the loop, which means a read error looks like the end of
    // the file.
    std::string ReadAll(IROOT_FILE* file)
    {
        std::string text;
        char chunk[7];
        int64_t got;
        while ((got = file->Read(chunk, sizeof chunk)) > 0)
            text.append(chunk, size_t(got));
        return text;
    }
    IROOTDIR* OpenFolder() { return mFactory->OpenDirectory(Wide(mDir.String()), 1, 0, 0); }

    TempDir mDir;
    AUTOGCOM<IROOTDIR_FACTORY> mFactory;
};

TEST_F(FrameworkFiles, FolderRootReadsWritesAndListsInsideItself)
{
    WriteFile("a.txt", "one\r\ntwo\nthree");
    WriteFile("sub/b.zvl", "x");
    std::unique_ptr<IROOTDIR> root(OpenFolder());
    ASSERT_TRUE(root);

    std::unique_ptr<IROOT_FILE> file(root->OpenFile("a.txt", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    ASSERT_TRUE(file);
    CSTRING line;
    // The return value counts the bytes consumed, line end included, while the text comes without
    // it: "one\r\n" is 5, "two\n" is 4, and the last line without an ending is 5. After that the
    // result falls below 1.
    EXPECT_EQ(file->ReadLine(line), 5);
    EXPECT_STREQ(line.c_str(), "one");
    EXPECT_EQ(file->ReadLine(line), 4);
    EXPECT_STREQ(line.c_str(), "two");
    EXPECT_EQ(file->ReadLine(line), 5);
    EXPECT_STREQ(line.c_str(), "three");
    EXPECT_LT(file->ReadLine(line), 1);
    // The file was opened for reading, so writing reports -1.
    EXPECT_EQ(file->Write("z", 1), -1);

    // Flags 4 keeps what is there; flags 2 empties the file.
    std::unique_ptr<IROOT_FILE> keep(root->OpenFile("log.zvl", ROOT_FILE_MODE_WRITE, ROOT_FILE_FLAGS_KEEP));
    ASSERT_TRUE(keep);
    keep->Write("abc", 3);
    // The new file is opened before reset deletes the old object, so for a moment both are open.
    // By the time Seek asks for the end, the old one is gone and its 3 bytes must be in the file.
    keep.reset(root->OpenFile("log.zvl", ROOT_FILE_MODE_WRITE, ROOT_FILE_FLAGS_KEEP));
    EXPECT_EQ(keep->Seek(0, ROOT_SEEK_END), 3);
    keep->Write("d", 1);
    EXPECT_TRUE(keep->Flush());
    EXPECT_EQ(keep->GetSize(), 4);
    // Opening empties the file while the previous object still exists; the Flush above has already
    // written out what that object held.
    keep.reset(root->OpenFile("log.zvl", ROOT_FILE_MODE_WRITE, ROOT_FILE_FLAGS_CREATE));
    EXPECT_EQ(keep->GetSize(), 0);
    keep.reset();

    std::unique_ptr<DIR_LISTING> listing(root->Enumerate(".", "*.zvl"));
    ASSERT_TRUE(listing);
    // One hit, not two: the pattern leaves out a.txt, and the listing does not descend to
    // sub/b.zvl.
    ASSERT_EQ(listing->size(), 1u);
    EXPECT_EQ(listing->begin()->name.GetWString(), WSTRING(u"log.zvl"));
    listing.reset(root->Enumerate("sub", "*"));
    ASSERT_EQ(listing->size(), 1u);
    // The relative path starts at the root, not at the folder that was listed.
    EXPECT_EQ(listing->begin()->relativePath.GetWString(), WSTRING(u"sub/b.zvl"));

    std::unique_ptr<DIR_ENTRY> entry(root->FindEntry("sub"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->word, ROOT_ENTRY_FOLDER);
    EXPECT_TRUE(root->DeleteFile("log.zvl"));
    // DeleteFile refuses a folder. DeleteEntry takes it together with its content, as "sub" still
    // holds b.zvl.
    EXPECT_FALSE(root->DeleteFile("sub"));
    EXPECT_TRUE(root->DeleteEntry("sub"));
    EXPECT_FALSE(std::filesystem::exists(mDir / "sub"));
}

TEST_F(FrameworkFiles, NamesThatLeaveTheRootAreRefused)
{
    std::filesystem::create_directories(mDir / "inner");
    // The file really exists one level above the root, so a null result below means the name was
    // refused and not merely that nothing was found.
    WriteFile("secret.txt", "s");
    std::unique_ptr<IROOTDIR> root(mFactory->OpenDirectory(Wide((mDir / "inner").string()), 1, 0, 0));
    ASSERT_TRUE(root);
    // A direct climb, a climb hidden behind a subfolder ("a/.." cancels out and leaves
    // "../secret.txt"), an absolute path, and the empty name.
    for (const char* name : {"../secret.txt", "a/../../secret.txt", "/etc/passwd", ""})
    {
        EXPECT_EQ(root->OpenFile(name, ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING), nullptr) << name;
        EXPECT_EQ(root->FindEntry(name), nullptr) << name;
        EXPECT_FALSE(root->DeleteEntry(name)) << name;
    }
    EXPECT_EQ(root->Enumerate("..", "*"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(mDir / "secret.txt"));
}

TEST_F(FrameworkFiles, DirectoryRootsForReadingNeedTheFolderAndForWritingMakeIt)
{
    EXPECT_EQ(mFactory->OpenDirectory(Wide((mDir / "missing").string()), 1, 0, 0), nullptr);
    // Neither "logs" nor "new" exists yet, so the writing root has to create both levels. The same
    // request for reading, above, returns null and creates nothing.
    std::unique_ptr<IROOTDIR> made(mFactory->OpenDirectory(Wide((mDir / "logs/new").string()), 0, 1, 0));
    EXPECT_TRUE(made);
    EXPECT_TRUE(std::filesystem::is_directory(mDir / "logs/new"));
}

TEST_F(FrameworkFiles, ZipRootServesItsEntriesAndHidesUnsafeOnes)
{
    ASSERT_TRUE(WriteZip((mDir / "pack.zip").string(), {{"info.ini", Bytes("info")},
                                                        {"i18n/Dictionary.lang", Bytes("dict")},
                                                        {"../evil.txt", Bytes("evil")},
                                                        {"/abs.txt", Bytes("abs")}}));
    WriteFile("broken.zip", "not a zip at all");
    std::unique_ptr<IROOTDIR> folder(OpenFolder());
    std::unique_ptr<IROOT_FILE> zipFile(
        folder->OpenFile("pack.zip", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    // The archive is opened over a file the test still owns. Locals are destroyed in reverse
    // order, so the archive goes before the file it was opened from.
    std::unique_ptr<IROOTDIR> zip(mFactory->OpenArchive(zipFile.get(), u"pack.zip"));
    ASSERT_TRUE(zip);
    EXPECT_TRUE(zip->IsArchive());

    std::unique_ptr<IROOT_FILE> inner(
        zip->OpenFile("i18n/Dictionary.lang", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    ASSERT_TRUE(inner);
    EXPECT_EQ(ReadAll(inner.get()), "dict");
    // An archive is read-only: opening for writing gives null even for an entry that exists, and
    // DeleteFile below fails as well.
    EXPECT_EQ(zip->OpenFile("info.ini", ROOT_FILE_MODE_WRITE, ROOT_FILE_FLAGS_CREATE), nullptr);
    EXPECT_EQ(zip->OpenFile("../evil.txt", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING), nullptr);
    // Unsafe entries are not served under a shortened name either: neither "evil.txt" nor
    // "abs.txt" leads to them.
    EXPECT_EQ(zip->OpenFile("evil.txt", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING), nullptr);
    EXPECT_EQ(zip->OpenFile("abs.txt", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING), nullptr);

    std::unique_ptr<DIR_LISTING> top(zip->Enumerate(".", "*"));
    ASSERT_TRUE(top);
    ASSERT_EQ(top->size(), 2u); // info.ini and the folder i18n
    // The zip was given no entry for the folder i18n itself; it shows up in the listing above
    // because this file's path contains it.
    std::unique_ptr<DIR_ENTRY> dictionary(zip->FindEntry("i18n/Dictionary.lang"));
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->size, 4u);
    EXPECT_FALSE(zip->DeleteFile("info.ini"));

    std::unique_ptr<IROOT_FILE> brokenFile(
        folder->OpenFile("broken.zip", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    // Damaged content and a missing file both end in a null root.
    EXPECT_EQ(mFactory->OpenArchive(brokenFile.get(), u"broken.zip"), nullptr);
    EXPECT_EQ(mFactory->OpenArchive(nullptr, u"none"), nullptr);
}

TEST_F(FrameworkFiles, AnEmptyZipEntryReadsAsNoBytes)
{
    // A language pack whose "content.zev" is empty once made the read copy from a null pointer.
    ASSERT_TRUE(WriteZip((mDir / "pack.zip").string(), {{"content.zev", {}}}));
    std::unique_ptr<IROOTDIR> folder(OpenFolder());
    std::unique_ptr<IROOT_FILE> zipFile(
        folder->OpenFile("pack.zip", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    std::unique_ptr<IROOTDIR> zip(mFactory->OpenArchive(zipFile.get(), u"pack.zip"));
    ASSERT_TRUE(zip);
    std::unique_ptr<IROOT_FILE> inner(
        zip->OpenFile("content.zev", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    ASSERT_TRUE(inner);
    char buffer[16];
    // An empty entry still opens; 0 here means the end of the data, not a failure.
    EXPECT_EQ(inner->Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(inner->GetSize(), 0);
}

TEST_F(FrameworkFiles, FileSystemServesTheHighestPriorityAndTheLatestOfEqualOnes)
{
    WriteFile("low/x.txt", "low");
    WriteFile("low/only_low.txt", "l");
    WriteFile("high/x.txt", "high");
    WriteFile("later/x.txt", "later");
    AUTOGCOM<IFILESYS> files;
    // A file system is created or found by name and stays the same object for that name. A name
    // used only here keeps these mounts apart from those in "app".
    IFILESYSTEM* system = files->GetFileSystem("priorities-test");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(files->GetFileSystem("priorities-test"), system);
    std::unique_ptr<IROOTDIR> low(mFactory->OpenDirectory(Wide((mDir / "low").string()), 1, 0, 0));
    std::unique_ptr<IROOTDIR> high(mFactory->OpenDirectory(Wide((mDir / "high").string()), 1, 0, 0));
    std::unique_ptr<IROOTDIR> later(mFactory->OpenDirectory(Wide((mDir / "later").string()), 1, 0, 0));
    EXPECT_TRUE(system->Mount(high.get(), 100));
    // Mounted after "high" on purpose: if the latest mount simply won, "x.txt" would now read
    // "low".
    EXPECT_TRUE(system->Mount(low.get(), 10));
    // Mounting a root that is already mounted is refused.
    EXPECT_FALSE(system->Mount(low.get(), 10));
    auto read = [&](const char* name)
    {
        std::unique_ptr<IROOT_FILE> file(
            system->OpenFile(name, ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
        return file ? ReadAll(file.get()) : std::string("-");
    };
    EXPECT_EQ(read("x.txt"), "high");
    EXPECT_EQ(read("only_low.txt"), "l");
    // Same priority as "high", so the order of mounting decides and the later root wins.
    EXPECT_TRUE(system->Mount(later.get(), 100));
    EXPECT_EQ(read("x.txt"), "later");
    std::unique_ptr<DIR_LISTING> listing(system->Enumerate(".", "*.txt"));
    ASSERT_TRUE(listing);
    // The listing merges the three roots by name: "x.txt" occurs in each but counts once, and
    // "only_low.txt" makes two.
    EXPECT_EQ(listing->size(), 2u);
    EXPECT_TRUE(system->Unmount(later.get()));
    EXPECT_TRUE(system->Unmount(high.get()));
    EXPECT_FALSE(system->Unmount(high.get()));
    EXPECT_EQ(read("x.txt"), "low");
    // The file system outlives this test while the roots do not, so the last one has to be taken
    // out before its unique_ptr deletes it.
    system->Unmount(low.get());
}

TEST_F(FrameworkFiles, LocalisationServesTheMountedPackAndConfigReadsItsInfo)
{
    std::u16string info = u"[INFO]\r\nlanguagekey=ENG\r\n";
    // The file contains a backslash followed by "n", not a line break. Loading strips the quotes
    // and turns the pair into a real line break on both sides, which is why the lookup below uses
    // "\n".
    std::u16string dictionary = u"Settings=Einstellungen\r\n\"Line\\nbreak\"=\"A\\nB\"\r\n";
    ASSERT_TRUE(WriteZip((mDir / "de.zip").string(), {{"info.ini", Utf16LeWithBom(info)},
                                                      {"i18n/Dictionary.lang", Utf16LeWithBom(dictionary)}}));
    std::unique_ptr<IROOTDIR> folder(OpenFolder());
    std::unique_ptr<IROOT_FILE> zipFile(
        folder->OpenFile("de.zip", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    std::unique_ptr<IROOTDIR> zip(mFactory->OpenArchive(zipFile.get(), u"de.zip"));
    AUTOGCOM<IFILESYS> files;
    AUTOGCOM<ISYSCONFIG> config;
    AUTOGCOM<ILOCALIZATION> localization;
    IFILESYSTEM* app = files->GetFileSystem("app");
    ASSERT_TRUE(app->Mount(zip.get(), 100));

    // Asks for "LanguageKey" where the file says "languagekey", so key names ignore case. A
    // missing file gives the default instead of an error.
    EXPECT_EQ(config->GetFileValue("app", "info.ini", u"INFO", u"LanguageKey", u"-"), WSTRING(u"ENG"));
    EXPECT_EQ(config->GetFileValue("app", "missing.ini", u"INFO", u"languagekey", u"-"), WSTRING(u"-"));
    ASSERT_TRUE(localization->Load(u""));
    WSTRING text;
    EXPECT_TRUE(localization->Lookup(u"Settings", text));
    EXPECT_EQ(text, WSTRING(u"Einstellungen"));
    EXPECT_TRUE(localization->Lookup(u"Line\nbreak", text));
    EXPECT_EQ(text, WSTRING(u"A\nB"));
    // Unlike configuration keys, dictionary texts are matched with their case.
    EXPECT_FALSE(localization->Lookup(u"settings", text));
    // Drops the loaded texts although the pack is still mounted.
    localization->Reset();
    EXPECT_FALSE(localization->Lookup(u"Settings", text));
    app->Unmount(zip.get());

    config->SetString(u"Engine", u"Locale", u"ENG");
    EXPECT_EQ(config->GetString(u"engine", u"locale", u""), WSTRING(u"ENG"));
    // An absent key returns the default 5, but a key that is present with text that is no number
    // returns 0, as the last check shows.
    EXPECT_EQ(config->GetInt(u"features", u"no_such_key", 5), 5);
    config->SetString(u"features", u"word", u"abc");
    EXPECT_EQ(config->GetInt(u"features", u"word", 5), 0);
}

} // namespace
