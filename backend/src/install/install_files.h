// File steps of the install: checksums, copies that end in a rename, the
// install journal that lets a restarted program finish or undo a step.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace backend_detail
{

inline constexpr const char* kPartSuffix = ".filepart";

// SHA-256 of a file as 64 lowercase hex digits; empty when it cannot be read.
std::string Sha256OfFile(const std::string& path);

// A SHA-256 fed in pieces. Taken from libcrypto, which uses the processor's
// hash instructions: several times the speed of a download over loopback, so
// the checksum keeps up with the bytes as they land.
class SHA256_STREAM
{
public:
    SHA256_STREAM();
    ~SHA256_STREAM();
    SHA256_STREAM(const SHA256_STREAM&) = delete;
    SHA256_STREAM& operator=(const SHA256_STREAM&) = delete;
    void Reset();
    void Add(const void* data, size_t size);
    // 64 lowercase hex digits; the stream starts again afterwards.
    std::string Result();

private:
    void* mContext = nullptr; // the library's digest context
};

// Copies from into to (made anew), flushing it to the disk; progress gets the
// bytes copied. False when reading, writing or the stop flag ends it (the
// partial target stays for the caller to remove).
bool CopyWholeFile(const std::string& from, const std::string& to, const std::atomic<bool>* stop,
                   const std::function<void(uint64_t)>& progress);

// Writes all size bytes to fd, retrying short and interrupted writes.
bool WriteAll(int fd, const char* data, size_t size);

// Flushes a written file to the disk.
bool FlushFile(const std::string& path);

// Writes text to path through "<path>.filepart", flushed, then renamed.
bool WriteFileAtomically(const std::string& path, const std::string& text);
// Renames, then flushes the folder so the rename survives a crash.
bool RenameDurably(const std::string& from, const std::string& to);
void MakeParents(const std::string& path);
// The same for a path below root, only while root is an existing folder: a
// device that went away is never made again where it was. False otherwise.
bool MakeParentsWithin(const std::string& root, const std::string& path);
// Removes the file and then the empty folders above it, up to root.
void RemoveFileAndEmptyParents(const std::string& root, const std::string& relative);

// One step of the journal: what an item's install or removal does on the device.
struct JOURNAL_ENTRY
{
    enum STATE
    {
        WRITING,  // new files are being written as ".filepart"
        PLACING,  // every ".filepart" is complete: rename them and the object
        REMOVING, // the object is gone or going: remove its files
    } state = WRITING;
    std::string id;
    std::vector<std::string> newFiles; // relative paths being placed
    std::vector<std::string> oldFiles; // relative paths to remove once placed
};

// The journal of the install running on the device at root, kept in the
// working folder. Each change is written whole before the step it announces.
class INSTALL_JOURNAL
{
public:
    explicit INSTALL_JOURNAL(std::string path) : mPath(std::move(path)) {}
    bool Save(const std::string& root, const std::vector<JOURNAL_ENTRY>& entries);
    bool Load(std::string& root, std::vector<JOURNAL_ENTRY>& entries);
    void Clear();

private:
    std::string mPath;
};

// Brings the device at root to a consistent state after an interrupted
// install: steps being written are undone, steps being placed are finished,
// removals are completed; leftover ".filepart" files under root are removed.
// An install's own placing or undoing of its step goes the same way, but
// quietly (interrupted false): only a recovery is news for the log.
void RecoverDevice(const std::string& root, const std::vector<JOURNAL_ENTRY>& entries, bool interrupted = true);
// Removes every "*.filepart" file below root (links are not followed).
void RemovePartFiles(const std::string& root);

} // namespace backend_detail
