// Moving the working and backup folders, choosing another backup folder, and
// the rules that keep a folder move or clean-up from touching what is not the
// program's.
//
// The chosen folders are kept in "quorvex/folders.txt" under the XDG data
// folder, so they outlive the process; a move is journalled beside it
// ("quorvex/folder_move.txt") before it starts, so a move cut short by a crash
// is finished or rolled back by the next ZEVR_Initialize.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "backend/event_records.h"
#include "baselib/callbacks/zev_functor.h"
#include "baselib/status/zevstatus.h"

// The folder kinds.
enum FOLDER_KIND
{
    FOLDER_KIND_WORKING = 0,
    FOLDER_KIND_BACKUP = 1,
};

// COPY_PROGRESS_DATA as the folder moves fill it: word 0 the folder kind (0
// working, 1 backup), words 1-2 the bytes to copy (low word first), words 3-4
// the bytes copied, status the step's status, tail the files copied and to copy.
void SetCopyProgress(COPY_PROGRESS_DATA& data, uint32_t kind, uint64_t total, uint64_t done);
uint64_t CopyProgressTotal(const COPY_PROGRESS_DATA& data);
uint64_t CopyProgressDone(const COPY_PROGRESS_DATA& data);

// Moves the working folder's content to the folder the base folder target
// gives (ZEVR_FolderForTarget), which becomes the working folder. Runs on a thread of its own:
// ZEV_EVENT_COPY_MESSAGE (a WSTRING*, the firer's) when it starts and when it cleans up,
// ZEV_EVENT_COPY_PROGRESS (a COPY_PROGRESS_DATA*, the firer's) as the bytes are copied, then the completion
// exactly once: ZEVSTATUS_TRANSFER_SUCCESS, or a failure after which the old folder is in use again, as it
// was. The old folder loses only the files that were copied, once the new folder is complete and in use; it
// goes itself when nothing else is left in it.
//
// That folder must be missing or empty, not the root or the home folder,
// neither inside nor around the working or the backup folder
// (ZEVR_CheckFolderMoveTarget). The caller keeps the
// completion: it is called once (also for a refused move, then before the
// call returns) and never touched again. The returned status is the refusal,
// or success when the move started.
ZEVSTATUS ZEVR_MoveWorkingDirectory(const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion);
// The same for the backup folder.
ZEVSTATUS ZEVR_MoveBackupDirectory(const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion);

// Makes the folder the base folder target gives the backup folder without
// moving anything (it is made when missing; what it holds stays). Refused like a move target, except that the
// folder may hold files. Synchronous.
ZEVSTATUS ZEVR_SetBackupDir(const std::u16string& target);

// True while a folder move runs.
bool ZEVR_IsFolderMoveRunning();
// Own addition for tests and the program's end: waits for a running move.
void ZEVR_WaitForFolderMove();
// Own addition for tests: called on the move's thread at each stage ("copying"
// after every file, "copied", "switched", "cleaned"); an empty function: none.
void ZEVR_SetFolderMoveHook(std::function<void(const char* stage)> hook);

// The path made absolute-lexical: "." and ".." parts resolved, doubled and
// trailing "/" dropped; empty for an empty or relative path.
std::u16string ZEVR_NormalizeFolder(const std::u16string& path);
// True when path lies strictly below folder, compared part by part after
// ZEVR_NormalizeFolder ("/a/b" is not inside "/a/bc", nor inside itself);
// false when either is empty or relative.
bool ZEVR_IsStrictlyInside(const std::u16string& path, const std::u16string& folder);
// True when a folder that was in use (oldFolder) may be removed after the
// program moved to newFolder: both absolute; oldFolder neither the root, nor
// the home folder, nor a folder right below the root; not equal to newFolder
// nor to keep (another folder in use, empty for none) and neither inside nor
// around either of them.
bool ZEVR_MayRemoveOldFolder(const std::u16string& oldFolder, const std::u16string& newFolder,
                             const std::u16string& keep);
// The folder a chosen base folder gives: base, then the configured sub-path
// (section "paths" key "subpath_workingdir", default "\quorvex\workingdir";
// "subpath_backupdir", default "\quorvex\backups"; "\" read as "/");
// empty for an empty or relative base.
std::u16string ZEVR_FolderForTarget(FOLDER_KIND kind, const std::u16string& base);
// Whether the folder the base folder target gives (ZEVR_FolderForTarget) may
// become the folder of that kind: ZEVSTATUS_SYSTEM_SUCCESS, else
// ZEVSTATUS_SYSTEM_EMISUSAGE with the reason as its message. With
// mustBeEmpty an existing folder that holds anything is refused.
ZEVSTATUS ZEVR_CheckFolderMoveTarget(FOLDER_KIND kind, const std::u16string& target, bool mustBeEmpty);
