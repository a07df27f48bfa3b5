/*
 * Finds the places where a device or an update disc may be, from configured folders and from the
 * mount table. Open settles which table is used and may keep a descriptor on it; Read returns the
 * table's text through that descriptor or by path. Both candidate methods look at the
 * configuration and the table afresh on each call, expanding placeholders in the folders and
 * filtering the parsed volumes. The table path and descriptor are plain members without a lock,
 * while the making of the demo device is guarded by a mutex.
 */
#include "mount_watch.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "backend/device_info.h"
#include "backend/zevr_config.h"
#include "baselib/debugtools/debug_logger.h"
#include "backend_internal.h"
#include "backend_text.h"

#ifndef QUORVEX_DEMO_DEVICE_DIR
#define QUORVEX_DEMO_DEVICE_DIR ""
#endif
#ifndef QUORVEX_DEMO_DISC_DIR
#define QUORVEX_DEMO_DISC_DIR ""
#endif

namespace fs = std::filesystem;

namespace backend_detail
{
namespace
{

constexpr const char* kDefaultMountTable = "/proc/self/mounts";

struct MOUNT_ENTRY
{
    std::string device;
    std::string mountPoint;
    bool readOnly = false;
    std::string fileSystem;
};

// Compares whole comma-separated items, so "ro" is found in "ro,nosuid" but not in
// "rw,errors=remount-ro".
bool HasOption(const std::string& options, const std::string& option)
{
    for (size_t start = 0; start <= options.size();)
    {
        size_t end = options.find(',', start);
        if (end == std::string::npos)
            end = options.size();
        if (options.compare(start, end - start, option) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Mount-table fields escape blanks, tabs, line breaks and "\" as octal.
std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i)
    {
        // Three octal digits must follow the backslash, the first at most 3 so that the value fits
        // a byte: "\040" gives 0*64 + 4*8 + 0 = 32, a blank. Anything else is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7')
        {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        }
        else
        {
            out.push_back(field[i]);
        }
    }
    return out;
}

// Volumes of file systems a navigation device or memory card may carry; the
// others (virtual and network file systems, the root) are never looked into.
std::vector<MOUNT_ENTRY> ParseMountTable(const std::string& text)
{
    // A constant table, so nothing of it is destroyed while a late reader runs.
    static constexpr std::string_view kFileSystems[] = {"vfat", "exfat",   "msdos", "ntfs", "ntfs3",
                                                        "fuseblk", "hfsplus", "udf",  "iso9660", "ext2",
                                                        "ext3", "ext4",    "btrfs", "xfs",  "f2fs"};
    auto carried = [](const std::string& kind)
    { return std::find(std::begin(kFileSystems), std::end(kFileSystems), kind) != std::end(kFileSystems); };
    std::vector<MOUNT_ENTRY> entries;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> fields;
        size_t position = 0;
        // Only the first four fields matter: device, mount point, file system and options. A blank
        // found right at position means a run of blanks, which adds no empty field.
        while (fields.size() < 4 && position < line.size())
        {
            size_t blank = line.find_first_of(" \t", position);
            if (blank != position)
                fields.push_back(
                    line.substr(position, blank == std::string::npos ? std::string::npos : blank - position));
            if (blank == std::string::npos)
                break;
            position = blank + 1;
        }
        if (fields.size() < 3 || !carried(fields[2]))
            continue;
        // Unescaping comes after the split; done earlier, the blank in "/media/My\040Disk" would
        // cut the mount point in two. A line without options counts as writable.
        MOUNT_ENTRY entry{Unescape(fields[0]), Unescape(fields[1]), fields.size() > 3 && HasOption(fields[3], "ro"),
                          fields[2]};
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/' || entry.mountPoint == "/")
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The demo device: $QUORVEX_DEMO_DEVICE_DIR, else the user's own copy in the
// data folder, made at its first need from the template (the installed
// runtime folder's, else the build's), so the program never writes into its
// installation or the build's template. Made under another name and renamed,
// so a cut copy is never taken for the device.
std::string DemoDevice()
{
    const char* named = std::getenv("QUORVEX_DEMO_DEVICE_DIR");
    if (named != nullptr && named[0] != '\0')
        return named;
    const std::string device = XdgDataHome() + "/quorvex/demo_device";
    // The mutex keeps threads of this process from copying at the same time; the process id in the
    // temporary name keeps other processes apart.
    static std::mutex making;
    std::lock_guard<std::mutex> hold(making);
    std::error_code error;
    if (fs::exists(device, error))
        return device;
    std::string source = RuntimeDemoFolder("demo_device");
    if (source.empty())
        source = QUORVEX_DEMO_DEVICE_DIR;
    const std::string made = device + ".new-" + std::to_string(::getpid());
    // A leftover under the same name, from an earlier process with this id, would otherwise be
    // mixed into the new copy.
    fs::remove_all(made, error);
    fs::create_directories(fs::path(device).parent_path(), error);
    fs::copy(source, made, fs::copy_options::recursive, error);
    // The copy resets error, so only its own result is tested here; a parent folder that could not
    // be created shows up as a failed copy. If another process has put a filled device folder in
    // place meanwhile, the rename fails, this copy is removed and the other one is used.
    if (!error)
        fs::rename(made, device, error);
    if (error)
    {
        DebugLog({"backend", 1, __FILE__}, "the demo device cannot be made from %s: %s", source.c_str(),
                 error.message().c_str());
        fs::remove_all(made, error);
    }
    else
    {
        DebugLog({"backend", 3, __FILE__}, "made the demo device %s from %s", device.c_str(), source.c_str());
    }
    // The path is returned even when the copy failed, so callers may get a folder that does not
    // exist.
    return device;
}

std::string ExpandFolder(const std::u16string& value)
{
    std::string text = U16ToUtf8(value);
    auto replace = [&text](const std::string& name, const std::string& by)
    {
        // The search goes on behind the inserted text, so a replacement that contains the
        // placeholder cannot loop forever.
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + by.size()))
            text.replace(at, name.size(), by);
    };
    // Tested first because DemoDevice may copy a whole folder to disk, which must not happen for a
    // value that does not name it.
    if (text.find("%demo_device%") != std::string::npos)
        replace("%demo_device%", DemoDevice());
    if (text.find("%demo_disc%") != std::string::npos)
    {
        // The disc is only ever read: the installed one serves as it is.
        const char* disc = std::getenv("QUORVEX_DEMO_DISC_DIR");
        std::string folder = disc != nullptr && disc[0] != '\0' ? disc : RuntimeDemoFolder("demo_disc");
        replace("%demo_disc%", folder.empty() ? QUORVEX_DEMO_DISC_DIR : folder);
    }
    replace("%runtime%", U16ToUtf8(ZEVR_GetRuntimeDir()));
    replace("%workingdir%", WorkingDirUtf8());
    // Done after the replacements, so a value whose placeholder became an absolute path stays as
    // it is; only a relative one is put below the runtime folder.
    if (!text.empty() && text[0] != '/')
        text = U16ToUtf8(ZEVR_GetRuntimeDir()) + "/" + text;
    // "/media/x//" becomes "/media/x", while a lone "/" is kept.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

void MOUNT_WATCH::Open()
{
    // Without this, opening a second time would leak the earlier descriptor.
    Close();
    mTable = kDefaultMountTable;
    for (const auto& [key, value] : GetConfigTexts("devices"))
    {
        if (key == "mount_table" && !value.empty())
            mTable = U16ToUtf8(value);
    }
    // For a table elsewhere, or when this open fails, mFd stays -1 and Read goes by path.
    if (mTable.compare(0, 6, "/proc/") == 0)
        mFd = ::open(mTable.c_str(), O_RDONLY | O_CLOEXEC);
}

void MOUNT_WATCH::Close()
{
    if (mFd >= 0)
        ::close(mFd);
    // Resetting it makes a repeated Close harmless, including the one from the destructor.
    mFd = -1;
}

std::string MOUNT_WATCH::Read()
{
    // This also works before Open, with the default table. An unreadable table gives empty text
    // and so no volumes.
    if (mFd < 0)
        return ReadWholeFile(mTable.empty() ? kDefaultMountTable : mTable, 16u << 20).value_or(std::string());
    // The previous Read left the offset at the end; without going back to the start, the next one
    // would return nothing.
    std::string text;
    ::lseek(mFd, 0, SEEK_SET);
    char buffer[8192];
    ssize_t got;
    while ((got = ::read(mFd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

std::vector<CANDIDATE> MOUNT_WATCH::Candidates()
{
    std::vector<CANDIDATE> candidates;
    for (const auto& [key, value] : GetConfigTexts("devices"))
    {
        // Any key beginning with "folder" counts, such as "folder" or "folder2", so several
        // folders can be named.
        if (key.compare(0, 6, "folder") == 0 && !value.empty())
            candidates.push_back({ExpandFolder(value), DEVICE_CONNECTION_FOLDER, {}, false});
    }
    for (const MOUNT_ENTRY& entry : ParseMountTable(Read()))
        candidates.push_back({entry.mountPoint, DEVICE_CONNECTION_VOLUME, entry.device, entry.readOnly});
    return candidates;
}

std::vector<CANDIDATE> MOUNT_WATCH::DiscCandidates()
{
    std::vector<CANDIDATE> candidates;
    for (const auto& [key, value] : GetConfigTexts("disc"))
    {
        // Disc places are marked read-only whatever the folder's permissions or the mount options
        // say.
        if (key.compare(0, 6, "folder") == 0 && !value.empty())
            candidates.push_back({ExpandFolder(value), DEVICE_CONNECTION_FOLDER, {}, true});
    }
    for (const MOUNT_ENTRY& entry : ParseMountTable(Read()))
    {
        if (entry.fileSystem == "iso9660" || entry.fileSystem == "udf")
            candidates.push_back({entry.mountPoint, DEVICE_CONNECTION_VOLUME, entry.device, true});
    }
    return candidates;
}

// The kernel's "removable" flag of a block device or of its disk.
bool IsRemovableBlockDevice(const std::string& device)
{
    // Sources that are not device nodes, such as a network share, count as not removable.
    if (device.compare(0, 5, "/dev/") != 0)
        return false;
    char resolved[PATH_MAX];
    // The table may name a symbolic link, while sysfs lists kernel names: a link in /dev/mapper
    // leads to a name like dm-0.
    if (::realpath(device.c_str(), resolved) == nullptr)
        return false;
    std::string name = resolved;
    name = name.substr(name.rfind('/') + 1);
    std::string sys = "/sys/class/block/" + name;
    char sysResolved[PATH_MAX];
    if (::realpath(sys.c_str(), sysResolved) == nullptr)
        return false;
    // A partition's sysfs folder has no "removable" file, but it lies inside its disk's folder:
    // for sdb1 the first try finds nothing and ".." reaches sdb. The first file that can be read
    // decides.
    for (std::string folder : {std::string(sysResolved), std::string(sysResolved) + "/.."})
    {
        auto flag = ReadWholeFile(folder + "/removable", 16);
        if (flag)
            return Trim(*flag) == "1" || (*flag)[0] == '1';
    }
    return false;
}

bool IsWriteProtected(const std::string& root)
{
    struct statvfs volume;
    if (::statvfs(root.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0)
        return true;
    // A missing folder is not reported as protected; other refusals, such as denied permission,
    // are. A failed statvfs also ends up at this test.
    return ::access(root.c_str(), W_OK) != 0 && errno != ENOENT;
}

} // namespace backend_detail
