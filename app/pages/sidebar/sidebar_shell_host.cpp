/*
 * Answers the side bar controller's questions by passing them on to the back end, the backup
 * manager, the main application object and the popup launcher. The methods keep no state of their
 * own. Where a service is tested and found absent, a query gives a fallback value and a command
 * does nothing, so the controller can go on without null checks. The popup calls run through one
 * macro that, without a launcher, logs the popup's name and returns 0. A build without the
 * launcher header compiles the same methods in that reduced form.
 */
#include "pages/sidebar/sidebar_shell_host.h"

#include "backend/device_info.h"
#include "backend/install_records.h"
#include "backend/ipackage_state_manager.h"
#include "backend/zevr_account.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "backend/zevr_install.h"
#include "backup/backup_manager.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/iako_config.h"
#include "baselib/lumcore/idevice_properties.h"
#include "baselib/lumcore/irk_session.h"
#include "install_model/install_data.h"
#include "pages/framework/modal_counter.h"
#include "pages/framework/page_control.h"
#include "pages/popups/popup_views.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "shell/text_builder.h"
#include "shell/ui_port.h"
#include "ui/shell.h"

#if __has_include("shell/popup_launcher.h")
#include "shell/popup_launcher.h"
// Set by whether the header exists at compile time; the later #if blocks pick the launcher calls
// or their reduced forms, so code that names launcher types must sit behind it.
#define SIDEBAR_HAS_LAUNCHER 1
#else
#define SIDEBAR_HAS_LAUNCHER 0
#endif

namespace
{
// Copies the fields the side bar reads, so out stays usable after the back end's record is gone.
// assign replaces names left in out by an earlier call.
void Copy(const DEVICE_INFO& device, SIDEBAR_DEVICE_INFO& out)
{
    out.displayName = device.displayName;
    out.brandTag = device.brandTag;
    out.brandText = device.brandText;
    out.storageCard = device.storageCard;
    out.connectionKind = device.connectionKind;
    out.missingStorages.assign(device.missingStorages.begin(), device.missingStorages.end());
}

// A popup this build's launcher does not offer.
int NotOffered(const char* name)
{
    // Looks like a popup that ended with result 0, so callers act on it as on a real answer.
    DebugLog({"main", 2, __FILE__}, "The popup \"%s\" is not available in this build.", name);
    return 0;
}

#if SIDEBAR_HAS_LAUNCHER
CPopupLauncher* Launcher()
{
    // Read again at each use and may be null; callers test it before calling through.
    return g_pPopupLauncher;
}
#endif
} // namespace

std::u16string CSideBarShellHost::Translate(const std::u16string& key)
{
    return CMainAppControl::TranslateText(key, 0);
}

std::u16string CSideBarShellHost::FormatSize(int64_t bytes)
{
    std::u16string out;
    return CMainAppControl::FormatSize(out, bytes, 0);
}

bool CSideBarShellHost::GetConfigBool(const char* section, const char* key, bool def)
{
    return CMainAppControl::GetConfigBool(section, key, def);
}

// Fills out when the back end succeeds; on false out is left as the caller had it.
bool CSideBarShellHost::GetConnectedDevice(SIDEBAR_DEVICE_INFO& out)
{
    DEVICE_INFO device;
    if (!ZEVR_GetConnectedDevice(device).Succeeded())
        return false;
    Copy(device, out);
    return true;
}

bool CSideBarShellHost::GetDevice(SIDEBAR_DEVICE_INFO& out)
{
    DEVICE_INFO device;
    if (!ZEVR_GetDevice(device).Succeeded())
        return false;
    Copy(device, out);
    return true;
}

void CSideBarShellHost::GetDriveSpace(SIDEBAR_DRIVE_MAP& free, SIDEBAR_DRIVE_MAP& total)
{
    ZEVR_GetFreeSpaceByDrive(free, 1);
    ZEVR_GetTotalSpaceByDrive(total);
}

