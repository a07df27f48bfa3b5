// IMPORT_PORT: what the import popup and its progress ask of the shell and
// the back end, behind one interface so their tests script the answers. The
// default port forwards to the document's controller, the back end and the
// popup launcher.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "backend/install_records.h"
#include "baselib/callbacks/zev_functor.h"
#include "baselib/status/zevstatus.h"

class IMPORT_PORT
{
public:
    virtual ~IMPORT_PORT() = default;

    virtual std::u16string TranslateText(const std::u16string& key);
    // CMainAppControl::FormatSize with its flags.
    virtual std::u16string FormatSize(int64_t bytes, int flags);

    // The file's size (0 when it cannot be read).
    virtual uint64_t GetFileSize(const std::u16string& path);
    // Where the files (full paths, or names in folder) would go and whether they fit.
    virtual ZEVSTATUS CheckPlacement(const std::u16string& folder, const std::list<std::u16string>& names,
                                     std::list<_DRIVESIZEDETAILS>& driveSizes);
    // The package-state manager's last placement result.
    virtual void GetDriveSizes(std::list<_DRIVESIZEDETAILS>& driveSizes);
    // Starts the copy; done is called exactly once, also for a refused import.
    virtual ZEVSTATUS ImportFile(const std::u16string* folder, const std::list<std::u16string>* files,
                                 ZEV_COMPLETION_FUNCTOR* done, ZEV_COMPLETION_FUNCTOR* progress);
    // The import progress popup over the files; its result.
    virtual int ShowImportProgress(const std::list<std::u16string>& files, const std::u16string& folder);

    static IMPORT_PORT& Default();
};
