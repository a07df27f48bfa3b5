/*
 * Provides file and directory operations on POSIX calls, with Windows-style handles and error
 * codes. Paths are turned into native strings first, and failures go through Fail or FailWith,
 * which record the error and give false. The UTF8_PATH overloads convert their arguments and call
 * the PATH versions. Operations on a device are not carried out: most are refused with an error,
 * while FlushFile and DeleteDirectory simply report success.
 */
#include "baselib/filehandling/filehandling.h"

#include "filehandling_detail.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "baselib/config/registry_config_section.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "win32/winerror.h"

using namespace filehandling_detail;

// --- DIR_ENTRY ------------------------------------------------------------------

DIR_ENTRY::DIR_ENTRY(const PATH& relativePath_, const PATH& name_) : relativePath(relativePath_), name(name_)
{
}

DIR_ENTRY::DIR_ENTRY(const PATH& relativePath_, const PATH& name_, const FILETIME& lastWrite_, uint64_t size_,
                     uint32_t word_)
    : relativePath(relativePath_), name(name_), lastWrite(lastWrite_), size(size_), word(word_)
{
}

// For an equal path the name and values already held are kept, and only the time, size and word
// are refreshed. The path comparison is exact, so a difference in case alone replaces everything.
DIR_ENTRY& DIR_ENTRY::operator=(const DIR_ENTRY& other)
{
    if (relativePath.GetWString() != other.relativePath.GetWString())
    {
        relativePath = other.relativePath;
        name = other.name;
        values = other.values;
    }
    lastWrite = other.lastWrite;
    size = other.size;
    word = other.word;
    return *this;
}

// Case is ignored first and decides only between paths that are otherwise equal. So a.txt and
// A.txt sort next to each other and still count as different, which a sorted container needs to
// hold both.
bool DIR_ENTRY::operator<(const DIR_ENTRY& other) const
{
    int order = relativePath.CompareNoCase(other.relativePath);
    if (order != 0)
        return order < 0;
    return relativePath.GetWString() < other.relativePath.GetWString();
}

namespace OS
{

// --- files -------------------------------------------------------------------------

HANDLE OpenFile(const PATH& path, int mode, int accessFlags, bool onDevice)
{
    // The comma expression records the error first and then yields the value to return; the same
    // form is used throughout.
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED), INVALID_HANDLE_VALUE;
    int flags = O_CLOEXEC;
    bool read = (accessFlags & ACCESS_READ) != 0, write = (accessFlags & ACCESS_WRITE) != 0;
    // A request for neither reading nor writing opens the file for reading.
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // Create empties an existing file, open-or-create keeps its contents, and with other modes a
    // missing file is an error.
    if (mode == OPEN_MODE_CREATE)
        flags |= O_CREAT | O_TRUNC;
    else if (mode == OPEN_MODE_OPEN_OR_CREATE)
        flags |= O_CREAT;
    int fd = ::open(Native(path).c_str(), flags, 0666);
    if (fd < 0)
        return Fail(), INVALID_HANDLE_VALUE;
    struct stat st;
    // Linux lets a directory be opened for reading, so it has to be recognised afterwards. The
    // descriptor is closed before the error is set, so the close cannot disturb it.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    {
        ::close(fd);
        return FailWith(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
    }
    return Handle(fd);
}

HANDLE OpenFile(const UTF8_PATH& path, int mode, int accessFlags, bool onDevice)
{
    return OpenFile(FromUtf8(path), mode, accessFlags, onDevice);
}

bool CloseFile(HANDLE file, bool onDevice)
{
    if (onDevice || !ValidHandle(file))
        return FailWith(ERROR_INVALID_HANDLE);
    return ::close(Fd(file)) == 0 ? true : Fail();
}

int64_t ReadFile(HANDLE file, void* buffer, uint32_t count, bool onDevice)
{
    // A null buffer is accepted when nothing is to be read.
    if (onDevice || !ValidHandle(file) || (!buffer && count))
    {
        FailWith(onDevice ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
        DebugLog({"file", 1, __FILE__}, "OS::ReadFile failed. Error code : %u", ::GetLastError());
        return -1;
    }
    char* out = static_cast<char*>(buffer);
    uint32_t done = 0;
    // One read may deliver less than asked: a request for 100 bytes can arrive as 60 and then 40.
    // The loop goes on until the count is reached or a read gives 0 at the end of the file, so a
    // short result means the end was met.
    while (done < count)
    {
        ssize_t n = ::read(Fd(file), out + done, count - done);
        // A signal interrupted the call before any data came, so the same read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // Fail comes before the log call, which prints the recorded error and could itself
            // change errno. The result is -1 even when earlier rounds have already put bytes into
            // the buffer.
            Fail();
            DebugLog({"file", 1, __FILE__}, "OS::ReadFile failed. Error code : %u", ::GetLastError());
            return -1;
        }
        if (n == 0)
            break;
        done += uint32_t(n);
    }
    return done;
}