bool CSideBarShellHost::IsWorkingDirWritable()
{
    return ZEVR_WorkingDirWritable() != 0;
}

bool CSideBarShellHost::IsQuenlo()
{
    return ZEVR_IsQuenlo();
}

void CSideBarShellHost::ReregisterDevice()
{
    // The back end registers a device again on its own at the next connect.
    DebugLog({"main", 3, __FILE__}, "Device registration requested again.");
}

void CSideBarShellHost::DetachDeviceVolume()
{
    ZEVR_DetachDeviceVolume();
}

std::u16string CSideBarShellHost::GetProductDownloadUrl(const std::u16string& brand)
{
    AUTOGCOM<IRK_SESSION> session;
    if (!session)
        return std::u16string();
    return session->GetProductDownloadUrl(WSTRING(u"pellora"), WSTRING(brand.c_str())).c_str();
}

bool CSideBarShellHost::GetBoughtPackageNames(std::vector<std::u16string>& names)
{
    // Cleared first, so that false leaves an empty list instead of names from an earlier call.
    names.clear();
    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    // A null manager means that no package-state layer exists. That differs from true with an
    // empty list, where the layer exists and reports nothing bought.
    if (manager == nullptr)
        return false;
    std::list<std::u16string> bought;
    manager->GetBoughtPackages(bought);
    names.assign(bought.begin(), bought.end());
    return true;
}

void CSideBarShellHost::SyncCatalogWithTracklog()
{
    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    if (manager != nullptr)
        manager->SyncCatalogWithTracklog();
}

bool CSideBarShellHost::DeviceOffersLogUpload()
{
    AUTOGCOM<IAKO_CONFIG> config;
    // The order matters: the object must exist, then be loaded, before its features are asked. One
    // of the two features is enough.
    return config && config->IsLoaded() &&
           (config->HasFeature(IAKO_CONFIG::FEATURE_LOG_UPLOAD) || config->HasFeature(IAKO_CONFIG::FEATURE_TRACK_LOG));
}

bool CSideBarShellHost::GetUploadConsent()
{
    AUTOGCOM<IDEVICE_PROPERTIES> properties;
    return properties && properties->GetUploadConsent().GetBool();
}

void CSideBarShellHost::SetUploadConsent(bool on)
{
    AUTOGCOM<IDEVICE_PROPERTIES> properties;
    if (properties)
        properties->GetUploadConsent().SetBoolAndNotify(on);
}

namespace
{
std::u16string EngineKey()
{
    // Shared by the reader and the writer below, so that both use the same key; the literal serves
    // when the configuration names none.
    return CMainAppControl::GetConfigString("registry", "regpath_engine_full",
                                            u"Software\\Quorvex\\engine\\");
}
} // namespace

uint32_t CSideBarShellHost::GetAskUploadLogs()
{
    // A missing value asks.
    DWORD value = 1;
    // Without a registry object the preset 1 is returned, so the upload question stays switched
    // on.
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->GetDWORD(EngineKey().c_str(), u"ask_for_upload_logs", &value);
    return value;
}

void CSideBarShellHost::SetAskUploadLogs(uint32_t value)
{
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->SetDWORD(EngineKey().c_str(), u"ask_for_upload_logs", value);
}

bool CSideBarShellHost::IsReconnectingDevice()
{
    CBackupManager* manager = CBackupManager::GetInstance();
    return manager != nullptr && manager->IsReconnectingDevice();
}

bool CSideBarShellHost::HasNoBackups()
{
    CBackupManager* manager = CBackupManager::GetInstance();
    // False without a manager as well, so RecommendBackup then shows no recommendation; false
    // therefore does not prove that a backup exists.
    return manager != nullptr && manager->HasNoBackups();
}

bool CSideBarShellHost::CheckBackupSpace()
{
    CBackupManager* manager = CBackupManager::GetInstance();
    // A missing manager reads as too little space, which keeps RecommendBackup from opening the
    // wizard.
    return manager != nullptr && manager->CheckBackupSpace();
}

