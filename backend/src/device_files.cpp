#include "device_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "backend/zevr_device.h"
#include "backend_text.h"
#include "baselib/debugtools/debug_logger.h"
#include "call_pool.h"

namespace backend_detail
{
namespace
{

constexpr size_t kMaxDescriptorBytes = 64 * 1024;
// Text limits in characters (code points), not in UTF-16 units.
constexpr size_t kShortText = 256; // names, titles, versions and the like
constexpr size_t kLongText = 4096; // descriptions, comments, copyright, report texts
constexpr size_t kTypePart = 127;  // each of the two parts of a content type

using VALUES = std::map<std::string, std::string>;

const std::string* Find(const VALUES& values, const char* key)
{
    auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

// The byte offset where the first limit characters of UTF-8 text end; npos
// when the text has no more than limit characters.
size_t CutPoint(const std::string& text, size_t limit)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == limit)
            return i;
    }
    return std::string::npos;
}

// A text the object or device cannot do without: refused when longer than limit.
bool GetRequiredText(const VALUES& values, const char* key, size_t limit, std::u16string& out,
                     std::string& error)
{
    const std::string* raw = Find(values, key);
    if (raw == nullptr || raw->empty())
    {
        error = std::string("\"") + key + "\" is missing";
        return false;
    }
    if (CutPoint(*raw, limit) != std::string::npos)
    {
        error = std::string("\"") + key + "\" is longer than " + std::to_string(limit) + " characters";
        return false;
    }
    out = Utf8ToU16(*raw).value_or(std::u16string());
    return true;
}

// An optional text: one longer than limit is cut there (said in the log), so
// a long description or model name costs neither the object nor the device.
// False when the key is missing.
bool GetOptionalText(const VALUES& values, const char* key, size_t limit, const std::string& folder,
                     const std::string& file, std::u16string& out)
{
    const std::string* raw = Find(values, key);
    if (raw == nullptr)
        return false;
    size_t cut = CutPoint(*raw, limit);
    if (cut != std::string::npos)
        DebugLog({"backend", 2, __FILE__}, "\"%s/%s\": \"%s\" is longer than %zu characters, cut there",
                 folder.c_str(), file.c_str(), key, limit);
    out = Utf8ToU16(raw->substr(0, cut)).value_or(std::u16string());
    return true;
}

bool GetFlag(const VALUES& values, const char* key, bool& out, std::string& error)
{
    const std::string* raw = Find(values, key);
    if (raw == nullptr)
        return true;
    if (*raw != "0" && *raw != "1")
    {
        error = std::string("\"") + key + "\" is neither 0 nor 1";
        return false;
    }
    out = *raw == "1";
    return true;
}

bool GetNumber(const VALUES& values, const char* key, int64_t minimum, int64_t maximum, int64_t& out,
               std::string& error)
{
    const std::string* raw = Find(values, key);
    if (raw == nullptr)
        return true;
    int64_t number = 0;
    if (!ParseInt64(*raw, number) || number < minimum || number > maximum)
    {
        error = std::string("\"") + key + "\" is not a number in range";
        return false;
    }
    out = number;
    return true;
}

// A name used in file names or registry keys: safe, or refused.
bool GetName(const VALUES& values, const char* key, bool required, std::u16string& out, std::string& error)
{
    const std::string* raw = Find(values, key);
    if (raw == nullptr || raw->empty())
    {
        if (required)
            error = std::string("\"") + key + "\" is missing";
        return !required;
    }
    if (!IsSafeName(*raw))
    {
        error = std::string("\"") + key + "\" is not a plain name";
        return false;
    }
    out = *Utf8ToU16(*raw);
    return true;
}

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t comma = text.find(',', start);
        std::string part =
            Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!part.empty())
            parts.push_back(part);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

bool IsContentType(const std::string& type)
{
    size_t slash = type.find('/');
    if (slash == 0 || slash == std::string::npos || slash > kTypePart || slash + 1 == type.size() ||
        type.size() - slash - 1 > kTypePart || type.find('/', slash + 1) != std::string::npos)
        return false;
    return std::all_of(type.begin(), type.end(),
                       [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                                  c == '+' || c == '/';
                       });
}

