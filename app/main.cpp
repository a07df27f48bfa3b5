#include "backup/backup_shell_hooks.h"
#include "pages/backup/backup_view.h"
#include "pages/device/device_contents_view.h"
#include "pages/extras/extras_view.h"
#include "pages/sidebar/sidebar_page.h"
#include "shell/vellicor_app.h"

// The one application object; its guard probes the instance locks before main
// runs. It is never destroyed: the Qt application it owns must not be torn
// down during the process's exit.
CVellicorApp& theApp = *new CVellicorApp();

int main(int argc, char** argv)
{
    InstallPlainMessageBox();
    InstallBackupShellHooks();
    // The pages built so far take their views' places before the frame is made.
    RegisterSideBarPage();
    RegisterDeviceContentsPage();
    RegisterBackupPage();
    RegisterExtrasPage();
    theApp.SetCommandLine(argc, argv);
    return theApp.WinMain();
}