bool CSideBarShellHost::BuildItemModel(bool& built, bool& hasRegions)
{
    // On this path built and hasRegions are not written, so a caller must test the result before
    // reading them.
    if (g_InstallData == nullptr)
        return false;
    g_InstallData->BuildItemModel();
    // Before the collection is handed over nothing is built; the model tells
    // again once it is.
    built = g_InstallData->GetItemsReady();
    // Regions are asked for once the items are ready; before that hasRegions is false, which means
    // not yet known rather than none.
    hasRegions = built && !g_InstallData->GetRegions(true).empty();
    return true;
}

bool CSideBarShellHost::GetDeviceConnected()
{
    // The main application object is tested here and in the flag methods that follow: without it a
    // getter gives false and a setter does nothing.
    return g_pMainAppControl != nullptr && g_pMainAppControl->GetDeviceConnected();
}

void CSideBarShellHost::SetDeviceConnected(bool connected)
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetDeviceConnected(connected);
}

void CSideBarShellHost::SetDeviceInfoReady()
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetDeviceInfoReady();
}

bool CSideBarShellHost::GetInitialBackup()
{
    // False without the main object stops OnBackupRecommended before it queues.
    return g_pMainAppControl != nullptr && g_pMainAppControl->GetInitialBackup();
}

void CSideBarShellHost::SetInitialBackup(bool armed)
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetInitialBackup(armed);
}

bool CSideBarShellHost::IsSdWarningSuppressed()
{
    return g_pMainAppControl != nullptr && g_pMainAppControl->GetSdWarningDoNotBotherMeAgain();
}

void CSideBarShellHost::SetSdWarningSuppressed(bool on)
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetSdWarningDoNotBotherMeAgain(on);
}

bool CSideBarShellHost::IsBackupWarningSuppressed()
{
    return g_pMainAppControl != nullptr && g_pMainAppControl->GetBackupDoNotBotherMeAgain();
}

void CSideBarShellHost::SetBackupWarningSuppressed(bool on)
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetBackupDoNotBotherMeAgain(on);
}

void CSideBarShellHost::CheckDirectoryMove(int kind, const std::u16string& folder)
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->CheckDirectoryMove(kind, folder);
}

std::u16string CSideBarShellHost::GetRuntimeDir()
{
    return CMainAppControl::GetRuntimeDir();
}

std::u16string CSideBarShellHost::GetStartupSkinFile()
{
    return g_pMainAppControl != nullptr ? g_pMainAppControl->GetStartupSkinFile() : std::u16string();
}

bool CSideBarShellHost::FileExists(const std::u16string& path)
{
    return CMainSupport::FileExists(path);
}

void CSideBarShellHost::SwitchSkin(const std::u16string& file)
{
    // A device of a brand with a look of its own left it loaded: the frame loads the given look over it.
    GetUiPort().SwitchSkin(file);
}

bool CSideBarShellHost::TakeUrlToOpen(std::u16string& url)
{
    return CPageControl::GetMainAppControl()->TakeUrlToOpen(url);
}

std::u16string CSideBarShellHost::GetPostInstallInstruction()
{
    return TextBuilder::GetPostInstallInstruction();
}

int CSideBarShellHost::ShowInfoMessage(const std::u16string& title, const std::u16string& text, bool links,
                                       bool closeOnDisconnect)
{
    return CMainAppControl::ShowInfoMessage(title, text, links, closeOnDisconnect);
}

int CSideBarShellHost::ShowWarningMessage(const std::u16string& title, const std::u16string& text)
{
    return CMainAppControl::ShowWarningMessage(title, text);
}

int CSideBarShellHost::ShowErrorMessage(const std::u16string& title, const std::u16string& text)
{
    return CMainAppControl::ShowErrorMessage(title, text);
}