int64_t WriteFile(HANDLE file, const void* buffer, uint32_t count, bool onDevice)
{
    if (onDevice || !ValidHandle(file) || (!buffer && count))
        return FailWith(ERROR_INVALID_HANDLE), -1;
    // The result is the full count or -1; a partial write is not reported as a smaller number.
    if (!WriteAll(Fd(file), static_cast<const char*>(buffer), count))
        return Fail(), -1;
    return count;
}

int64_t SeekFile(HANDLE file, int64_t distance, int method, bool onDevice)
{
    if (onDevice || !ValidHandle(file))
        return FailWith(ERROR_INVALID_HANDLE), -1;
    // An unknown method counts from the start of the file.
    int whence = method == SEEK_FROM_CURRENT ? SEEK_CUR : method == SEEK_FROM_END ? SEEK_END : SEEK_SET;
    off_t position = ::lseek(Fd(file), off_t(distance), whence);
    if (position < 0)
        return Fail(), -1;
    // The result is the new position from the start of the file, whichever method was used.
    return int64_t(position);
}

int64_t GetFileSize(HANDLE file, bool onDevice)
{
    struct stat st;
    if (onDevice || !ValidHandle(file))
        return FailWith(ERROR_INVALID_HANDLE), -1;
    if (::fstat(Fd(file), &st) != 0)
        return Fail(), -1;
    return int64_t(st.st_size);
}

bool SetEndOfFile(HANDLE file, bool onDevice)
{
    if (onDevice || !ValidHandle(file))
        return FailWith(ERROR_INVALID_HANDLE);
    // The current position becomes the size: at 100 in a file of 500 bytes, 400 are cut off.
    // Beyond the end the file grows, and the gap reads as zeros.
    off_t position = ::lseek(Fd(file), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(Fd(file), position) != 0)
        return Fail();
    return true;
}

bool FlushFile(HANDLE file, bool onDevice)
{
    if (onDevice)
        return true;
    if (!ValidHandle(file))
        return FailWith(ERROR_INVALID_HANDLE);
    return ::fsync(Fd(file)) == 0 ? true : Fail();
}

bool DeleteFile(const PATH& path, bool onDevice)
{
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED);
    std::string native = Native(path);
    struct stat st;
    // lstat looks at a symbolic link itself, so the link is judged and removed, not the file it
    // leads to.
    if (::lstat(native.c_str(), &st) != 0)
        return Fail();
    // unlink asks for write permission on the folder, not on the file, so a read-only file would
    // be deleted without this test. Directories are left to DeleteDirectory.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnly(st)))
        return FailWith(ERROR_ACCESS_DENIED);
    return ::unlink(native.c_str()) == 0 ? true : Fail();
}

bool DeleteFile(const UTF8_PATH& path, bool onDevice)
{
    return DeleteFile(FromUtf8(path), onDevice);
}

bool MoveFile(const PATH& from, const PATH& to, bool onDevice)
{
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED);
    std::string source = Native(from), target = Native(to);
    struct stat st;
    // The kernel refuses an existing target in the same step as the move, so
    // a target made meanwhile by someone else is never replaced.
    int moved = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    // EINVAL leads to a separate look at the target before a plain rename, which would replace an
    // existing file. Other errors keep their errno for the tests below.
    if (moved != 0 && errno == EINVAL)
    {
        // A file system that cannot refuse in the move itself.
        if (::lstat(target.c_str(), &st) == 0)
            return FailWith(ERROR_ALREADY_EXISTS);
        moved = ::rename(source.c_str(), target.c_str());
    }
    if (moved == 0)
        return true;
    if (errno == EEXIST)
        return FailWith(ERROR_ALREADY_EXISTS);
    // Only a move between file systems continues with a copy; other failures end here with their
    // own error.
    if (errno != EXDEV)
        return Fail();
    // The target is looked at again because the copy has no such refusal built into the move.
    // lstat also finds a symbolic link that leads nowhere.
    if (::lstat(target.c_str(), &st) == 0)
        return FailWith(ERROR_ALREADY_EXISTS);
    // Across volumes: copy, then remove the original.
    if (::lstat(source.c_str(), &st) != 0)
        return Fail();
    // The original is removed only after the copy has succeeded, so a failed copy leaves the
    // source in place. If the removal fails, the result is false although the target exists.
    if (S_ISDIR(st.st_mode))
        return CopyTree(source, target) && DeleteTree(source, false);
    return CopyOneFile(source, target) && (::unlink(source.c_str()) == 0 ? true : Fail());
}

