#include "baselib/filehandling/filehandling.h"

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

namespace
{

constexpr uint32_t kGranularity = 65536;

// The native (UTF-8, "/") form of a path.
std::string Native(const PATH& path)
{
    return std::string(UTF8_PATH(path).c_str());
}

PATH FromNative(const std::string& text)
{
    return PATH(Utf8ToWide(text.c_str()));
}

PATH FromUtf8(const UTF8_PATH& path)
{
    return PATH(Utf8ToWide(path));
}

bool Fail()
{
    ::SetLastError(Win32ErrorFromErrno(errno));
    return false;
}

bool FailWith(DWORD error)
{
    ::SetLastError(error);
    return false;
}

// A handle is the descriptor plus one, so a handle left at 0 (null) is no
// file and never reaches descriptor 0.
int Fd(HANDLE file)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(file) - 1);
}

HANDLE Handle(int fd)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

bool ValidHandle(HANDLE file)
{
    return file != INVALID_HANDLE_VALUE && Fd(file) >= 0;
}

FILETIME ToFileTime(const struct timespec& ts)
{
    uint64_t steps = FILETIME_UNIX_EPOCH + uint64_t(int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100);
    return U64ToFileTime(steps);
}

// The read-only attribute of Windows: no write permission for the owner.
bool IsReadOnly(const struct stat& st)
{
    return (st.st_mode & S_IWUSR) == 0;
}

// Windows patterns: "*.*" matches every name, as "*" does.
std::string NativePattern(const std::string& pattern)
{
    return pattern == "*.*" ? std::string("*") : pattern;
}

bool HasWildcards(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

struct FOUND
{
    std::string name;
    struct stat st;
};

// The entries of a directory matching a pattern, in name order; false when
// the directory cannot be read. Directories are told by the link's target.
bool FindEntries(const std::string& directory, const std::string& pattern, std::vector<FOUND>& out)
{
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return Fail();
    std::string glob = NativePattern(pattern);
    while (struct dirent* entry = ::readdir(dir))
    {
        if (::fnmatch(glob.c_str(), entry->d_name, 0) != 0)
            continue;
        FOUND found{entry->d_name, {}};
        std::string full = (directory.empty() ? std::string() : directory + "/") + found.name;
        if (::stat(full.c_str(), &found.st) != 0 && ::lstat(full.c_str(), &found.st) != 0)
            continue;
        out.push_back(std::move(found));
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const FOUND& a, const FOUND& b) { return a.name < b.name; });
    return true;
}

