// The chosen folders, the folder moves with their journal, and the recovery
// of a move a crash cut short.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "../install/install_files.h"
#include "backend/zevr_config.h"
#include "backend/zevr_events.h"
#include "backend/zevr_folders.h"
#include "baselib/debugtools/debug_logger.h"

namespace fs = std::filesystem;

namespace backend_detail
{
namespace
{

// ---- the chosen folders --------------------------------------------------

struct FOLDER_SETTINGS
{
    // Guards all three strings. Chosen and SaveChosen take it themselves and it is not recursive,
    // so neither may be called with it held.
    std::mutex lock;
    std::string base; // the XDG folder the values below were read for
    std::string working, backup;
};

FOLDER_SETTINGS& Settings()
{
    static FOLDER_SETTINGS* settings = new FOLDER_SETTINGS(); // read by threads until the very end
    return *settings;
}

std::string SettingsFile(const std::string& base)
{
    return base + "/quorvex/folders.txt";
}

std::string JournalFile()
{
    return XdgDataHome() + "/quorvex/folder_move.txt";
}

// Reads the settings file of base when the XDG folder changed; lock held.
void LoadSettings(FOLDER_SETTINGS& settings, const std::string& base)
{
    if (settings.base == base)
        return;
    // Recorded before the read, so that a missing or unfinished file is remembered too and not
    // read again on each call. RecoverFolderMove clears base to force a fresh read.
    settings.base = base;
    settings.working.clear();
    settings.backup.clear();
    std::optional<std::string> text = ReadWholeFile(SettingsFile(base), 64 * 1024);
    if (!text)
        return;
    std::istringstream lines(*text);
    std::string line;
    std::string working, backup;
    bool ended = false;
    while (std::getline(lines, line))
    {
        // Only absolute paths match, and the slash stays in the value: "working " has 8
        // characters, so "working /data/w" gives "/data/w". Unknown lines are passed over.
        if (line.rfind("working /", 0) == 0)
            working = line.substr(8);
        else if (line.rfind("backup /", 0) == 0)
            backup = line.substr(7);
        else if (line == "end")
            ended = true;
    }
    // The file is written whole through a rename: one without its end is not ours.
    if (!ended)
    {
        DebugLog({"backend", 2, __FILE__}, "ignoring the unfinished folder settings %s",
                 SettingsFile(base).c_str());
        return;
    }
    settings.working = U16ToUtf8(ZEVR_NormalizeFolder(Utf8ToU16(working).value_or(u"")));
    settings.backup = U16ToUtf8(ZEVR_NormalizeFolder(Utf8ToU16(backup).value_or(u"")));
}

// Returns a copy made under the lock. The default is not stored in the settings, so it follows the
// XDG folder when that changes.
std::string Chosen(bool backup)
{
    FOLDER_SETTINGS& settings = Settings();
    const std::string base = XdgDataHome();
    std::lock_guard<std::mutex> hold(settings.lock);
    LoadSettings(settings, base);
    const std::string& chosen = backup ? settings.backup : settings.working;
    if (!chosen.empty())
        return chosen;
    return base + (backup ? "/quorvex/backups" : "/quorvex/workingdir");
}

// The file holds both folders, so the one not being changed is written again from memory; without
// LoadSettings before it, that choice could be lost. The values in memory change only after the
// file was written, so a failure leaves the earlier choice in use.
bool SaveChosen(bool backup, const std::string& folder)
{
    FOLDER_SETTINGS& settings = Settings();
    const std::string base = XdgDataHome();
    std::lock_guard<std::mutex> hold(settings.lock);
    LoadSettings(settings, base);
    std::string working = backup ? settings.working : folder;
    std::string backups = backup ? folder : settings.backup;
    std::string text;
    if (!working.empty())
        text += "working " + working + "\n";
    if (!backups.empty())
        text += "backup " + backups + "\n";
    text += "end\n";
    if (!WriteFileAtomically(SettingsFile(base), text))
    {
        DebugLog({"backend", 1, __FILE__}, "cannot write the folder settings %s", SettingsFile(base).c_str());
        return false;
    }
    settings.working = working;
    settings.backup = backups;
    return true;
}

// ---- the journal ---------------------------------------------------------

struct MOVE_JOURNAL
{
    bool backup = false;
    std::string created; // the highest folder the move made for the target, empty for none
    bool copied = false; // every file is in the target, flushed
    // Absolute paths: LoadJournal takes only values that begin with a slash and refuses a journal
    // that lacks either one.
    std::string from, to;
};

// A move from /a/w to /b/n/w that has to make /b/n is written as the lines "kind working", "from
// /a/w", "to /b/n/w", "created /b/n", "state copying" and "end". The "-" for no made folder cannot
// be mistaken for a path, since those begin with a slash.
bool SaveJournal(const MOVE_JOURNAL& journal)
{
    std::string text = std::string("kind ") + (journal.backup ? "backup" : "working") + "\nfrom " +
                       journal.from + "\nto " + journal.to + "\ncreated " +
                       (journal.created.empty() ? "-" : journal.created) + "\nstate " +
                       (journal.copied ? "copied" : "copying") + "\nend\n";
    return WriteFileAtomically(JournalFile(), text);
}

// False for a missing file and for one that lacks its end, kind, state, from or to; journal may
// then be partly filled and must not be used. A missing created line is accepted and leaves that
// field as the caller passed it.
bool LoadJournal(MOVE_JOURNAL& journal)
{
    std::optional<std::string> text = ReadWholeFile(JournalFile(), 64 * 1024);
    if (!text)
        return false;
    std::istringstream lines(*text);
    std::string line;
    bool ended = false, kind = false, state = false;
    while (std::getline(lines, line))
    {
        if (line == "kind working" || line == "kind backup")
        {
            journal.backup = line == "kind backup";
            kind = true;
        }
        else if (line.rfind("from /", 0) == 0)
            journal.from = line.substr(5);
        else if (line.rfind("to /", 0) == 0)
            journal.to = line.substr(3);
        else if (line == "created -")
            journal.created.clear();
        else if (line.rfind("created /", 0) == 0)
            journal.created = line.substr(8);
        else if (line == "state copying" || line == "state copied")
        {
            journal.copied = line == "state copied";
            state = true;
        }
        else if (line == "end")
            ended = true;
    }
    return ended && kind && state && !journal.from.empty() && !journal.to.empty();
}

// ---- copying and cleaning ------------------------------------------------

struct ENTRY
{
    std::string relative;
    fs::file_type type;
    uint64_t size = 0;
};

// Everything below folder, parents before children; links are listed, not followed.
std::vector<ENTRY> ListTree(const std::string& folder)
{
    std::vector<ENTRY> entries;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error))
    {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            break;
        ENTRY entry;
        // Worked out from the text of the paths alone: /a/w/x/y below /a/w gives x/y. Only regular
        // files get a size, so links and folders add 0 to the total in CopyTree.
        entry.relative = it->path().lexically_relative(folder).string();
        entry.type = status.type();
        if (entry.type == fs::file_type::regular)
            entry.size = it->file_size(error);
        entries.push_back(entry);
    }
    return entries;
}