bool MoveFile(const UTF8_PATH& from, const UTF8_PATH& to, bool onDevice)
{
    return MoveFile(FromUtf8(from), FromUtf8(to), onDevice);
}

bool CreateHardLink(const PATH& existing, const PATH& newPath)
{
    // Both names must lie on the same file system; there is no fall-back to a copy as in MoveFile.
    return ::link(Native(existing).c_str(), Native(newPath).c_str()) == 0 ? true : Fail();
}

bool CreateHardLink(const UTF8_PATH& existing, const UTF8_PATH& newPath)
{
    return CreateHardLink(FromUtf8(existing), FromUtf8(newPath));
}

bool SetReadOnly(const PATH& path, bool readOnly)
{
    std::string native = Native(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0)
        return Fail();
    // Nothing is changed when the state is already right, so this succeeds even for a file whose
    // mode the caller may not change.
    if (IsReadOnly(st) == readOnly)
        return true;
    mode_t mode = st.st_mode & 07777;
    // Read-only takes all three write bits away, while the way back restores only the owner's:
    // 0664 becomes 0444 and then 0644.
    mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(native.c_str(), mode) == 0 ? true : Fail();
}

// The result is allocated here and belongs to the caller; null means failure, with the error
// recorded.
FILE_INFO* GetFileInfo(const PATH& path, bool onDevice)
{
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED), nullptr;
    std::string native = Native(path);
    std::string directory, name;
    SplitLast(native, directory, name);
    // A pattern in the last part of the path stands for the first entry found that is not "." or
    // "..". Wildcards in the folder part are not expanded.
    if (HasWildcards(name))
    {
        std::vector<FOUND> found;
        if (!FindEntries(directory, name, found))
            return nullptr;
        auto first = std::find_if(found.begin(), found.end(),
                                  [](const FOUND& f) { return f.name != "." && f.name != ".."; });
        if (first == found.end())
            return FailWith(ERROR_FILE_NOT_FOUND), nullptr;
        native = (directory.empty() ? std::string() : directory + "/") + first->name;
        // The name is replaced as well, because the hidden flag below is judged by it.
        name = first->name;
    }
    struct statx sx;
    // statx is used because it can report the creation time, which plain stat cannot. With no
    // flags it follows symbolic links, so a link is described by its target.
    if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Fail(), nullptr;
    auto* info = new FILE_INFO;
    info->writable = (sx.stx_mode & S_IWUSR) != 0;
    info->isDirectory = S_ISDIR(sx.stx_mode);
    // A leading dot marks a hidden file, but the entries "." and ".." are not hidden.
    info->hidden = !name.empty() && name[0] == '.' && name != "." && name != "..";
    // The 64-bit size is split into two halves: 5 GiB is 0x140000000, which gives a high part of 1
    // and a low part of 0x40000000.
    info->sizeLow = uint32_t(sx.stx_size);
    info->sizeHigh = uint32_t(sx.stx_size >> 32);
    auto toTime = [](const struct statx_timestamp& t)
    {
        struct timespec ts;
        ts.tv_sec = t.tv_sec;
        ts.tv_nsec = t.tv_nsec;
        return DATETIMETYPE(ToFileTime(ts));
    };
    // Not every file system records a creation time; the mask tells, and the time of the last
    // status change stands in for it.
    info->created = toTime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime);
    info->modified = toTime(sx.stx_mtime);
    return info;
}

FILE_INFO* GetFileInfo(const UTF8_PATH& path, bool onDevice)
{
    return GetFileInfo(FromUtf8(path), onDevice);
}

