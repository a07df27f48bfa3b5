// The backup thread and the file steps the backup and transfer sides share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

std::vector<TREE_FILE> ListTree(const std::string& root)
{
    std::vector<TREE_FILE> files;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error))
    {
        std::error_code ignored;
        if (it->is_symlink(ignored) || !it->is_regular_file(ignored))
            continue;
        std::string relative = it->path().lexically_relative(root).generic_string();
        if (relative.size() > 9 && relative.compare(relative.size() - 9, 9, kPartSuffix) == 0)
            continue;
        if (!IsSafeRelativePath(relative))
            continue;
        files.push_back({relative, uint64_t(it->file_size(ignored))});
    }
    std::sort(files.begin(), files.end(),
              [](const TREE_FILE& a, const TREE_FILE& b) { return a.path < b.path; });
    return files;
}

bool CopyFileFast(const std::string& from, const std::string& to, const std::atomic<bool>* stop,
                  const std::function<void(uint64_t)>& progress)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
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
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    return ok;
}

bool StaysInside(const std::string& root, const std::string& relative)
{
    std::error_code error;
    fs::path base = fs::canonical(root, error);
    if (error)
        return false;
    fs::path folder = fs::weakly_canonical(fs::path(root) / relative, error).parent_path();
    if (error)
        return false;
    std::string inside = folder.string() + "/";
    return inside.compare(0, base.string().size() + 1, base.string() + "/") == 0;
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

// Where a step's old files wait, beside the files on the same volume, until the
// step is on the disk. Freeing their blocks can take longer than writing the
// new ones (a volume that discards them waits for it), so the serial thread
// frees them after the step has ended. Hidden names are never listed, so a
// backup never carries it.
constexpr const char* kOldDataFolder = ".quorvex-old-data";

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

void PlaceStep(const std::string& root, const JOURNAL_ENTRY& entry)
{
    for (const std::string& path : entry.newFiles)
    {
        std::string target = root + "/" + path;
        // The parts are on the disk already (flushed before this step was
        // journalled), so the old file may go first: a rename over it would make
        // the file system flush the new one again and free the old blocks now.
        // A crash in between is redone from the journal.
        std::string part = target + kPartSuffix;
        struct stat info
        {
        };
        if (::lstat(part.c_str(), &info) == 0)
        {
            SetAside(root, path);
            ::rename(part.c_str(), target.c_str());
        }
    }
    for (const std::string& path : entry.oldFiles)
    {
        if (IsSafeRelativePath(path))
            SetAside(root, path);
        RemoveFileAndEmptyParents(root, path);
    }
    // One flush for every rename: the journal that would redo them goes only after it.
    SyncVolumeOf(root);
    // Also what an earlier run left there when it was cut short. Off the backup
    // thread (the recovery at start) nothing would wait for a queued task.
    if (!IsRealFolder(root + "/" + kOldDataFolder))
        return;
    if (BackupWorker().IsOwnThread())
        BackupWorker().Post([root] { FreeOldData(root); });
    else
        FreeOldData(root);
}

} // namespace backend_detail
