// The transfer page's entry in the launcher's registry: the filter popup.
#pragma once

#include "shell/popup_registry.h"

void RegisterTransferPopups(POPUP_REGISTRY& registry);
