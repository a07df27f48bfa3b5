// The settings' entries in the launcher's registry: the folder popups.
#pragma once

#include "shell/popup_registry.h"

void RegisterSettingsPopups(POPUP_REGISTRY& registry);
