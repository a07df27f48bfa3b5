// The import's entries in the launcher's registry: the import popup and its
// progress.
#pragma once

#include "shell/popup_registry.h"

void RegisterImportPopups(POPUP_REGISTRY& registry);
