// The popups' entries in the launcher's registry: about, the error and issue
// reports, the licence, the history, the program update and expired content.
#pragma once

#include "shell/popup_registry.h"

void RegisterPopups(POPUP_REGISTRY& registry);
