#pragma once
// OS:: file primitives on native paths: files, file information and times,
// directories (recursive copy and delete), listings, free space, read-only
// memory mapping, special folders and the SD-card path. Sizes and offsets are
// 64-bit and exact.
//
// Operations that could reach a mobile device take onDevice last. The device
// branch went through the Windows CE remote API, which this platform lacks:
// with onDevice set every operation gives its failure value
// (INVALID_HANDLE_VALUE, -1, false or null), except DeleteDirectory, which
// does nothing and gives true, and FlushFile, which gives true.
//
// A failure leaves its Windows error code for OS::GetLastError.
#include <cstdint>
#include <set>

#include "baselib/datetime/datetime.h"
#include "baselib/path.h"
#include "win32/types.h"

// What GetFileInfo reports; the caller deletes it.
struct FILE_INFO
{
    bool writable = false; // the read-only attribute (no owner write permission) is clear
    bool isDirectory = false;
    bool hidden = false; // the name starts with "."
    uint32_t sizeLow = 0;
    uint32_t sizeHigh = 0; // the size's high 32 bits
    uint32_t reserved = 0;
    DATETIMETYPE created;  // UTC; the change time where the file system keeps no birth time
    DATETIMETYPE modified; // UTC

    uint64_t GetSize() const { return (uint64_t(sizeHigh) << 32) | sizeLow; }
};

// One entry of a listing.
class DIR_ENTRY
{
public:
    DIR_ENTRY(const PATH& relativePath, const PATH& name);
    DIR_ENTRY(const PATH& relativePath, const PATH& name, const FILETIME& lastWrite, uint64_t size,
              uint32_t word);
    DIR_ENTRY(const DIR_ENTRY& other) = default;
    DIR_ENTRY& operator=(const DIR_ENTRY& other);

    // Without regard to case first, then exactly, so names that differ only in
    // case are two entries.
    bool operator<(const DIR_ENTRY& other) const;

    PATH relativePath; // the listed sub-directory joined with the name
    PATH name;
    std::set<uint32_t> values; // left empty by the listings
    FILETIME lastWrite{0, 0};  // 0 for directories
    uint64_t size = 0;         // 0 for directories
    uint32_t word = 0;
};

// A listing; the caller deletes it.
using DIR_LISTING = std::set<DIR_ENTRY>;