int CSideBarShellHost::ShowMessageWithCheckbox(int severity, const std::u16string& title,
                                               const std::u16string& text, int buttons,
                                               bool closeOnDisconnect, const std::u16string& checkText,
                                               bool& checked, const SIDEBAR_BUTTON_TEXTS& buttonTexts)
{
    return CMainAppControl::ShowMessageWithCheckbox(severity, title, text, buttons, closeOnDisconnect,
                                                    checkText, checked, buttonTexts);
}

void CSideBarShellHost::Restart()
{
    CMainAppControl::RequestRestart();
}

void CSideBarShellHost::OpenExternalUrl(const std::u16string& url)
{
    // The opener refuses anything but http and https.
    if (!OpenUrlInBrowser(url.c_str()))
        DebugLog({"main", 2, __FILE__}, "Refused to open an address outside the browser's schemes.");
}

SIDEBAR_VINDOP_SOURCE CSideBarShellHost::GetVinDopSource()
{
    SIDEBAR_VINDOP_SOURCE source;
    // Both records are read from one copy, so server and device data belong to the same connection
    // state.
    const _DEVICECONNACTION_DATA connection = ZEVR_GetDeviceConnectionCopy();
    if (connection.pDeviceTO)
    {
        // The flag keeps a record with an empty number apart from no record; RunVinDopCheck looks
        // at the flag, not the number, before it fires an answer.
        source.hasServerRecord = true;
        source.serverVin = connection.pDeviceTO->vin.c_str();
        source.purchaseDate = connection.pDeviceTO->purchaseDate;
    }
    if (connection.pDevice)
    {
        source.hasDeviceRecord = true;
        source.deviceVin = connection.pDevice->vin.c_str();
    }
    return source;
}

int CSideBarShellHost::RunVinDopPopup(VINDOP_VALUES& values)
{
    // The leading :: is needed: inside the class the plain name would find this method, not the
    // free function.
    return ::RunVinDopPopup(AfxGetMainWnd(), values);
}

void CSideBarShellHost::RedrawMainWindow()
{
    if (CWnd* main = AfxGetMainWnd())
    {
        // RDW_UPDATENOW paints before the call returns, and RDW_ERASE clears the background first,
        // so the area under the closed popup is redrawn before the next box opens.
        main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        main->UpdateWindow();
    }
}

// RunVinDopCheck asks this after both popups of its loop and returns on true; either a waiting
// close or a posted quit is enough.
bool CSideBarShellHost::IsClosePending()
{
    // A posted quit ends every popup at once: one shown again would end at once too, for ever.
    return CModalCounter::IsClosePending() || IsQuitPending();
}

void CSideBarShellHost::SetForceExit()
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetForceExit();
}

void CSideBarShellHost::FireVinDopAnswer(const std::u16string& vin, int64_t date)
{
    // The heap number belongs to the event's receiver.
    ZEVR_FireEvent2(nullptr, ZEV_EVENT_VINDOP_ANSWER, reinterpret_cast<intptr_t>(new WSTRING(vin.c_str())),
                    uintptr_t(date));
}

#if SIDEBAR_HAS_LAUNCHER
bool CSideBarShellHost::SwitchToView(int viewId, bool deviceConnected, int mode, bool force)
{
    return Launcher() != nullptr && Launcher()->SwitchToView(viewId, deviceConnected, mode, force);
}
void CSideBarShellHost::CloseUI(bool synchronous)
{
    if (Launcher() != nullptr)
        Launcher()->CloseUI(synchronous);
}
// Holds the whole return statement, so nothing after it in a method runs. Commas are allowed in
// the first argument because they stand inside the call's own parentheses. The call is evaluated
// when a launcher exists; otherwise the name is logged and the result is 0.
#define SIDEBAR_LAUNCH(call, name) return Launcher() != nullptr ? Launcher()->call : NotOffered(name)
#else
bool CSideBarShellHost::SwitchToView(int, bool, int, bool)
{
    return false;
}
void CSideBarShellHost::CloseUI(bool) {}
// The call argument is thrown away by the preprocessor, so the launcher's class and methods need
// not be declared in this build.
#define SIDEBAR_LAUNCH(call, name) return NotOffered(name)
#endif

