// What the folder, import and extras calls share with the rest of the back end.
#pragma once

#include <list>

#include "backend/install_records.h"
#include "baselib/status/zevstatus.h"

namespace backend_detail
{

// The last import placement check's rows (IPackageStateManager::GetDriveSizes).
void GetImportPlacement(std::list<_DRIVESIZEDETAILS>& sizes);
// A folder move, an import or a contacts download runs.
bool IsOperationRunning();
// The download cache (IPackageStateManager): emptied after every install that
// succeeded while discarding is on; cleared at once on request.
void SetDiscardCache(bool discard);
bool DiscardCache();
ZEVSTATUS ClearDownloadCache();
// The same without the checks, for the install thread once an install ended.
ZEVSTATUS ClearCacheFolder();
// Asks the back end's thread to bring the catalogue in line with the device's
// track-log choice; ZEV_EVENT_900050 follows in any case.
void SyncCatalogWithTracklog();
// The contacts download runs (extras).
bool IsContactsRunning();

} // namespace backend_detail
