// The popups' windows on the modal dialog base, and what the launcher calls to
// run each with its controller. Each window routes its buttons to its
// controller and keeps only its own look; the decisions are the controllers'.
// One header per popup family; this one gathers them for the launcher.
#pragma once

#include <functional>

#include "pages/framework/modal_dialog.h"
#include "pages/popups/popup_about_view.h"
#include "pages/popups/popup_alert_view.h"
#include "pages/popups/popup_clean_expired_view.h"
#include "pages/popups/popup_eula_view.h"
#include "pages/popups/popup_history_view.h"
#include "pages/popups/popup_report_views.h"
#include "pages/popups/popup_self_update_view.h"
#include "pages/popups/popup_vindop_view.h"

// Called with each of these popups once its window is up and its controller
// started, with its name ("eula", "selfupdate", "about", "errorreport", "vindop", "cleanexpired", "history",
// "issuereport"); tests end the popup or save its picture there.
void SetPopupShownHook(std::function<void(CMyModalDialog& popup, const char* name)> hook);
