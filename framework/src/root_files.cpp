/*
 * Serves files and listings from two kinds of root, a disk folder and a zip archive, behind the
 * same interfaces. ROOTDIR_FACTORY makes the root, and the root turns each name it is given into a
 * cleaned relative path with CleanInsideName before looking anything up. A folder root then works
 * on the disk through descriptors, while a zip root answers from an index built once in its
 * constructor and unpacks an entry into memory when it is opened. The archive itself is read
 * through a file borrowed from the caller, which must therefore outlive the zip root.
 */
#include "root_files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "baselib/datetime/systemtime.h"

#ifndef QUORVEX_DEFAULT_RUNTIME_DIR
#define QUORVEX_DEFAULT_RUNTIME_DIR "."
#endif

namespace framework
{

// A variable that is set but empty counts as unset, so an empty path is not returned on its
// account.
std::string RuntimeFolder()
{
    const char* env = std::getenv("QUORVEX_RUNTIME_DIR");
    return (env != nullptr && env[0] != '\0') ? env : QUORVEX_DEFAULT_RUNTIME_DIR;
}

// Walks the name part by part, dropping empty and "." parts: "a//./b/" becomes "a/b". A leading
// "/" or a ".." part anywhere fails, even where the result would stay inside, as in "a/../b".
// After a failure out may hold the parts read so far ("a" here), so callers must not use it. A
// backslash is an ordinary character to this function.
bool CleanInsideName(const std::string& name, bool allowRoot, std::string& out)
{
    out.clear();
    if (!name.empty() && name[0] == '/')
        return false;
    size_t start = 0;
    // The test is <= so that an empty name, or the end after a trailing "/", gives one last empty
    // part, which is dropped. After the final part start is size + 1 and the loop ends.
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
        {
            if (!out.empty())
                out += '/';
            out += part;
        }
        start = end + 1;
    }
    return allowRoot || !out.empty();
}

namespace
{

// Counts in units of 100 ns, so one second is 10,000,000 ticks: 1 s and 500 ns give the epoch plus
// 10,000,005. A time before 1970 has negative seconds, and the unsigned sum wraps round to the
// right earlier value.
FILETIME ToFileTime(const struct timespec& time)
{
    uint64_t ticks = FILETIME_UNIX_EPOCH + uint64_t(time.tv_sec) * 10000000u + uint64_t(time.tv_nsec) / 100u;
    return U64ToFileTime(ticks);
}

// An empty pattern matches every name. Matching is case-sensitive, and a pattern that fnmatch
// reports an error for matches nothing.
bool Matches(const CSTRING& pattern, const std::string& name)
{
    const char* p = pattern.IsEmpty() ? "*" : pattern.c_str();
    return ::fnmatch(p, name.c_str(), 0) == 0;
}

// Lines and buffering over the raw operations of a file.
class FILE_BASE : public IROOT_FILE
{
public:
    // Returns the units consumed, line end included, and not the length of the text: "ab\r\n"
    // gives "ab" and 4. An empty line therefore returns at least 1, and 0 is left to mean the end
    // of the file.
    int ReadLine(CSTRING& line) override
    {
        std::string text;
        int units = ReadUnits(1, [&](uint32_t c) { text.push_back(static_cast<char>(c)); });
        line = CSTRING(text.c_str());
        return units;
    }
    int ReadLineWide(WSTRING& line) override
    {
        std::u16string text;
        int units = ReadUnits(2, [&](uint32_t c) { text.push_back(static_cast<char16_t>(c)); });
        line = WSTRING(text.c_str());
        return units;
    }

private:
    // Reads one unit of width bytes at a time through the virtual Read, so the file position ends
    // just after the line and plain reads can follow. Two-byte units are taken low byte first. The
    // end of the file or a failed read ends the line with what was gathered.
    template <class F> int ReadUnits(int width, F append)
    {
        int units = 0;
        for (;;)
        {
            uint8_t bytes[2] = {0, 0};
            if (Read(bytes, static_cast<uint32_t>(width)) != width)
                return units;
            ++units;
            uint32_t c = width == 1 ? bytes[0] : uint32_t(bytes[0] | (bytes[1] << 8));
            if (c == '\n')
                return units;
            if (c == '\r')
            {
                // CR LF is one line end; a lone CR ends the line too.
                int64_t here = Seek(0, ROOT_SEEK_CURRENT);
                if (Read(bytes, static_cast<uint32_t>(width)) == width &&
                    (width == 1 ? bytes[0] : uint32_t(bytes[0] | (bytes[1] << 8))) == '\n')
                    return units + 1;
                // The unit after a lone CR belongs to the next line, so the position goes back to
                // it. In "a\rb" this call returns 2 and the next one starts at "b".
                Seek(here, ROOT_SEEK_BEGIN);
                return units;
            }
            append(c);
        }
    }
};

// Owns the descriptor it is given and closes it when destroyed.
class DISK_FILE final : public FILE_BASE
{
public:
    DISK_FILE(int fd, bool writable) : mFd(fd), mWritable(writable) {}
    ~DISK_FILE() override { ::close(mFd); }

