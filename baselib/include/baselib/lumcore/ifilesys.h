// The framework's file systems: named sets of roots mounted with priorities.
#pragma once

#include "baselib/lumcore/irootdir_factory.h"

// One file system. A name is looked for in the mounted roots by priority,
// highest first; of roots with equal priority the one mounted last comes
// first. The file system borrows its roots: unmount a root before deleting it.
class IFILESYSTEM
{
public:
    virtual ~IFILESYSTEM() = default;

    // Mounts root; false for null or a root mounted already.
    virtual bool Mount(IROOTDIR* root, int priority) = 0;
    // False when root is not mounted.
    virtual bool Unmount(IROOTDIR* root) = 0;
    // The file from the first root that has it, or null.
    virtual IROOT_FILE* OpenFile(const UTF8_PATH& name, int mode, int flags) = 0;
    // The union of the roots' entries of folder matching pattern, one entry per
    // name (the first root's); null when no root can read the folder.
    virtual DIR_LISTING* Enumerate(const UTF8_PATH& folder, const CSTRING& pattern) = 0;
};

class IFILESYS
{
public:
    GCOM_INTERFACE_NAME(IFILESYS)

    // The file system of that name, made on first use and kept by the
    // component. "app" starts with the program's runtime folder mounted at
    // APP_RUNTIME_PRIORITY.
    virtual IFILESYSTEM* GetFileSystem(const char* name) = 0;

    static constexpr int APP_RUNTIME_PRIORITY = 10;

protected:
    ~IFILESYS() = default;
};
