// The one way the back end writes below a folder it was given (a device, the
// PC store, a backup, the working folder): every path is walked part by part
// below the root, no link is followed and no part leaves the root; files come
// as "<name>.filepart", flushed, then renamed over the old one; a downloaded
// file is placed only when its bytes on the disk hash to the expected sum.
// Each refusal says why, in words for the user.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace backend_detail
{

inline constexpr const char* kPartSuffix = ".filepart";

// Why relative cannot name a file below a root, empty when it can: it is
// "/"-separated parts, none empty, "." or "..", none longer than 255 bytes or
// holding a NUL, at most 4095 bytes, not absolute. Anything else a file system
// takes in a name (spaces, brackets, letters beyond ASCII, a leading dot) is fine.
std::string TreePathProblem(const std::string& relative);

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

// Writes all size bytes to fd, retrying short and interrupted writes.
bool WriteAll(int fd, const char* data, size_t size);
// Flushes a written file to the disk.
bool FlushFile(const std::string& path);
// Renames, then flushes the folder so the rename survives a crash.
bool RenameDurably(const std::string& from, const std::string& to);
// Copies the regular file from into to (made anew, never through a link);
// progress gets the bytes copied. Flushed when flush. False when a read, a
// write or the stop flag ends it (the partial target stays for the caller).
bool CopyFileData(const std::string& from, const std::string& to, const std::atomic<bool>* stop,
                  const std::function<void(uint64_t)>& progress, bool flush);

class TREE_WRITER
{
public:
    // root: the folder written into; it is never made, so a device that went
    // away is not made again where it was. What leads to it is the caller's.
    explicit TREE_WRITER(std::string root) : mRoot(std::move(root)) {}
    const std::string& Root() const { return mRoot; }
    std::string PathOf(const std::string& relative) const { return mRoot + "/" + relative; }
    std::string PartOf(const std::string& relative) const { return PathOf(relative) + kPartSuffix; }

    // Why relative cannot be written now, empty when it can: the path rule,
    // the root an existing folder, and every folder on the way that exists a
    // folder itself (not a link, wherever it points, nor a file).
    std::string Check(const std::string& relative) const;
    // Check, then makes the missing folders on the way to relative, one by one.
    std::string MakeFolders(const std::string& relative) const;
    // MakeFolders for relative itself as a folder.
    std::string MakeFolder(const std::string& relative) const;

    // Copies the file from into relative's part (asPart) or relative itself,
    // after MakeFolders; what was there under that name (a link too) goes first.
    std::string CopyIn(const std::string& from, const std::string& relative, bool asPart,
                       const std::atomic<bool>* stop, const std::function<void(uint64_t)>& progress,
                       bool flush) const;
    // Writes bytes into relative's part, flushed.
    std::string WritePart(const std::string& relative, const std::string& bytes) const;
    // Renames relative's part over relative and flushes the folder.
    std::string Place(const std::string& relative) const;
    // Place, only when the part's bytes hash to sha256 (64 lowercase hex
    // digits). streamed is the sum a download took from the part's bytes on
    // the disk as they landed (restarted with the part), empty to hash the
    // part now. A part that does not match is removed.
    // mismatch (when given) tells a wrong sum from a failed rename.
    std::string PlaceVerified(const std::string& relative, const std::string& sha256,
                              const std::string& streamed, bool* mismatch = nullptr) const;
    // WritePart then Place.
    std::string WriteWhole(const std::string& relative, const std::string& bytes) const;
    // Removes relative's part when there is one (never through a link).
    void RemovePart(const std::string& relative) const;

private:
    std::string Walk(const std::string& relative, bool make, bool lastIsFolder) const;
    std::string mRoot;
};

} // namespace backend_detail
