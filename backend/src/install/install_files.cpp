#include "install_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

#include <openssl/evp.h>

#include "../backend_text.h"
#include "baselib/debugtools/debug_logger.h"

namespace fs = std::filesystem;

namespace backend_detail
{
namespace
{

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

} // namespace

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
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
    Reset();
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
    {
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
    return ok ? hash.Result() : std::string();
}

bool CopyWholeFile(const std::string& from, const std::string& to, const std::atomic<bool>* stop,
                   const std::function<void(uint64_t)>& progress)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    bool ok = true;
    uint64_t copied = 0;
    bool useRange = true;
    constexpr size_t kChunk = 4u << 20;
    std::vector<char> buffer;
    while (ok)
    {
        if (stop != nullptr && stop->load())
        {
            ok = false;
            break;
        }
        ssize_t done = -1;
        if (useRange)
        {
            done = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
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
        copied += uint64_t(done);
        if (progress)
            progress(copied);
    }
    if (ok && ::fsync(out) != 0)
        ok = false;
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    return ok;
}

bool FlushFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool RenameDurably(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    SyncFolderOf(to);
    return true;
}

void MakeParents(const std::string& path)
{
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
}

bool MakeParentsWithin(const std::string& root, const std::string& path)
{
    std::error_code error;
    if (root.empty() || !fs::is_directory(root, error))
        return false;
    fs::create_directories(fs::path(path).parent_path(), error);
    return !error;
}

bool WriteFileAtomically(const std::string& path, const std::string& text)
{
    MakeParents(path);
    std::string part = path + kPartSuffix;
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
    {
        ::unlink(part.c_str());
        return false;
    }
    return RenameDurably(part, path);
}

void RemoveFileAndEmptyParents(const std::string& root, const std::string& relative)
{
    if (!IsSafeRelativePath(relative))
        return;
    fs::path rootPath(root);
    fs::path path = rootPath / relative;
    std::error_code error;
    fs::remove(path, error);
    for (fs::path folder = path.parent_path();
         folder != rootPath && folder.string().size() > rootPath.string().size();
         folder = folder.parent_path())
    {
        if (!fs::is_empty(folder, error) || error)
            break;
        fs::remove(folder, error);
    }
}

// Journal lines: "root <path>", then per entry "entry <state> <id>", "new <path>",
// "old <path>". Ids and paths are plain names, so a space ends them.
bool INSTALL_JOURNAL::Save(const std::string& root, const std::vector<JOURNAL_ENTRY>& entries)
{
    std::ostringstream text;
    text << "root " << root << "\n";
    for (const JOURNAL_ENTRY& entry : entries)
    {
        text << "entry " << int(entry.state) << " " << entry.id << "\n";
        for (const std::string& path : entry.newFiles)
            text << "new " << path << "\n";
        for (const std::string& path : entry.oldFiles)
            text << "old " << path << "\n";
    }
    text << "end\n";
    return WriteFileAtomically(mPath, text.str());
}

bool INSTALL_JOURNAL::Load(std::string& root, std::vector<JOURNAL_ENTRY>& entries)
{
    std::optional<std::string> text = ReadWholeFile(mPath, 4u << 20);
    if (!text)
        return false;
    std::istringstream lines(*text);
    std::string line;
    bool ended = false;
    while (std::getline(lines, line))
    {
        size_t space = line.find(' ');
        std::string word = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "root")
            root = rest;
        else if (word == "entry" && rest.size() > 2 && rest[0] >= '0' && rest[0] <= '2' && rest[1] == ' ' &&
                 IsSafeName(rest.substr(2)))
            entries.push_back({JOURNAL_ENTRY::STATE(rest[0] - '0'), rest.substr(2), {}, {}});
        else if ((word == "new" || word == "old") && !entries.empty() && IsSafeRelativePath(rest))
            (word == "new" ? entries.back().newFiles : entries.back().oldFiles).push_back(rest);
        else if (word == "end")
            ended = true;
        else
            return false;
    }
    // A journal is written whole through a rename, so an unended one is not ours.
    return ended && !root.empty();
}

void INSTALL_JOURNAL::Clear()
{
    ::unlink(mPath.c_str());
}

void RemovePartFiles(const std::string& root)
{
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
    std::vector<fs::path> parts;
    for (; !error && it != end; it.increment(error))
    {
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        if (it->is_regular_file(error) && !it->is_symlink(error) && name.size() > 9 &&
            name.compare(name.size() - 9, 9, kPartSuffix) == 0)
            parts.push_back(path);
    }
    for (const fs::path& path : parts)
    {
        DebugLog({"backend", 2, __FILE__}, "removing leftover %s", path.string().c_str());
        fs::remove(path, error);
    }
}

void RecoverDevice(const std::string& root, const std::vector<JOURNAL_ENTRY>& entries, bool interrupted)
{
    const int level = interrupted ? 2 : 5;
    for (const JOURNAL_ENTRY& entry : entries)
    {
        std::string object = root + "/content/" + entry.id + ".object";
        if (entry.state == JOURNAL_ENTRY::PLACING)
        {
            // Every part was complete before this state was written: finish.
            for (const std::string& path : entry.newFiles)
            {
                std::string target = root + "/" + path;
                if (::access((target + kPartSuffix).c_str(), F_OK) == 0)
                    RenameDurably(target + kPartSuffix, target);
            }
            if (::access((object + kPartSuffix).c_str(), F_OK) == 0)
                RenameDurably(object + kPartSuffix, object);
            for (const std::string& path : entry.oldFiles)
                RemoveFileAndEmptyParents(root, path);
            DebugLog({"backend", level, __FILE__}, "finished the interrupted install of %s", entry.id.c_str());
        }
        else if (entry.state == JOURNAL_ENTRY::REMOVING)
        {
            ::unlink(object.c_str());
            for (const std::string& path : entry.oldFiles)
                RemoveFileAndEmptyParents(root, path);
            DebugLog({"backend", level, __FILE__}, "finished the interrupted removal of %s", entry.id.c_str());
        }
        else
        {
            DebugLog({"backend", level, __FILE__}, "undid the interrupted install of %s", entry.id.c_str());
        }
    }
    RemovePartFiles(root);
}

} // namespace backend_detail