// Removes the files of from that have their copy in to (a regular file of the
// same size, or a link), then the folders left empty, deepest first. Nothing
// but those copies' originals and emptied folders is removed.
void RemoveCopied(const std::string& from, const std::string& to)
{
    std::vector<ENTRY> entries = ListTree(from);
    std::error_code error;
    for (const ENTRY& entry : entries)
    {
        const fs::path original = fs::path(from) / entry.relative;
        const fs::path copy = fs::path(to) / entry.relative;
        // symlink_status looks at the entry itself, so a link in the target is not taken for the
        // file it points to. An original of 12 bytes whose copy has 10 stays, as does one without
        // a copy.
        const fs::file_status status = fs::symlink_status(copy, error);
        if (entry.type == fs::file_type::regular && fs::is_regular_file(status) &&
            fs::file_size(copy, error) == entry.size && !error)
            fs::remove(original, error);
        else if (entry.type == fs::file_type::symlink && fs::is_symlink(status))
            fs::remove(original, error);
        error.clear();
    }
    // The list has parents first, so reversed it meets x/y before x. A folder can only become
    // empty once its own subfolders are gone.
    std::reverse(entries.begin(), entries.end());
    for (const ENTRY& entry : entries)
    {
        const fs::path path = fs::path(from) / entry.relative;
        if (entry.type == fs::file_type::directory && fs::is_empty(path, error) && !error)
            fs::remove(path, error);
        error.clear();
    }
}

