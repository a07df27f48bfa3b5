/*
 * Fills the launcher's registry with functions that build an install page on the stack, attach its
 * controller to the page's view and run it modally, handing DoModal's result back as an int;
 * package details goes through a static Show instead.
 */
#include "pages/install/install_registration.h"

#include "pages/install/install_advanced_control.h"
#include "pages/install/install_advanced_view.h"
#include "pages/install/install_details_view.h"
#include "pages/install/install_more_control.h"
#include "pages/install/install_more_view.h"
#include "pages/install/install_sw_update_control.h"
#include "pages/install/install_sw_update_view.h"

void RegisterInstallPopups(POPUP_REGISTRY& registry)
{
    registry.packageDetails = [](uint32_t handle, IView* caller)
    { return CAdvancedDetailsView::Show(handle, caller); };
    registry.installAdvanced = []
    {
        CInstallAdvancedView page;
        new InstallAdvancedControl(page.GetView()); // the view owns it
        return int(page.DoModal());
    };
    registry.installWizard = [](CWnd* owner, int mode)
    {
        CInstallMoreView page(owner);
        new InstallMoreControl(page.GetView(), mode); // the view owns it
        return int(page.DoModal());
    };
    registry.swUpdatePage = [](CWnd* owner)
    {
        CInstallSWUpdateView page(owner);
        // The controller has to exist before DoModal: the dialog's OnInitDialog calls
        // OnViewCreated on it, which fills the page.
        new InstallSWUpdateControl(page.GetView()); // the view owns it
        return int(page.DoModal());
    };
}
