/*
 * Ties the numeric ids declared by the page and its popups to marked texts, so that a title can
 * later be fetched by id and translated.
 */
#include "pages/backup/backup_strings.h"

#include <mutex>

#include "pages/backup/backup_control.h"
#include "pages/backup/backup_wizard.h"
#include "pages/backup/clean_restore_control.h"
#include "pages/backup/make_backup_popup.h"
#include "ui/menu.h"

void RegisterBackupStrings()
{
    // The page's and the wizard's constructors both call this, so the first call registers, later
    // ones return at once, and a simultaneous caller waits for the finished table.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            RegisterStringResource(BackupControl::IDS_RESTORE_FOR, u"{:Restore a backup for :}");
            RegisterStringResource(BackupControl::IDS_BACKUP_RESTORE_EMPTY, u"{:Backup & Restore:}");
            RegisterStringResource(BackupControl::IDS_BACKUP_RESTORE, u"{:Backup & Restore:}");
            RegisterStringResource(BackupControl::IDS_CREATE_BACKUP_OF, u"{:Create a backup of :}");
            RegisterStringResource(CPopupBackupWizard::IDS_CREATING_BACKUP, u"{:Creating Backup:}");
            RegisterStringResource(CPopupMakeBackup::IDS_BACKUP_FIRST, u"{:Backup first:}");
            RegisterStringResource(CleanRestoreControl::IDS_RESTORING_FOR, u"{:Restoring backup for %s:}");
        });
}
