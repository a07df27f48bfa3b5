// The framework's file-system roots: folders and zip archives opened as roots,
// files opened in them.
//
// Every object the factory or a root makes for a caller (a root, a file, a
// listing, an entry) belongs to the caller and is deleted through its
// destructor. A root borrows nothing from the factory; an archive root borrows
// the file it was opened on, so it must be deleted before that file.
//
// Names inside a root are relative, with "/" between parts: a name that is
// absolute or holds a ".." part (or, for a whole-name lookup, is empty) would
// leave the root and is refused.
#pragma once

#include <cstdint>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/filehandling/filehandling.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/path.h"

// OpenFile's modes and flags. Reading: mode 1, flags 3. Writing: mode 2 with
// flags 2 (the file is created or emptied) or flags 4 (the file is created when
// missing and keeps its content; the position starts at 0).
constexpr int ROOT_FILE_MODE_READ = 1;
constexpr int ROOT_FILE_MODE_WRITE = 2;
constexpr int ROOT_FILE_FLAGS_EXISTING = 3;
constexpr int ROOT_FILE_FLAGS_CREATE = 2;
constexpr int ROOT_FILE_FLAGS_KEEP = 4;

// DIR_ENTRY::word of a root's entries: ROOT_ENTRY_FOLDER for a folder, 0 for a
// file. lastWrite and size are those of the file (0 for folders).
constexpr uint32_t ROOT_ENTRY_FOLDER = 1;

// Seek's origins.
constexpr int ROOT_SEEK_BEGIN = 0;
constexpr int ROOT_SEEK_CURRENT = 1;
constexpr int ROOT_SEEK_END = 2;

// A file opened through a root.
class IROOT_FILE
{
public:
    virtual ~IROOT_FILE() = default;

    // Bytes read into buffer (0 at the end), or -1.
    virtual int64_t Read(void* buffer, uint32_t count) = 0;
    // Bytes written, or -1 (always -1 for a file opened for reading).
    virtual int64_t Write(const void* data, uint32_t count) = 0;
    // Moves the position (origin ROOT_SEEK_*); the new position, or -1.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    // The size in bytes, or -1.
    virtual int64_t GetSize() = 0;
    virtual bool Flush() = 0;
    // One line of 8-bit text (ReadLine) or of UTF-16 LE text (ReadLineWide)
    // without its line end (LF, CR LF or CR); the units read including the line
    // end, so a result below 1 ends the file.
    virtual int ReadLine(CSTRING& line) = 0;
    virtual int ReadLineWide(WSTRING& line) = 0;
};

// A folder or an archive opened as a root.
class IROOTDIR
{
public:
    virtual ~IROOTDIR() = default;

    // The file, or null (missing, refused name, or writing in an archive).
    virtual IROOT_FILE* OpenFile(const UTF8_PATH& name, int mode, int flags) = 0;
    // The entries (files and folders, never "." and "..") of a folder of the
    // root ("." or empty: the root itself) whose names match pattern ("*",
    // "?"), compared exactly; null when the folder cannot be read. Entries'
    // relativePath is relative to the root.
    virtual DIR_LISTING* Enumerate(const UTF8_PATH& folder, const CSTRING& pattern) = 0;
    // The entry of a file or folder of the root, or null.
    virtual DIR_ENTRY* FindEntry(const UTF8_PATH& name) = 0;
    // Deletes one file (false for folders, archives and refused names).
    virtual bool DeleteFile(const UTF8_PATH& name) = 0;
    // Deletes a file, or a folder with everything inside (links themselves,
    // never what they point to). The root itself cannot be deleted.
    virtual bool DeleteEntry(const UTF8_PATH& name) = 0;
    // The folder's path, or for an archive the path it was opened from.
    virtual WSTRING GetPath() const = 0;
    virtual bool IsArchive() const = 0;
};

class IROOTDIR_FACTORY
{
public:
    GCOM_INTERFACE_NAME(IROOTDIR_FACTORY)

    // A folder as a root, or null. Reading: (1, 0, 0): the folder must exist.
    // Writing: (0, 1, 0): a missing folder is created. The third flag is
    // accepted and has no effect.
    virtual IROOTDIR* OpenDirectory(const WSTRING& folder, int read, int write, int reserved) = 0;
    // A zip archive read through file (borrowed: it must outlive the root), or
    // null when it is not a readable archive.
    virtual IROOTDIR* OpenArchive(IROOT_FILE* file, const WSTRING& name) = 0;
    // The same as root->OpenFile; null for a null root.
    virtual IROOT_FILE* OpenFile(IROOTDIR* root, const UTF8_PATH& name, int mode, int flags) = 0;

protected:
    ~IROOTDIR_FACTORY() = default;
};
