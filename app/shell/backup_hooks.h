// What the back-end controller asks of the backup side, which sits above the
// shell: prepare the connected device's backups, and whether a backup or a
// restore runs. The backup side sets its own at start; without one nothing
// is prepared and nothing runs.
#pragma once

#include <functional>

struct BACKUP_RECORD;

class IBackupHooks
{
public:
    virtual ~IBackupHooks() = default;
    // The back end's backup object for the connected device and its backups
    // read; any thread.
    virtual void PrepareDeviceBackups() = 0;
    virtual bool IsBackupOrRestoreRunning() = 0;
};

// Not owned; null removes it. Any thread.
void SetBackupHooks(IBackupHooks* hooks);
IBackupHooks* GetBackupHooks();

// The backup wizard's popup, run modally with its mode (1 stay open until the
// backup ends); its result. The backup pages set it at start; without it the
// launcher shows its not-available popup.
void SetBackupWizardPopup(std::function<int(int mode)> popup);
std::function<int(int mode)> GetBackupWizardPopup();
// The make-backup question, run modally; its result (1 back up first, 2 go
// on, 0 cancel). Set and read as the wizard's.
void SetMakeBackupPopup(std::function<int()> popup);
std::function<int()> GetMakeBackupPopup();
// The clean restore of a backup, run modally; its result.
void SetCleanRestorePopup(std::function<int(const BACKUP_RECORD*)> popup);
std::function<int(const BACKUP_RECORD*)> GetCleanRestorePopup();
