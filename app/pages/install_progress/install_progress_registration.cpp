/*
 * Fills the registry with callables that build a window and its controller on demand, run it
 * modally and return its result as an int, or call straight into the model or page function.
 */
#include "pages/install_progress/install_progress_registration.h"

#include "install_model/install_data.h"
#include "pages/install_progress/install_progress_control.h"
#include "pages/install_progress/install_progress_view.h"
#include "pages/install_progress/popup_retry.h"
#include "pages/install_progress/popup_retry_control.h"
#include "pages/install_progress/rootsw_progress_view.h"

void RegisterInstallProgressPopups(POPUP_REGISTRY& registry)
{
    registry.installProgress = []
    {
        CInstallProgressView page(nullptr);
        // Must come before DoModal, because OnInitDialog starts the controller and calls its
        // OnViewCreated.
        new InstallProgressControl(page.GetView()); // the view owns it
        return int(page.DoModal());
    };
    registry.installCancelled = []
    {
        if (g_InstallData != nullptr)
            g_InstallData->CheckQuenloBehaviorOnce();
    };
    registry.retryDownload = [](CWnd* owner)
    {
        CPopupRetry popup(owner);
        new PopupRetryControl(popup.GetView()); // the view owns it
        return int(popup.DoModal());
    };
    registry.rootSwUpdate = &RunRootSwUpdatePage;
}
