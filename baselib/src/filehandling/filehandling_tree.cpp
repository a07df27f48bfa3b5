// The file layer's tree walks: listing, copying and deleting files and
// folders below a path without following links out of them.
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

namespace filehandling_detail
{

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
bool CopyOneFile(const std::string& source, const std::string& destination, bool inTree)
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

} // namespace filehandling_detail