const std::pair<const char*, const char16_t*> kTypeTexts[] = {
    {"x-map/", u"Map"},
    {"x-poi/", u"Points of interest"},
    {"x-guidance-voice/", u"Voice"},
    {"x-landmark/", u"3D landmarks"},
    {"x-speedcam/", u"Safety cameras"},
    {"x-skin/", u"Skin"},
    {"x-software/", u"Navigation software"},
    {"x-gui-language/", u"Language"},
};

const char16_t* DefaultTypeText(const std::string& type)
{
    for (const auto& [prefix, text] : kTypeTexts)
    {
        if (type.compare(0, std::char_traits<char>::length(prefix), prefix) == 0)
            return text;
    }
    return u"Unknown MIME type";
}

void SetText(CONTENT_OBJECT& object, int32_t id, const std::u16string& text)
{
    PROPERTY_VALUE& value = object.properties[id];
    value.kind = PROPERTY_VALUE::TEXT;
    value.text = text;
}

// The resolved path of a path below root; nothing when it does not exist.
// outside is set when it resolves outside root (through a link).
std::optional<std::string> ResolveInside(const std::string& realRoot, const std::string& path, bool& outside)
{
    outside = false;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return std::nullopt;
    std::string real = resolved;
    outside = real.compare(0, realRoot.size() + 1, realRoot + "/") != 0;
    return real;
}

// A file descriptor closed when it goes.
class FD
{
public:
    explicit FD(int fd = -1) : mFd(fd) {}
    ~FD()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    FD(const FD&) = delete;
    FD& operator=(const FD&) = delete;
    int Get() const { return mFd; }
    void Reset(int fd)
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = fd;
    }

private:
    int mFd;
};

// What one listing of a root shares: the resolved root and content folder, open,
// and the verdicts on the folders that listed files lie in, so each folder is
// resolved once per listing instead of once per file.
struct LISTING
{
    std::string realRoot;
    std::string realFolder; // the content folder, resolved and inside realRoot
    FD rootFd;
    FD folderFd;
    enum VERDICT : char
    {
        MISSING,
        INSIDE,
        OUTSIDE
    };
    std::unordered_map<std::string, VERDICT> folders; // by path below the root
    std::string lastFolder = std::string(1, '/');     // the last one asked for (no path is "/")
    VERDICT lastVerdict = MISSING;
    int64_t startedAt = 0; // wall-clock nanoseconds
};

constexpr int64_t kSettleNanoseconds = 3 * int64_t(1000000000);

LISTING::VERDICT FolderVerdict(LISTING& listing, std::string_view file, size_t slash)
{
    // Files of one object, and of most objects, share a folder.
    if (listing.lastFolder.size() == slash && file.compare(0, slash, listing.lastFolder) == 0)
        return listing.lastVerdict;
    listing.lastFolder.assign(file, 0, slash);
    const std::string& folder = listing.lastFolder;
    auto [entry, added] = listing.folders.emplace(folder, LISTING::MISSING);
    if (added)
    {
        bool outside = false;
        auto real = ResolveInside(listing.realRoot, listing.realRoot + "/" + folder, outside);
        entry->second = !real ? LISTING::MISSING : outside ? LISTING::OUTSIDE : LISTING::INSIDE;
    }
    listing.lastVerdict = entry->second;
    return entry->second;
}

// What one lstat() of a listing told. The slots of a listing are filled on
// the call pool's threads, each by one of them.
struct STAT_SLOT
{
    bool found = false;
    mode_t mode = 0;
    CONTENT_CACHE::STAMP stamp;
};

// A file an object lists: its name at offset at in the listing's file names,
// the verdict on its folder, and (when that is INSIDE) what lstat() told.
struct LISTED_FILE
{
    uint32_t at = 0;
    LISTING::VERDICT verdict = LISTING::MISSING;
    STAT_SLOT stat;
};