int CSideBarShellHost::ShowErrorReport(const ZEVSTATUS& status, const std::u16string& message)
{
    // The launcher takes the message first and the status by address, the reverse of this
    // interface's order; the status must live until the call returns.
    SIDEBAR_LAUNCH(ShowErrorReport(message, &status), "Error report");
}
int CSideBarShellHost::ShowIssueReport(const ZEVSTATUS& status)
{
    SIDEBAR_LAUNCH(ShowIssueReport(&status), "Issue report");
}
int CSideBarShellHost::ShowChangeDir(int mode)
{
    SIDEBAR_LAUNCH(ShowChangeDir(mode), "Working folder");
}
int CSideBarShellHost::ShowChangeDirProgress(const std::u16string& folder, int mode)
{
    SIDEBAR_LAUNCH(ShowChangeDirProgress(folder, mode), "Folder move");
}
int CSideBarShellHost::ShowCleanExpired(const std::list<uint32_t>& expired)
{
    SIDEBAR_LAUNCH(ShowCleanExpired(expired), "Expired content");
}
int CSideBarShellHost::ShowRootSwUpdate(const ROOTSW_UPDATE_REQUEST& request)
{
    SIDEBAR_LAUNCH(ShowRootSwUpdate(request), "System files update");
}
int CSideBarShellHost::ShowSelfUpdate(const SELF_UPDATE_REQUEST* request)
{
    // The pointer goes on as an integer word; a null request is passed on too.
    SIDEBAR_LAUNCH(ShowSelfUpdate(reinterpret_cast<intptr_t>(request), 0), "Self-update");
}
int CSideBarShellHost::AskSelfUpdate(bool mandatory)
{
    SIDEBAR_LAUNCH(AskSelfUpdate(mandatory), "Self-update question");
}
int CSideBarShellHost::ShowHistory()
{
    SIDEBAR_LAUNCH(ShowHistory(), "History");
}
int CSideBarShellHost::ShowAbout()
{
    SIDEBAR_LAUNCH(ShowAbout(), "About");
}
int CSideBarShellHost::ShowEula(int mode)
{
    SIDEBAR_LAUNCH(ShowEula(mode), "Licence");
}
int CSideBarShellHost::ShowSwUpdatePage()
{
    SIDEBAR_LAUNCH(ShowSwUpdatePage(), "System update");
}
int CSideBarShellHost::ShowInstallWizard(int mode)
{
    SIDEBAR_LAUNCH(ShowInstallWizard(mode), "Install wizard");
}
int CSideBarShellHost::ShowInstallAdvanced()
{
    SIDEBAR_LAUNCH(ShowInstallAdvanced(), "Advanced install");
}
int CSideBarShellHost::StartInstall()
{
    SIDEBAR_LAUNCH(StartInstall(), "Install");
}
int CSideBarShellHost::AskMakeBackup()
{
    // RunImport reads 0 as cancel and 1 as backup first, so a missing launcher stops the import.
    SIDEBAR_LAUNCH(AskMakeBackup(), "Make backup");
}
int CSideBarShellHost::ShowBackupWizard(int mode)
{
    SIDEBAR_LAUNCH(ShowPopupBackupWizard(mode), "Backup wizard");
}
int CSideBarShellHost::ShowImport(int mode, bool checkBackupSpace, const std::u16string& folder,
                                  const std::list<std::u16string>& files)
{
#if SIDEBAR_HAS_LAUNCHER
    // Gathers the arguments into the launcher's record. That type is named here outside the macro,
    // so the macro alone would not hide it from a build without the launcher; hence the #if.
    IMPORT_REQUEST request;
    request.mode = mode;
    request.checkBackupSpace = checkBackupSpace;
    request.folder = folder;
    request.files = files;
    SIDEBAR_LAUNCH(ShowPopupImport(request), "Import");
#else
    return NotOffered("Import");
#endif
}
#undef SIDEBAR_LAUNCH