    // May return fewer bytes than asked for, and 0 at the end of the file. A read interrupted by a
    // signal is started again, not reported as an error.
    int64_t Read(void* buffer, uint32_t count) override
    {
        if (buffer == nullptr)
            return -1;
        ssize_t got;
        do
            got = ::read(mFd, buffer, count);
        while (got < 0 && errno == EINTR);
        return got;
    }
    int64_t Write(const void* data, uint32_t count) override
    {
        if (!mWritable || data == nullptr)
            return -1;
        size_t done = 0;
        // write may take only part of the data, so the rest is offered again. If a later piece
        // fails, the count already written is returned; -1 means that nothing was.
        while (done < count)
        {
            ssize_t put = ::write(mFd, static_cast<const char*>(data) + done, count - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return done > 0 ? int64_t(done) : -1;
            done += size_t(put);
        }
        return int64_t(done);
    }
    int64_t Seek(int64_t offset, int origin) override
    {
        int whence = origin == ROOT_SEEK_BEGIN ? SEEK_SET : origin == ROOT_SEEK_CURRENT ? SEEK_CUR : SEEK_END;
        // An unknown origin falls through to SEEK_END in the line above and is turned away here,
        // before lseek can move the position.
        if (origin < ROOT_SEEK_BEGIN || origin > ROOT_SEEK_END)
            return -1;
        return ::lseek(mFd, offset, whence);
    }
    int64_t GetSize() override
    {
        struct stat info;
        return ::fstat(mFd, &info) == 0 ? int64_t(info.st_size) : -1;
    }
    // A file opened for reading has nothing to write out and reports success without a system
    // call.
    bool Flush() override { return !mWritable || ::fdatasync(mFd) == 0; }

private:
    int mFd;
    bool mWritable;
};

// A zip entry, read whole when opened.
class MEMORY_FILE final : public FILE_BASE
{
public:
    explicit MEMORY_FILE(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}

    int64_t Read(void* buffer, uint32_t count) override
    {
        if (buffer == nullptr)
            return -1;
        // Seek may leave the position past the end; left is then 0, which keeps the subtraction
        // from wrapping, and Read returns 0.
        size_t left = mPosition < mBytes.size() ? mBytes.size() - mPosition : 0;
        size_t n = count < left ? count : left;
        // An empty entry has no bytes to point at: memcpy may not be given its null.
        if (n > 0)
            std::memcpy(buffer, mBytes.data() + mPosition, n);
        mPosition += n;
        return int64_t(n);
    }
    int64_t Write(const void*, uint32_t) override { return -1; }
    int64_t Seek(int64_t offset, int origin) override
    {
        // An unknown origin gives the base -1 and fails below. With 10 bytes, an offset of -3 from
        // the end gives position 7, and -11 is refused because it falls before the start. A failed
        // seek leaves the position as it was.
        int64_t base = origin == ROOT_SEEK_BEGIN     ? 0
                       : origin == ROOT_SEEK_CURRENT ? int64_t(mPosition)
                       : origin == ROOT_SEEK_END     ? int64_t(mBytes.size())
                                                     : -1;
        if (base < 0 || base + offset < 0)
            return -1;
        mPosition = size_t(base + offset);
        return int64_t(mPosition);
    }
    int64_t GetSize() override { return int64_t(mBytes.size()); }
    bool Flush() override { return true; }

private:
    std::vector<uint8_t> mBytes;
    size_t mPosition = 0;
};

// Every name passes CleanInsideName before it is joined to mFolder. mPath keeps the path as the
// caller wrote it, for GetPath only.
class FOLDER_ROOT final : public IROOTDIR
{
public:
    FOLDER_ROOT(std::string folder, WSTRING path) : mFolder(std::move(folder)), mPath(path) {}

