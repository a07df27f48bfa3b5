// What the files of the file layer share: the native forms of paths, handles
// and times, the failure report, and the tree walks (filehandling_tree.cpp).
#pragma once

#include "baselib/filehandling/filehandling.h"
#include "win32/winerror.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace filehandling_detail
{

// The native (UTF-8, "/") form of a path.
inline std::string Native(const PATH& path)
{
    return std::string(UTF8_PATH(path).c_str());
}

inline PATH FromNative(const std::string& text)
{
    return PATH(Utf8ToWide(text.c_str()));
}

inline PATH FromUtf8(const UTF8_PATH& path)
{
    return PATH(Utf8ToWide(path));
}

inline bool Fail()
{
    ::SetLastError(Win32ErrorFromErrno(errno));
    return false;
}

inline bool FailWith(DWORD error)
{
    ::SetLastError(error);
    return false;
}

// A handle is the descriptor plus one, so a handle left at 0 (null) is no
// file and never reaches descriptor 0.
inline int Fd(HANDLE file)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(file) - 1);
}

inline HANDLE Handle(int fd)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

inline bool ValidHandle(HANDLE file)
{
    return file != INVALID_HANDLE_VALUE && Fd(file) >= 0;
}

inline FILETIME ToFileTime(const struct timespec& ts)
{
    uint64_t steps = FILETIME_UNIX_EPOCH + uint64_t(int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100);
    return U64ToFileTime(steps);
}

// The read-only attribute of Windows: no write permission for the owner.
inline bool IsReadOnly(const struct stat& st)
{
    return (st.st_mode & S_IWUSR) == 0;
}

// Windows patterns: "*.*" matches every name, as "*" does.
inline std::string NativePattern(const std::string& pattern)
{
    return pattern == "*.*" ? std::string("*") : pattern;
}

inline bool HasWildcards(const std::string& name)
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
bool FindEntries(const std::string& directory, const std::string& pattern, std::vector<FOUND>& out);
void SplitLast(const std::string& path, std::string& directory, std::string& name);
bool IsDirectory(const std::string& path);
bool WriteAll(int fd, const char* data, size_t size);
// inTree: the source is an entry of a folder being copied, which is never
// followed should it have become a link meanwhile.
bool CopyOneFile(const std::string& source, const std::string& destination, bool inTree = false);
bool DeleteTree(std::string path, bool keepRoot);
bool CopyTree(const std::string& source, const std::string& destination);
DIR_LISTING* List(const PATH& searchPath, const PATH& subdirectory, bool directories);

} // namespace filehandling_detail
