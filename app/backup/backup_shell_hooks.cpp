/*
 * One static object passes the shell's backup questions on to the process's backup manager, which
 * is fetched again on each call. Installing puts that object and two plain functions into four
 * slots of the shell and page classes, and removing sets the same four to null.
 */
#include "backup/backup_shell_hooks.h"

#include "backup/backup_manager.h"
#include "pages/framework/page_control.h"
#include "shell/backup_hooks.h"
#include "shell/main_frame.h"
#include "shell/popup_launcher.h"

namespace
{

class BACKUP_SHELL_HOOKS final : public IBackupHooks, public IBackupActivity
{
public:
    void PrepareDeviceBackups() override { CBackupManager::GetInstance()->CreateBackup(); }
    // The restore is asked about only when no backup runs.
    bool IsBackupOrRestoreRunning() override { return IsBackupRunning() || IsRestoreRunning(); }
    bool IsBackupRunning() override { return CBackupManager::GetInstance()->IsBackupRunning(); }
    bool IsRestoreRunning() override { return CBackupManager::GetInstance()->IsRestoreRunning(); }
    void Stop(bool wait) override { CBackupManager::GetInstance()->Stop(wait); }
};

// Static, because the shell is given its bare address, which has to outlive the install call.
BACKUP_SHELL_HOOKS g_hooks;

bool IsReconnecting()
{
    return CBackupManager::GetInstance()->IsReconnectingDevice();
}

} // namespace

void InstallBackupShellHooks()
{
    SetBackupHooks(&g_hooks);
    CMainFrame::SetBackupActivity(&g_hooks);
    CPopupLauncher::SetBackupSpaceCheck([] { return CBackupManager::GetInstance()->CheckBackupSpace(); });
    CPageControl::SetReconnectProbe(&IsReconnecting);
}

void RemoveBackupShellHooks()
{
    SetBackupHooks(nullptr);
    CMainFrame::SetBackupActivity(nullptr);
    CPopupLauncher::SetBackupSpaceCheck(nullptr);
    CPageControl::SetReconnectProbe(nullptr);
}
