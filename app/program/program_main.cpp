#include "program/program_main.h"

#include "program/close_signals.h"

#include "backup/backup_shell_hooks.h"
#include "pages/backup/backup_view.h"
#include "pages/device/device_contents_view.h"
#include "pages/extras/extras_view.h"
#include "pages/sidebar/sidebar_page.h"
#include "pages/simple_updates/updates_simple_view.h"
#include "pages/transfer/transfer_view.h"
#include "pages/web/web_view.h"
#include "program/runtime_folder.h"
#include "shell/vellicor_app.h"

int RunProgram(int argc, char** argv)
{
    // Before anything reads a file of the runtime folder.
    UseRuntimeFolder();
    // The one application object, made before anything else of the start. It
    // is never destroyed: the Qt application it owns must not be torn down
    // during the process's exit.
    static CVellicorApp* const app = new CVellicorApp();
    InstallMessageBox();
    InstallBackupShellHooks();
    // The pages built so far take their views' places before the frame is made.
    RegisterSideBarPage();
    RegisterDeviceContentsPage();
    RegisterSimpleUpdatesPage();
    RegisterBackupPage();
    RegisterTransferPage();
    RegisterWebPages();
    RegisterExtrasPage();
    app->SetCommandLine(argc, argv);
    // The session's end ends the program through the frame's close.
    InstallCloseSignals(&EndProgramInOrder);
    const int code = app->WinMain();
    RemoveCloseSignals();
    return code;
}