// The bytes of the listed files that exist inside root; false when one of them
// resolves outside root (through a link). A file in a folder found inside whose
// own name is no link is inside too: only links are resolved one by one.
bool SumFileSizes(const LISTING& listing, const std::string& names, const LISTED_FILE* files, size_t count,
                  uint64_t& size, std::string& error)
{
    size = 0;
    for (const LISTED_FILE* file = files; file != files + count; ++file)
    {
        if (file->verdict == LISTING::MISSING)
            continue; // a missing file adds nothing
        if (file->verdict == LISTING::INSIDE)
        {
            if (!file->stat.found)
                continue;
            if (S_ISREG(file->stat.mode))
            {
                size += static_cast<uint64_t>(file->stat.stamp.size);
                continue;
            }
            if (!S_ISLNK(file->stat.mode))
                continue;
        }
        const char* name = names.data() + file->at;
        bool outside = file->verdict == LISTING::OUTSIDE;
        std::optional<std::string> real;
        if (!outside)
            real = ResolveInside(listing.realRoot, listing.realRoot + "/" + name, outside);
        if (outside)
        {
            error = "file \"" + std::string(name) + "\" leads outside the device";
            return false;
        }
        struct stat info;
        if (real && ::stat(real->c_str(), &info) == 0 && S_ISREG(info.st_mode))
            size += static_cast<uint64_t>(info.st_size);
    }
    return true;
}

// The text of an object file of the content folder. The name is opened without
// following a link; only a link is resolved, and one leading outside the root
// is refused. Not blocking and only a regular file, like ReadWholeFile.
std::optional<std::string> ReadObjectFile(const LISTING& listing, const char* name, std::string& error)
{
    FD fd(::openat(listing.folderFd.Get(), name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (fd.Get() < 0)
    {
        if (errno != ELOOP)
        {
            error = "cannot be read";
            return std::nullopt;
        }
        bool outside = false;
        auto real = ResolveInside(listing.realRoot, listing.realFolder + "/" + name, outside);
        if (outside)
        {
            error = "leads outside the device";
            return std::nullopt;
        }
        auto text = real ? ReadWholeFile(*real, kMaxDescriptorBytes) : std::nullopt;
        if (!text)
            error = "cannot be read";
        return text;
    }
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) > kMaxDescriptorBytes)
    {
        error = "cannot be read";
        return std::nullopt;
    }
    // One read of the size the file has, plus a byte to see it end there.
    std::string text(static_cast<size_t>(info.st_size) + 1, '\0');
    size_t have = 0;
    while (true)
    {
        ssize_t got = ::read(fd.Get(), text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = "cannot be read";
            return std::nullopt;
        }
        have += static_cast<size_t>(got);
        if (got == 0 || have < text.size())
            break;
        if (text.size() > kMaxDescriptorBytes) // it grew past the limit
        {
            error = "cannot be read";
            return std::nullopt;
        }
        text.resize(std::min(text.size() * 2, kMaxDescriptorBytes + 1));
    }
    text.resize(have);
    return text;
}

