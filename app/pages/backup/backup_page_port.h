// BACKUP_PAGE_PORT: what the backup page asks of the backup manager, the shell
// and the back end, behind one interface so its tests script the answers. The
// default port forwards to CBackupManager::GetInstance, CMainAppControl,
// CPopupLauncher and the back end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup/backup_manager.h"

class BACKUP_PAGE_PORT
{
public:
    virtual ~BACKUP_PAGE_PORT() = default;

    // Texts.
    virtual std::u16string TranslateText(const std::u16string& key);
    // A string resource's text, translated.
    virtual std::u16string TranslateResource(uint32_t id);
    // The user's locale: long date, a blank, the time without seconds.
    virtual std::u16string FormatRecordTime(const SYSTEMTIME& time);
    // The local time as the locale's long date, a blank and its 24-hour time.
    virtual std::u16string FormatNow24();
    // The text of a status.
    virtual std::u16string GetStatusText(const ZEVSTATUS& status);
    // The record's device display name, empty when its device key has none.
    virtual std::u16string GetRecordDeviceName(const BACKUP_RECORD& record);

    // The shell.
    virtual bool GetDeviceConnected();
    virtual void SetDeviceConnected(bool connected);
    virtual std::u16string GetConnectedDeviceName();
    // Message boxes: severity 0 information, 1 warning, 2 error; a question
    // answers 4 for Yes.
    virtual int ShowMessage(int severity, const std::u16string& caption, const std::u16string& text);
    virtual int ShowQuestion(const std::u16string& caption, const std::u16string& text);
    virtual void ShowBackupWizard(int mode);
    virtual void ShowCleanRestore(const BACKUP_RECORD_PTR& record);

    // The back end.
    virtual bool IsDeviceConnected();
    virtual bool IsDeviceScanCompleted();
    virtual std::u16string GetBackupDir();

    // The backup manager.
    virtual void ReloadAllRecords();
    virtual void GetBackups(std::vector<BACKUP_RECORD_PTR>& out);
    virtual bool HasNoBackups();
    virtual bool IsBackupRunning();
    virtual bool IsRestoreRunning();
    virtual bool IsReconnectingDevice();
    virtual bool CheckBackupSpace();
    virtual bool StartBackup(const std::u16string& name);
    virtual bool HasBackupNamed(const std::u16string& name);
    virtual bool BackupExists(const std::u16string& name, const std::u16string& folder);
    virtual void RemoveRecord(const BACKUP_RECORD_PTR& record);
    virtual bool Stop(bool deleteData);
    virtual bool DeleteBackup(const std::u16string& name);
    virtual void StartRestore(const std::u16string& name);
    virtual BACKUP_RECORD_PTR GetCurrentRecord();
    virtual int64_t GetProgressTotal();
    virtual int64_t GetProgressDone();

    static BACKUP_PAGE_PORT& Default();
};
