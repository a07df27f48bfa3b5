// PACKAGE_ROW: one row of a page's package list (the details panel of the
// device-contents page, the item rows of the basic install wizard).
#pragma once

#include <cstdint>
#include <string>

struct PACKAGE_ROW
{
    std::u16string name;
    // The reason for the upgrade on the device-contents page; the item's
    // description in the basic install wizard.
    std::u16string reason;
    std::u16string versionText;
    uintptr_t handle = 0;
    int iconIndex = -1; // -1: no icon, and the type cell stays empty
    std::u16string typeText;
    bool updatable = false;
    bool onDevice = false;
};
