// The install progress family's entries in the launcher's registry: the page
// an install runs in, the model's check when the install start is cancelled,
// the retry popup and the system files update page.
#pragma once

#include "shell/popup_registry.h"

void RegisterInstallProgressPopups(POPUP_REGISTRY& registry);
