// The backup thread and the file steps the backup and transfer sides share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "../backend_text.h"
#include "backup_internal.h"

namespace fs = std::filesystem;

namespace backend_detail
{

void BACKUP_WORKER::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(mLock);
    mQueue.push_back(std::move(task));
    if (!mStarted)
    {
        mStarted = true;
        std::thread(&BACKUP_WORKER::Run, this).detach();
    }
    mChanged.notify_all();
}

void BACKUP_WORKER::WaitIdle()
{
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [this] { return mQueue.empty() && !mBusy; });
}

bool BACKUP_WORKER::IsIdle()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mQueue.empty() && !mBusy;
}

void BACKUP_WORKER::Run()
{
    mThreadId = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mLock);
    for (;;)
    {
        mChanged.wait(lock, [this] { return !mQueue.empty(); });
        std::function<void()> task = std::move(mQueue.front());
        mQueue.pop_front();
        mBusy = true;
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        mBusy = false;
        mChanged.notify_all();
    }
}

BACKUP_WORKER& BackupWorker()
{
    // Never destroyed: its detached thread may still run at exit.
    static BACKUP_WORKER* worker = new BACKUP_WORKER();
    return *worker;
}

namespace
{

// Where a step's old files wait (below): the back end's own, never content.
constexpr const char* kOldDataFolder = ".quorvex-old-data";

bool IsPartName(const std::string& name)
{
    return name.size() > 9 && name.compare(name.size() - 9, 9, kPartSuffix) == 0;
}

void ListFolder(const std::string& root, const std::string& relative, std::vector<TREE_FILE>& files,
                std::vector<std::string>* leftOut)
{
    auto leave = [&](const std::string& what)
    {
        if (leftOut != nullptr)
            leftOut->push_back(what);
    };
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    // An ext file system's own recovery folder, closed to users, holds no content of theirs.
    if (error && relative == "lost+found")
        return;
    if (error)
    {
        leave((relative.empty() ? std::string(".") : relative) + " (a folder that cannot be read)");
        return;
    }
    for (; it != end; it.increment(error))
    {
        if (error)
        {
            leave((relative.empty() ? std::string(".") : relative) + " (a folder that cannot be read to its end)");
            return;
        }
        const std::string name = it->path().filename().string();
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info
        {
        };
        if (::lstat(it->path().c_str(), &info) != 0)
        {
            leave(path + " (cannot be looked at)");
            continue;
        }
        if (S_ISDIR(info.st_mode))
        {
            if (!(relative.empty() && name == kOldDataFolder))
                ListFolder(root, path, files, leftOut);
            continue;
        }
        // The back end's own unfinished writes are no content.
        if (IsPartName(name) && S_ISREG(info.st_mode))
            continue;
        if (S_ISLNK(info.st_mode))
            leave(path + " (a link)");
        else if (!S_ISREG(info.st_mode))
            leave(path + " (not a regular file)");
        else if (!TreePathProblem(path).empty())
            leave(path + " (" + TreePathProblem(path) + ")");
        else if (::access(it->path().c_str(), R_OK) != 0)
            leave(path + " (cannot be read)");
        else
            files.push_back({path, uint64_t(info.st_size)});
    }
}

} // namespace

std::vector<TREE_FILE> ListTree(const std::string& root, std::vector<std::string>* leftOut)
{
    std::vector<TREE_FILE> files;
    ListFolder(root, "", files, leftOut);
    std::sort(files.begin(), files.end(),
              [](const TREE_FILE& a, const TREE_FILE& b) { return a.path < b.path; });
    if (leftOut != nullptr)
        std::sort(leftOut->begin(), leftOut->end());
    return files;
}

