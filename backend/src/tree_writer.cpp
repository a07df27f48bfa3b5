/*
 * Writes files below a root folder so that a reader finds either the old file or the complete new
 * one. A relative path is first checked as text, then walked on the disk part by part, which also
 * makes missing folders when asked. Bytes go into a part file beside the target, and a rename puts
 * that in place, after a checksum comparison where one is wanted. Writing a part and placing it
 * are separate steps, and the path is checked again at the second. The writer's methods return an
 * empty string for success and otherwise the reason.
 */
#include "tree_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include <openssl/evp.h>

namespace fs = std::filesystem;

namespace backend_detail
{
namespace
{

// A rename changes the folder, not the file, so it is the folder that is flushed. A bare name such
// as "a.bin" has no parent part, and the current folder is opened instead.
bool SyncFolderOf(const std::string& path)
{
    std::string folder = fs::path(path).parent_path().string();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fsync(fd);
    ::close(fd);
    return true;
}

// Reads errno as it stands, so a cleanup call that may change errno has to come after this one.
std::string Why(const std::string& what)
{
    return what + " (" + std::strerror(errno) + ")";
}

} // namespace

std::string TreePathProblem(const std::string& relative)
{
    if (relative.empty())
        return "an empty file name";
    if (relative.size() > 4095)
        return "a path longer than 4095 bytes";
    if (relative.front() == '/')
        return relative + " is not below the folder";
    // For "a/b" the parts are "a" from 0 and "b" from 2. "a//b" gives an empty part at 2, and so
    // does "a/", where start equals the length, so a trailing slash is refused too.
    size_t start = 0;
    for (;;)
    {
        size_t slash = relative.find('/', start);
        std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty())
            return relative + " has an empty part";
        if (part == "." || part == "..")
            return relative + " leads out of its folder (\"" + part + "\")";
        if (part.size() > 255)
            return relative + " has a name longer than 255 bytes";
        // System calls stop at a NUL, so the name opened would be shorter than the name checked
        // here.
        if (part.find('\0') != std::string::npos)
            return "a name holding a NUL";
        if (slash == std::string::npos)
            return {};
        start = slash + 1;
    }
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as failed, since repeating it might never end.
        if (done <= 0)
            return false;
        // After a short write the rest is tried again: if 4 of 10 bytes went out, data moves on by
        // 4 and 6 remain.
        data += done;
        size -= size_t(done);
    }
    return true;
}

SHA256_STREAM::SHA256_STREAM() : mContext(EVP_MD_CTX_new())
{
    Reset();
}

SHA256_STREAM::~SHA256_STREAM()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(mContext));
}

void SHA256_STREAM::Reset()
{
    // Initialising a used context again drops what it had hashed, so one context serves many sums.
    if (mContext == nullptr ||
        EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(mContext), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

void SHA256_STREAM::Add(const void* data, size_t size)
{
    if (size > 0)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(mContext), data, size);
}

std::string SHA256_STREAM::Result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(mContext), digest, &length);
    // A finished context takes no more data until it is initialised again.
    Reset();
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
    {
        // High half first: the byte 0xa5 gives 10 and 5, written "a5", so 32 bytes become 64
        // digits.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

std::string Sha256OfFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    SHA256_STREAM hash;
    std::vector<char> buffer(1u << 20);
    bool ok = true;
    for (;;)
    {
        ssize_t done = ::read(fd, buffer.data(), buffer.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            ok = false;
        if (done <= 0)
            break;
        hash.Add(buffer.data(), size_t(done));
    }
    ::close(fd);
    // A read error gives no sum at all rather than the sum of the bytes before it. An empty file
    // still has a sum of 64 digits, so an empty result always means failure.
    return ok ? hash.Result() : std::string();
}

bool FlushFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    // The close stands first so that it runs even when the flush failed.
    return ::close(fd) == 0 && ok;
}

bool RenameDurably(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    SyncFolderOf(to);
    return true;
}

// from and to must be different files, because opening the target empties it. The source is
// checked before that, so a source that cannot be copied leaves an existing target as it was.
bool CopyFileData(const std::string& from, const std::string& to, const std::atomic<bool>* stop,
                  const std::function<void(uint64_t)>& progress, bool flush)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info
    {
    };
    // A pipe or a device node is no file to copy (a read could block for ever).
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(in);
        return false;
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    bool ok = true;
    uint64_t copied = 0;
    bool useRange = true;
    constexpr size_t kChunk = 8u << 20;
    std::vector<char> buffer;
    for (;;)
    {
        // Looked at once per piece, so a stop takes effect only after the piece under way. A null
        // stop means the copy cannot be stopped.
        if (stop != nullptr && stop->load())
        {
            ok = false;
            break;
        }
        ssize_t done = -1;
        if (useRange)
        {
            // With null offsets the kernel moves both descriptors' own positions, so the read and
            // write fallback goes on exactly where this left off.
            done = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            // These errors mean the kernel or the file systems cannot do this kind of copy, not
            // that the data is bad, so plain reads and writes take over for the rest.
            if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            {
                useRange = false;
                continue;
            }
        }
        else
        {
            buffer.resize(1u << 20);
            done = ::read(in, buffer.data(), buffer.size());
            if (done > 0 && !WriteAll(out, buffer.data(), size_t(done)))
                done = -1;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            ok = false;
        if (done <= 0)
            break;
        // A running total, not the size of the piece: 20 MiB copied in full chunks reports 8, 16
        // and then 20 MiB.
        copied += uint64_t(done);
        if (progress)
            progress(copied);
    }
    if (ok && flush && ::fsync(out) != 0)
        ok = false;
    ::close(in);
    // Some file systems report a late write error only at close, so its result counts as well.
    if (::close(out) != 0)
        ok = false;
    return ok;
}