// The object of an object file's text, without its size; files gets the
// files it lists.
std::shared_ptr<CONTENT_OBJECT> ParseContentObject(const LISTING& listing, const std::string& id,
                                                   const std::string& file, const std::string& text,
                                                   std::vector<std::string>& files, std::string& error)
{
    VALUES values;
    if (!ParseKeyValues(text, values, error))
        return nullptr;
    const std::string* format = Find(values, "format");
    if (format == nullptr || *format != "1")
    {
        error = "\"format\" is not 1";
        return nullptr;
    }
    const std::string* type = Find(values, "type");
    if (type == nullptr || !IsContentType(*type))
    {
        error = "\"type\" is missing or not \"main/sub\"";
        return nullptr;
    }
    auto object = std::make_shared<CONTENT_OBJECT>();
    object->id = id;
    std::u16string name;
    if (!GetRequiredText(values, "name", kShortText, name, error))
        return nullptr;
    SetText(*object, ZEV_PROP_NAME, name);
    static const struct
    {
        const char* key;
        int32_t id;
        size_t limit;
    } kTexts[] = {
        {"country", ZEV_PROP_COUNTRY, kShortText},
        {"language_key", ZEV_PROP_LANGUAGE_KEY, kShortText},
        {"qualifier", ZEV_PROP_QUALIFIER, kShortText},
        {"variant", ZEV_PROP_VARIANT, kShortText},
        {"short_name", ZEV_PROP_SHORT_NAME, kShortText},
        {"title", ZEV_PROP_TITLE, kShortText},
        {"description", ZEV_PROP_DESCRIPTION, kLongText},
        {"type_text", ZEV_PROP_TYPE_TEXT, kShortText},
        {"kind_text", ZEV_PROP_KIND_TEXT, kShortText},
        {"removable_name", ZEV_PROP_REMOVABLE_NAME, kShortText},
    };
    for (const auto& text : kTexts)
    {
        std::u16string value;
        if (GetOptionalText(values, text.key, text.limit, listing.realFolder, file, value))
            SetText(*object, text.id, value);
    }
    static const struct
    {
        const char* key;
        const char16_t* infoKey;
        size_t limit;
    } kInfo[] = {
        {"subregion", u"META_CONTENT_SUBREGION", kShortText},
        {"country", u"META_CONTENT_COUNTRY", kShortText},
        {"version", u"META_CONTENT_DISPLAYVERSION", kShortText},
        {"package_name", u"META_CONTENT_PACKAGE_NAME", kShortText},
        {"extra_name", u"META_CONTENT_EXTRA_NAME", kShortText},
        {"copyright", u"META_CONTENT_COPYRIGHT", kLongText},
        {"comment", u"META_CONTENT_COMMENT", kLongText},
    };
    for (const auto& text : kInfo)
    {
        std::u16string value;
        if (GetOptionalText(values, text.key, text.limit, listing.realFolder, file, value))
            object->info[text.infoKey] = value;
    }
    auto typeText = Utf8ToU16(*type);
    SetText(*object, ZEV_PROP_CONTENT_TYPE, *typeText);
    if (object->properties.count(ZEV_PROP_TITLE) == 0)
        SetText(*object, ZEV_PROP_TITLE, name);
    if (object->properties.count(ZEV_PROP_TYPE_TEXT) == 0)
        SetText(*object, ZEV_PROP_TYPE_TEXT, DefaultTypeText(*type));
    if (object->properties.count(ZEV_PROP_KIND_TEXT) == 0)
        SetText(*object, ZEV_PROP_KIND_TEXT, u"content");
    if (object->properties.count(ZEV_PROP_REMOVABLE_NAME) == 0)
        SetText(*object, ZEV_PROP_REMOVABLE_NAME, *Utf8ToU16(id));
    bool isProtected = false;
    if (!GetFlag(values, "protected", isProtected, error))
        return nullptr;
    object->properties[ZEV_PROP_PROTECTED] = PROPERTY_VALUE{PROPERTY_VALUE::BOOL, {}, isProtected ? 1 : 0};
    object->properties[ZEV_PROP_CLASS] = PROPERTY_VALUE{PROPERTY_VALUE::INT, {}, ZEV_CLASS_CONTENT};

    files.clear();
    if (const std::string* list = Find(values, "files"))
        files = SplitList(*list);
    for (const std::string& file : files)
    {
        if (!IsSafeRelativePath(file))
        {
            error = "file \"" + file + "\" is not a plain path inside the device";
            return nullptr;
        }
    }
    return object;
}

void SetSize(CONTENT_OBJECT& object, uint64_t size)
{
    object.size = size;
    object.properties[ZEV_PROP_SIZE] = PROPERTY_VALUE{PROPERTY_VALUE::INT64, {}, static_cast<int64_t>(size)};
}

// A file's change time as far as a listing can tell: the later of its
// modification and status change.
int64_t ChangedAt(const struct stat& info)
{
    auto at = [](const timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; };
    return std::max(at(info.st_mtim), at(info.st_ctim));
}

// The lstat() of name in the folder open as folder.
void StatInto(int folder, const char* name, STAT_SLOT& slot)
{
    struct stat info;
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        slot = {true, info.st_mode, {info.st_dev, info.st_ino, info.st_size, ChangedAt(info)}};
}