// Undoes a copy: removes from to what has its original in from, and to itself
// when the move made it and it is left empty.
void RemoveCopies(const MOVE_JOURNAL& journal)
{
    // The same rules as for an old folder: a damaged journal never names
    // the root, the home folder or a folder around the one moved.
    if (!ZEVR_MayRemoveOldFolder(Utf8ToU16(journal.to).value_or(u""), Utf8ToU16(journal.from).value_or(u""),
                                 {}))
    {
        DebugLog({"backend", 1, __FILE__}, "the copies in %s are kept: the rules do not allow removing them",
                 journal.to.c_str());
        return;
    }
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(journal.to, error)))
        return;
    std::vector<ENTRY> copies = ListTree(journal.to);
    for (const ENTRY& entry : copies)
    {
        const fs::path copy = fs::path(journal.to) / entry.relative;
        // Only existence is asked for, not the size: a file cut short while copying still has its
        // original, so the partial copy goes. An entry with no counterpart in the old folder
        // stays.
        const fs::file_status original = fs::symlink_status(fs::path(journal.from) / entry.relative, error);
        error.clear();
        if (entry.type != fs::file_type::directory && fs::exists(original))
            fs::remove(copy, error);
        error.clear();
    }
    std::reverse(copies.begin(), copies.end());
    for (const ENTRY& entry : copies)
    {
        const fs::path path = fs::path(journal.to) / entry.relative;
        if (entry.type == fs::file_type::directory && fs::is_empty(path, error) && !error)
            fs::remove(path, error);
        error.clear();
    }
    // The folders the move made, from the target up, as far as they are empty
    // (a folder that is not empty is never removed).
    const std::u16string to = Utf8ToU16(journal.to).value_or(u"");
    const std::u16string made = Utf8ToU16(journal.created).value_or(u"");
    // The walk below ends at the created folder, so that must be the target or a folder around it.
    // An empty value means the target was there before the move, and then the target itself stays.
    if (made.empty() ||
        !(ZEVR_NormalizeFolder(made) == ZEVR_NormalizeFolder(to) || ZEVR_IsStrictlyInside(to, made)))
        return;
    error.clear();
    // With the target /b/n/w and created /b/n, this removes /b/n/w, then /b/n, and stops there,
    // leaving /b. A folder that still holds something, a link or an error ends the walk earlier,
    // and the root, being its own parent, ends it in any case.
    for (fs::path folder = journal.to;; folder = folder.parent_path())
    {
        if (!fs::is_directory(fs::symlink_status(folder, error)) || !fs::is_empty(folder, error) || error)
            break;
        fs::remove(folder, error);
        if (error || folder == fs::path(journal.created) || folder == folder.parent_path())
            break;
    }
}

// After the switch: the originals of the copies go, and the old folder itself
// when that leaves it empty and the rules allow it.
void CleanOldFolder(const MOVE_JOURNAL& journal)
{
    const std::u16string from = Utf8ToU16(journal.from).value_or(u"");
    const std::u16string to = Utf8ToU16(journal.to).value_or(u"");
    // The folder of the other kind, which the rules are asked to protect: the backup folder when
    // the working folder moved, and the working folder when the backup folder moved.
    const std::u16string keep = Utf8ToU16(journal.backup ? WorkingDirUtf8() : BackupDirUtf8()).value_or(u"");
    if (!ZEVR_MayRemoveOldFolder(from, to, keep))
    {
        DebugLog({"backend", 2, __FILE__}, "the old folder %s is kept: the rules do not allow removing it",
                 journal.from.c_str());
        return;
    }
    RemoveCopied(journal.from, journal.to);
    std::error_code error;
    if (fs::is_empty(journal.from, error) && !error)
        fs::remove(journal.from, error);
    else
        DebugLog({"backend", 2, __FILE__}, "the old folder %s holds files the move did not copy: kept",
                 journal.from.c_str());
}

// ---- the mover -----------------------------------------------------------

struct MOVER
{
    // Guards thread, running and hook; the two counters are atomic and used without it. A running
    // move takes it in Stage, so the thread must not be joined with it held.
    std::mutex lock;
    std::thread thread;
    bool running = false;
    std::function<void(const char*)> hook;
    std::atomic<int> failedWorking{0}, failedBackup{0};
};

