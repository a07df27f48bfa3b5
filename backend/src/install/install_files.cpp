/*
 * Keeps interrupted installs and removals recoverable through a small text journal that is
 * replaced whole by a rename. Save writes the device root and its entries, Load parses them back
 * strictly, and RecoverDevice acts on them: it finishes placings and removals and lets
 * half-written steps go. The state stored with an entry decides which of these happens, so a
 * caller saves the journal before it starts the step that state describes. Clear comes after
 * recovery has returned true, because a false result means the entries are still needed. New
 * content waits under the part suffix until it is renamed, which lets one sweep of the device
 * discard an unfinished step.
 */
#include "install_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

#include "../backend_text.h"
#include "baselib/debugtools/debug_logger.h"

namespace fs = std::filesystem;

namespace backend_detail
{
void MakeParents(const std::string& path)
{
    // The error is dropped here; in WriteFileAtomically a folder that could not be made shows up
    // as the failed open that follows.
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
}

bool WriteFileAtomically(const std::string& path, const std::string& text)
{
    MakeParents(path);
    std::string part = path + kPartSuffix;
    // O_TRUNC discards what an earlier, interrupted write left in the part, and O_NOFOLLOW makes
    // the open fail if the part's name is a symbolic link.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    // The bytes are flushed before the rename, so the final name can't come to refer to data that
    // never reached the disk.
    bool ok = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write; the other order would leak the
    // descriptor.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
    {
        ::unlink(part.c_str());
        return false;
    }
    return RenameDurably(part, path);
}

void RemoveFileAndEmptyParents(const std::string& root, const std::string& relative)
{
    if (!TREE_WRITER(root).Check(relative).empty())
        return;
    fs::path rootPath(root);
    fs::path path = rootPath / relative;
    std::error_code error;
    fs::remove(path, error);
    // Climbs until a folder still holds something. The length test ends the climb when the paths
    // never compare equal: with root "/mnt/dev/" the parent of "/mnt/dev/a" is "/mnt/dev", which
    // differs from root but is shorter.
    for (fs::path folder = path.parent_path();
         folder != rootPath && folder.string().size() > rootPath.string().size();
         folder = folder.parent_path())
    {
        if (!fs::is_empty(folder, error) || error)
            break;
        fs::remove(folder, error);
    }
}

bool FileRemoved(const std::string& root, const std::string& relative)
{
    if (!TREE_WRITER(root).Check(relative).empty())
        return true;
    struct stat info
    {
    };
    // lstat looks at the name itself, so a link left there counts as still present. Errors other
    // than ENOENT, such as a failing device, count as not removed.
    return ::lstat((root + "/" + relative).c_str(), &info) == 0 ? S_ISDIR(info.st_mode) : errno == ENOENT;
}

namespace
{

// A path in a journal line: "%", control characters and DEL as "%XX", so a
// name with a line break or a space stays one line and reads back the same.
std::string EscapedPath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (char c : path)
    {
        // Where char is signed, a UTF-8 byte above 0x7F would be negative, pass the control
        // character test and index kHex out of range.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%')
        {
            // A line feed, 0x0A, becomes "%0A", and "%" itself, 0x25, becomes "%25".
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
        else
        {
            text += c;
        }
    }
    return text;
}

// Gives nullopt for a cut-off escape, a digit that is not 0-9 or upper-case A-F, or a decoded path
// that TreePathProblem objects to; Load then rejects the whole journal.
std::optional<std::string> UnescapedPath(const std::string& text)
{
    auto digit = [](char c) -> int
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string path;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            path += text[i];
            continue;
        }
        // Both digits must exist: in "ab%0" the "%" is at 2 and the size is 4, so 2 + 2 >= 4
        // refuses it.
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = digit(text[i + 1]);
        int low = digit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        path += char(high * 16 + low);
        i += 2;
    }
    if (!TreePathProblem(path).empty())
        return std::nullopt;
    return path;
}

} // namespace

// Journal lines: "root <path>", then per entry "entry <state> <id>", "new <path>",
// "old <path>" (the rest of the line, escaped). Ids are plain names.
bool INSTALL_JOURNAL::Save(const std::string& root, const std::vector<JOURNAL_ENTRY>& entries)
{
    std::ostringstream text;
    text << "root " << root << "\n";
    for (const JOURNAL_ENTRY& entry : entries)
    {
        // The state is stored as its enum number, 0 to 2, and Load casts it back, so reordering
        // STATE would change the meaning of journals already on disk.
        text << "entry " << int(entry.state) << " " << entry.id << "\n";
        for (const std::string& path : entry.newFiles)
            text << "new " << EscapedPath(path) << "\n";
        for (const std::string& path : entry.oldFiles)
            text << "old " << EscapedPath(path) << "\n";
    }
    text << "end\n";
    return WriteFileAtomically(mPath, text.str());
}