// An object file between its reading and the sum of its files' sizes.
struct PENDING
{
    std::string_view id;
    CONTENT_CACHE::ENTRY* cached = nullptr; // the last listing's entry, or null
    bool reused = false;                    // its object is the cached one
    bool regular = false;                   // a plain file (a link is read anew each time)
    CONTENT_CACHE::STAMP stamp;
    std::shared_ptr<CONTENT_OBJECT> parsed; // read anew
    uint32_t filesAt = 0;                   // its files in the listing's file names
    uint32_t filesLength = 0;
    size_t firstFile = 0; // its files in the listing's listed files
    size_t fileCount = 0;
    std::string error; // why it is left out
};

// The first half of an object file's listing (stamp: its lstat(); type: as
// readdir told it): the object cached by the last listing (cached, may be
// null) when the file is unchanged since then, else read and parsed again. Its
// files go to nextFiles, with the verdicts on their folders to listed.
void PrepareObject(LISTING& listing, const char* file, unsigned char type, const STAT_SLOT& stamp,
                   const std::string& files, std::string& nextFiles, std::vector<LISTED_FILE>& listed,
                   PENDING& pending)
{
    // What readdir already tells is not asked again: only a file or a link is looked at.
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
    {
        pending.error = "is not a regular file"; // never opened: a pipe or a device node could block
        return;
    }
    if (!stamp.found)
    {
        pending.error = "cannot be read";
        return;
    }
    if (!S_ISREG(stamp.mode) && !S_ISLNK(stamp.mode))
    {
        pending.error = "is not a regular file";
        return;
    }
    pending.regular = S_ISREG(stamp.mode);
    pending.stamp = stamp.stamp;
    pending.reused = pending.regular && pending.cached != nullptr && pending.cached->stamp == pending.stamp &&
                     pending.cached->settled;
    const size_t filesAt = nextFiles.size();
    if (pending.reused)
    {
        nextFiles.append(files, pending.cached->filesAt, pending.cached->filesLength);
    }
    else
    {
        auto text = ReadObjectFile(listing, file, pending.error);
        if (!text)
            return;
        std::vector<std::string> paths;
        pending.parsed =
            ParseContentObject(listing, std::string(pending.id), file, *text, paths, pending.error);
        if (!pending.parsed)
            return;
        for (const std::string& path : paths)
            nextFiles.append(path.c_str(), path.size() + 1);
        pending.parsed->files = std::move(paths);
    }
    pending.filesAt = static_cast<uint32_t>(filesAt);
    pending.filesLength = static_cast<uint32_t>(nextFiles.size() - filesAt);
    pending.firstFile = listed.size();
    for (size_t at = filesAt; at < nextFiles.size();)
    {
        const std::string_view name(nextFiles.data() + at);
        const size_t slash = name.rfind('/');
        listed.push_back(
            {static_cast<uint32_t>(at),
             slash == std::string_view::npos ? LISTING::INSIDE : FolderVerdict(listing, name, slash),
             {}});
        at += name.size() + 1;
    }
    pending.fileCount = listed.size() - pending.firstFile;
}

// The second half: the object with its files' sizes summed (on a copy when the
// cached one's changed), or null (pending.error says why). Its entry for the
// next listing is added to next.
std::shared_ptr<CONTENT_OBJECT> FinishObject(const LISTING& listing, const std::string& nextFiles,
                                             const std::vector<LISTED_FILE>& listed, PENDING& pending,
                                             std::vector<CONTENT_CACHE::ENTRY>& next)
{
    if (!pending.error.empty())
        return nullptr;
    uint64_t size = 0;
    if (!SumFileSizes(listing, nextFiles, listed.data() + pending.firstFile, pending.fileCount, size,
                      pending.error))
        return nullptr; // its names stay in nextFiles unused
    CONTENT_CACHE::ENTRY* cached = pending.cached;
    std::shared_ptr<CONTENT_OBJECT> object =
        pending.reused ? std::move(cached->object) : std::move(pending.parsed);
    if (pending.reused && cached->size != size)
        object = std::make_shared<CONTENT_OBJECT>(*object); // the cached one is shared: changed on a copy
    if (!pending.reused || cached->size != size)
        SetSize(*object, size);
    // A file changed within the last seconds may change again within its time
    // stamp's grain (two seconds on FAT) without a new stamp: such a file is
    // read again next time, until its stamp is older than that.
    if (pending.reused)
    {
        cached->object = object;
        cached->size = size;
        cached->filesAt = pending.filesAt;
        next.push_back(std::move(*cached));
    }
    else if (pending.regular)
    {
        next.push_back({std::string(pending.id), pending.stamp,
                        pending.stamp.changed < listing.startedAt - kSettleNanoseconds, size, pending.filesAt,
                        pending.filesLength, object});
    }
    return object; // a link is read anew each time: nothing kept
}

} // namespace

