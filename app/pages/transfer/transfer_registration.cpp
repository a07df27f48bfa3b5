/*
 * Points the launcher registry's filter slot at this page's popup function.
 */
#include "pages/transfer/transfer_registration.h"

#include "pages/transfer/transfer_filter_popup.h"

void RegisterTransferPopups(POPUP_REGISTRY& registry)
{
    registry.transferFilter = &RunFilterPopup;
}