MOVER& Mover()
{
    static MOVER* mover = new MOVER(); // its thread may outlive the statics
    return *mover;
}

// The hook is copied under the lock and called without it, so it can itself call functions that
// take the lock, such as ZEVR_SetFolderMoveHook. It runs on the mover's thread, and the move waits
// until it returns.
void Stage(const char* stage)
{
    std::function<void(const char*)> hook;
    {
        std::lock_guard<std::mutex> hold(Mover().lock);
        hook = Mover().hook;
    }
    if (hook)
        hook(stage);
}

void FireMessage(const char16_t* text)
{
    WSTRING message(text);
    ZEVR_FireEvent(nullptr, ZEV_EVENT_COPY_MESSAGE, reinterpret_cast<intptr_t>(&message), nullptr);
}

void FireProgress(uint32_t kind, uint64_t total, uint64_t done, uint32_t files, uint32_t allFiles,
                  const ZEVSTATUS& status)
{
    COPY_PROGRESS_DATA data;
    SetCopyProgress(data, kind, total, done);
    data.status = status;
    data.tail[0] = files;
    data.tail[1] = allFiles;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_COPY_PROGRESS, reinterpret_cast<intptr_t>(&data), nullptr);
}

// Logs the reason and attaches it to the status, which is how the text gets to the completion. A
// reason that is not valid UTF-8 leaves the message empty.
ZEVSTATUS Failure(ZEVSTATUS status, const std::string& why)
{
    DebugLog({"backend", 1, __FILE__}, "folder move failed: %s", why.c_str());
    std::u16string text = Utf8ToU16(why).value_or(u"");
    status.message = WSTRING(text.c_str(), int(text.size()));
    return status;
}

// Copies journal.from into journal.to with progress; a failure status when a
// file cannot be copied or the target lacks the room.
ZEVSTATUS CopyTree(const MOVE_JOURNAL& journal)
{
    const uint32_t kind = journal.backup ? FOLDER_KIND_BACKUP : FOLDER_KIND_WORKING;
    const std::vector<ENTRY> entries = ListTree(journal.from);
    uint64_t total = 0;
    uint32_t allFiles = 0;
    for (const ENTRY& entry : entries)
    {
        total += entry.size;
        allFiles += entry.type == fs::file_type::regular ? 1 : 0;
    }
    struct statvfs volume;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes hold 4096000 bytes, so a total of 4096000 passes and 4096001 is refused. When statvfs
    // itself fails, the copy goes ahead without this check.
    if (::statvfs(journal.to.c_str(), &volume) == 0 && uint64_t(volume.f_bavail) * volume.f_frsize < total)
        return Failure(ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE, "not enough room in " + journal.to);
    FireProgress(kind, total, 0, 0, allFiles, ZEVSTATUS_SYSTEM_SUCCESS);
    uint64_t done = 0;
    uint32_t files = 0;
    std::error_code error;
    // The copies are walked part by part below the new folder: a link copied as
    // a link is never followed by a later write.
    const TREE_WRITER tree(journal.to);
    for (const ENTRY& entry : entries)
    {
        const fs::path source = fs::path(journal.from) / entry.relative;
        if (entry.type == fs::file_type::directory)
        {
            if (std::string why = tree.MakeFolder(entry.relative); !why.empty())
                return Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
        }
        else if (entry.type == fs::file_type::symlink)
        {
            std::string why = tree.MakeFolders(entry.relative);
            if (why.empty())
                fs::copy_symlink(source, tree.PathOf(entry.relative), error);
            if (!why.empty() || error)
                return Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                               why.empty() ? "cannot copy the link " + source.string() : why);
        }
        else if (entry.type == fs::file_type::regular)
        {
            // The bytes of the files finished before this one, used as the base for its progress:
            // with files of 100 and 50 bytes, the second one reports 100 plus its own bytes, and
            // done ends at 150.
            const uint64_t before = done;
            // Copied in place and flushed: the journal's "copied" makes them count.
            std::string why = tree.CopyIn(
                source.string(), entry.relative, false, nullptr,
                [&](uint64_t bytes)
                { FireProgress(kind, total, before + bytes, files, allFiles, ZEVSTATUS_SYSTEM_SUCCESS); },
                true);
            if (!why.empty())
                return Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
            done = before + entry.size;
            ++files;
            Stage("copying");
        }
        // Sockets, pipes and device nodes are no content of the program's: left where they are.
    }
    FireProgress(kind, total, done, files, allFiles, ZEVSTATUS_SYSTEM_SUCCESS);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS RunMove(MOVE_JOURNAL journal)
{
    FireMessage(journal.backup ? u"Copying the backup folder" : u"Copying the working folder");
    std::error_code error;
    // Walks up from the target while folders are missing, so the last value kept is the highest
    // folder to make: when only /b exists, /b/n/w gives first /b/n/w, then /b/n. An existing
    // target leaves created empty. This must come before create_directories, after which nothing
    // would be missing.
    for (fs::path folder = journal.to;
         !folder.empty() && folder != folder.root_path() && !fs::exists(fs::symlink_status(folder, error));
         folder = folder.parent_path())
        journal.created = folder.string();
    // Written before the first folder is made, so a crash from here on leaves a record from which
    // RecoverFolderMove can undo the copy.
    if (!SaveJournal(journal))
        return Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "cannot write the folder move's journal");
    fs::create_directories(journal.to, error);
    ZEVSTATUS status = error ? Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "cannot make " + journal.to)
                             : CopyTree(journal);
    if (status.Succeeded())
    {
        // Once this state is saved, recovery finishes the move instead of rolling it back. It may
        // therefore be set only after CopyTree has succeeded for the whole tree.
        journal.copied = true;
        if (!SaveJournal(journal))
            status =
                Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "cannot write the folder move's journal");
    }
    if (status.Failed())
    {
        // The copies go before the journal. A crash during the removal then leaves the journal in
        // place, and RecoverFolderMove starts the removal again.
        RemoveCopies(journal);
        ::unlink(JournalFile().c_str());
        return status;
    }
    Stage("copied");
    // Until this write the old folder stays in use. The originals are removed only after it, so
    // the settings do not name a folder that is being emptied.
    if (!SaveChosen(journal.backup, journal.to))
    {
        RemoveCopies(journal);
        ::unlink(JournalFile().c_str());
        return Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, "cannot write the folder settings");
    }
    Stage("switched");
    FireMessage(journal.backup ? u"Removing the old backup folder" : u"Removing the old working folder");
    CleanOldFolder(journal);
    Stage("cleaned");
    ::unlink(JournalFile().c_str());
    return ZEVSTATUS_TRANSFER_SUCCESS;
}