namespace OS
{

// OpenFile modes (any other value opens an existing file) and access flags.
constexpr int OPEN_MODE_CREATE = 2;         // create or truncate
constexpr int OPEN_MODE_OPEN_OR_CREATE = 4; // open, create when missing
constexpr int ACCESS_READ = 1;
constexpr int ACCESS_WRITE = 2;

// SeekFile methods.
constexpr int SEEK_FROM_BEGIN = 0;
constexpr int SEEK_FROM_CURRENT = 1;
constexpr int SEEK_FROM_END = 2;

// SetFileTime's which bits.
constexpr int FILE_TIME_CREATION = 1; // kept by no Linux file system: cannot be set
constexpr int FILE_TIME_ACCESS = 2;
constexpr int FILE_TIME_WRITE = 4;

// --- files ---------------------------------------------------------------
HANDLE OpenFile(const PATH& path, int mode, int accessFlags, bool onDevice = false);
HANDLE OpenFile(const UTF8_PATH& path, int mode, int accessFlags, bool onDevice = false);
bool CloseFile(HANDLE file, bool onDevice = false);
// Bytes read (0 at the end), or -1 after logging the error on channel "file".
int64_t ReadFile(HANDLE file, void* buffer, uint32_t count, bool onDevice = false);
// Bytes written, or -1.
int64_t WriteFile(HANDLE file, const void* buffer, uint32_t count, bool onDevice = false);
// The new position, or -1 when the platform refused the move.
int64_t SeekFile(HANDLE file, int64_t distance, int method, bool onDevice = false);
// The size, or -1.
int64_t GetFileSize(HANDLE file, bool onDevice = false);
// Cuts or extends the file at the current position.
bool SetEndOfFile(HANDLE file, bool onDevice = false);
bool FlushFile(HANDLE file, bool onDevice = false);

// Fails for a file whose read-only attribute is set, as on Windows.
bool DeleteFile(const PATH& path, bool onDevice = false);
bool DeleteFile(const UTF8_PATH& path, bool onDevice = false);
// Moves or renames; fails when the target exists.
bool MoveFile(const PATH& from, const PATH& to, bool onDevice = false);
bool MoveFile(const UTF8_PATH& from, const UTF8_PATH& to, bool onDevice = false);
bool CreateHardLink(const PATH& existing, const PATH& newPath);
bool CreateHardLink(const UTF8_PATH& existing, const UTF8_PATH& newPath);
// Sets or clears the read-only attribute (the write permissions).
bool SetReadOnly(const PATH& path, bool readOnly);

// The file or directory, or the first match (in name order) of a pattern
// with "*" and "?" in its last component; null when nothing is found.
FILE_INFO* GetFileInfo(const PATH& path, bool onDevice = false);
FILE_INFO* GetFileInfo(const UTF8_PATH& path, bool onDevice = false);
// Sets the access and last-write times selected by which (FILE_TIME_*); the
// time is taken as UTC. False when the file is missing or nothing settable
// was selected.
bool SetFileTime(const PATH& path, const DATETIMETYPE& time, bool onDevice, int which);
bool SetFileTime(const UTF8_PATH& path, const DATETIMETYPE& time, bool onDevice, int which);

// --- directories -------------------------------------------------------------
// Creates the missing ancestors, then the directory; true when the directory
// exists afterwards.
bool CreateDirectory(const PATH& path, bool onDevice = false);
bool CreateDirectory(const UTF8_PATH& path, bool onDevice = false);
// Deletes everything inside (symbolic links themselves, never what they point
// to), and the directory itself unless keepRoot. Every entry is tried; true
// when all went.
bool DeleteDirectory(const PATH& path, bool keepRoot, bool onDevice = false);
bool DeleteDirectory(const UTF8_PATH& path, bool keepRoot, bool onDevice = false);
// Copies the tree into destination, overwriting files of the same name and
// keeping others; stops at the first failure. A source that cannot be listed
// (missing, unreadable) copies nothing and fails. Symbolic links are copied as
// links.
bool CopyDirectory(const PATH& source, const PATH& destination, bool onDevice = false);
bool CopyDirectory(const UTF8_PATH& source, const UTF8_PATH& destination, bool onDevice = false);
// Copies one regular file over any existing one (not over a read-only one),
// keeping its permissions and last-write time. An existing target is replaced
// only by the complete copy; a new one that cannot be completed is removed
// again. Pipes, devices and sockets are refused (ERROR_ACCESS_DENIED).
bool CopyFile(const PATH& source, const PATH& destination);

// The files (ListFiles) or the directories with "." and ".." (ListDirectories)
// of base/subdirectory matching pattern ("*", "?"; "*.*" is "*"); null when
// the directory cannot be read.
DIR_LISTING* ListFiles(const PATH& base, const PATH& subdirectory, const PATH& pattern,
                       bool onDevice = false);
DIR_LISTING* ListFiles(const UTF8_PATH& base, const UTF8_PATH& subdirectory, const UTF8_PATH& pattern,
                       bool onDevice = false);
DIR_LISTING* ListDirectories(const PATH& base, const PATH& subdirectory, const PATH& pattern,
                             bool onDevice = false);
DIR_LISTING* ListDirectories(const UTF8_PATH& base, const UTF8_PATH& subdirectory, const UTF8_PATH& pattern,
                             bool onDevice = false);

// --- space -----------------------------------------------------------------------
// The volume's total bytes and the bytes free for the caller. The bool forms
// fail when the volume cannot be asked; the plain forms then report and give
// 0, never a size that would look like room.
bool GetDiskSize(const PATH& path, uint64_t& bytes);
bool GetFreeSpace(const PATH& path, uint64_t& bytes);
uint64_t GetDiskSize(const PATH& path);
uint64_t GetFreeSpace(const PATH& path);
uint64_t GetDiskSize(const UTF8_PATH& path);
uint64_t GetFreeSpace(const UTF8_PATH& path);

// --- read-only memory mapping ------------------------------------------------------
struct MAPPING
{
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = INVALID_HANDLE_VALUE;
    uint64_t size = 0; // the bytes that may be viewed
};
// Maps the file's first maximumSize bytes (0: the whole file); a size beyond
// the file's end or an empty file fails (both handles INVALID_HANDLE_VALUE).
MAPPING OpenMapping(const PATH& path, uint64_t maximumSize);
void CloseMapping(MAPPING& mapping);
// A pointer to the byte at offset, valid for length bytes; null (reported)
// for a range outside the mapping.
const void* MapView(const MAPPING& mapping, uint64_t offset, uint64_t length);
void UnmapView(const void* view);
// The offset step of views.
uint32_t GetAllocationGranularity();

// --- places -------------------------------------------------------------------------
// 0 the folder current at the first call; 1 and 6 that joined with "."; 2 and 4
// with "save"; 3 with "root\Library\Private Documents"; others (reported)
// with "__nowhere__".
PATH GetSpecialFolder(int kind);
// The current directory, in a buffer of the calling thread refilled by each call.
const char16_t* GetCurrentDirectory();
// The registry's "SDCardPath" (current user, SOFTWARE\Ako8) when it or it
// with "1" appended exists, else empty; "sdmmc" without the value.
PATH GetSDCardPath();
DWORD GetLastError();

// --- the device connection ------------------------------------------------------------
// LoadRapi(false) is true; LoadRapi(true) is false here (no remote API).
bool LoadRapi(bool onDevice);
void UnloadRapi(bool onDevice);
bool WaitForRapi(bool onDevice);

} // namespace OS