// Entries are appended to the caller's vector, and root and entries may be partly filled when the
// result is false, so use them only after true.
bool INSTALL_JOURNAL::Load(std::string& root, std::vector<JOURNAL_ENTRY>& entries)
{
    std::optional<std::string> text = ReadWholeFile(mPath, 4u << 20);
    if (!text)
        return false;
    std::istringstream lines(*text);
    std::string line;
    bool ended = false;
    while (std::getline(lines, line))
    {
        size_t space = line.find(' ');
        std::string word = line.substr(0, space);
        // "end" has no space; without this test npos + 1 would wrap to 0 and rest would repeat the
        // whole line.
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "root")
            root = rest;
        else if (word == "entry" && rest.size() > 2 && rest[0] >= '0' && rest[0] <= '2' && rest[1] == ' ' &&
                 IsSafeName(rest.substr(2)))
            entries.push_back({JOURNAL_ENTRY::STATE(rest[0] - '0'), rest.substr(2), {}, {}});
        else if ((word == "new" || word == "old") && !entries.empty() && UnescapedPath(rest))
            (word == "new" ? entries.back().newFiles : entries.back().oldFiles).push_back(*UnescapedPath(rest));
        else if (word == "end")
            ended = true;
        else
            return false;
    }
    // A journal is written whole through a rename, so an unended one is not ours.
    return ended && !root.empty();
}

void INSTALL_JOURNAL::Clear()
{
    ::unlink(mPath.c_str());
}

void RemovePartFiles(const std::string& root)
{
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
    // Paths are collected first and removed afterwards, because deleting during the walk leaves it
    // unspecified what the iterator still visits.
    std::vector<fs::path> parts;
    for (; !error && it != end; it.increment(error))
    {
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        // is_regular_file follows links, hence the separate symlink test. The suffix is 9
        // characters long, and a file named by the suffix alone is left.
        if (it->is_regular_file(error) && !it->is_symlink(error) && name.size() > 9 &&
            name.compare(name.size() - 9, 9, kPartSuffix) == 0)
            parts.push_back(path);
    }
    for (const fs::path& path : parts)
    {
        DebugLog({"backend", 2, __FILE__}, "removing leftover %s", path.string().c_str());
        fs::remove(path, error);
    }
}

bool RecoverDevice(const std::string& root, const std::vector<JOURNAL_ENTRY>& entries, bool interrupted)
{
    const int level = interrupted ? 2 : 5;
    // Shared by all entries: one failure doesn't stop the others, but it holds back the sweep of
    // part files for the whole device.
    bool whole = true;
    auto removed = [&](const std::string& path)
    {
        if (!FileRemoved(root, path))
        {
            DebugLog({"backend", 1, __FILE__}, "cannot remove %s from %s", path.c_str(), root.c_str());
            whole = false;
        }
    };
    for (const JOURNAL_ENTRY& entry : entries)
    {
        std::string object = root + "/content/" + entry.id + ".object";
        if (entry.state == JOURNAL_ENTRY::PLACING)
        {
            // Every part was complete before this state was written: finish.
            TREE_WRITER device(root);
            std::vector<std::string> placed = entry.newFiles;
            placed.push_back("content/" + entry.id + ".object");
            for (const std::string& path : placed)
            {
                // No part means the file is already in place, from an earlier run or from
                // Install's own placing, so recovery can be repeated.
                if (::access(device.PartOf(path).c_str(), F_OK) != 0)
                    continue;
                if (std::string why = device.Place(path); !why.empty())
                {
                    DebugLog({"backend", 1, __FILE__}, "placing %s: %s", path.c_str(), why.c_str());
                    whole = false;
                }
            }
            // Install leaves paths that the new version also has out of oldFiles, so this can't
            // delete a file just placed.
            for (const std::string& path : entry.oldFiles)
            {
                RemoveFileAndEmptyParents(root, path);
                removed(path);
            }
            DebugLog({"backend", level, __FILE__}, "finished the interrupted install of %s", entry.id.c_str());
        }
        else if (entry.state == JOURNAL_ENTRY::REMOVING)
        {
            ::unlink(object.c_str());
            removed("content/" + entry.id + ".object");
            for (const std::string& path : entry.oldFiles)
            {
                RemoveFileAndEmptyParents(root, path);
                removed(path);
            }
            DebugLog({"backend", level, __FILE__}, "finished the interrupted removal of %s", entry.id.c_str());
        }
        else
        {
            // Nothing was renamed in this state, so dropping the parts in the sweep below is the
            // whole undo, and the entry's file lists aren't needed.
            DebugLog({"backend", level, __FILE__}, "undid the interrupted install of %s", entry.id.c_str());
        }
    }
    // A part that would not go in place waits for the journal's next try.
    if (whole)
        RemovePartFiles(root);
    return whole;
}

} // namespace backend_detail
