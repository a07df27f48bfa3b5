/*
 * Stores two function pointers in the caller's registry, replacing what those fields held.
 */
#include "pages/settings/settings_registration.h"

#include "pages/settings/change_dir_popups.h"

void RegisterSettingsPopups(POPUP_REGISTRY& registry)
{
    registry.changeDir = &RunChangeDirPopup;
    registry.changeDirProgress = &RunChangeDirProgress;
}