bool SetFileTime(const PATH& path, const DATETIMETYPE& time, bool onDevice, int which)
{
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED);
    // POSIX can set the access and write times only, so a request for neither is refused. If
    // another bit comes with one of them, it is ignored.
    if ((which & (FILE_TIME_ACCESS | FILE_TIME_WRITE)) == 0)
        return FailWith(ERROR_NOT_SUPPORTED);
    SYSTEMTIME system;
    time.ToSystemTime(system, false);
    FILETIME fileTime;
    if (!SystemTimeToFileTime(&system, &fileTime))
        return FailWith(ERROR_INVALID_PARAMETER);
    // A FILETIME counts steps of 100 ns from 1601, so subtracting the Unix epoch gives steps from
    // 1970. 15,000,000 steps become 1 second and 500,000,000 ns.
    int64_t steps = int64_t(FileTimeToU64(fileTime)) - int64_t(FILETIME_UNIX_EPOCH);
    struct timespec ts;
    ts.tv_sec = steps / 10000000;
    ts.tv_nsec = long((steps % 10000000) * 100);
    // Times before 1970 leave a negative remainder, but tv_nsec must lie between 0 and
    // 999,999,999. One step before the epoch is 0 s and -100 ns, which becomes -1 s and
    // 999,999,900 ns.
    if (ts.tv_nsec < 0)
    {
        ts.tv_sec -= 1;
        ts.tv_nsec += 1000000000L;
    }
    struct timespec times[2];
    // The first element is the access time and the second the write time; UTIME_OMIT leaves the
    // one not asked for as it is.
    times[0] = (which & FILE_TIME_ACCESS) ? ts : timespec{0, UTIME_OMIT};
    times[1] = (which & FILE_TIME_WRITE) ? ts : timespec{0, UTIME_OMIT};
    return ::utimensat(AT_FDCWD, Native(path).c_str(), times, 0) == 0 ? true : Fail();
}

bool SetFileTime(const UTF8_PATH& path, const DATETIMETYPE& time, bool onDevice, int which)
{
    return SetFileTime(FromUtf8(path), time, onDevice, which);
}

// --- directories -------------------------------------------------------------------

bool CreateDirectory(const PATH& path, bool onDevice)
{
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED);
    // The path is normalised first because the loop below cuts it at each slash. For /a/b/c it
    // makes /a/ and /a/b/, starting behind the root's slash, and the last step makes c.
    std::string native = Native(PATH::Normalize(path.GetWString()));
    if (native.empty())
        return FailWith(ERROR_INVALID_NAME);
    // Each ancestor in turn; failures there show in the last step.
    for (size_t slash = native.find('/', 1); slash != std::string::npos; slash = native.find('/', slash + 1))
        ::mkdir(native.substr(0, slash + 1).c_str(), 0777);
    if (::mkdir(native.c_str(), 0777) == 0)
        return true;
    // A directory that already exists counts as success, so the call can be repeated. Something
    // else of that name is an error.
    if (errno == EEXIST)
        return IsDirectory(native) ? true : FailWith(ERROR_ALREADY_EXISTS);
    return Fail();
}

bool CreateDirectory(const UTF8_PATH& path, bool onDevice)
{
    return CreateDirectory(FromUtf8(path), onDevice);
}

bool DeleteDirectory(const PATH& path, bool keepRoot, bool onDevice)
{
    if (onDevice)
        return true;
    std::string native = Native(path);
    // An empty path is refused before anything is deleted.
    if (native.empty())
        return FailWith(ERROR_INVALID_NAME);
    return DeleteTree(native, keepRoot);
}

bool DeleteDirectory(const UTF8_PATH& path, bool keepRoot, bool onDevice)
{
    return DeleteDirectory(FromUtf8(path), keepRoot, onDevice);
}

bool CopyDirectory(const PATH& source, const PATH& destination, bool onDevice)
{
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED);
    return CopyTree(Native(source), Native(destination));
}

bool CopyDirectory(const UTF8_PATH& source, const UTF8_PATH& destination, bool onDevice)
{
    return CopyDirectory(FromUtf8(source), FromUtf8(destination), onDevice);
}

bool CopyFile(const PATH& source, const PATH& destination)
{
    return CopyOneFile(Native(source), Native(destination));
}

DIR_LISTING* ListFiles(const PATH& base, const PATH& subdirectory, const PATH& pattern, bool onDevice)
{
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED), nullptr;
    // The pattern is joined to the folder, so one path carries both the place and the filter. The
    // subdirectory is also passed on its own, beside the full search path.
    PATH search = PATH::Normalize((base / subdirectory / pattern).GetWString());
    return List(search, subdirectory, false);
}

DIR_LISTING* ListFiles(const UTF8_PATH& base, const UTF8_PATH& subdirectory, const UTF8_PATH& pattern,
                       bool onDevice)
{
    return ListFiles(FromUtf8(base), FromUtf8(subdirectory), FromUtf8(pattern), onDevice);
}

DIR_LISTING* ListDirectories(const PATH& base, const PATH& subdirectory, const PATH& pattern, bool onDevice)
{
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED), nullptr;
    // The last argument asks for directories, where ListFiles passes false.
    return List(base / subdirectory / pattern, subdirectory, true);
}

DIR_LISTING* ListDirectories(const UTF8_PATH& base, const UTF8_PATH& subdirectory, const UTF8_PATH& pattern,
                             bool onDevice)
{
    return ListDirectories(FromUtf8(base), FromUtf8(subdirectory), FromUtf8(pattern), onDevice);
}

} // namespace OS
