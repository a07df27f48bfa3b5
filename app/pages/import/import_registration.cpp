/*
 * Points the registry's two import entries at functions that run modal dialogs.
 */
#include "pages/import/import_registration.h"

#include "pages/import/popup_import_view.h"

void RegisterImportPopups(POPUP_REGISTRY& registry)
{
    registry.import = &RunImportPopup;
    registry.importProgress = &RunImportProgress;
}
