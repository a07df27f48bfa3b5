// The file layer's volumes, mappings, places and device connection.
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

namespace
{

// MapView rounds file offsets down to a multiple of this. mmap takes only page-aligned offsets,
// and 65536 is a multiple of the usual 4 KiB page.
constexpr uint32_t kGranularity = 65536;

// Fills both outputs, or leaves them untouched and returns false with the last error set from
// errno.
bool StatVolume(const PATH& path, uint64_t& total, uint64_t& available)
{
    struct statvfs vfs;
    if (::statvfs(Native(path).c_str(), &vfs) != 0)
        return Fail();
    // statvfs counts f_blocks in units of f_frsize, not f_bsize, so the product is bytes.
    total = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    // f_bavail leaves out blocks reserved for privileged processes, which f_bfree would include.
    available = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

// Views handed out by MapView, with what munmap needs.
std::mutex g_viewsLock;
// Keyed by the pointer the caller got, which may lie inside the mapping; the value is the
// mapping's true start and length. Guarded by g_viewsLock.
std::map<const void*, std::pair<void*, size_t>> g_views;

std::once_flag g_baseOnce;
PATH g_specialBase;

} // namespace

namespace OS
{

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

// Returns 0 on failure, so a caller that must tell failure from a zero size needs the bool
// overload.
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

// A maximumSize of 0 means the whole file; one beyond the end is refused, since a read-only file
// cannot be grown to fit. Every failure returns a default MAPPING.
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
    // An empty file is refused too: mmap cannot map zero bytes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        (size != 0 && size > uint64_t(st.st_size)))
    {
        ::close(fd);
        FailWith(ERROR_INVALID_PARAMETER);
        DebugLog({"file", 1, __FILE__}, "CreateFileMapping error: %d", int(::GetLastError()));
        return result;
    }
    // Both fields carry the same descriptor, so it must be closed only once; CloseMapping does so
    // through file.
    result.file = Handle(fd);
    result.mapping = Handle(fd);
    result.size = size ? size : uint64_t(st.st_size);
    return result;
}

// Views already handed out stay usable, because mmap keeps its own reference to the file; each
// still needs UnmapView.
void CloseMapping(MAPPING& mapping)
{
    if (ValidHandle(mapping.file))
        ::close(Fd(mapping.file));
    mapping = MAPPING();
}

const void* MapView(const MAPPING& mapping, uint64_t offset, uint64_t length)
{
    // Subtracting after the offset check avoids the overflow that offset + length could have. With
    // size 100 and offset 60, a length of 41 exceeds the remaining 40 and is refused.
    if (!ValidHandle(mapping.mapping) || length == 0 || offset > mapping.size ||
        length > mapping.size - offset)
    {
        ASSERT(false);
        return nullptr;
    }
    // For offset 70000 and length 100, delta is 4464: 4564 bytes are mapped from offset 65536, and
    // the caller gets the address 4464 bytes in.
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

// Takes exactly the pointer MapView returned; any other address asserts and unmaps nothing.
void UnmapView(const void* view)
{
    std::pair<void*, size_t> found{nullptr, 0};
    {
        std::lock_guard<std::mutex> lock(g_viewsLock);
        auto it = g_views.find(view);
        if (!ASSERT(it != g_views.end()))
            return;
        found = it->second;
        // Erased before munmap: once the range is free, another thread's MapView may receive the
        // same address and record it here.
        g_views.erase(it);
    }
    ::munmap(found.first, found.second);
}

// --- places ---------------------------------------------------------------------------------

const char16_t* GetCurrentDirectory()
{
    // The returned pointer stays valid until the same thread calls this again.
    thread_local WSTRING current;
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size()))
    {
        // Only a too-small buffer is worth a retry. It doubles from 4096 bytes up to a last try at
        // 2 MiB; any other failure yields an empty string.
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
    // The base is the working directory at the first call; later directory changes do not move
    // these folders.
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

// Without a configured value the relative default is returned unchecked. A configured path must
// exist, else the same path with "1" appended is tried, as "/mnt/card" then "/mnt/card1"; if
// neither exists the result is empty.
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
    // The leading :: matters: unqualified, the name would find this function and recurse.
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

// Nothing to release, as LoadRapi loads no library in either case.
void UnloadRapi(bool onDevice) {}

bool WaitForRapi(bool onDevice)
{
    return true;
}

} // namespace OS