    IROOT_FILE* OpenFile(const UTF8_PATH& name, int mode, int flags) override
    {
        std::string inside;
        if (!CleanInsideName(name.c_str(), false, inside))
            return nullptr;
        std::string full = mFolder + "/" + inside;
        // Three pairs of mode and flags are accepted and others return null. Both writing forms
        // create a missing file, but not its parent folders; CREATE empties an existing file and
        // KEEP leaves its content. They open for reading as well, so a written file can be read
        // back through the same object.
        int openFlags;
        if (mode == ROOT_FILE_MODE_READ && flags == ROOT_FILE_FLAGS_EXISTING)
            openFlags = O_RDONLY;
        else if (mode == ROOT_FILE_MODE_WRITE && flags == ROOT_FILE_FLAGS_CREATE)
            openFlags = O_RDWR | O_CREAT | O_TRUNC;
        else if (mode == ROOT_FILE_MODE_WRITE && flags == ROOT_FILE_FLAGS_KEEP)
            openFlags = O_RDWR | O_CREAT;
        else
            return nullptr;
        int fd = ::open(full.c_str(), openFlags | O_CLOEXEC, 0644);
        if (fd < 0)
            return nullptr;
        struct stat info;
        // A folder can be opened with O_RDONLY, so a successful open does not prove that this is a
        // file. The check uses the descriptor, so it is about the very object that was opened.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        {
            ::close(fd);
            return nullptr;
        }
        return new DISK_FILE(fd, mode == ROOT_FILE_MODE_WRITE);
    }

    // Null means that the name was refused or the folder could not be opened; a folder without
    // matches gives an empty listing. An error partway ends the walk and returns the entries
    // gathered so far.
    DIR_LISTING* Enumerate(const UTF8_PATH& folder, const CSTRING& pattern) override
    {
        std::string inside;
        if (!CleanInsideName(folder.c_str(), true, inside))
            return nullptr;
        std::error_code error;
        std::filesystem::directory_iterator it(inside.empty() ? mFolder : mFolder + "/" + inside, error);
        if (error)
            return nullptr;
        auto* listing = new DIR_LISTING();
        for (; it != std::filesystem::directory_iterator(); it.increment(error))
        {
            if (error)
                break;
            std::string name = it->path().filename().string();
            if (!Matches(pattern, name))
                continue;
            std::string relative = inside.empty() ? name : inside + "/" + name;
            DIR_ENTRY* entry = MakeEntry(relative, name);
            // The file may be gone between the directory read and the lstat in MakeEntry; it is
            // then left out.
            if (entry != nullptr)
            {
                listing->insert(*entry);
                delete entry;
            }
        }
        return listing;
    }

    // The root itself has no entry here, so "." gives null. For "a/b.txt" the entry gets the
    // relative path "a/b.txt" and the name "b.txt".
    DIR_ENTRY* FindEntry(const UTF8_PATH& name) override
    {
        std::string inside;
        if (!CleanInsideName(name.c_str(), false, inside))
            return nullptr;
        size_t slash = inside.rfind('/');
        return MakeEntry(inside, slash == std::string::npos ? inside : inside.substr(slash + 1));
    }

