// The path rules of folder moves: what may become a folder of the program and
// what may be removed after a move.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "backend/zevr_config.h"
#include "backend/zevr_folders.h"

namespace fs = std::filesystem;
using namespace backend_detail;

namespace
{

// Splits a path that ZEVR_NormalizeFolder has already cleaned, so it starts behind the leading
// slash and expects no empty parts. "/a/b" gives "a" and "b"; "/" and the empty string give an
// empty list.
std::vector<std::u16string> Parts(const std::u16string& normalized)
{
    std::vector<std::u16string> parts;
    size_t start = 1;
    while (start < normalized.size())
    {
        size_t end = normalized.find(u'/', start);
        if (end == std::u16string::npos)
            end = normalized.size();
        parts.push_back(normalized.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool SameOrInside(const std::u16string& a, const std::u16string& b)
{
    return ZEVR_NormalizeFolder(a) == ZEVR_NormalizeFolder(b) || ZEVR_IsStrictlyInside(a, b);
}

// Empty when HOME is unset, not absolute or not convertible. Callers compare it with a folder
// known to be non-empty, so a missing home folder matches nothing.
std::u16string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? ZEVR_NormalizeFolder(Utf8ToU16(home).value_or(u"")) : std::u16string();
}

ZEVSTATUS Refused(const char* why)
{
    ZEVSTATUS status = ZEVSTATUS_SYSTEM_EMISUSAGE;
    std::u16string text = Utf8ToU16(why).value_or(u"");
    status.message = WSTRING(text.c_str(), int(text.size()));
    return status;
}

} // namespace

// Works on the text alone: the disk is not asked and links are not resolved. A relative or empty
// path gives the empty string, which callers treat as invalid, while an absolute one gives at
// least "/". "/a//b/./../c/" becomes "/a/c": empty parts and "." drop out, and ".." takes "b"
// away.
std::u16string ZEVR_NormalizeFolder(const std::u16string& path)
{
    if (path.empty() || path[0] != u'/')
        return {};
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find(u'/', start);
        if (end == std::u16string::npos)
            end = path.size();
        std::u16string part = path.substr(start, end - start);
        if (part == u"..")
        {
            // A ".." above the root has nothing to take away and is ignored, so "/../a" is "/a".
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != u".")
            parts.push_back(part);
        start = end + 1;
    }
    std::u16string result;
    for (const std::u16string& part : parts)
        result += u"/" + part;
    return result.empty() ? u"/" : result;
}

// Compares whole parts rather than characters, so "/data/ab" is not inside "/data/a". The root has
// no parts, which puts the other absolute paths inside it; equal or invalid paths give false.
bool ZEVR_IsStrictlyInside(const std::u16string& path, const std::u16string& folder)
{
    const std::u16string inner = ZEVR_NormalizeFolder(path);
    const std::u16string outer = ZEVR_NormalizeFolder(folder);
    if (inner.empty() || outer.empty() || inner == outer)
        return false;
    const std::vector<std::u16string> innerParts = Parts(inner), outerParts = Parts(outer);
    if (innerParts.size() <= outerParts.size())
        return false;
    for (size_t i = 0; i < outerParts.size(); ++i)
    {
        if (innerParts[i] != outerParts[i])
            return false;
    }
    return true;
}

bool ZEVR_MayRemoveOldFolder(const std::u16string& oldFolder, const std::u16string& newFolder,
                             const std::u16string& keep)
{
    const std::u16string old = ZEVR_NormalizeFolder(oldFolder);
    const std::u16string moved = ZEVR_NormalizeFolder(newFolder);
    // An old folder with fewer than two parts, such as "/opt", stays, and so does the home folder:
    // a removal there would take far more than the program's data.
    if (old.empty() || moved.empty() || Parts(old).size() < 2 || old == HomeFolder())
        return false;
    // Nesting in either direction refuses the removal; with the new folder inside the old one,
    // removing the old would delete what was just moved.
    if (SameOrInside(old, moved) || ZEVR_IsStrictlyInside(moved, old))
        return false;
    if (!keep.empty() && (SameOrInside(old, keep) || ZEVR_IsStrictlyInside(keep, old)))
        return false;
    return true;
}

std::u16string ZEVR_FolderForTarget(FOLDER_KIND kind, const std::u16string& base)
{
    const bool working = kind == FOLDER_KIND_WORKING;
    RkStringVariant fallback(working ? u"\\quorvex\\workingdir" : u"\\quorvex\\backups");
    std::u16string sub =
        ZEVR_GetConfigData("paths", working ? "subpath_workingdir" : "subpath_backupdir", fallback)
            .AsString();
    for (char16_t& c : sub)
    {
        if (c == u'\\')
            c = u'/';
    }
    // The default begins with a separator; without this strip it would be an absolute path and not
    // a subpath of base.
    while (!sub.empty() && sub.front() == u'/')
        sub.erase(0, 1);
    // A configured subpath that fails the check is replaced by the built-in one. With base
    // "/media/x/" the working folder is then "/media/x/quorvex/workingdir".
    if (!IsSafeRelativePath(U16ToUtf8(sub)))
        sub = working ? u"quorvex/workingdir" : u"quorvex/backups";
    const std::u16string folder = ZEVR_NormalizeFolder(base);
    if (folder.empty())
        return {};
    return folder == u"/" ? u"/" + sub : folder + u"/" + sub;
}

// Runs the checks on the text first and reads the disk last. What is judged is the folder with its
// configured subpath, not target itself. A folder that does not exist yet can pass.
ZEVSTATUS ZEVR_CheckFolderMoveTarget(FOLDER_KIND kind, const std::u16string& target, bool mustBeEmpty)
{
    const std::u16string folder = ZEVR_FolderForTarget(kind, target);
    if (folder.empty())
        return Refused("the folder is not an absolute path");
    if (folder == u"/" || folder == HomeFolder())
        return Refused("the root and the home folder cannot be the program's folder");
    if (target.find(u'\n') != std::u16string::npos || target.find(u'\r') != std::u16string::npos)
        return Refused("the folder's name holds a line break");
    const std::u16string working = Utf8ToU16(WorkingDirUtf8()).value_or(u"");
    const std::u16string backup = Utf8ToU16(BackupDirUtf8()).value_or(u"");
    const std::u16string& own = kind == FOLDER_KIND_WORKING ? working : backup;
    const std::u16string& other = kind == FOLDER_KIND_WORKING ? backup : working;
    if (ZEVR_NormalizeFolder(own) == folder)
        return Refused("the folder is in use already");
    if (ZEVR_IsStrictlyInside(folder, own) || ZEVR_IsStrictlyInside(own, folder) ||
        SameOrInside(folder, other) || ZEVR_IsStrictlyInside(other, folder))
        return Refused("the folder lies inside or around the working or the backup folder");
    const fs::path path(U16ToUtf8(folder));
    std::error_code error;
    // The nearest existing folder on the way must be a folder, not a file or a link.
    for (fs::path above = path.parent_path(); !above.empty() && above != above.root_path();
         above = above.parent_path())
    {
        // symlink_status does not follow links, so a link to a folder counts as no folder. The
        // walk ends at the first path that exists.
        const fs::file_status kindOf = fs::symlink_status(above, error);
        if (fs::exists(kindOf))
        {
            if (!fs::is_directory(kindOf))
                return Refused("the path leads through something that is not a folder");
            break;
        }
    }
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::exists(status))
    {
        if (!fs::is_directory(status))
            return Refused("the path names something that is not a folder");
        if (mustBeEmpty && !fs::is_empty(path, error))
            return Refused("the folder is not empty");
        if (error)
            return Refused("the folder cannot be read");
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// Splits each 64-bit number into two 32-bit words, low half first: a total of 0x100000005 is
// stored as words[1] = 5 and words[2] = 1. CopyProgressTotal and CopyProgressDone depend on this
// order.
void SetCopyProgress(COPY_PROGRESS_DATA& data, uint32_t kind, uint64_t total, uint64_t done)
{
    data.words[0] = kind;
    data.words[1] = uint32_t(total);
    data.words[2] = uint32_t(total >> 32);
    data.words[3] = uint32_t(done);
    data.words[4] = uint32_t(done >> 32);
}

uint64_t CopyProgressTotal(const COPY_PROGRESS_DATA& data)
{
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
    return uint64_t(data.words[2]) << 32 | data.words[1];
}

uint64_t CopyProgressDone(const COPY_PROGRESS_DATA& data)
{
    return uint64_t(data.words[4]) << 32 | data.words[3];
}