// Goes down from the root one part at a time, each looked at before the next is added. make
// creates missing folders; lastIsFolder says whether the last part is a folder or a file name, and
// a missing file name is never created here.
std::string TREE_WRITER::Walk(const std::string& relative, bool make, bool lastIsFolder) const
{
    std::string problem = TreePathProblem(relative);
    if (!problem.empty())
        return problem;
    struct stat info
    {
    };
    // stat follows links, so the root itself may be a link to a folder; the parts below it are
    // examined with lstat, which does not.
    if (mRoot.empty() || ::stat(mRoot.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "the folder " + (mRoot.empty() ? std::string("to write into") : mRoot) + " is not there";
    std::string path = mRoot;
    size_t start = 0;
    for (;;)
    {
        size_t slash = relative.find('/', start);
        bool last = slash == std::string::npos;
        // With root "/d" and "a/b.txt", path becomes "/d/a" and then "/d/a/b.txt", while shown is
        // "a" and then "a/b.txt".
        path += "/" + relative.substr(start, last ? std::string::npos : slash - start);
        std::string shown = relative.substr(0, slash);
        if (::lstat(path.c_str(), &info) == 0)
        {
            // A link as the final file name is let through, since a rename or unlink acts on the
            // link and not on what it points to. This test precedes the next one, which would call
            // a link a file.
            if (S_ISLNK(info.st_mode) && (!last || lastIsFolder))
                return shown + " is a link: nothing is written through a link";
            if (!S_ISDIR(info.st_mode) && (!last || lastIsFolder))
                return shown + " is a file where a folder should be";
            if (S_ISDIR(info.st_mode) && last && !lastIsFolder)
                return shown + " is a folder where a file should be";
        }
        else if (errno != ENOENT)
        {
            return Why("cannot look at " + shown);
        }
        else if (!make)
        {
            return {}; // the rest is not there yet: nothing on the way can lead out
        }
        else if (!last || lastIsFolder)
        {
            // Made here, so it is a folder; one made meanwhile by someone else is looked at again.
            if (::mkdir(path.c_str(), 0755) != 0 &&
                (errno != EEXIST || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
                return Why("cannot make the folder " + shown);
        }
        if (last)
            return {};
        start = slash + 1;
    }
}

std::string TREE_WRITER::Check(const std::string& relative) const
{
    return Walk(relative, false, false);
}

std::string TREE_WRITER::MakeFolders(const std::string& relative) const
{
    return Walk(relative, true, false);
}

std::string TREE_WRITER::MakeFolder(const std::string& relative) const
{
    return Walk(relative, true, true);
}

std::string TREE_WRITER::CopyIn(const std::string& from, const std::string& relative, bool asPart,
                                const std::atomic<bool>* stop, const std::function<void(uint64_t)>& progress,
                                bool flush) const
{
    std::string problem = MakeFolders(relative);
    if (!problem.empty())
        return problem;
    // Without asPart the old file is removed before the copy starts, so a failed copy does not
    // leave it in place.
    const std::string target = asPart ? PartOf(relative) : PathOf(relative);
    ::unlink(target.c_str()); // never write through a link left under that name
    if (!CopyFileData(from, target, stop, progress, flush))
        return Why("cannot copy " + relative);
    return {};
}

std::string TREE_WRITER::WritePart(const std::string& relative, const std::string& bytes) const
{
    std::string problem = MakeFolders(relative);
    if (!problem.empty())
        return problem;
    const std::string part = PartOf(relative);
    ::unlink(part.c_str());
    // O_EXCL makes the open fail if something has appeared under the name since the unlink.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return Why("cannot write " + relative);
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
    {
        // The reason is taken before the unlink, which could overwrite errno.
        std::string why = Why("cannot write " + relative);
        ::unlink(part.c_str());
        return why;
    }
    return {};
}

std::string TREE_WRITER::Place(const std::string& relative) const
{
    // The folders may have changed since the part was written, so the path is walked again.
    std::string problem = Check(relative);
    if (!problem.empty())
        return problem;
    if (!RenameDurably(PartOf(relative), PathOf(relative)))
        return Why("cannot put " + relative + " in place");
    return {};
}

std::string TREE_WRITER::PlaceVerified(const std::string& relative, const std::string& sha256,
                                       const std::string& streamed, bool* mismatch) const
{
    const std::string sum = streamed.empty() ? Sha256OfFile(PartOf(relative)) : streamed;
    // Set before the rename is tried, so a failed rename leaves it false. A part that cannot be
    // read has an empty sum and counts as a mismatch, even against an empty sha256.
    if (mismatch != nullptr)
        *mismatch = sum.empty() || sum != sha256;
    if (sum.empty() || sum != sha256)
    {
        RemovePart(relative);
        return "the checksum of " + relative + " does not match";
    }
    return Place(relative);
}

std::string TREE_WRITER::WriteWhole(const std::string& relative, const std::string& bytes) const
{
    std::string problem = WritePart(relative, bytes);
    // When writing the part fails, nothing is renamed and the old file stays.
    return problem.empty() ? Place(relative) : problem;
}

void TREE_WRITER::RemovePart(const std::string& relative) const
{
    // The check comes first so that the unlink cannot reach through a linked folder into another
    // place.
    if (Check(relative).empty())
        ::unlink(PartOf(relative).c_str());
}

} // namespace backend_detail
