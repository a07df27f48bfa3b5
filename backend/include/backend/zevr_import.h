// Importing outside files (points of interest in KML and the like) into the
// connected device's import folder: file sizes, where they would go and
// whether they fit, and the copy itself.
//
// The import folder is section "import" key "folder" of the store, a plain
// relative path below the device's root (default "userdata/poi").
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "backend/install_records.h"
#include "backend/transfer_details.h"
#include "baselib/callbacks/zev_functor.h"
#include "baselib/status/zevstatus.h"

// One file and its size.
struct _FILEINFO
{
    std::u16string path; // full path
    uint64_t size = 0;   // bytes; 0 when the file cannot be read
};

// Fills the size of every element (0 for a file that is not a readable
// regular file). ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND when any could not be
// read, else success.
ZEVSTATUS ZEVR_GetFileInfo(std::list<_FILEINFO>& files);

// True when name may become a file's name in the device's import folder: one
// path part of 1 to 255 UTF-8 bytes, not starting with "." (so never "." or
// ".."), without "/", "\", control characters or the characters a device's
// FAT file system refuses (":*?\"<>|").
bool ZEVR_IsSafeImportName(const std::u16string& name);

// The placement check of an import: where the files would go and whether
// they fit. Each of names is a full path, or a name in folder. driveSizes is
// replaced by one row for the device's storage (m_addedSize the bytes the
// import adds, replaced files counted by the difference;
// m_remainingSpaceAfterInstall the free space left, -1 when the free space
// cannot be read) and a "Not fit" row (m_addedSize the missing bytes) when
// they do not fit. details, when given, is replaced by one row per file. The
// result is kept apart from the install plan's sizes and is what
// IPackageStateManager::GetDriveSizes answers next. Synchronous. Fails with
// ZEVSTATUS_DEVICE_ENOT_CONNECTED without a device, ZEVSTATUS_SYSTEM_EMISUSAGE
// for a name ZEVR_IsSafeImportName refuses.
ZEVSTATUS ZEVR_CopyFilePlacementChecker_Import(const std::u16string& folder,
                                               const std::list<std::u16string>& names,
                                               std::list<_DRIVESIZEDETAILS>& driveSizes,
                                               std::list<_TRANSFERDETAILS>* details);

// Copies the files (full paths; folder, when given, is where relative ones
// are) into the device's import folder, each through a ".filepart" flushed and
// renamed over an older file of that name. Runs on a thread of its own and
// copies its arguments. progress, when given, gets (success, DATA_PROGRESS*,
// 0) as the bytes are copied: overall bytes done and to do, the current file's
// name as the operation text and its path below the device's root as the file
// name (the record is the caller's only during the call). done gets the final
// status exactly once: ZEVSTATUS_SYSTEM_SUCCESS, else the failure (every name
// is checked before anything is written). The caller keeps both functors;
// they are not touched after done returns. A refused import (none connected,
// one running already) calls done before the call returns.
ZEVSTATUS ZEVR_ImportFile(const std::u16string* folder, const std::list<std::u16string>* files,
                          ZEV_COMPLETION_FUNCTOR* done, ZEV_COMPLETION_FUNCTOR* progress);

// True while an import runs.
bool ZEVR_IsImportRunning();
// Own addition for tests: waits for a running import.
void ZEVR_WaitForImport();
