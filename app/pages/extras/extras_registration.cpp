/*
 * Stores the run functions of both popups in the given registry, opening neither.
 */
#include "pages/extras/extras_registration.h"

#include "pages/extras/contacts_popup.h"
#include "pages/extras/partner_popup.h"

void RegisterExtrasPopups(POPUP_REGISTRY& registry)
{
    registry.contacts = &RunContactsPopup;
    registry.partner = &RunPartnerPopup;
}
