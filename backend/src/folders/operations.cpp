// The package-state manager's operation queries, the download cache and the
// track-log sync.
#include <atomic>
#include <filesystem>

#include "../account/update_common.h"
#include "../backend_internal.h"
#include "../device_connector.h"
#include "backend/zevr_events.h"
#include "backend/zevr_folders.h"
#include "backend/zevr_import.h"
#include "baselib/debugtools/debug_logger.h"
#include "folders_internal.h"

namespace fs = std::filesystem;

namespace backend_detail
{
namespace
{
std::atomic<bool> g_discardCache{false};
} // namespace

bool IsOperationRunning()
{
    return ZEVR_IsFolderMoveRunning() || ZEVR_IsImportRunning() || IsContactsRunning();
}

void SetDiscardCache(bool discard)
{
    g_discardCache = discard;
}

bool DiscardCache()
{
    return g_discardCache;
}

ZEVSTATUS ClearDownloadCache()
{
    if (IsInstallRunning() || RunningDownloads().load() > 0 || IsOperationRunning())
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    return ClearCacheFolder();
}

ZEVSTATUS ClearCacheFolder()
{
    const fs::path cache = fs::path(WorkingDirUtf8()) / "downloads";
    std::error_code error;
    if (!fs::exists(fs::symlink_status(cache, error)))
        return ZEVSTATUS_SYSTEM_SUCCESS;
    // Only what lies inside the cache folder goes; the folder itself stays.
    for (fs::directory_iterator it(cache, error), end; !error && it != end; it.increment(error))
    {
        std::error_code removal;
        fs::remove_all(it->path(), removal);
        if (removal)
        {
            DebugLog({"backend", 1, __FILE__}, "cannot clear %s: %s", it->path().c_str(),
                     removal.message().c_str());
            return ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED;
        }
    }
    return error ? ZEVSTATUS(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED) : ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
}

void SyncCatalogWithTracklog()
{
    // The refresh is queued first, so the event comes after it.
    Connector().GetContent(nullptr, true);
    Connector().Thread().Post([] { ZEVR_FireEvent(nullptr, ZEV_EVENT_900050, 0, nullptr); });
}

} // namespace backend_detail