bool SyncVolumeOf(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

bool IsObjectFile(const std::string& path)
{
    return path.rfind("content/", 0) == 0 && path.size() > 15 &&
           path.compare(path.size() - 7, 7, ".object") == 0 && path.find('/', 8) == std::string::npos;
}

void OrderObjectFiles(std::vector<std::string>& paths, bool objectsFirst)
{
    std::stable_partition(paths.begin(), paths.end(),
                          [objectsFirst](const std::string& path)
                          { return IsObjectFile(path) == objectsFirst; });
}

namespace
{

// The old-data folder (kOldDataFolder) keeps a step's old files beside the
// files on the same volume until the step is on the disk. Freeing their blocks
// can take longer than writing the new ones (a volume that discards them waits
// for it), so the serial thread frees them after the step has ended. Listings
// leave it out, so a backup never carries it.

bool IsRealFolder(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Moves root/relative out of the way into the old-data folder; the file is
// removed at once when that cannot be done.
void SetAside(const std::string& root, const std::string& relative)
{
    static std::atomic<uint64_t> counter{0};
    std::string path = root + "/" + relative;
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return;
    std::string folder = root + "/" + kOldDataFolder;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        folder.clear();
    if (!folder.empty() && IsRealFolder(folder))
    {
        std::string name = folder + "/" + std::to_string(::getpid()) + "." + std::to_string(++counter);
        if (::rename(path.c_str(), name.c_str()) == 0)
            return;
    }
    ::unlink(path.c_str());
}

// Removes what the old-data folder of root holds, then the folder.
void FreeOldData(const std::string& root)
{
    std::string folder = root + "/" + kOldDataFolder;
    if (!IsRealFolder(folder))
        return;
    // Names first, so that no folder of the volume stays open while the blocks go.
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        names.push_back(item.path().filename().string());
    for (const std::string& name : names)
        ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
}

} // namespace

std::string PlaceStep(const std::string& root, const JOURNAL_ENTRY& entry)
{
    // The root as the step found it: a device pulled meanwhile leaves its
    // mount point (another folder) or nothing there.
    struct stat rootInfo
    {
    };
    if (::lstat(root.c_str(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode))
        return root + " is not there any more";
    auto sameRoot = [&]
    {
        struct stat now
        {
        };
        return ::lstat(root.c_str(), &now) == 0 && now.st_dev == rootInfo.st_dev &&
               now.st_ino == rootInfo.st_ino;
    };
    auto gone = [](const std::string& path)
    {
        struct stat info
        {
        };
        return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
    };
    const TREE_WRITER tree(root);
    for (const std::string& path : entry.newFiles)
    {
        // Nothing is placed or set aside through a link.
        if (!tree.Check(path).empty())
            continue;
        std::string target = root + "/" + path;
        // The parts are on the disk already (flushed before this step was
        // journalled), so the old file may go first: a rename over it would make
        // the file system flush the new one again and free the old blocks now.
        // A crash in between is redone from the journal.
        std::string part = target + kPartSuffix;
        if (!gone(part))
        {
            SetAside(root, path);
            if (::rename(part.c_str(), target.c_str()) != 0)
                return "cannot put " + path + " in place (" + std::strerror(errno) + ")";
        }
    }
    for (const std::string& path : entry.oldFiles)
    {
        if (!tree.Check(path).empty())
            continue;
        SetAside(root, path);
        RemoveFileAndEmptyParents(root, path);
        // A folder under a file's name is none of the step's (set aside nor removed).
        struct stat info
        {
        };
        const std::string old = root + "/" + path;
        if (::lstat(old.c_str(), &info) == 0 ? !S_ISDIR(info.st_mode) : errno != ENOENT)
            return "cannot remove " + path;
    }
    // One flush for every rename: the journal that would redo them goes only
    // after it, and only while the root is still the one that took them.
    if (!SyncVolumeOf(root) || !sameRoot())
        return "the step on " + root + " did not reach the disk";
    // Also what an earlier run left there when it was cut short. Off the backup
    // thread (the recovery at start) nothing would wait for a queued task.
    if (IsRealFolder(root + "/" + kOldDataFolder))
    {
        if (BackupWorker().IsOwnThread())
            BackupWorker().Post([root] { FreeOldData(root); });
        else
            FreeOldData(root);
    }
    return {};
}

} // namespace backend_detail
