// The back end's backups, restores and content transfers.
//
// A backup is a folder "<backup folder>/<swid>/<number>" holding the device's
// files under "drive0" and, written last, the manifest "backup.manifest": a
// folder without one is an interrupted backup. Backups, restores, deletions
// and transfers run one at a time on the back end's backup thread ("backup");
// their events and completions come from that thread. Restores and transfers
// write ".filepart" copies first and keep a journal in the working folder, so
// a killed process leaves every object old or new, and the next start
// (ZEVR_Initialize) finishes or undoes the step and says which.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend/transfer_details.h"
#include "baselib/callbacks/zev_functor.h"

// Payload of ZEV_EVENT_BACKUP_STATUS and ZEV_EVENT_COPY_PROGRESS (first word,
// the firer's: valid during the delivery).
struct BACKUP_PROGRESS_DATA
{
    int64_t total = 0; // bytes of the whole operation
    int64_t done = 0;  // bytes done so far
    ZEVSTATUS status;  // success for progress, else the failure
    int32_t kind = 0;  // BACKUP_KIND_BACKUP or BACKUP_KIND_RESTORE
};
inline constexpr int32_t BACKUP_KIND_BACKUP = 0;
inline constexpr int32_t BACKUP_KIND_RESTORE = 1;

// The version of the backup layout written here (data under "drive0"); 1 is a
// backup with the data directly in its folder.
inline constexpr int32_t BACKUP_LAYOUT_VERSION = 2;

// Makes the connected device's folder in the backup folder; ZEVSTATUS_DEVICE_ENOT_CONNECTED without one.
ZEVSTATUS ZEVR_CreateBackupDeviceZEV();
// The swids of the backup folder's device folders (plain names only).
ZEVSTATUS ZEVR_GetBackupSWIDs(std::set<std::u16string>& swids);
// Starts a backup of the connected device into folder, which must be
// "<backup folder>/<swid>/<digits>" and not exist yet. Progress and failures
// come as ZEV_EVENT_BACKUP_STATUS (kind 0), the end as ZEV_EVENT_BACKUP_DONE.
// A stopped backup fires nothing more and leaves its partial folder for
// ZEVR_DeleteBackup. The completion (taken over, null allowed) gets the end status.
ZEVSTATUS ZEVR_BackupDevice(const void* device, const std::u16string& folder,
                            ZEV_COMPLETION_FUNCTOR* completion);
// Starts a restore of the backup in folder onto the connected device, or onto
// driveRoot when given (then the descriptor is restored too, progress also
// comes as ZEV_EVENT_COPY_PROGRESS and a failure as ZEV_EVENT_COPY_MESSAGE).
// Fails at once for a folder that holds no complete backup. Events as for
// the backup (kind 1), the end as ZEV_EVENT_RESTORE_DONE. Objects the backup
// does not hold are removed from the target; other files are left alone.
ZEVSTATUS ZEVR_RestoreDevice(const void* device, const std::u16string& folder, int32_t version,
                             const char16_t* driveRoot);
// Deletes a backup folder: only one strictly inside the backup folder of the
// "<swid>/<digits>" shape, never through a link. The completion (taken over,
// null allowed) gets the status once the deletion is done.
ZEVSTATUS ZEVR_DeleteBackup(const void* device, const std::u16string& folder,
                            ZEV_COMPLETION_FUNCTOR* completion);
// Stops the running or queued backup or restore: success when there was one.
// Returns at once; a stopped restore leaves the target as it was.
ZEVSTATUS ZEVR_StopBackupOrRestore(const void* device);
// Success when the backup folder's volume has room for the connected device's
// files; amount is set to those bytes.
ZEVSTATUS ZEVR_CheckBackupSpace(int64_t& amount);
// Bytes and number of the regular files below folder.
ZEVSTATUS ZEVR_GetDirectoryData(const std::u16string& folder, int64_t& bytes, int64_t& files, void* reserved);

// --- transfer ------------------------------------------------------------------
inline constexpr int32_t TRANSFER_LOCATION_DEVICE = 2;
inline constexpr int32_t TRANSFER_LOCATION_EXTRA = 12;

// Success when the objects that are not on the device yet fit on its storage;
// fills the answers and driveSizes (free bytes by storage name).
ZEVSTATUS ZEVR_CopyFilePlacementChecker(std::list<_TRANSFERDETAILS>& details,
                                        std::map<std::u16string, uint64_t>& driveSizes);
// Deletes an object of the device (store) by its handle, object file first. For
// a handle of the other location it removes only what a failed transfer of that
// object left there, never a complete object.
ZEVSTATUS ZEVR_ClearDeviceObject(uint32_t handle);
ZEVSTATUS ZEVR_ClearStoreObject(uint32_t handle);
// Ends the back end's work on a handle: after a successful "Move" the source
// object is removed. Success otherwise.
ZEVSTATUS ZEVR_CloseObject(uint32_t handle, int flags);
// Asynchronous copies of one object, one at a time on the backup thread. Each
// fires ZEV_EVENT_TRANSFER_OBJECT_STATUS (sender: the handle as a pointer;
// first word a DATA_PROGRESS the firer keeps) per file and at a failure, then
// calls the completion (taken over) with the status and the handle. word is
// "Move" (the source goes at ZEVR_CloseObject) or "Copy".
// PC store -> device:
ZEVSTATUS ZEVR_RestoreObject(uint32_t handle, int flags, const char16_t* word, const std::u16string& target,
                             IMOUNT_INFO::ROOT_TYPE rootType, ZEV_COMPLETION_FUNCTOR* completion,
                             void* reserved);
// Device -> PC store:
ZEVSTATUS ZEVR_SaveObject(uint32_t handle, int flags, const char16_t* word,
                          ZEV_COMPLETION_FUNCTOR* completion, void* reserved);
// Either way to the device at a placement; the source goes when the copy landed.
ZEVSTATUS ZEVR_MoveObject(uint32_t handle, int flags, const char16_t* word, const std::u16string& target,
                          const std::u16string& path, IMOUNT_INFO::ROOT_TYPE rootType,
                          ZEV_COMPLETION_FUNCTOR* completion, void* reserved);
// Copies to the PC store, or to the device, keeping the source.
ZEVSTATUS ZEVR_SaveObjectDVD(uint32_t handle, int flags, const char16_t* word,
                             ZEV_COMPLETION_FUNCTOR* completion, void* reserved);
ZEVSTATUS ZEVR_InstallObjectDVD(uint32_t handle, int flags, const char16_t* word,
                                ZEV_COMPLETION_FUNCTOR* completion, void* reserved);

// Finishes or undoes a restore or transfer a killed process left (also run by
// ZEVR_Initialize); report gets one line per step it found. Own addition.
ZEVSTATUS ZEVR_RecoverInterruptedWork(std::vector<std::u16string>& report);
// The lines of the last recovery. Own addition for the program and tests.
std::vector<std::u16string> ZEVR_GetRecoveryReport();
// Waits until the backup thread has run everything queued. Own addition for
// tools and tests; never from a back-end callback.
void ZEVR_WaitForBackupIdle();
// Whether the backup thread has nothing running or queued (backups, restores,
// deletions, transfers). Own addition for the program's end, which waits for it.
bool ZEVR_IsBackupIdle();