    bool DeleteFile(const UTF8_PATH& name) override
    {
        std::string inside;
        if (!CleanInsideName(name.c_str(), false, inside))
            return false;
        struct stat info;
        std::string full = mFolder + "/" + inside;
        // lstat looks at a symbolic link itself, so a link to a folder passes this test and unlink
        // removes the link, not its target.
        if (::lstat(full.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            return false;
        return ::unlink(full.c_str()) == 0;
    }

    // Removes a file, or a folder with everything in it. A name that does not exist counts as
    // success, since remove_all reports no error for it; the root itself is refused by
    // CleanInsideName.
    bool DeleteEntry(const UTF8_PATH& name) override
    {
        std::string inside;
        if (!CleanInsideName(name.c_str(), false, inside))
            return false;
        std::error_code error;
        std::filesystem::remove_all(mFolder + "/" + inside, error);
        return !error;
    }

    WSTRING GetPath() const override { return mPath; }
    bool IsArchive() const override { return false; }

private:
    // Describes a symbolic link and not its target, so a link to a folder comes out without
    // ROOT_ENTRY_FOLDER. Folders get a zero time and size, the same as in ZIP_ROOT, so both kinds
    // of root list them alike.
    DIR_ENTRY* MakeEntry(const std::string& relative, const std::string& name) const
    {
        struct stat info;
        if (::lstat((mFolder + "/" + relative).c_str(), &info) != 0)
            return nullptr;
        bool folder = S_ISDIR(info.st_mode);
        return new DIR_ENTRY(PATH(Utf8ToWide(CSTRING(relative.c_str()))),
                             PATH(Utf8ToWide(CSTRING(name.c_str()))),
                             folder ? FILETIME{0, 0} : ToFileTime(info.st_mtim),
                             folder ? 0 : uint64_t(info.st_size), folder ? ROOT_ENTRY_FOLDER : 0);
    }

    std::string mFolder;
    WSTRING mPath;
};

// libzip reads the archive through the borrowed file.
zip_int64_t ReadThroughFile(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* file = static_cast<IROOT_FILE*>(state);
    switch (command)
    {
    case ZIP_SOURCE_OPEN:
        // The borrowed file may stand anywhere when libzip opens the source, so it is put back to
        // the start.
        return file->Seek(0, ROOT_SEEK_BEGIN) == 0 ? 0 : -1;
    case ZIP_SOURCE_READ:
    {
        // Read takes a 32-bit count, so the length is capped at 1 GiB before the cast. Without the
        // cap a length of 0x100000000 would become 0 and look like the end of the file.
        uint32_t chunk = length > 0x40000000u ? 0x40000000u : uint32_t(length);
        return file->Read(data, chunk);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT:
    {
        if (length < sizeof(zip_stat_t))
            return -1;
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        int64_t size = file->GetSize();
        if (size < 0)
            return -1;
        stat->size = zip_uint64_t(size);
        // libzip uses only the fields marked in valid; the size is the one thing known here.
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
    {
        if (length < 2 * sizeof(int))
            return -1;
        int* codes = static_cast<int*>(data);
        // libzip expects two ints, its own error code and a system one. Whatever failed is
        // reported as a read error without a system code.
        codes[0] = ZIP_ER_READ;
        codes[1] = 0;
        return 2 * sizeof(int);
    }
    case ZIP_SOURCE_SEEK:
    {
        zip_source_args_seek_t* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, nullptr);
        if (args == nullptr)
            return -1;
        int origin = args->whence == SEEK_SET   ? ROOT_SEEK_BEGIN
                     : args->whence == SEEK_CUR ? ROOT_SEEK_CURRENT
                                                : ROOT_SEEK_END;
        return file->Seek(args->offset, origin) < 0 ? -1 : 0;
    }
    case ZIP_SOURCE_TELL:
        return file->Seek(0, ROOT_SEEK_CURRENT);
    case ZIP_SOURCE_FREE:
        // The file is borrowed, so freeing the source leaves it open and in its owner's hands.
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list ends at -1. It has the seek and tell commands, which libzip needs to reach the
        // directory at the end of an archive, and no write commands.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK,
                                              ZIP_SOURCE_TELL, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
        return -1;
    }
}

// Owns the archive handle. Lookups and listings are answered from mEntries, so the archive is read
// again only when an entry is opened.
class ZIP_ROOT final : public IROOTDIR
{
public:
    // An entry larger than this is not opened: packs hold small texts.
    static constexpr zip_uint64_t MAX_ENTRY_BYTES = 64u << 20;

    ZIP_ROOT(zip_t* archive, WSTRING path) : mArchive(archive), mPath(path)
    {
        zip_int64_t count = zip_get_num_entries(mArchive, 0);
        for (zip_int64_t i = 0; i < count; ++i)
        {
            const char* raw = zip_get_name(mArchive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            std::string name = raw != nullptr ? raw : "";
            // A zip marks a folder by a trailing "/", which CleanInsideName drops, so it is noted
            // before the name is cleaned.
            bool folder = !name.empty() && name.back() == '/';
            std::string clean;
            // Entries whose names would leave the archive are never served.
            if (name.find('\\') != std::string::npos || !CleanInsideName(name, false, clean))
                continue;
            zip_stat_t stat;
            zip_stat_init(&stat);
            zip_stat_index(mArchive, zip_uint64_t(i), 0, &stat);
            // Names are stored cleaned, so "a.txt" and "./a.txt" share one record and the later
            // entry wins. An explicit folder entry likewise fills in the record that an earlier
            // file made for its parent.
            ENTRY& entry = mEntries[clean];
            entry.index = folder ? -1 : i;
            entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
            entry.mtime = (stat.valid & ZIP_STAT_MTIME) ? stat.mtime : 0;
            // Folders named only through their files.
            for (size_t slash = clean.find('/'); slash != std::string::npos;
                 slash = clean.find('/', slash + 1))
                mEntries.try_emplace(clean.substr(0, slash));
        }
    }
    // zip_discard closes the archive without writing, and releases the source with it.
    ~ZIP_ROOT() override { zip_discard(mArchive); }

    IROOT_FILE* OpenFile(const UTF8_PATH& name, int mode, int flags) override
    {
        std::string inside;
        if (mode != ROOT_FILE_MODE_READ || !CleanInsideName(name.c_str(), false, inside))
            return nullptr;
        auto it = mEntries.find(inside);
        // The size is tested before the buffer is allocated, so a huge stated size costs no
        // memory. An entry of exactly 67,108,864 bytes is still opened.
        if (it == mEntries.end() || it->second.index < 0 || it->second.size > MAX_ENTRY_BYTES)
            return nullptr;
        zip_file_t* file = zip_fopen_index(mArchive, zip_uint64_t(it->second.index), 0);
        if (file == nullptr)
            return nullptr;
        std::vector<uint8_t> bytes(size_t(it->second.size));
        // An empty entry skips the read, as its vector may have no buffer. A short or failed read
        // gives null, not a partial file.
        zip_int64_t got = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        if (got != zip_int64_t(bytes.size()))
            return nullptr;
        // The file owns its bytes and stays usable after this root is deleted.
        return new MEMORY_FILE(std::move(bytes));
    }

    DIR_LISTING* Enumerate(const UTF8_PATH& folder, const CSTRING& pattern) override
    {
        std::string inside;
        if (!CleanInsideName(folder.c_str(), true, inside))
            return nullptr;
        if (!inside.empty())
        {
            auto it = mEntries.find(inside);
            // Only a folder can be listed: a file or an unknown name gives null. The root has no
            // record of its own and skips this test.
            if (it == mEntries.end() || it->second.index >= 0)
                return nullptr;
        }
        std::string prefix = inside.empty() ? "" : inside + "/";
        auto* listing = new DIR_LISTING();
        // The map is sorted, so the names that begin with the prefix stand together from
        // lower_bound on. The "/" at the end of the prefix keeps "ab.txt" out of the listing of
        // "a".
        for (auto it = mEntries.lower_bound(prefix); it != mEntries.end() && it->first.starts_with(prefix);
             ++it)
        {
            std::string name = it->first.substr(prefix.size());
            // Only direct children are listed: under "a/", "a/c/d.txt" leaves "c/d.txt" and is
            // passed over, while its folder "a/c" has a record of its own from the constructor.
            if (name.empty() || name.find('/') != std::string::npos || !Matches(pattern, name))
                continue;
            listing->insert(MakeEntry(it->first, name, it->second));
        }
        return listing;
    }

    DIR_ENTRY* FindEntry(const UTF8_PATH& name) override
    {
        std::string inside;
        if (!CleanInsideName(name.c_str(), false, inside))
            return nullptr;
        auto it = mEntries.find(inside);
        if (it == mEntries.end())
            return nullptr;
        size_t slash = inside.rfind('/');
        return new DIR_ENTRY(
            MakeEntry(inside, slash == std::string::npos ? inside : inside.substr(slash + 1), it->second));
    }

    bool DeleteFile(const UTF8_PATH&) override { return false; }
    bool DeleteEntry(const UTF8_PATH&) override { return false; }
    WSTRING GetPath() const override { return mPath; }
    bool IsArchive() const override { return true; }

private:
    // The defaults describe a folder, and the constructor relies on this for parents that have no
    // entry of their own.
    struct ENTRY
    {
        zip_int64_t index = -1; // -1 for a folder
        zip_uint64_t size = 0;
        time_t mtime = 0;
    };

    static DIR_ENTRY MakeEntry(const std::string& relative, const std::string& name, const ENTRY& entry)
    {
        bool folder = entry.index < 0;
        // The archive's time has whole seconds only. A file without a valid time has mtime 0 and
        // shows the start of 1970.
        struct timespec time = {entry.mtime, 0};
        return DIR_ENTRY(PATH(Utf8ToWide(CSTRING(relative.c_str()))), PATH(Utf8ToWide(CSTRING(name.c_str()))),
                         folder ? FILETIME{0, 0} : ToFileTime(time), folder ? 0 : uint64_t(entry.size),
                         folder ? ROOT_ENTRY_FOLDER : 0);
    }

    zip_t* mArchive;
    WSTRING mPath;
    std::map<std::string, ENTRY> mEntries;
};

} // namespace

// A missing folder is created, parents included, only when write is not 0. An empty path means the
// current folder.
IROOTDIR* ROOTDIR_FACTORY::OpenDirectory(const WSTRING& folder, int read, int write, int reserved)
{
    UTF8_PATH path{PATH(folder)};
    std::string native(path.IsEmpty() ? "." : path.c_str());
    std::error_code error;
    if (write != 0 && !std::filesystem::is_directory(native, error))
        std::filesystem::create_directories(native, error);
    // This test decides the result, so a failed creation needs no check of its own; a path that
    // names a file also ends here.
    if (!std::filesystem::is_directory(native, error))
        return nullptr;
    // Names are joined as mFolder + "/" + name, so "/data/" is cut to "/data". A lone "/" is kept,
    // as cutting it would leave an empty path.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return new FOLDER_ROOT(native, folder);
}

// Does not take the file over: the caller must keep it open as long as the root lives, and reads
// through it move its position. The name is used only for GetPath.
IROOTDIR* ROOTDIR_FACTORY::OpenArchive(IROOT_FILE* file, const WSTRING& name)
{
    if (file == nullptr)
        return nullptr;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&ReadThroughFile, file, &error);
    if (source == nullptr)
    {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (archive == nullptr)
    {
        // The archive takes over the source only when opening succeeds; after a failure it still
        // belongs to this function.
        zip_source_free(source);
        return nullptr;
    }
    return new ZIP_ROOT(archive, name);
}

IROOT_FILE* ROOTDIR_FACTORY::OpenFile(IROOTDIR* root, const UTF8_PATH& name, int mode, int flags)
{
    return root != nullptr ? root->OpenFile(name, mode, flags) : nullptr;
}

} // namespace framework