ZEVSTATUS StartMove(bool backup, const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion)
{
    const std::u16string folder = target != nullptr ? std::u16string(target) : std::u16string();
    // The checks share this status: each later one runs only while the earlier ones passed, and a
    // failure skips the start and ends in the refusal at the bottom.
    ZEVSTATUS status =
        ZEVR_CheckFolderMoveTarget(backup ? FOLDER_KIND_BACKUP : FOLDER_KIND_WORKING, folder, true);
    if (status.Succeeded() && IsInstallRunning())
        status = Failure(ZEVSTATUS_SYSTEM_EMISUSAGE, "an install runs");
    MOVE_JOURNAL journal;
    journal.backup = backup;
    journal.from = backup ? BackupDirUtf8() : WorkingDirUtf8();
    journal.to = U16ToUtf8(ZEVR_FolderForTarget(backup ? FOLDER_KIND_BACKUP : FOLDER_KIND_WORKING, folder));
    MOVER& mover = Mover();
    std::thread previous;
    {
        std::lock_guard<std::mutex> hold(mover.lock);
        // running is tested and set under one hold of the lock, so two callers cannot both start a
        // move.
        if (status.Succeeded() && mover.running)
            status = Failure(ZEVSTATUS_SYSTEM_EMISUSAGE, "another folder move runs");
        if (status.Succeeded())
        {
            mover.running = true;
            // The earlier thread may still be in its completion after running went false. Its
            // handle must be taken out, because assigning to a joinable std::thread ends the
            // program. It is joined only after the lock is released, since that completion may
            // need the lock.
            previous.swap(mover.thread);
            mover.thread = std::thread(
                [journal, completion]
                {
                    ZEVSTATUS result = RunMove(journal);
                    {
                        // Cleared before the completion is called, so by then this move counts as
                        // ended.
                        std::lock_guard<std::mutex> done(Mover().lock);
                        Mover().running = false;
                    }
                    if (completion != nullptr)
                        completion->Invoke(result, 0, 0);
                });
        }
    }
    if (previous.joinable())
        previous.join();
    // A refusal reaches the caller twice, through the completion on this same thread and as the
    // return value. A success returned here says only that the move started; its outcome comes
    // later through the completion.
    if (status.Failed())
    {
        DebugLog({"backend", 1, __FILE__}, "folder move to \"%s\" refused: %s", U16ToUtf8(folder).c_str(),
                 U16ToUtf8(status.message.c_str()).c_str());
        if (completion != nullptr)
            completion->Invoke(status, 0, 0);
    }
    return status;
}

} // namespace

