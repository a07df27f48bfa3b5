/*
 * Forwards what the import pages need to the application's translator, the back end and the popup
 * launcher. It keeps no state of its own, and controllers reach it through a reference, so another
 * port can be passed in place of Default.
 */
#include "pages/import/import_port.h"

#include "backend/ipackage_state_manager.h"
#include "backend/zevr_device.h"
#include "backend/zevr_import.h"
#include "shell/main_app_control.h"
#include "shell/popup_launcher.h"

// A missing translation shows the key itself rather than nothing.
std::u16string IMPORT_PORT::TranslateText(const std::u16string& key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

std::u16string IMPORT_PORT::FormatSize(int64_t bytes, int flags)
{
    std::u16string out;
    return CMainAppControl::FormatSize(out, bytes, flags);
}

uint64_t IMPORT_PORT::GetFileSize(const std::u16string& path)
{
    std::list<_FILEINFO> files(1);
    files.front().path = path;
    ZEVR_GetFileInfo(files); // an unreadable file keeps the size 0
    return files.front().size;
}

// The per-file details are required by the checker but dropped here; callers get the status and
// the drive sizes.
ZEVSTATUS IMPORT_PORT::CheckPlacement(const std::u16string& folder, const std::list<std::u16string>& names,
                                      std::list<_DRIVESIZEDETAILS>& driveSizes)
{
    std::list<_TRANSFERDETAILS> details;
    return ZEVR_CopyFilePlacementChecker_Import(folder, names, driveSizes, &details);
}

void IMPORT_PORT::GetDriveSizes(std::list<_DRIVESIZEDETAILS>& driveSizes)
{
    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    // Without a manager the caller's list stays as it was.
    if (manager != nullptr)
        manager->GetDriveSizes(driveSizes);
}

ZEVSTATUS IMPORT_PORT::ImportFile(const std::u16string* folder, const std::list<std::u16string>* files,
                                  ZEV_COMPLETION_FUNCTOR* done, ZEV_COMPLETION_FUNCTOR* progress)
{
    return ZEVR_ImportFile(folder, files, done, progress);
}

// Without a launcher no popup opens, so no import starts, and the result is 0.
int IMPORT_PORT::ShowImportProgress(const std::list<std::u16string>& files, const std::u16string& folder)
{
    return g_pPopupLauncher != nullptr ? g_pPopupLauncher->ShowImportProgress(files, folder) : 0;
}

IMPORT_PORT& IMPORT_PORT::Default()
{
    // Built on first use and kept until the program ends, so controllers may hold the reference.
    static IMPORT_PORT port;
    return port;
}