void SplitLast(const std::string& path, std::string& directory, std::string& name)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        directory.clear();
        name = path;
    }
    else
    {
        directory = slash == 0 ? std::string("/") : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies the bytes of one open file into another: in the kernel where it can,
// else through a buffer.
bool CopyBytes(int from, int to, uint64_t size)
{
    uint64_t left = size;
    bool kernel = true;
    while (left > 0 && kernel)
    {
        ssize_t n =
            ::copy_file_range(from, nullptr, to, nullptr, size_t(std::min<uint64_t>(left, 1u << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            kernel = false;
        else if (n < 0)
            return false;
        else if (n == 0)
            break; // the file got shorter while being copied
        else
            left -= uint64_t(n);
    }
    if (left == 0)
        return true;
    std::vector<char> buffer(1 << 20);
    for (;;)
    {
        ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(to, buffer.data(), size_t(n)))
            return false;
    }
}

// The bytes, the permission bits and the times of an open source file into an
// open target.
bool FillCopy(int from, int to, const struct stat& st)
{
    if (!CopyBytes(from, to, uint64_t(st.st_size)))
        return false;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::fchmod(to, st.st_mode & 07777) == 0 && ::futimens(to, times) == 0;
}

// Closes both files; false when the copy or the closing of the target failed,
// with errno saying why.
bool FinishCopy(int from, int to, bool copied)
{
    int error = errno;
    if (::close(to) != 0 && copied)
    {
        error = errno;
        copied = false;
    }
    ::close(from);
    errno = error;
    return copied;
}

// inTree: the source is an entry of a folder being copied, which is never
// followed should it have become a link meanwhile.
bool CopyOneFile(const std::string& source, const std::string& destination, bool inTree = false)
{
    // Non-blocking, so a pipe in the tree is refused below instead of waiting
    // for a writer; regular files read the same either way.
    int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (inTree ? O_NOFOLLOW : 0));
    if (from < 0)
        return Fail();
    struct stat st;
    if (::fstat(from, &st) != 0)
    {
        int error = errno;
        ::close(from);
        errno = error;
        return Fail();
    }
    if (!S_ISREG(st.st_mode))
    {
        ::close(from);
        return FailWith(ERROR_ACCESS_DENIED);
    }
    // Where nothing stands yet, the copy is written in its place (created here,
    // so nobody else's file) and removed again when it cannot be completed: no
    // temporary name and no rename for the common case of a new file.
    int to = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to >= 0)
    {
        if (FinishCopy(from, to, FillCopy(from, to, st)))
            return true;
        const int error = errno;
        ::unlink(destination.c_str());
        errno = error;
        return Fail();
    }
    if (errno != EEXIST)
    {
        int error = errno;
        ::close(from);
        errno = error;
        return Fail();
    }
    struct stat existing;
    if (::lstat(destination.c_str(), &existing) == 0 && (S_ISDIR(existing.st_mode) || IsReadOnly(existing)))
    {
        ::close(from);
        return FailWith(ERROR_ACCESS_DENIED);
    }
    // Over an existing file the copy is written beside it and renamed over it,
    // so the target is either the old file or the complete copy. The temporary
    // name is short, so a target whose own name is as long as the file system
    // allows still works.
    std::string folder, leaf;
    SplitLast(destination, folder, leaf);
    std::string temp = (folder.empty() ? std::string() : folder + "/") + ".copy-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    to = ::mkstemp(name.data());
    if (to < 0)
    {
        int error = errno;
        ::close(from);
        errno = error;
        return Fail();
    }
    bool ok = FinishCopy(from, to, FillCopy(from, to, st));
    if (ok && ::rename(name.data(), destination.c_str()) != 0)
        ok = false;
    if (!ok)
    {
        const int error = errno;
        ::unlink(name.data());
        errno = error;
        return Fail();
    }
    return true;
}

// Deletes what is inside an open directory. Every entry is reached through
// the directory's descriptor and sub-folders are opened without following
// links, so a folder swapped for a link meanwhile is never walked into.
bool DeleteInside(int directory)
{
    int listing = ::dup(directory); // fdopendir takes it over
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir)
    {
        if (listing >= 0)
            ::close(listing);
        return Fail();
    }
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    bool result = true;
    for (const std::string& name : names)
    {
        struct stat st;
        if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            result = Fail() && result;
            continue;
        }
        if (S_ISDIR(st.st_mode))
        {
            int sub = ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
            {
                DeleteInside(sub); // what is left keeps the folder, which fails below
                ::close(sub);
            }
            result = (::unlinkat(directory, name.c_str(), AT_REMOVEDIR) == 0 ? true : Fail()) && result;
        }
        else if (S_ISREG(st.st_mode) && IsReadOnly(st))
            result = FailWith(ERROR_ACCESS_DENIED) && result;
        else if (::unlinkat(directory, name.c_str(), 0) != 0)
            result = Fail() && result;
    }
    return result;
}

bool DeleteTree(std::string path, bool keepRoot)
{
    // "dir/" would resolve a link named dir: the folder is named without it.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    bool result = true;
    int directory = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory >= 0)
    {
        result = DeleteInside(directory);
        ::close(directory);
    }
    if (!keepRoot)
        result = ::rmdir(path.c_str()) == 0 ? true : Fail();
    return result;
}

// Makes the link beside its place and renames it over whatever stands there,
// so an old entry stays until the link exists; a folder or a read-only file
// there is refused, as a file copy refuses them.
bool CopyLink(const char* target, const std::string& folder, const std::string& to)
{
    struct stat existing;
    if (::lstat(to.c_str(), &existing) == 0 &&
        (S_ISDIR(existing.st_mode) || (S_ISREG(existing.st_mode) && IsReadOnly(existing))))
        return FailWith(ERROR_ACCESS_DENIED);
    std::string temp = folder + "/.link-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int reserved = ::mkstemp(name.data()); // a free name, then the link in its place
    if (reserved < 0)
        return Fail();
    ::close(reserved);
    ::unlink(name.data());
    if (::symlink(target, name.data()) != 0)
        return Fail();
    if (::rename(name.data(), to.c_str()) != 0)
    {
        int error = errno;
        ::unlink(name.data());
        errno = error;
        return Fail();
    }
    return true;
}

