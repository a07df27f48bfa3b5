#include "program/program_main.h"

#include "program/close_signals.h"

#include "backup/backup_shell_hooks.h"
#include "install_model/install_model_registration.h"
#include "pages/backup/backup_view.h"
#include "pages/device/device_contents_view.h"
#include "pages/extras/extras_registration.h"
#include "pages/extras/extras_view.h"
#include "pages/import/import_registration.h"
#include "pages/install/install_registration.h"
#include "pages/install_progress/install_progress_registration.h"
#include "pages/popups/popup_registration.h"
#include "pages/settings/settings_registration.h"
#include "pages/settings/settings_view.h"
#include "pages/sidebar/frame_bars_registration.h"
#include "pages/sidebar/sidebar_page.h"
#include "pages/simple_updates/updates_simple_view.h"
#include "pages/transfer/transfer_registration.h"
#include "pages/transfer/transfer_view.h"
#include "pages/web/web_view.h"
#include "pages/framework/page_view_base.h"
#include "program/runtime_folder.h"
#include "shell/frame_bars.h"
#include "shell/popup_launcher.h"
#include "shell/popup_registry.h"
#include "shell/ui_port.h"
#include "shell/vellicor_app.h"

namespace
{
// Files dropped on a page go to the import popup. It opens once the drop has
// returned: the window system waits for the drop's end, and the import runs in
// a modal loop of its own.
int ImportDroppedFiles(int mode, bool checkSpace, const std::u16string& folder,
                       const std::vector<std::u16string>& files)
{
    IMPORT_REQUEST request;
    request.mode = mode;
    request.checkBackupSpace = checkSpace;
    request.folder = folder;
    request.files.assign(files.begin(), files.end());
    GetUiPort().PostToUiThread(
        [request]
        {
            if (g_pPopupLauncher != nullptr)
                g_pPopupLauncher->ShowPopupImport(request);
        });
    return 0;
}

// The devices this back end serves (folder trees) carry no signed contents.
bool NoSignedContents()
{
    return false;
}
} // namespace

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
    PAGE_DROP_SERVICES drops;
    drops.deviceHasSignedContents = &NoSignedContents;
    drops.showPopupImport = &ImportDroppedFiles;
    CPageViewBase::SetDropServices(drops);
    // The pages built so far take their views' places before the frame is made.
    RegisterSideBarPage();
    RegisterDeviceContentsPage();
    RegisterSimpleUpdatesPage();
    RegisterBackupPage();
    RegisterTransferPage();
    RegisterWebPages();
    RegisterExtrasPage();
    RegisterSettingsPage();
    // Each family's popups and wizard pages take their places in the launcher's registry.
    POPUP_REGISTRY& popups = GetPopupRegistry();
    RegisterInstallPopups(popups);
    RegisterInstallProgressPopups(popups);
    RegisterPopups(popups);
    RegisterExtrasPopups(popups);
    RegisterImportPopups(popups);
    RegisterSettingsPopups(popups);
    RegisterTransferPopups(popups);
    // The main frame's bars, and what the install model does at the end.
    RegisterFrameBars(GetFrameBars());
    RegisterInstallModelExitSteps();
    app->SetCommandLine(argc, argv);
    // The session's end ends the program through the frame's close.
    InstallCloseSignals(&EndProgramInOrder);
    const int code = app->WinMain();
    RemoveCloseSignals();
    return code;
}
