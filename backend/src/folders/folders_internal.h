// What the folder, import and extras calls share with the rest of the back end.
#pragma once

#include <list>

#include "backend/install_records.h"
#include "baselib/status/zevstatus.h"

namespace backend_detail
{

// The last import placement check's rows (IPackageStateManager::GetDriveSizes).
void GetImportPlacement(std::list<_DRIVESIZEDETAILS>& sizes);

} // namespace backend_detail