bool CopyTree(const std::string& source, const std::string& destination)
{
    DIR* dir = ::opendir(source.c_str());
    if (!dir)
        return Fail(); // a source that cannot be read copied nothing
    // Names with the kind the listing gives, so a plain file needs no stat of its own.
    std::vector<std::pair<std::string, unsigned char>> entries;
    while (struct dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.emplace_back(entry->d_name, entry->d_type);
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    struct stat dst;
    if (::lstat(destination.c_str(), &dst) != 0 && !OS::CreateDirectory(FromNative(destination)))
        return false;
    for (const auto& [name, type] : entries)
    {
        std::string from = source + "/" + name, to = destination + "/" + name;
        if (type == DT_REG)
        {
            if (!CopyOneFile(from, to, true))
                return false;
            continue;
        }
        struct stat st;
        if (::lstat(from.c_str(), &st) != 0)
            return Fail();
        if (S_ISLNK(st.st_mode))
        {
            // A link is copied as a link: following it could loop or leave the tree.
            std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, 0);
            ssize_t n = ::readlink(from.c_str(), target.data(), target.size() - 1);
            if (n < 0)
                return Fail();
            target[size_t(n)] = 0;
            if (!CopyLink(target.data(), destination, to))
                return false;
        }
        else if (S_ISDIR(st.st_mode))
        {
            // Only into a real folder: a link there would take the copy out of
            // the destination.
            struct stat target;
            if (::lstat(to.c_str(), &target) == 0 && !S_ISDIR(target.st_mode))
                return FailWith(ERROR_ACCESS_DENIED);
            if (!CopyTree(from, to))
                return false;
        }
        else if (!CopyOneFile(from, to, true))
            return false;
    }
    return true;
}

