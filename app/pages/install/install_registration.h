// The install pages' entries in the launcher's registry: package details, the
// advanced page, the basic wizard and the system update page.
#pragma once

#include "shell/popup_registry.h"

void RegisterInstallPopups(POPUP_REGISTRY& registry);
