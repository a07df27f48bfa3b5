// INSTALL_RESULT_ROW: one row of the install progress page's result list. The
// page's controller makes and owns the rows; the view gets one by pointer for
// the duration of an AddListItem call and copies what it shows.
#pragma once

#include <cstdint>
#include <string>

#include "backend/install_records.h"

struct INSTALL_RESULT_ROW
{
    uint32_t id = 0;          // row number; the grid row's item data
    std::u16string name;      // display name of the item
    int32_t stepNumber = 12;  // 0 to 12
    std::u16string statusKey; // localisation key of the outcome ("ZEVSTATUS_DOWNLOAD_DOWNLOAD")
    bool hasProgress = false; // column 2 shows a progress cell until the step completes
    UINT64_PAIR current;
    UINT64_PAIR total; // at least 1 in rows made from step reports
    bool failed = true;
};