DIR_LISTING* List(const PATH& searchPath, const PATH& subdirectory, bool directories)
{
    std::string directory, pattern;
    SplitLast(Native(searchPath), directory, pattern);
    std::vector<FOUND> found;
    if (!FindEntries(directory, pattern, found) || found.empty())
    {
        if (found.empty())
            ::SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto* listing = new DIR_LISTING;
    for (const FOUND& f : found)
    {
        bool isDirectory = S_ISDIR(f.st.st_mode);
        if (isDirectory != directories)
            continue;
        PATH name = FromNative(f.name);
        PATH relative = PATH(subdirectory) / name;
        if (directories)
            listing->insert(DIR_ENTRY(relative, name));
        else
            listing->insert(DIR_ENTRY(relative, name, ToFileTime(f.st.st_mtim), uint64_t(f.st.st_size), 0));
    }
    return listing;
}

bool StatVolume(const PATH& path, uint64_t& total, uint64_t& available)
{
    struct statvfs vfs;
    if (::statvfs(Native(path).c_str(), &vfs) != 0)
        return Fail();
    total = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    available = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

// Views handed out by MapView, with what munmap needs.
std::mutex g_viewsLock;
std::map<const void*, std::pair<void*, size_t>> g_views;

std::once_flag g_baseOnce;
PATH g_specialBase;

} // namespace

// --- DIR_ENTRY ------------------------------------------------------------------

DIR_ENTRY::DIR_ENTRY(const PATH& relativePath_, const PATH& name_) : relativePath(relativePath_), name(name_)
{
}

DIR_ENTRY::DIR_ENTRY(const PATH& relativePath_, const PATH& name_, const FILETIME& lastWrite_, uint64_t size_,
                     uint32_t word_)
    : relativePath(relativePath_), name(name_), lastWrite(lastWrite_), size(size_), word(word_)
{
}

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
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED), INVALID_HANDLE_VALUE;
    int flags = O_CLOEXEC;
    bool read = (accessFlags & ACCESS_READ) != 0, write = (accessFlags & ACCESS_WRITE) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (mode == OPEN_MODE_CREATE)
        flags |= O_CREAT | O_TRUNC;
    else if (mode == OPEN_MODE_OPEN_OR_CREATE)
        flags |= O_CREAT;
    int fd = ::open(Native(path).c_str(), flags, 0666);
    if (fd < 0)
        return Fail(), INVALID_HANDLE_VALUE;
    struct stat st;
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
    if (onDevice || !ValidHandle(file) || (!buffer && count))
    {
        FailWith(onDevice ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
        DebugLog({"file", 1, __FILE__}, "OS::ReadFile failed. Error code : %u", ::GetLastError());
        return -1;
    }
    char* out = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < count)
    {
        ssize_t n = ::read(Fd(file), out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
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
    if (!WriteAll(Fd(file), static_cast<const char*>(buffer), count))
        return Fail(), -1;
    return count;
}

int64_t SeekFile(HANDLE file, int64_t distance, int method, bool onDevice)
{
    if (onDevice || !ValidHandle(file))
        return FailWith(ERROR_INVALID_HANDLE), -1;
    int whence = method == SEEK_FROM_CURRENT ? SEEK_CUR : method == SEEK_FROM_END ? SEEK_END : SEEK_SET;
    off_t position = ::lseek(Fd(file), off_t(distance), whence);
    if (position < 0)
        return Fail(), -1;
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
    if (::lstat(native.c_str(), &st) != 0)
        return Fail();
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
    if (errno != EXDEV)
        return Fail();
    if (::lstat(target.c_str(), &st) == 0)
        return FailWith(ERROR_ALREADY_EXISTS);
    // Across volumes: copy, then remove the original.
    if (::lstat(source.c_str(), &st) != 0)
        return Fail();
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
    if (IsReadOnly(st) == readOnly)
        return true;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(native.c_str(), mode) == 0 ? true : Fail();
}

FILE_INFO* GetFileInfo(const PATH& path, bool onDevice)
{
    if (onDevice)
        return FailWith(ERROR_NOT_SUPPORTED), nullptr;
    std::string native = Native(path);
    std::string directory, name;
    SplitLast(native, directory, name);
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
        name = first->name;
    }
    struct statx sx;
    if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Fail(), nullptr;
    auto* info = new FILE_INFO;
    info->writable = (sx.stx_mode & S_IWUSR) != 0;
    info->isDirectory = S_ISDIR(sx.stx_mode);
    info->hidden = !name.empty() && name[0] == '.' && name != "." && name != "..";
    info->sizeLow = uint32_t(sx.stx_size);
    info->sizeHigh = uint32_t(sx.stx_size >> 32);
    auto toTime = [](const struct statx_timestamp& t)
    {
        struct timespec ts;
        ts.tv_sec = t.tv_sec;
        ts.tv_nsec = t.tv_nsec;
        return DATETIMETYPE(ToFileTime(ts));
    };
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
    if ((which & (FILE_TIME_ACCESS | FILE_TIME_WRITE)) == 0)
        return FailWith(ERROR_NOT_SUPPORTED);
    SYSTEMTIME system;
    time.ToSystemTime(system, false);
    FILETIME fileTime;
    if (!SystemTimeToFileTime(&system, &fileTime))
        return FailWith(ERROR_INVALID_PARAMETER);
    int64_t steps = int64_t(FileTimeToU64(fileTime)) - int64_t(FILETIME_UNIX_EPOCH);
    struct timespec ts;
    ts.tv_sec = steps / 10000000;
    ts.tv_nsec = long((steps % 10000000) * 100);
    if (ts.tv_nsec < 0)
    {
        ts.tv_sec -= 1;
        ts.tv_nsec += 1000000000L;
    }
    struct timespec times[2];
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
    std::string native = Native(PATH::Normalize(path.GetWString()));
    if (native.empty())
        return FailWith(ERROR_INVALID_NAME);
    // Each ancestor in turn; failures there show in the last step.
    for (size_t slash = native.find('/', 1); slash != std::string::npos; slash = native.find('/', slash + 1))
        ::mkdir(native.substr(0, slash + 1).c_str(), 0777);
    if (::mkdir(native.c_str(), 0777) == 0)
        return true;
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
    return List(base / subdirectory / pattern, subdirectory, true);
}

DIR_LISTING* ListDirectories(const UTF8_PATH& base, const UTF8_PATH& subdirectory, const UTF8_PATH& pattern,
                             bool onDevice)
{
    return ListDirectories(FromUtf8(base), FromUtf8(subdirectory), FromUtf8(pattern), onDevice);
}

// --- space ----------------------------------------------------------------------------

bool GetDiskSize(const PATH& path, uint64_t& bytes)
{
    uint64_t total = 0, available = 0;
    if (!StatVolume(path, total, available))
        return false;
    bytes = total;
    return true;
}

bool GetFreeSpace(const PATH& path, uint64_t& bytes)
{
    uint64_t total = 0, available = 0;
    if (!StatVolume(path, total, available))
        return false;
    bytes = available;
    return true;
}

uint64_t GetDiskSize(const PATH& path)
{
    uint64_t bytes = 0;
    bool result = GetDiskSize(path, bytes);
    ASSERT(result != 0);
    return result ? bytes : 0;
}

uint64_t GetFreeSpace(const PATH& path)
{
    uint64_t bytes = 0;
    bool result = GetFreeSpace(path, bytes);
    ASSERT(result != 0);
    return result ? bytes : 0;
}

