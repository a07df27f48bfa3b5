// The back end's configuration store, its start and its folders.
//
// The store is read-only for the program: sections of typed values loaded from
// the files of the runtime folder's "config" folder (format in backend/README.md).
// The runtime folder is $QUORVEX_RUNTIME_DIR, else the build's data folder.
// The working and backup folders default to quorvex/workingdir and
// quorvex/backups under the XDG data folder ($XDG_DATA_HOME, else
// ~/.local/share).
#pragma once

#include <string>

#include "baselib/records/rkvariant.h"
#include "baselib/status/zevstatus.h"

// Loads "config/backend.cfg" into the store (replacing what it held). A missing
// file leaves the store empty (every read gives its default) and says so with
// ZEVSTATUS_SYSTEM_ECONF_MISS; malformed lines are logged and skipped.
ZEVSTATUS ZEVR_LoadConfig();
// Loads "config/area.cfg" over the store: its values replace those of the same
// section and key. A missing file is not an error.
ZEVSTATUS ZEVR_LoadAreaConfig();
// Nothing to set up here; succeeds.
ZEVSTATUS ZEVR_Rk2SupInit(int mode);

// The stored value of section/key with its stored type (which may differ from
// the default's), or a copy of the default when the store has no such key.
// Names compare exactly. Any thread.
RkVariant ZEVR_GetConfigData(const char* section, const char* key, const RkVariant& fallback);

// Starts the back end proper: loads the store when nobody did, makes the
// working and backup folders and the PC store. The name is the program's.
ZEVSTATUS ZEVR_Initialize(const std::u16string& programName);
// Configures the logger from the store's "debug" section (values "log_1" ..
// "log_10"), once; a logger configured already is left alone.
ZEVSTATUS ZEVR_InitLogger();
// Stops the device connector and its thread, dropping the connected device
// without events; the calls work again after the next ZEVR_Initialize. Called
// from a back-end callback, the thread ends after that callback. Calls from
// other threads meanwhile wait for the stop to end. For the program's end and
// for tests.
void ZEVR_Shutdown();

// The runtime folder (no trailing "/").
std::u16string ZEVR_GetRuntimeDir();
// The working folder (the chosen one, zevr_folders.h); the status says whether
// it exists or could be made.
ZEVSTATUS ZEVR_GetWorkingDir(std::u16string& folder);
// The backup folder; the status says whether it exists or could be made.
ZEVSTATUS ZEVR_GetBackupDir(std::u16string& folder);
std::u16string ZEVR_GetBackupDir();
// 0 once after ZEVR_Initialize rolled back a move of that folder that a crash
// cut short (the old folder stays in use), else 1 (zevr_folders.h).
int ZEVR_CheckWorkingDirectory();
int ZEVR_CheckBackupDirectory();
// Non-zero when a file can be created in the working folder.
int ZEVR_WorkingDirWritable();