namespace
{

// Both descriptors are key-value files of format 1; what they hold differs.
bool ReadFormatOneValues(const std::string& path, const char* unreadable, VALUES& values, std::string& error)
{
    auto text = ReadWholeFile(path, kMaxDescriptorBytes);
    if (!text)
    {
        error = unreadable;
        return false;
    }
    if (!ParseKeyValues(*text, values, error))
        return false;
    const std::string* format = Find(values, "format");
    if (format == nullptr || *format != "1")
    {
        error = "\"format\" is not 1";
        return false;
    }
    return true;
}

} // namespace

std::optional<DEVICE_DESCRIPTION> ReadDeviceDescriptor(const std::string& root, std::string& error)
{
    VALUES values;
    if (!ReadFormatOneValues(root + "/" + kDescriptorFile, "no readable descriptor", values, error))
        return std::nullopt;
    DEVICE_DESCRIPTION device;
    DEVICE_INFO& info = device.info;
    if (!GetName(values, "swid", true, info.swid, error) ||
        !GetName(values, "brand", false, info.brandTag, error))
        return std::nullopt;
    // The tag becomes part of a skin file name before its extension: no dots.
    if (info.brandTag.find(u'.') != std::u16string::npos)
    {
        error = "\"brand\" holds a dot";
        return std::nullopt;
    }
    if (!GetRequiredText(values, "display_name", kShortText, info.displayName, error))
        return std::nullopt;
    GetOptionalText(values, "brand_text", kShortText, root, kDescriptorFile, info.brandText);
    GetOptionalText(values, "model", kShortText, root, kDescriptorFile, info.model);
    GetOptionalText(values, "report_text", kLongText, root, kDescriptorFile, info.reportText);
    int64_t number1 = 0, number2 = 0, kind = 0, features = 0;
    if (!GetNumber(values, "report_number_1", 0, UINT32_MAX, number1, error) ||
        !GetNumber(values, "report_number_2", 0, UINT32_MAX, number2, error) ||
        !GetNumber(values, "kind", 0, INT32_MAX, kind, error) ||
        !GetNumber(values, "nav_features", 0, UINT32_MAX, features, error))
        return std::nullopt;
    info.navFeatures = static_cast<uint32_t>(features);
    info.reportNumber1 = static_cast<uint32_t>(number1);
    info.reportNumber2 = static_cast<uint32_t>(number2);
    info.kind = static_cast<int32_t>(kind);
    if (!GetFlag(values, "pending_content", info.pendingContent, error) ||
        !GetFlag(values, "transfer_allowed", info.transferAllowed, error) ||
        !GetFlag(values, "storage_card", info.storageCard, error) ||
        !GetFlag(values, "second_sd_card", info.secondSdCard, error))
        return std::nullopt;
    if (const std::string* missing = Find(values, "missing_storages"))
    {
        for (const std::string& name : SplitList(*missing))
        {
            if (!IsSafeName(name))
            {
                error = "\"missing_storages\" holds a name that is not plain";
                return std::nullopt;
            }
            info.missingStorages.push_back(*Utf8ToU16(name));
        }
    }
    device.storageName = "internal";
    if (const std::string* storage = Find(values, "storage_name"))
    {
        if (!IsSafeName(*storage))
        {
            error = "\"storage_name\" is not a plain name";
            return std::nullopt;
        }
        device.storageName = *storage;
    }
    info.rootPath = Utf8ToU16(root).value_or(std::u16string());
    return device;
}

