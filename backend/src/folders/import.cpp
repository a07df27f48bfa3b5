// Import of outside files into the device's import folder: sizes, the
// placement check and the copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "../backend_text.h"
#include "../install/install_files.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_import.h"
#include "baselib/debugtools/debug_logger.h"
#include "folders_internal.h"

namespace fs = std::filesystem;

namespace backend_detail
{
namespace
{

// lock guards the other three members. running turns true before the thread starts and false
// before its done call, while thread stays joinable until the next import or ZEVR_WaitForImport
// joins it.
struct IMPORTER
{
    std::mutex lock;
    std::thread thread;
    bool running = false;
    std::list<_DRIVESIZEDETAILS> placement; // the last placement check's rows
};

IMPORTER& Importer()
{
    static IMPORTER* importer = new IMPORTER(); // its thread may outlive the statics
    return *importer;
}

// The files to import are the user's, chosen or dropped: native paths, in
// which "\" is a character of a name (which the device's names refuse), never
// a separator that would name another file.
std::u16string NameOf(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// An absolute name wins over folder: "/a" with "/b/c.gpx" gives "/b/c.gpx", while "/a" with
// "c.gpx" gives "/a/c.gpx".
std::u16string FullPath(const std::u16string& folder, const std::u16string& name)
{
    if (!name.empty() && name[0] == u'/')
        return name;
    if (folder.empty())
        return name;
    return folder.back() == u'/' ? folder + name : folder + u"/" + name;
}

std::string NativePath(const std::u16string& path)
{
    return U16ToUtf8(path);
}

std::string ImportFolder()
{
    RkStringVariant fallback(u"userdata/poi");
    std::string folder = U16ToUtf8(ZEVR_GetConfigData("import", "folder", fallback).AsString());
    // Beside unsafe paths this turns away whatever begins with the letters "content", so the
    // import folder cannot be the content tree.
    if (!IsSafeRelativePath(folder) || folder.rfind("content", 0) == 0)
    {
        DebugLog({"backend", 2, __FILE__},
                 "import folder \"%s\" is no plain relative path: userdata/poi used", folder.c_str());
        folder = "userdata/poi";
    }
    return folder;
}

// stat follows links, so a link to a regular file is measured by its target. Zero stands for both
// an empty file and a failure; readable tells them apart.
uint64_t SizeOf(const std::string& path, bool& readable)
{
    struct stat info;
    readable = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
    return readable ? uint64_t(info.st_size) : 0;
}

ZEVSTATUS Refused(const std::string& why)
{
    DebugLog({"backend", 1, __FILE__}, "import: %s", why.c_str());
    ZEVSTATUS status = ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED;
    status.message = WSTRING(Utf8ToU16Lossy(why).c_str());
    return status;
}

// Runs on the import thread. It stops at the first failure, and files placed before that stay on
// the device.
ZEVSTATUS RunImport(const std::vector<std::u16string>& paths, ZEV_COMPLETION_FUNCTOR* progress)
{
    DEVICE_INFO device;
    ZEVSTATUS status = ZEVR_GetConnectedDevice(device);
    if (status.Failed())
        return status;
    // Made part by part below the device's root; a link on the way is refused, never followed.
    const TREE_WRITER target(U16ToUtf8(device.rootPath));
    const std::string folder = ImportFolder();
    if (std::string why = target.MakeFolder(folder); !why.empty())
        return Refused(why);
    // The sizes are taken before the first copy: overallTotal needs them, and one unreadable
    // source ends the import before a file is written.
    uint64_t total = 0;
    std::vector<uint64_t> sizes;
    for (const std::u16string& path : paths)
    {
        bool readable = false;
        sizes.push_back(SizeOf(NativePath(path), readable));
        if (!readable)
        {
            DebugLog({"backend", 1, __FILE__}, "import: cannot read %s", NativePath(path).c_str());
            return ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND;
        }
        total += sizes.back();
    }
    // One record serves all reports and lives on this stack. The receiver gets its address and
    // must take what it needs during the call, because the next report overwrites it.
    DATA_PROGRESS record;
    record.overallTotal = UINT64_PAIR::From(total);
    uint64_t done = 0;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const std::u16string name = NameOf(paths[i]);
        const std::u16string devicePath = Utf8ToU16(ImportFolder()).value_or(u"") + u"/" + name;
        record.itemTotal = UINT64_PAIR::From(sizes[i]);
        record.SetOperationText(name.c_str());
        record.SetFileName(devicePath.c_str());
        // done is captured by reference and holds the bytes of the finished files. With files of
        // 100 and 50 bytes, 20 bytes into the second one it reports 20 for the item and 120 of 150
        // overall.
        auto report = [&](uint64_t bytes)
        {
            record.curr_completed = UINT64_PAIR::From(bytes);
            record.overallDone = UINT64_PAIR::From(done + bytes);
            if (progress != nullptr)
                progress->Invoke(ZEVSTATUS_SYSTEM_SUCCESS, reinterpret_cast<intptr_t>(&record), 0);
        };
        report(0);
        const std::string relative = folder + "/" + U16ToUtf8(name);
        std::string why = target.CopyIn(NativePath(paths[i]), relative, true, nullptr, report, true);
        // Place runs only after CopyIn gave no reason to stop; a failure of either step leads to
        // RemovePart before the reason is returned.
        if (why.empty())
            why = target.Place(relative);
        if (!why.empty())
        {
            target.RemovePart(relative);
            return Refused(why);
        }
        // The full size is reported before done grows; the other way round the file would be
        // counted twice.
        report(sizes[i]);
        done += sizes[i];
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

} // namespace

void GetImportPlacement(std::list<_DRIVESIZEDETAILS>& sizes)
{
    std::lock_guard<std::mutex> hold(Importer().lock);
    sizes = Importer().placement;
}

} // namespace backend_detail

using namespace backend_detail;

// Guards both the placement check and the import, since the name becomes the last part of a path
// on the device. Refusing a leading dot also covers "." and "..", and the length is counted in
// UTF-8 bytes, not in characters.
bool ZEVR_IsSafeImportName(const std::u16string& name)
{
    // A name is written first as "<name>.filepart": both must fit the file systems' 255 bytes.
    if (name.empty() || name[0] == u'.' || U16ToUtf8(name).size() > 255 - std::strlen(kPartSuffix))
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char16_t c = name[i];
        // Control characters (C0, DEL, C1) and separators or characters FAT refuses.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
            std::u16string_view(u"/\\:*?\"<>|").find(c) != std::u16string_view::npos)
            return false;
        // A surrogate only as the first half of a pair followed by its second.
        if (c >= 0xD800 && c <= 0xDFFF)
        {
            // The end is tested before name[i + 1] is read. D83D followed by DE00 passes and the
            // second half is skipped; a lone DE00 fails as it lies above DBFF.
            if (c > 0xDBFF || i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}

// An unreadable file gets size 0 and turns the result into a failure, yet the loop goes on so the
// other files still get their sizes.
ZEVSTATUS ZEVR_GetFileInfo(std::list<_FILEINFO>& files)
{
    ZEVSTATUS status = ZEVSTATUS_SYSTEM_SUCCESS;
    for (_FILEINFO& file : files)
    {
        bool readable = false;
        file.size = SizeOf(NativePath(file.path), readable);
        if (!readable)
            status = ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND;
    }
    return status;
}

// Both output lists are cleared at once, but details may hold rows of earlier names when a later
// one is refused. The stored placement changes only on success.
ZEVSTATUS ZEVR_CopyFilePlacementChecker_Import(const std::u16string& folder,
                                               const std::list<std::u16string>& names,
                                               std::list<_DRIVESIZEDETAILS>& driveSizes,
                                               std::list<_TRANSFERDETAILS>* details)
{
    driveSizes.clear();
    if (details != nullptr)
        details->clear();
    DEVICE_INFO device;
    ZEVSTATUS status = ZEVR_GetConnectedDevice(device);
    if (status.Failed())
        return status;
    std::map<std::u16string, uint64_t> free;
    const bool spaceKnown = ZEVR_GetFreeSpaceByDrive(free, 0).Succeeded() && !free.empty();
    const std::u16string storage = spaceKnown ? free.begin()->first : std::u16string(u"internal");
    const std::string importFolder = U16ToUtf8(device.rootPath) + "/" + ImportFolder();
    int64_t added = 0;
    for (const std::u16string& name : names)
    {
        const std::u16string path = FullPath(folder, name);
        const std::u16string fileName = NameOf(path);
        if (!ZEVR_IsSafeImportName(fileName))
            return ZEVSTATUS_SYSTEM_EMISUSAGE;
        bool readable = false;
        const int64_t size = int64_t(SizeOf(NativePath(path), readable));
        bool replaced = false;
        const int64_t old = int64_t(SizeOf(importFolder + "/" + U16ToUtf8(fileName), replaced));
        // Counts the net growth: a file of 300 bytes over an old one of 100 adds 200. A missing
        // old file has size 0, and a smaller replacement makes the sum shrink.
        added += size - old;
        if (details != nullptr)
        {
            _TRANSFERDETAILS row;
            row.target = storage;
            row.size = int64_t(size);
            row.placementTarget = storage;
            row.path = Utf8ToU16(ImportFolder()).value_or(u"") + u"/" + fileName;
            details->push_back(row);
        }
    }
    _DRIVESIZEDETAILS row;
    row.name = storage;
    row.description = device.rootPath;
    row.m_addedSize = added;
    row.m_itemCount = uint32_t(names.size());
    if (spaceKnown)
    {
        row.m_freeSpace = int64_t(free.begin()->second);
        row.m_remainingSpaceAfterInstall = row.m_freeSpace - added;
    }
    else
        row.m_remainingSpaceAfterInstall = -1;
    driveSizes.push_back(row);
    // spaceKnown is needed, as -1 also stands for unknown space. With 100 bytes free and 250
    // added, the remainder is -150 and the extra row carries 150. The call still succeeds, so a
    // caller has to look at the rows to see the shortage.
    if (spaceKnown && row.m_remainingSpaceAfterInstall < 0)
    {
        _DRIVESIZEDETAILS notFit;
        notFit.name = u"Not fit";
        notFit.m_addedSize = -row.m_remainingSpaceAfterInstall;
        notFit.m_remainingSpaceAfterInstall = row.m_remainingSpaceAfterInstall;
        driveSizes.push_back(notFit);
    }
    std::lock_guard<std::mutex> hold(Importer().lock);
    Importer().placement = driveSizes;
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// Checks the request and leaves the copying to a thread. A given done is called in either case: on
// this thread before the return when the import cannot start, otherwise on the import thread. Both
// functors must live until then, as just their pointers are kept.
ZEVSTATUS ZEVR_ImportFile(const std::u16string* folder, const std::list<std::u16string>* files,
                          ZEV_COMPLETION_FUNCTOR* done, ZEV_COMPLETION_FUNCTOR* progress)
{
    std::vector<std::u16string> paths;
    ZEVSTATUS status = files == nullptr || files->empty() ? ZEVSTATUS(ZEVSTATUS_SYSTEM_EMISUSAGE)
                                                          : ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
    if (files != nullptr)
    {
        for (const std::u16string& file : *files)
        {
            paths.push_back(FullPath(folder != nullptr ? *folder : std::u16string(), file));
            // Checked before anything is written: no name may lead out of the import folder.
            if (!ZEVR_IsSafeImportName(NameOf(paths.back())))
            {
                DebugLog({"backend", 1, __FILE__}, "import of \"%s\" refused: not a plain file name",
                         U16ToUtf8(paths.back()).c_str());
                status = ZEVSTATUS_SYSTEM_EMISUSAGE;
            }
        }
    }
    if (status.Succeeded())
        status = ZEVR_CheckDeviceWritable();
    IMPORTER& importer = Importer();
    std::thread previous;
    {
        std::lock_guard<std::mutex> hold(importer.lock);
        if (status.Succeeded() && importer.running)
            status = ZEVSTATUS_SYSTEM_EMISUSAGE;
        if (status.Succeeded())
        {
            importer.running = true;
            // Assigning to a thread object that is still joinable ends the program, so the handle
            // of the finished import is moved out first.
            previous.swap(importer.thread);
            importer.thread = std::thread(
                [paths, done, progress]
                {
                    ZEVSTATUS result = RunImport(paths, progress);
                    {
                        // This scope frees the lock before done is called, so a done handler may
                        // ask ZEVR_IsImportRunning without a deadlock.
                        std::lock_guard<std::mutex> finished(Importer().lock);
                        Importer().running = false;
                    }
                    if (done != nullptr)
                        done->Invoke(result, 0, 0);
                });
        }
    }
    // Joined outside the lock: the older thread may still be inside its done call, which may want
    // the same lock.
    if (previous.joinable())
        previous.join();
    if (status.Failed() && done != nullptr)
        done->Invoke(status, 0, 0);
    return status;
}

bool ZEVR_IsImportRunning()
{
    std::lock_guard<std::mutex> hold(Importer().lock);
    return Importer().running;
}

// The handle is taken under the lock and joined without it, because the import thread needs the
// lock to clear running. Joining also waits for the done call. With no thread to join it returns
// at once.
void ZEVR_WaitForImport()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> hold(Importer().lock);
        thread.swap(Importer().thread);
    }
    if (thread.joinable())
        thread.join();
}