uint64_t GetDiskSize(const UTF8_PATH& path)
{
    return GetDiskSize(FromUtf8(path));
}

uint64_t GetFreeSpace(const UTF8_PATH& path)
{
    return GetFreeSpace(FromUtf8(path));
}

// --- mapping ----------------------------------------------------------------------------

uint32_t GetAllocationGranularity()
{
    return kGranularity;
}

MAPPING OpenMapping(const PATH& path, uint64_t maximumSize)
{
    MAPPING result;
    int fd = ::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        Fail();
        DebugLog({"file", 1, __FILE__}, "CreateFile error: %d", int(::GetLastError()));
        return result;
    }
    struct stat st;
    uint64_t size = maximumSize;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        (size != 0 && size > uint64_t(st.st_size)))
    {
        ::close(fd);
        FailWith(ERROR_INVALID_PARAMETER);
        DebugLog({"file", 1, __FILE__}, "CreateFileMapping error: %d", int(::GetLastError()));
        return result;
    }
    result.file = Handle(fd);
    result.mapping = Handle(fd);
    result.size = size ? size : uint64_t(st.st_size);
    return result;
}

void CloseMapping(MAPPING& mapping)
{
    if (ValidHandle(mapping.file))
        ::close(Fd(mapping.file));
    mapping = MAPPING();
}

const void* MapView(const MAPPING& mapping, uint64_t offset, uint64_t length)
{
    if (!ValidHandle(mapping.mapping) || length == 0 || offset > mapping.size ||
        length > mapping.size - offset)
    {
        ASSERT(false);
        return nullptr;
    }
    uint64_t delta = offset % kGranularity;
    size_t bytes = size_t(length + delta);
    void* view = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, Fd(mapping.mapping), off_t(offset - delta));
    if (view == MAP_FAILED)
    {
        Fail();
        ASSERT(false);
        return nullptr;
    }
    const void* pointer = static_cast<const char*>(view) + delta;
    std::lock_guard<std::mutex> lock(g_viewsLock);
    g_views[pointer] = {view, bytes};
    return pointer;
}

void UnmapView(const void* view)
{
    std::pair<void*, size_t> found{nullptr, 0};
    {
        std::lock_guard<std::mutex> lock(g_viewsLock);
        auto it = g_views.find(view);
        if (!ASSERT(it != g_views.end()))
            return;
        found = it->second;
        g_views.erase(it);
    }
    ::munmap(found.first, found.second);
}

// --- places ---------------------------------------------------------------------------------

const char16_t* GetCurrentDirectory()
{
    thread_local WSTRING current;
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size()))
    {
        if (errno != ERANGE || buffer.size() > (1u << 20))
        {
            current = WSTRING();
            return current.c_str();
        }
        buffer.resize(buffer.size() * 2);
    }
    current = Utf8ToWide(buffer.data());
    return current.c_str();
}

PATH GetSpecialFolder(int kind)
{
    std::call_once(g_baseOnce, [] { g_specialBase = PATH(GetCurrentDirectory()); });
    switch (kind)
    {
    case 0:
        return g_specialBase;
    case 1:
    case 6:
        return g_specialBase / u".";
    case 2:
    case 4:
        return g_specialBase / u"save";
    case 3:
        return g_specialBase / u"root\\Library\\Private Documents";
    default:
        ASSERT(0);
        return g_specialBase / u"__nowhere__";
    }
}

PATH GetSDCardPath()
{
    WSTRING value;
    {
        REGISTRY_CONFIG_SECTION section(WSTRING(u"SOFTWARE"), WSTRING(u"Ako8"));
        if (!section.GetString(WSTRING(u"SDCardPath"), value))
            return PATH(u"sdmmc");
    }
    struct stat st;
    if (!value.IsEmpty() && ::stat(Native(PATH(value)).c_str(), &st) == 0)
        return PATH(value);
    WSTRING second = value + u"1";
    if (::stat(Native(PATH(second)).c_str(), &st) == 0)
        return PATH(second);
    return PATH();
}

DWORD GetLastError()
{
    return ::GetLastError();
}

// --- device connection ---------------------------------------------------------------------

bool LoadRapi(bool onDevice)
{
    if (!onDevice)
        return true;
    // The remote API exists only as a Windows library. Nothing is loaded in
    // its place: loading a file of that name would run its code for nothing.
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
}

void UnloadRapi(bool onDevice) {}

bool WaitForRapi(bool onDevice)
{
    return true;
}

} // namespace OS
