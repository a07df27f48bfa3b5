// CBackupManager: the one owner of the backups of the user's devices. It keeps
// the records of the registry, runs one backup or restore at a time through
// the back end and turns the back end's backup events into the program's.
//
// Records are shared: a reload keeps the object of a record it finds again,
// and the events' record words point to records that live as long as the
// manager, so a page holding one between a reload and its refill never reads
// freed memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "backend/zevr.h"
#include "backup/backup_record.h"

// The back end's names of two backup events.
inline constexpr ZEVEventType ZEV_EVENT_BACKUP_STORE_CHANGED = ZEV_EVENT_900042;
inline constexpr ZEVEventType ZEV_EVENT_BACKUP_ENDED = ZEV_EVENT_900027;

using BACKUP_RECORD_PTR = std::shared_ptr<BACKUP_RECORD>;

class CBackupManager
{
public:
    // The process's manager, made at the first call (which also runs the
    // start-up maintenance of the backup key once).
    static CBackupManager* GetInstance();

    // A manager of its own (tests); subscribes to the back end's events.
    CBackupManager();
    ~CBackupManager();
    CBackupManager(const CBackupManager&) = delete;
    CBackupManager& operator=(const CBackupManager&) = delete;

    bool IsBackupRunning();
    bool IsRestoreRunning();
    bool IsReconnectingDevice();
    BACKUP_RECORD_PTR GetCurrentRecord();
    int64_t GetProgressTotal() const { return mProgressTotal; }
    int64_t GetProgressDone() const { return mProgressDone; }
    void GetBackups(std::vector<BACKUP_RECORD_PTR>& out);
    bool HasNoBackups();
    // The record of that name; names compare without letter case, as the
    // registry's value names do.
    BACKUP_RECORD_PTR FindBackup(const std::u16string& name);
    bool BackupExists(const std::u16string& name, const std::u16string& folder);
    bool CheckBackupSpace();

    void CreateBackup();
    void ReloadAllRecords();
    bool StartBackup(const std::u16string& name);
    void StartRestore(const std::u16string& name);
    bool DeleteBackup(const std::u16string& name);
    void RemoveRecord(const BACKUP_RECORD_PTR& record);
    bool Stop(bool deleteData);

private:
    class EVENT_CALLBACK;
    class DELETE_CALLBACK;

    ZEVSTATUS OnEvent(ZEVEventType id, intptr_t first);
    void OnBackupStatus(const BACKUP_PROGRESS_DATA& data);
    void LoadRecords(const std::set<std::u16string>& swids);
    void ReloadForDevice();
    bool CheckBackupFolder(const std::u16string& swid, const BACKUP_RECORD_PTR& record);
    bool IsOurBackupFolder(const BACKUP_RECORD& record);
    void Fire(ZEVEventType id, intptr_t word);
    // The record of the set with this swid and name, if any (list lock held).
    BACKUP_RECORD_PTR Known(const BACKUP_RECORD& record);

    std::recursive_mutex mOperationLock;
    std::recursive_mutex mListLock;
    std::atomic<int64_t> mProgressTotal{0};
    std::atomic<int64_t> mProgressDone{0};
    std::set<BACKUP_RECORD_PTR> mBackups;
    // Every record ever handed out stays alive here until the manager goes.
    std::vector<BACKUP_RECORD_PTR> mRetired;
    bool mReconnecting = false;
    BACKUP_RECORD_PTR mCurrent;
    std::vector<std::pair<ZEVEventType, EVENT_CALLBACK*>> mCallbacks;
};
