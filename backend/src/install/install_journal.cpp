// The journal's side: what a killed or cut-off install left is finished or undone.
#include "install_manager.h"

namespace fs = std::filesystem;

namespace backend_detail::installing
{

void INSTALL_MANAGER::DeviceGone(const std::string& root)
{
    std::lock_guard<std::mutex> run(mRunLock);
    if (!mRunning || root.empty() || root != mRunRoot)
        return;
    DebugLog({"backend", 2, __FILE__}, "the device the install writes to went away");
    mDeviceLost = true;
    CancelInstall();
}

void INSTALL_MANAGER::RecoverOnConnect(const std::string& root)
{
    std::lock_guard<std::mutex> run(mRunLock);
    if (mRunning)
        return;
    INSTALL_JOURNAL journal = Journal();
    std::string journalRoot;
    std::vector<JOURNAL_ENTRY> entries;
    if (!journal.Load(journalRoot, entries) || journalRoot != root)
        return;
    // Cut off again (pulled once more, a file that would not go): it stays for another try.
    if (RecoverDevice(root, entries) && DevicePresent(root))
        journal.Clear();
}

void INSTALL_MANAGER::RecoverLocked()
{
    DEVICE_INFO device;
    if (!ZEVR_GetConnectedDevice(device).Succeeded())
        return;
    std::string connected = U16ToUtf8(device.rootPath);
    INSTALL_JOURNAL journal = Journal();
    std::string root;
    std::vector<JOURNAL_ENTRY> entries;
    bool loaded = journal.Load(root, entries);
    if (loaded && root == connected)
    {
        if (RecoverDevice(root, entries) && DevicePresent(root))
            journal.Clear();
        return;
    }
    if (!loaded)
        journal.Clear();
    // Parts on the device are an install's leftovers, unless a restore or a
    // transfer whose final renames were cut off waits to finish with them.
    if (!HasBackupSideJournal(connected))
        RemovePartFiles(connected);
}

} // namespace backend_detail::installing
