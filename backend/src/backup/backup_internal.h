// What the backup and the transfer sides share: their thread, the listing of
// a tree and the placing of journalled ".filepart" copies (written by the tree writer).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../install/install_files.h"

namespace backend_detail
{

// One serial thread for backups, restores, deletions and transfers: a
// deletion queued after a stopped backup runs only once that backup let go of
// its folder. Started on first use; it lives until the process ends.
class BACKUP_WORKER
{
public:
    void Post(std::function<void()> task);
    void WaitIdle();
    bool IsIdle();
    bool IsOwnThread() const { return std::this_thread::get_id() == mThreadId.load(); }

private:
    void Run();

    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<std::function<void()>> mQueue;
    bool mBusy = false;
    bool mStarted = false;
    std::atomic<std::thread::id> mThreadId{};
};
BACKUP_WORKER& BackupWorker();

// A regular file of a tree: its path relative to the root and its size.
struct TREE_FILE
{
    std::string path;
    uint64_t size = 0;
};
// The regular files below root in path order, every name the tree writer
// takes (a space, brackets, a leading dot, any letter). The back end's own
// ".filepart" files and old-data folder are no content (nor an unreadable
// root "lost+found"); what else is not
// taken (a link, a pipe or device node, what cannot be read, a name the tree
// writer refuses) goes to leftOut, as "<path> (why)".
std::vector<TREE_FILE> ListTree(const std::string& root, std::vector<std::string>* leftOut = nullptr);

// Flushes the whole file system that holds path.
bool SyncVolumeOf(const std::string& path);

// Places one journalled step at root: the ".filepart" of every new file that
// still has one is renamed over its file, in order (object files come last),
// then the old files are removed (object files first), and the volume is
// flushed. Why the step is not whole on the disk (a rename or removal that
// failed, the root gone or another folder now), empty when it is: the caller
// clears the journal only then, so a step cut off (a device pulled) is redone
// from it. The replaced and removed files' data are freed by a task queued on
// the backup thread, so the step ends before they are (WaitIdle waits for that
// too); called on another thread it frees them before it returns.
std::string PlaceStep(const std::string& root, const JOURNAL_ENTRY& entry);
// Orders paths so that "content/*.object" files come last (first: objectsFirst).
void OrderObjectFiles(std::vector<std::string>& paths, bool objectsFirst);
bool IsObjectFile(const std::string& path);

// The "files" list of the object id at root (the install side's reader).
std::vector<std::string> ObjectFiles(const std::string& root, const std::string& id);

// The journal of the running transfer.
std::string TransferJournalPath();
// Finishes a transfer's step whose final renames were cut off, when its root
// is there again; false while it still waits. The journal holds one step:
// the next transfer never writes over one that waits.
bool FinishWaitingTransfer();

} // namespace backend_detail
