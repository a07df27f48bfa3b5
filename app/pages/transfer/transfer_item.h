// The records the transfer page, its window and the transfer progress popup
// share: one listed object (TRANSFER_ITEM), the row the page hands its window
// (TRANSFER_LIST_ROW), the objects chosen for a transfer and what the progress
// popup is given to run it (TRANSFER_RUN).
//
// Rows name their object by a 32-bit key of the page; the page keeps the item
// under that key, and a selection holds copies of the items, so a refill of
// the lists while a transfer or a delete runs frees nothing they still use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/transfer_details.h"

// Transfer locations.
enum TRANSFER_LOCATION : int
{
    TRANSFER_DVD = 1,
    TRANSFER_DEVICE = 2,
    TRANSFER_PC = 3,
};

struct TRANSFER_ITEM
{
    std::u16string groupCaption; // translated group name (tooltip, the row's group)
    uint32_t handle = 0;
    int64_t size = 0;
    int hidden = 0; // never transferred, deleted or counted
    std::u16string placementTarget;
    std::u16string placementPath;
    IMOUNT_INFO::ROOT_TYPE rootType = IMOUNT_INFO::ROOT_TYPE_UNKNOWN;
};

// The record given to IView::AddListItem of the transfer page, valid during the call.
struct TRANSFER_LIST_ROW
{
    int iconIndex = -1; // -1 for none
    std::u16string typeText;
    std::u16string displayName;
    std::u16string sizeText;
    uint32_t itemData = 0; // the page's key of the row's item
    bool hidden = false;
};

// One chosen object and the side (0 left, 1 right) it was chosen on.
struct TRANSFER_SELECTION_ENTRY
{
    int side = 0;
    TRANSFER_ITEM item;
};
using TRANSFER_SELECTION = std::vector<TRANSFER_SELECTION_ENTRY>;

// What the transfer progress popup runs; all three belong to the page and
// outlive the popup.
struct TRANSFER_RUN
{
    TRANSFER_SELECTION* selection = nullptr;
    std::vector<TRANSFER_ITEM>* extraItems = nullptr;
    const int* locations = nullptr; // left and right location
};