std::optional<DEVICE_INFO> ReadIncompatibleDescriptor(const std::string& root)
{
    auto text = ReadWholeFile(root + "/" + kDescriptorFile, kMaxDescriptorBytes);
    VALUES values;
    std::string error;
    if (!text || !ParseKeyValues(*text, values, error))
        return std::nullopt;
    const std::string* format = Find(values, "format");
    if (format == nullptr || format->empty() || format->size() > 9 ||
        format->find_first_not_of("0123456789") != std::string::npos || std::stoi(*format) <= 1)
        return std::nullopt;
    DEVICE_INFO info;
    if (!GetName(values, "swid", false, info.swid, error) || !GetName(values, "brand", false, info.brandTag, error) ||
        info.brandTag.find(u'.') != std::u16string::npos)
        return std::nullopt;
    GetOptionalText(values, "display_name", kShortText, root, kDescriptorFile, info.displayName);
    GetOptionalText(values, "brand_text", kShortText, root, kDescriptorFile, info.brandText);
    info.rootPath = Utf8ToU16(root).value_or(std::u16string());
    return info;
}

std::optional<std::u16string> ReadDiscDescriptor(const std::string& root, std::string& error)
{
    VALUES values;
    if (!ReadFormatOneValues(root + "/" + kDiscDescriptorFile, "no readable disc descriptor", values, error))
        return std::nullopt;
    std::u16string name;
    if (!GetRequiredText(values, "name", kShortText, name, error))
        return std::nullopt;
    return name;
}

