// The records the install pages hand to their views: the world map's
// description and the region-details rows (shared with the device-contents
// page), and the rows of the install and version-details lists. A view copies
// what it keeps; the map keeps pointers to the hotspots, which their page owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pages/device/map_desc.h"
#include "pages/device/package_row.h"

// One row of the advanced page's install list.
struct ADVANCED_ROW
{
    int32_t icon = -1;
    uint32_t statusFrame = 0;
    std::u16string categoryText;
    std::u16string contentType;
    std::u16string displayName;
    std::u16string description;
    std::u16string before;
    std::u16string after;
    std::u16string size;
    std::u16string sizeChange;
    std::vector<std::u16string> options;
    uint32_t key = 0; // the item's handle; handle + 1000 for an expired version
    bool isExpiredRow = false;
    uint32_t actionState = 0; // 1 keep, 2 older version, 3 latest, 4 remove
};

// Row keys of 1000 and more stand for expired versions.
inline constexpr uint32_t EXPIRED_ROW_OFFSET = 1000;

// One right of one version in the version-details list.
struct VERSION_DETAIL_ROW
{
    std::u16string version;
    std::u16string expiration;
    std::u16string right;
    std::u16string package;
    uint32_t data = 0; // the package object's handle
};

// IView::SetData kind 1 of the advanced page: the status picture (part 3) or
// the After cell's colour (part 4) of one row.
struct ROW_STATE_UPDATE
{
    uint32_t key = 0;
    uint32_t part = 0;
    uint32_t frame = 0;
    uint32_t actionState = 0;
};
