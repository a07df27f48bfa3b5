// The extras' entries in the launcher's registry: the contacts download and
// the partner-service popup.
#pragma once

#include "shell/popup_registry.h"

void RegisterExtrasPopups(POPUP_REGISTRY& registry);