std::vector<std::shared_ptr<CONTENT_OBJECT>> ReadContentObjects(const std::string& root, CONTENT_CACHE* cache)
{
    std::vector<std::shared_ptr<CONTENT_OBJECT>> objects;
    std::string folder = root + "/" + kContentFolder;
    CONTENT_CACHE unused;
    if (cache == nullptr)
        cache = &unused;
    LISTING listing;
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    listing.startedAt = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    char resolved[PATH_MAX];
    if (::realpath(root.c_str(), resolved) == nullptr)
        return objects;
    listing.realRoot = resolved;
    bool outside = false;
    auto realFolder = ResolveInside(listing.realRoot, folder, outside);
    if (!realFolder)
        return objects;
    if (cache->realRoot != listing.realRoot)
        cache->refused.clear();
    // Each refusal is logged when it is news: once while the device stays, again when its reason changes.
    std::map<std::string, std::string> refused;
    auto refuse = [&](const std::string& name, const std::string& line)
    {
        auto was = cache->refused.find(name);
        if (!cache->quiet && (was == cache->refused.end() || was->second != line))
            DebugLog({"backend", 2, __FILE__}, "%s", line.c_str());
        refused.emplace(name, line);
    };
    if (outside)
    {
        refuse(std::string(), "content folder \"" + folder + "\" leads outside the device: no objects");
        cache->refused.swap(refused);
        return objects;
    }
    if (cache->realRoot != listing.realRoot)
    {
        cache->objects.clear();
        cache->realRoot = listing.realRoot;
    }
    listing.realFolder = *realFolder;
    // Opened without following a link: a folder swapped for one since it was
    // resolved gives no objects.
    listing.rootFd.Reset(::open(listing.realRoot.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    listing.folderFd.Reset(
        ::open(listing.realFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int listFd = listing.folderFd.Get() >= 0 ? ::dup(listing.folderFd.Get()) : -1;
    DIR* directory = listFd >= 0 && listing.rootFd.Get() >= 0 ? ::fdopendir(listFd) : nullptr;
    if (directory == nullptr)
    {
        if (listFd >= 0)
            ::close(listFd);
        return objects;
    }
    // The names go into one buffer the cache keeps: no allocation an object.
    std::string& names = cache->names;
    std::vector<CONTENT_CACHE::NAME>& entries = cache->entries;
    names.clear();
    entries.clear();
    const size_t suffix = std::char_traits<char>::length(kObjectSuffix);
    while (dirent* entry = ::readdir(directory))
    {
        const size_t length = std::char_traits<char>::length(entry->d_name);
        if (length <= suffix ||
            std::char_traits<char>::compare(entry->d_name + length - suffix, kObjectSuffix, suffix) != 0)
            continue;
        const std::string_view id(entry->d_name, length - suffix);
        if (!IsSafeName(id))
        {
            refuse(entry->d_name, "content object \"" + std::string(entry->d_name) + "\" in \"" + folder +
                                      "\": not a plain name, left out");
            continue;
        }
        entries.push_back(
            {static_cast<uint32_t>(names.size()), static_cast<uint32_t>(id.size()), entry->d_type});
        names.append(entry->d_name, length + 1);
    }
    ::closedir(directory);
    auto idOf = [&names](const CONTENT_CACHE::NAME& name)
    { return std::string_view(names.data() + name.offset, name.idLength); };
    std::sort(entries.begin(), entries.end(),
              [&idOf](const CONTENT_CACHE::NAME& a, const CONTENT_CACHE::NAME& b)
              { return idOf(a) < idOf(b); });
    // The last listing's entries are in id order too: one walk beside the
    // names pairs them. What this listing does not meet is gone.
    std::vector<CONTENT_CACHE::ENTRY> previous = std::move(cache->objects);
    cache->objects.clear();
    cache->objects.reserve(entries.size());
    std::string& nextFiles = cache->spareFileNames;
    nextFiles.clear();
    objects.reserve(entries.size());
    // The stat()s, two an object, are most of a listing of objects read before:
    // they run spread over the call pool, each into its own slot, and the
    // objects are made from the slots in name order as before. An object file
    // is stamped before it is read and its files are looked at after, so a
    // change made during the listing is seen by this listing or the next.
    std::vector<STAT_SLOT> stamps(entries.size());
    RunSpread(entries.size(),
              [&](size_t begin, size_t end)
              {
                  for (size_t i = begin; i < end; ++i)
                  {
                      const unsigned char type = entries[i].type;
                      if (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN)
                          StatInto(listing.folderFd.Get(), names.data() + entries[i].offset, stamps[i]);
                  }
              });
    std::vector<PENDING> pending(entries.size());
    std::vector<LISTED_FILE> listed;
    listed.reserve(entries.size());
    size_t old = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const CONTENT_CACHE::NAME& name = entries[i];
        pending[i].id = idOf(name);
        while (old < previous.size() && previous[old].id < pending[i].id)
            ++old;
        if (old < previous.size() && previous[old].id == pending[i].id)
            pending[i].cached = &previous[old];
        PrepareObject(listing, names.data() + name.offset, name.type, stamps[i], cache->fileNames, nextFiles,
                      listed, pending[i]);
    }
    RunSpread(listed.size(),
              [&](size_t begin, size_t end)
              {
                  for (size_t i = begin; i < end; ++i)
                  {
                      if (listed[i].verdict == LISTING::INSIDE)
                          StatInto(listing.rootFd.Get(), nextFiles.data() + listed[i].at, listed[i].stat);
                  }
              });
    for (PENDING& object : pending)
    {
        if (auto made = FinishObject(listing, nextFiles, listed, object, cache->objects))
            objects.push_back(std::move(made));
        else
            refuse(std::string(object.id) + kObjectSuffix, "content object \"" + std::string(object.id) +
                                                               "\" in \"" + folder +
                                                               "\" left out: " + object.error);
    }
    cache->fileNames.swap(nextFiles);
    cache->refused.swap(refused);
    return objects;
}

// The main types of the type-text table with their texts, in table order.
void GetDefaultTypeNames(std::list<std::pair<std::u16string, std::u16string>>& names)
{
    names.clear();
    for (const auto& [prefix, text] : kTypeTexts)
    {
        std::string type(prefix);
        type.pop_back(); // the "/"
        names.emplace_back(std::u16string(type.begin(), type.end()), text);
    }
}

} // namespace backend_detail
