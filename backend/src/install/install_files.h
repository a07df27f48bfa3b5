// File steps of the install: the install journal that lets a restarted
// program finish or undo a step (the file writes are the tree writer's).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../tree_writer.h"

namespace backend_detail
{

// Writes text to path through "<path>.filepart", flushed, then renamed.
bool WriteFileAtomically(const std::string& path, const std::string& text);
// The folders above a path of the back end's own (journals, settings).
void MakeParents(const std::string& path);
// Removes the file and then the empty folders above it, up to root; nothing
// when a folder on the way is a link or the path leaves root.
void RemoveFileAndEmptyParents(const std::string& root, const std::string& relative);

// Whether the file at root/relative is gone after its removal: one behind a
// link (never removed through it) or a folder under its name is none of a
// step's, and counts as gone.
bool FileRemoved(const std::string& root, const std::string& relative);

// One step of the journal: what an item's install or removal does on the device.
struct JOURNAL_ENTRY
{
    enum STATE
    {
        WRITING,  // new files are being written as ".filepart"
        PLACING,  // every ".filepart" is complete: rename them and the object
        REMOVING, // the object is gone or going: remove its files
    } state = WRITING;
    std::string id;
    // Paths below the root; the journal keeps any name the tree writer takes.
    std::vector<std::string> newFiles; // relative paths being placed
    std::vector<std::string> oldFiles; // relative paths to remove once placed
};

// The journal of the install running on the device at root, kept in the
// working folder. Each change is written whole before the step it announces.
class INSTALL_JOURNAL
{
public:
    explicit INSTALL_JOURNAL(std::string path) : mPath(std::move(path)) {}
    bool Save(const std::string& root, const std::vector<JOURNAL_ENTRY>& entries);
    bool Load(std::string& root, std::vector<JOURNAL_ENTRY>& entries);
    void Clear();

private:
    std::string mPath;
};

// Brings the device at root to a consistent state after an interrupted
// install: steps being written are undone, steps being placed are finished,
// removals are completed; leftover ".filepart" files under root are removed
// (not when a file could not be placed: its part waits for another try).
// An install's own placing or undoing of its step goes the same way, but
// quietly (interrupted false): only a recovery is news for the log. False when
// a file could not be placed or removed: the journal stays for another try.
bool RecoverDevice(const std::string& root, const std::vector<JOURNAL_ENTRY>& entries,
                   bool interrupted = true);
// Removes every "*.filepart" file below root (links are not followed).
void RemovePartFiles(const std::string& root);

} // namespace backend_detail