std::string WorkingDirUtf8()
{
    return Chosen(false);
}

std::string BackupDirUtf8()
{
    return Chosen(true);
}

// The journal decides the direction: one marked as copied has its move finished, one still copying
// has its copies removed. A missing or unusable journal leads to neither, and only the journal
// file is removed.
void RecoverFolderMove()
{
    // A move of this process is no leftover.
    if (ZEVR_IsFolderMoveRunning())
        return;
    {
        // A start reads the chosen folders afresh.
        std::lock_guard<std::mutex> hold(Settings().lock);
        Settings().base.clear();
    }
    MOVE_JOURNAL journal;
    if (!LoadJournal(journal))
    {
        ::unlink(JournalFile().c_str());
        return;
    }
    if (journal.copied)
    {
        // Every file reached the new folder: finish the move.
        if (SaveChosen(journal.backup, journal.to))
        {
            // Also completes a cleanup that was cut short: RemoveCopied lists what is still in the
            // old folder, so originals already removed no longer matter.
            CleanOldFolder(journal);
            DebugLog({"backend", 2, __FILE__}, "finished the interrupted move of %s to %s",
                     journal.from.c_str(), journal.to.c_str());
            ::unlink(JournalFile().c_str());
            return;
        }
    }
    // Cut short while copying: the old folder is whole and stays in use.
    RemoveCopies(journal);
    (journal.backup ? Mover().failedBackup : Mover().failedWorking) = 1;
    DebugLog({"backend", 2, __FILE__}, "rolled back the interrupted move of %s to %s", journal.from.c_str(),
             journal.to.c_str());
    ::unlink(JournalFile().c_str());
}

} // namespace backend_detail

using namespace backend_detail;

ZEVSTATUS ZEVR_MoveWorkingDirectory(const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion)
{
    return StartMove(false, target, completion);
}

ZEVSTATUS ZEVR_MoveBackupDirectory(const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion)
{
    return StartMove(true, target, completion);
}

// Changes only the choice: no file is moved, no journal is written, and backups in the earlier
// folder stay there.
ZEVSTATUS ZEVR_SetBackupDir(const std::u16string& target)
{
    ZEVSTATUS status = ZEVR_CheckFolderMoveTarget(FOLDER_KIND_BACKUP, target, false);
    if (status.Failed())
        return status;
    const std::string folder = U16ToUtf8(ZEVR_FolderForTarget(FOLDER_KIND_BACKUP, target));
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error))
        return ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED;
    return SaveChosen(true, folder) ? ZEVSTATUS_SYSTEM_SUCCESS : ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED;
}

bool ZEVR_IsFolderMoveRunning()
{
    std::lock_guard<std::mutex> hold(Mover().lock);
    return Mover().running;
}

// The handle is taken out under the lock and joined without it, because the move needs the lock to
// go on. With no thread there it returns at once.
void ZEVR_WaitForFolderMove()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> hold(Mover().lock);
        thread.swap(Mover().thread);
    }
    if (thread.joinable())
        thread.join();
}

// An empty function turns the stage calls off. A stage that has already copied the earlier hook
// still calls that one.
void ZEVR_SetFolderMoveHook(std::function<void(const char* stage)> hook)
{
    std::lock_guard<std::mutex> hold(Mover().lock);
    Mover().hook = std::move(hook);
}

// Gives 0 once after a rollback found by RecoverFolderMove and 1 from then on, since the exchange
// clears the mark as it reads it.
int ZEVR_CheckWorkingDirectory()
{
    return Mover().failedWorking.exchange(0) != 0 ? 0 : 1;
}

int ZEVR_CheckBackupDirectory()
{
    return Mover().failedBackup.exchange(0) != 0 ? 0 : 1;
}
