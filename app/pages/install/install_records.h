// The records the install pages hand to their views: the world map's
// description with its regions, and the rows of the region-details, install
// and version-details lists. A view copies what it keeps; the map keeps
// pointers to the hotspots, which their page owns.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/types.h"

// One region of the world map.
struct HOTSPOT
{
    uint32_t id = 0; // the region key, positive
    COLORREF maskColour = 0;
    RECT bounds{};     // in picture pixels
    int32_t state = 0; // the action label's code; 0 not coloured
    std::u16string name;
    double zoom = 0.8; // the scale a right click zooms to
};

// What a page hands to IView::LoadMap.
struct MAP_DESC
{
    uint32_t version = 0;
    std::u16string maskPath;
    std::u16string picturePath;
    std::map<int, COLORREF> stateColours;
    std::vector<HOTSPOT*> hotspots;
};

// One item of a region's details list.
struct PACKAGE_ROW
{
    std::u16string name;
    std::u16string reason; // the second text
    std::u16string versionText;
    uintptr_t handle = 0;
    int iconIndex = -1;
    std::u16string typeText;
    bool updatable = false;
    bool onDevice = false;
};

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
