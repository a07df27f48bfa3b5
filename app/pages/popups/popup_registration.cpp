/*
 * Fills a registry with the popups' run functions, so that whoever holds it can open a popup
 * through a pointer without including its view header. Each function's signature must fit its
 * field.
 */
#include "pages/popups/popup_registration.h"

#include "pages/popups/popup_about_view.h"
#include "pages/popups/popup_clean_expired_view.h"
#include "pages/popups/popup_eula_view.h"
#include "pages/popups/popup_history_view.h"
#include "pages/popups/popup_report_views.h"
#include "pages/popups/popup_self_update_view.h"

void RegisterPopups(POPUP_REGISTRY& registry)
{
    registry.about = &RunAboutPopup;
    registry.errorReport = &RunErrorReportPopup;
    registry.issueReport = &RunIssueReportPopup;
    registry.eula = &RunEulaPopup;
    registry.history = &RunHistoryPopup;
    registry.selfUpdate = &RunSelfUpdatePopup;
    registry.cleanExpired = &RunCleanExpiredPopup;
}
