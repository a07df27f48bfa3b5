/*
 * Runs the OS:: file functions on real files in a temporary folder and checks the outcome by other
 * means, mostly standard streams and POSIX calls. The fixture turns one relative name into a PATH
 * for the call under test and into a narrow string for the independent check. Two tests fork,
 * because one lowers a limit of the whole process and the other could block; their children report
 * through the exit code alone. Pointers returned by the information and listing calls are owned by
 * the caller and mostly go into a unique_ptr.
 */
#include "baselib/config/registry_config_section.h"
#include "baselib/debugtools/assert.h"
#include "baselib/filehandling/filehandling.h"
#include "temp_registry.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// A temporary folder; paths are handed to OS:: as PATHs.
class FileSystem : public TempRegistry
{
protected:
    // An empty relative name gives the temporary folder itself, with a trailing slash.
    PATH P(const std::string& relative) const { return PATH(Utf8ToWide((Dir() + "/" + relative).c_str())); }
    std::string N(const std::string& relative) const { return Dir() + "/" + relative; }
    void Write(const std::string& relative, const std::string& content) const
    {
        // The unnamed stream is closed at the end of the statement, so the content is written out
        // before the next call looks at the file. An existing file is replaced.
        std::ofstream(N(relative), std::ios::binary) << content;
    }
    std::string Read(const std::string& relative) const
    {
        // A file that cannot be opened reads as an empty string, so an empty result alone does not
        // prove that the file is there.
        std::ifstream in(N(relative), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const
    {
        struct stat st;
        // lstat looks at the link itself, so a symbolic link counts as existing whatever its
        // target is.
        return ::lstat(N(relative).c_str(), &st) == 0;
    }
    void MakeDirs(const std::string& relative) const
    {
        std::error_code error;
        std::filesystem::create_directories(N(relative), error);
        // Folders that already exist are no error. A failed assertion here leaves only this
        // helper; the calling test goes on with the failure recorded.
        ASSERT_FALSE(error) << error.message();
    }
    // A null listing gives no names, so a failed call shows up as a mismatch instead of a crash.
    // The listing stays owned by the caller.
    static std::vector<std::u16string> Names(const DIR_LISTING* listing)
    {
        std::vector<std::u16string> names;
        if (listing)
            for (const DIR_ENTRY& e : *listing)
                names.emplace_back(e.relativePath.c_str());
        return names;
    }
};

TEST_F(FileSystem, SizesAndOffsetsPastFourGigabytesAreExact)
{
    // The offset is 5368709243, which does not fit in 32 bits. Writing 4 bytes there makes the
    // size 5368709247, whose upper 32 bits are 1, the sizeHigh checked below; a value cut to 32
    // bits anywhere on the way would fail.
    const int64_t far = (int64_t(5) << 30) + 123; // 5 GiB and a bit, in a sparse file
    HANDLE file = OS::OpenFile(P("big.bin"), OS::OPEN_MODE_CREATE, OS::ACCESS_READ | OS::ACCESS_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OS::SeekFile(file, far, OS::SEEK_FROM_BEGIN), far);
    EXPECT_EQ(OS::WriteFile(file, "tail", 4), 4);
    EXPECT_EQ(OS::GetFileSize(file), far + 4);
    EXPECT_EQ(OS::SeekFile(file, -4, OS::SEEK_FROM_END), far);
    char buffer[8] = {};
    // Only 4 of the 8 bytes asked for exist. A short count is no error, and the zeroed buffer
    // supplies the end of the string.
    EXPECT_EQ(OS::ReadFile(file, buffer, 8), 4);
    EXPECT_EQ(std::string(buffer), "tail");
    EXPECT_EQ(OS::ReadFile(file, buffer, 8), 0) << "at the end";
    EXPECT_EQ(OS::SeekFile(file, -1, OS::SEEK_FROM_BEGIN), -1) << "a refused move is reported";
    EXPECT_TRUE(OS::CloseFile(file));

    std::unique_ptr<FILE_INFO> info(OS::GetFileInfo(P("big.bin")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetSize(), uint64_t(far + 4));
    EXPECT_EQ(info->sizeHigh, 1u);
    std::unique_ptr<DIR_LISTING> listing(
        OS::ListFiles(PATH(Utf8ToWide(Dir().c_str())), PATH(), PATH(u"big.*")));
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->size(), 1u);
    EXPECT_EQ(listing->begin()->size, uint64_t(far + 4));
}

TEST_F(FileSystem, FilesOpenInTheirModesAndReportErrors)
{
    EXPECT_EQ(OS::OpenFile(P("missing"), 0, OS::ACCESS_READ), INVALID_HANDLE_VALUE);
    // The error code belongs to the last failed call, so it is read before another OS:: call can
    // change it.
    EXPECT_EQ(OS::GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    Write("f.txt", "abcdef");
    HANDLE keep = OS::OpenFile(P("f.txt"), OS::OPEN_MODE_OPEN_OR_CREATE, OS::ACCESS_WRITE);
    ASSERT_NE(keep, INVALID_HANDLE_VALUE);
    // Opening in this mode must keep the old content: cutting at offset 3 turns abcdef into abc,
    // while a file emptied on opening could not give those letters back.
    OS::SeekFile(keep, 3, OS::SEEK_FROM_BEGIN);
    EXPECT_TRUE(OS::SetEndOfFile(keep));
    EXPECT_TRUE(OS::FlushFile(keep));
    OS::CloseFile(keep);
    EXPECT_EQ(Read("f.txt"), "abc");
    // The create mode empties a file that already exists.
    HANDLE truncate = OS::OpenFile(P("f.txt"), OS::OPEN_MODE_CREATE, OS::ACCESS_WRITE);
    OS::CloseFile(truncate);
    EXPECT_EQ(Read("f.txt"), "");
    EXPECT_EQ(OS::OpenFile(PATH(Utf8ToWide(Dir().c_str())), 0, OS::ACCESS_READ), INVALID_HANDLE_VALUE)
        << "a directory is no file";
    // Paths past the old 260-character limit need nothing special.
    std::string deep =
        "long/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(60, 'f');
    ASSERT_TRUE(OS::CreateDirectory(P(deep)));
    HANDLE longFile = OS::OpenFile(P(deep + "/file.txt"), OS::OPEN_MODE_CREATE, OS::ACCESS_WRITE);
    EXPECT_NE(longFile, INVALID_HANDLE_VALUE);
    // The relative part alone has 5 + 120 + 1 + 120 + 1 + 60 + 9 = 316 characters, while each
    // single name stays below the 255 bytes a Linux file system allows.
    EXPECT_GT(N(deep + "/file.txt").size(), 300u);
    OS::CloseFile(longFile);
    char byte;
    // Failure is -1, which keeps it apart from 0, the answer at the end of a file or for an empty
    // one.
    EXPECT_EQ(OS::ReadFile(INVALID_HANDLE_VALUE, &byte, 1), -1);
    EXPECT_EQ(OS::WriteFile(INVALID_HANDLE_VALUE, &byte, 1), -1);
    EXPECT_EQ(OS::GetFileSize(INVALID_HANDLE_VALUE), -1);
}

TEST_F(FileSystem, ANullHandleIsNoFile)
{
    // A handle left at 0 must not reach the process's standard input.
    int saved = ::dup(0);
    // The duplicate allows standard input to be put back if CloseFile does close it. Both outcomes
    // are stored first and checked only after that repair, so a failure here does not spoil the
    // tests that follow.
    ASSERT_GE(saved, 0);
    bool closed = OS::CloseFile(nullptr);
    // F_GETFD fails on a closed descriptor and changes nothing on an open one.
    bool stillOpen = ::fcntl(0, F_GETFD) != -1;
    if (!stillOpen)
        ::dup2(saved, 0);
    ::close(saved);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(OS::GetFileSize(nullptr), -1);
    EXPECT_EQ(OS::SeekFile(nullptr, 0, OS::SEEK_FROM_CURRENT), -1);
    EXPECT_FALSE(OS::SetEndOfFile(nullptr));
    HANDLE file = OS::OpenFile(P("f"), OS::OPEN_MODE_CREATE, OS::ACCESS_WRITE);
    // Null is refused as a handle, so a file that did open must never be given that value.
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(OS::WriteFile(file, "abc", 3), 3);
    EXPECT_EQ(OS::GetFileSize(file), 3);
    EXPECT_TRUE(OS::CloseFile(file));
}

TEST_F(FileSystem, ReadOnlyFilesMoveAndTimes)
{
    Write("r.txt", "x");
    EXPECT_TRUE(OS::SetReadOnly(P("r.txt"), true));
    std::unique_ptr<FILE_INFO> info(OS::GetFileInfo(P("r.txt")));
    EXPECT_FALSE(info->writable);
    // POSIX unlink asks for write permission on the folder, not on the file, so refusing a
    // read-only file is a rule OS::DeleteFile has to keep itself.
    EXPECT_FALSE(OS::DeleteFile(P("r.txt")));
    EXPECT_EQ(OS::GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(OS::SetReadOnly(P("r.txt"), true)) << "already so";
    // Write permission is given back here because r.txt is later moved and then deleted.
    EXPECT_TRUE(OS::SetReadOnly(P("r.txt"), false));

    DATETIMETYPE when(DATETYPE(2009, 5, 17), TIMETYPE(8, 30, 0, 250));
    // The 250 milliseconds show that the time is stored finer than whole seconds, since the value
    // read back must be equal.
    EXPECT_TRUE(OS::SetFileTime(P("r.txt"), when, false, OS::FILE_TIME_WRITE));
    info.reset(OS::GetFileInfo(P("r.txt")));
    EXPECT_EQ(info->modified, when);
    EXPECT_FALSE(OS::SetFileTime(P("missing"), when, false, OS::FILE_TIME_WRITE));

    Write("other.txt", "y");
    // POSIX rename would silently replace the target, so the refusal has to come from MoveFile.
    EXPECT_FALSE(OS::MoveFile(P("r.txt"), P("other.txt"))) << "the target exists";
    EXPECT_TRUE(OS::MoveFile(P("r.txt"), P("moved.txt")));
    EXPECT_TRUE(OS::CreateHardLink(P("moved.txt"), P("link.txt")));
    EXPECT_EQ(Read("link.txt"), "x");
    EXPECT_TRUE(OS::DeleteFile(P("moved.txt")));
    EXPECT_FALSE(Exists("moved.txt"));
    Write(".hidden", "");
    // The leading dot is what makes the file hidden. Only one name fits the pattern, so the first
    // match does not depend on the order of the folder.
    info.reset(OS::GetFileInfo(P(".hid*")));
    ASSERT_NE(info, nullptr) << "a pattern describes its first match";
    EXPECT_TRUE(info->hidden);
    EXPECT_EQ(OS::GetFileInfo(P("nothing*")), nullptr);
}

TEST_F(FileSystem, CreateDirectoryMakesTheMissingAncestors)
{
    MakeDirs("a");
    // Backslashes separate folders just like slashes. Here a exists already, and b and c are made
    // in one call.
    EXPECT_TRUE(OS::CreateDirectory(P("a\\b\\c")));
    EXPECT_TRUE(Exists("a/b/c"));
    // A folder that is already there counts as success, with or without a trailing separator.
    EXPECT_TRUE(OS::CreateDirectory(P("a/b/c/")));
    Write("file", "");
    EXPECT_FALSE(OS::CreateDirectory(P("file"))) << "a file is in the way";
}

TEST_F(FileSystem, DeleteDirectoryTriesEveryEntry)
{
    MakeDirs("t/sub/deeper");
    MakeDirs("outside");
    Write("t/one", "1");
    Write("t/sub/two", "2");
    Write("t/sub/deeper/three", "3");
    Write("t/locked", "L");
    Write("outside/keep", "K");
    // Mode 0444 makes this the one entry that cannot be deleted.
    ASSERT_EQ(::chmod(N("t/locked").c_str(), 0444), 0);
    ASSERT_EQ(::symlink(N("outside").c_str(), N("t/link").c_str()), 0);

    // One refused entry makes the whole call fail but does not end the walk: its siblings must be
    // gone, in whatever order the folder lists them.
    EXPECT_FALSE(OS::DeleteDirectory(P("t"), true));
    EXPECT_TRUE(Exists("t"));
    EXPECT_TRUE(Exists("t/locked"));
    EXPECT_FALSE(Exists("t/one"));
    EXPECT_FALSE(Exists("t/sub"));
    EXPECT_FALSE(Exists("t/link"));
    EXPECT_EQ(Read("outside/keep"), "K") << "a link is removed, never followed";

    ::chmod(N("t/locked").c_str(), 0644);
    // With the file writable again, a second call finishes what the first one left.
    EXPECT_TRUE(OS::DeleteDirectory(P("t"), false));
    EXPECT_FALSE(Exists("t"));
    EXPECT_FALSE(OS::DeleteDirectory(P("t"), false)) << "a missing directory cannot be removed";
}

TEST_F(FileSystem, DeleteDirectoryOfALinkNeverEmptiesItsTarget)
{
    MakeDirs("outside");
    Write("outside/keep", "K");
    ASSERT_EQ(::symlink(N("outside").c_str(), N("lnk").c_str()), 0);
    // With a trailing slash POSIX resolves the link and sees the folder behind it, so an
    // unprepared check would take lnk/ for a plain folder. All three spellings must be handled
    // alike.
    for (const char* given : {"lnk", "lnk/", "lnk//"})
    {
        EXPECT_FALSE(OS::DeleteDirectory(P(given), false)) << given;
        // The result is left open here; what counts is that the content behind the link survives.
        OS::DeleteDirectory(P(given), true);
        EXPECT_EQ(Read("outside/keep"), "K") << given;
    }
    EXPECT_TRUE(Exists("lnk"));
    MakeDirs("plain/sub");
    EXPECT_TRUE(OS::DeleteDirectory(P("plain/"), false)) << "a trailing separator names the folder itself";
    EXPECT_FALSE(Exists("plain"));
}

TEST_F(FileSystem, CopyDirectoryOverwritesAndKeeps)
{
    EXPECT_FALSE(OS::CopyDirectory(P("nosource"), P("dest"))) << "nothing copied is no success";
    // The source is looked at before the destination is made, so a missing source leaves no empty
    // dest behind.
    EXPECT_EQ(OS::GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(Exists("dest"));

    MakeDirs("src/sub");
    MakeDirs("dest");
    Write("src/a", "new a");
    // 3 MiB, so a copy working in smaller blocks has to go round more than once.
    Write("src/sub/b", std::string(3 << 20, 'b'));
    Write("dest/a", "old a");
    Write("dest/keep", "kept");
    ASSERT_EQ(::symlink("a", N("src/alias").c_str()), 0);
    EXPECT_TRUE(OS::CopyDirectory(P("src"), P("dest")));
    EXPECT_EQ(Read("dest/a"), "new a");
    EXPECT_EQ(Read("dest/sub/b"), std::string(3 << 20, 'b'));
    EXPECT_EQ(Read("dest/keep"), "kept");
    char target[8] = {};
    // The link is copied as a link, not as the content of a. readlink returns the length without
    // adding a zero, here 1; the spare last byte of the zeroed array ends the string.
    EXPECT_EQ(::readlink(N("dest/alias").c_str(), target, sizeof target - 1), 1);
    EXPECT_STREQ(target, "a");

    ASSERT_EQ(::chmod(N("dest/a").c_str(), 0444), 0);
    Write("src/a", "newer a");
    // The source now says newer a, so finding new a below proves that the old target was kept.
    EXPECT_FALSE(OS::CopyDirectory(P("src"), P("dest"))) << "a read-only target is not overwritten";
    EXPECT_EQ(Read("dest/a"), "new a");
    // Not by a link either.
    MakeDirs("links");
    ASSERT_EQ(::symlink("a", N("links/a").c_str()), 0);
    EXPECT_FALSE(OS::CopyDirectory(P("links"), P("dest")));
    EXPECT_EQ(Read("dest/a"), "new a");
    // readlink fails on anything but a symbolic link, which shows that the file was not replaced
    // by one.
    EXPECT_EQ(::readlink(N("dest/a").c_str(), target, sizeof target - 1), -1) << "still the file";
    // Neither fresh nor made exists yet; the copy creates both.
    EXPECT_TRUE(OS::CopyDirectory(P("src"), P("fresh/made")));
    EXPECT_EQ(Read("fresh/made/sub/b").size(), size_t(3 << 20));
}

// A copy that fails half-way (here at the file-size limit) leaves the old file
// where one stood, and no file and no temporary one where none stood.
TEST_F(FileSystem, AFailedCopyLeavesTheOldFileOrNothing)
{
    MakeDirs("src");
    MakeDirs("dest");
    Write("src/big", std::string(1 << 20, 'n'));
    Write("dest/old", "old");
    // The limit is lowered in a child because it applies to the whole process and an ordinary
    // process cannot raise its hard limit again.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN); // writes past the limit fail instead of ending the process
        // The source has 1048576 bytes, so writing breaks off after the first 4096, well after the
        // target was opened.
        const struct rlimit limit = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Both results are taken before the child exits, so the second copy is tried whatever the
        // first returned. Failures noted by the test framework in the child would not reach the
        // parent, hence plain values and an exit code.
        const bool overOld = OS::CopyFile(P("src/big"), P("dest/old"));
        const bool intoNew = OS::CopyFile(P("src/big"), P("dest/new"));
        ::_exit(!overOld && !intoNew ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a copy past the size limit reported success";
    EXPECT_EQ(Read("dest/old"), "old");
    EXPECT_FALSE(Exists("dest/new"));
    std::vector<std::string> left;
    // Lists the whole folder instead of asking for a certain name, so a leftover is found whatever
    // it is called.
    for (const auto& entry : std::filesystem::directory_iterator(N("dest")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"old"}) << "a temporary file was left behind";

    // Without the limit both copies are whole, with the source's mode and time.
    ASSERT_EQ(::chmod(N("src/big").c_str(), 0640), 0);
    // The target exists already and had another mode, so this shows that an overwritten file takes
    // the source's mode too, not just a new one.
    EXPECT_TRUE(OS::CopyFile(P("src/big"), P("dest/old")));
    EXPECT_TRUE(OS::CopyFile(P("src/big"), P("dest/new")));
    struct stat source, over, fresh;
    ASSERT_EQ(::stat(N("src/big").c_str(), &source), 0);
    ASSERT_EQ(::stat(N("dest/old").c_str(), &over), 0);
    ASSERT_EQ(::stat(N("dest/new").c_str(), &fresh), 0);
    for (const struct stat* copy : {&over, &fresh})
    {
        EXPECT_EQ(copy->st_size, source.st_size);
        EXPECT_EQ(copy->st_mode & 07777, 0640u);
        EXPECT_EQ(copy->st_mtim.tv_sec, source.st_mtim.tv_sec);
        // Nanoseconds are compared as well: a time copied only to the second would not do.
        EXPECT_EQ(copy->st_mtim.tv_nsec, source.st_mtim.tv_nsec);
    }
}

TEST_F(FileSystem, CopyTakesNamesUpToTheFileSystemLimit)
{
    // A name of this length leaves no room for a suffix, so a temporary name made by appending to
    // it would be refused by the file system.
    const std::string longest(255, 'n'); // the longest name a Linux file system keeps
    MakeDirs("src");
    Write("src/" + longest, "content");
    EXPECT_TRUE(OS::CopyDirectory(P("src"), P("dest")));
    EXPECT_EQ(Read("dest/" + longest), "content");
    // The target exists from the copy above, so this covers replacing a file with the longest name
    // as well.
    EXPECT_TRUE(OS::CopyFile(P("src/" + longest), P("dest/" + longest)));
}

TEST_F(FileSystem, CopyDirectoryNeverWritesThroughALinkInTheDestination)
{
    MakeDirs("src/sub");
    MakeDirs("dest");
    MakeDirs("elsewhere");
    Write("src/sub/f", "x");
    // The source has a real folder called sub, and the destination has a link of that name leading
    // out of it. Following the link would put f into elsewhere.
    ASSERT_EQ(::symlink(N("elsewhere").c_str(), N("dest/sub").c_str()), 0);
    EXPECT_FALSE(OS::CopyDirectory(P("src"), P("dest")));
    EXPECT_FALSE(Exists("elsewhere/f")) << "the copy left its folder";
    EXPECT_TRUE(Exists("dest/sub")) << "the link itself is left alone";
}

TEST_F(FileSystem, CopyRefusesSpecialFilesInsteadOfWaitingOnThem)
{
    MakeDirs("src");
    Write("src/a", "a");
    ASSERT_EQ(::mkfifo(N("src/pipe").c_str(), 0600), 0);
    // In a child with a watchdog: opening a pipe for reading would wait for a
    // writer that never comes.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::alarm(10);
        bool copied = OS::CopyDirectory(P("src"), P("dest"));
        // Runs even after the folder copy has failed, since the single-file call needs its own
        // check against the pipe.
        bool single = OS::CopyFile(P("src/pipe"), P("single"));
        ::_exit(!copied && !single ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If a call still blocks after ten seconds, the alarm signal ends the child, and it then no
    // longer counts as having exited.
    ASSERT_TRUE(WIFEXITED(status)) << "the copy hung on the pipe";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a pipe is no file to copy";
    // The pipe makes the folder copy fail, but the ordinary file next to it is still copied.
    EXPECT_EQ(Read("dest/a"), "a");
    EXPECT_FALSE(Exists("single"));
}

TEST_F(FileSystem, ListingsSeparateFilesAndDirectoriesInNameOrder)
{
    MakeDirs("l/html/de_DEAT");
    MakeDirs("l/html/en_GBXX");
    MakeDirs("l/html/other");
    Write("l/html/B.txt", "");
    Write("l/html/a.txt", "");
    Write("l/html/b.txt", "");
    PATH base = P("l");
    std::unique_ptr<DIR_LISTING> files(OS::ListFiles(base, PATH(u"html"), PATH(u"*.*")));
    // Case is ignored first and settles only ties: a comes before B, and B before b. Plain
    // character order would put B in front of a. The names carry the html/ prefix because they are
    // relative to the base.
    EXPECT_EQ(Names(files.get()), (std::vector<std::u16string>{u"html/a.txt", u"html/B.txt", u"html/b.txt"}))
        << "names that differ only in case are both kept";
    std::unique_ptr<DIR_LISTING> dirs(OS::ListDirectories(base, PATH(u"html"), PATH(u"*")));
    // The pattern * also lists the folder itself and its parent, so callers that descend have to
    // skip these two.
    EXPECT_EQ(Names(dirs.get()), (std::vector<std::u16string>{u"html/.", u"html/..", u"html/de_DEAT",
                                                              u"html/en_GBXX", u"html/other"}));
    // Each question mark stands for exactly one character: de_DEAT fits as 2 + 1 + 4, while other
    // and the two dot entries do not.
    dirs.reset(OS::ListDirectories(base, PATH(u"html"), PATH(u"??_????")));
    EXPECT_EQ(Names(dirs.get()), (std::vector<std::u16string>{u"html/de_DEAT", u"html/en_GBXX"}));
    // A missing folder gives null, which is not the same as an empty listing.
    EXPECT_EQ(OS::ListFiles(base, PATH(u"missing"), PATH(u"*")), nullptr);
    for (const DIR_ENTRY& e : *dirs)
        EXPECT_EQ(e.size, 0u);
}

TEST_F(FileSystem, FreeSpaceFailureIsNeverPlentyOfSpace)
{
    // An arbitrary start value: after a failure it must still be there, so callers have to look at
    // the result and not at the number.
    uint64_t bytes = 12345;
    EXPECT_FALSE(OS::GetFreeSpace(P("no/such/volume"), bytes));
    EXPECT_EQ(bytes, 12345u);
    // The forms without an output argument can only answer 0 on failure, so each also raises an
    // assertion. The capture counts the two.
    ASSERTION_CAPTURE capture;
    EXPECT_EQ(OS::GetFreeSpace(P("no/such/volume")), 0u);
    EXPECT_EQ(OS::GetDiskSize(P("no/such/volume")), 0u);
    EXPECT_EQ(capture.Count(), 2u);
    EXPECT_TRUE(OS::GetFreeSpace(P(""), bytes));
    uint64_t total = 0;
    EXPECT_TRUE(OS::GetDiskSize(P(""), total));
    EXPECT_LE(bytes, total);
}

TEST_F(FileSystem, MappedViewsStartOnTheGranularity)
{
    std::string content(140000, 0);
    // The bytes repeat every 256 positions. Offset 70000 holds 490000 modulo 256 = 16, whereas
    // 65536 holds 0, so a view that began at the block start would be noticed.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    Write("m.bin", content);
    OS::MAPPING mapping = OS::OpenMapping(P("m.bin"), 0);
    ASSERT_NE(mapping.file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OS::GetAllocationGranularity(), 65536u);
    // 70000 is no multiple of 65536, so the mapping has to begin at 65536 and the pointer handed
    // out lies 4464 bytes further on. UnmapView is given that same pointer.
    const auto* view = static_cast<const char*>(OS::MapView(mapping, 70000, 1000));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], content[70000]);
    EXPECT_EQ(view[999], content[70999]);
    OS::UnmapView(view);
    {
        ASSERTION_CAPTURE capture;
        // 139999 + 2 is one byte more than the 140000 in the file. The refusal raises an
        // assertion, which the capture in this small scope takes up.
        EXPECT_EQ(OS::MapView(mapping, 139999, 2), nullptr) << "past the end";
    }
    OS::CloseMapping(mapping);
    EXPECT_EQ(OS::OpenMapping(P("m.bin"), 200000).file, INVALID_HANDLE_VALUE) << "larger than the file";
    Write("empty", "");
    // An empty file has nothing to map, and mmap refuses a length of 0.
    EXPECT_EQ(OS::OpenMapping(P("empty"), 0).file, INVALID_HANDLE_VALUE);
}

TEST_F(FileSystem, SdCardPathFromTheRegistry)
{
    // The answer while the setting has not been written yet.
    EXPECT_EQ(OS::GetSDCardPath().GetWString(), WSTRING(u"sdmmc"));
    REGISTRY_CONFIG_SECTION section(WSTRING(u"SOFTWARE"), WSTRING(u"Ako8"));
    // The section has to be made writable before SetString can store the path.
    section.SetReadOnly(false);
    MakeDirs("card1");
    section.SetString(WSTRING(u"SDCardPath"), P("card").GetWString());
    // The setting names card, but only card1 exists, so the name with the digit is taken. Once
    // card itself exists it wins.
    EXPECT_EQ(OS::GetSDCardPath().GetWString(), P("card1").GetWString());
    MakeDirs("card");
    EXPECT_EQ(OS::GetSDCardPath().GetWString(), P("card").GetWString());
    section.SetString(WSTRING(u"SDCardPath"), P("none").GetWString());
    // A path that is set but not found gives an empty result, not the default name.
    EXPECT_TRUE(OS::GetSDCardPath().IsEmpty());
}

TEST_F(FileSystem, TheDeviceBranchGivesItsFailureValues)
{
    Write("f", "x");
    // In this test a last argument of true picks the device branch. Most calls there report
    // failure, but deleting a folder and flushing report success without doing anything.
    EXPECT_FALSE(OS::LoadRapi(true));
    EXPECT_TRUE(OS::LoadRapi(false));
    EXPECT_TRUE(OS::WaitForRapi(true));
    EXPECT_EQ(OS::OpenFile(P("f"), 0, OS::ACCESS_READ, true), INVALID_HANDLE_VALUE);
    EXPECT_EQ(OS::GetFileInfo(P("f"), true), nullptr);
    EXPECT_FALSE(OS::DeleteFile(P("f"), true));
    EXPECT_FALSE(OS::MoveFile(P("f"), P("g"), true));
    EXPECT_FALSE(OS::CreateDirectory(P("d"), true));
    EXPECT_FALSE(OS::CopyDirectory(P("."), P("d"), true));
    EXPECT_EQ(OS::ListFiles(P(""), PATH(), PATH(u"*"), true), nullptr);
    EXPECT_EQ(OS::ListDirectories(P(""), PATH(), PATH(u"*"), true), nullptr);
    EXPECT_TRUE(OS::DeleteDirectory(P(""), false, true)) << "does nothing";
    EXPECT_TRUE(OS::FlushFile(INVALID_HANDLE_VALUE, true));
    // The local file survives although the calls above named it for deletion and moving, so none
    // of them fell back to the local disk.
    EXPECT_TRUE(Exists("f"));
}

TEST(SpecialFolders, KindsJoinTheStartFolder)
{
    PATH base = OS::GetSpecialFolder(0);
    EXPECT_EQ(base.GetWString(), WSTRING(OS::GetCurrentDirectory()));
    EXPECT_EQ(OS::GetSpecialFolder(2).GetWString(), (base / u"save").GetWString());
    // Kinds 2 and 4 share one folder.
    EXPECT_EQ(OS::GetSpecialFolder(4).GetWString(), (base / u"save").GetWString());
    EXPECT_EQ(OS::GetSpecialFolder(6).GetWString(), (base / u".").GetWString());
    ASSERTION_CAPTURE capture;
    // An unknown kind still gives a path, made from a fixed name below the start folder, and
    // raises one assertion.
    EXPECT_EQ(OS::GetSpecialFolder(99).GetWString(), (base / u"__nowhere__").GetWString());
    EXPECT_EQ(capture.Count(), 1u);
}

} // namespace
