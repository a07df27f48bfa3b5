/*
 * Passes each question of the settings pages on to the shell, the localisation, the backup manager
 * or the back end, and keeps no state of its own. Targets reached through a pointer are fetched
 * again at each call and not stored. Where such a pointer is checked and found null, the method
 * returns a fallback or does nothing. The order of steps matters in two places: a language is set
 * before its change is announced, and the forced exit is marked before the UI is closed.
 */
#include "pages/settings/settings_port.h"

#include "backend/ipackage_state_manager.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "backend/zevr_extras.h"
#include "backend/zevr_folders.h"
#include "backend/zevr_install.h"
#include "backup/backup_manager.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/idevice_properties.h"
#include "baselib/lumcore/idownload_manager.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "shell/popup_launcher.h"

namespace
{
IPackageStateManager* PackageStates()
{
    // The pointer starts null, so it stays null when the back end sets nothing; each caller tests
    // for that.
    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    return manager;
}
} // namespace

std::u16string SETTINGS_PORT::TranslateText(const std::u16string& key)
{
    // The text is copied, so the caller does not depend on how long the shell keeps its own. A
    // null result gives the key back, and the page then shows the key itself.
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

bool SETTINGS_PORT::GetConfigBool(const char* section, const char* key, bool def)
{
    return g_pMainSupport != nullptr ? g_pMainSupport->GetConfigBool(section, key, def) : def;
}

int SETTINGS_PORT::GetConfigInt(const char* section, const char* key, int def)
{
    return g_pMainSupport != nullptr ? g_pMainSupport->GetConfigInt(section, key, def) : def;
}

bool SETTINGS_PORT::GetShowStatusline()
{
    return CMainAppControl::GetShowStatusline();
}
void SETTINGS_PORT::SetShowStatusline(bool on)
{
    CMainAppControl::SetShowStatusline(on);
}
bool SETTINGS_PORT::GetShowTooltips()
{
    return CMainAppControl::GetShowTooltips();
}
void SETTINGS_PORT::SetShowTooltips(bool on)
{
    CMainAppControl::SetShowTooltips(on);
}
bool SETTINGS_PORT::GetKeepCache()
{
    return CMainAppControl::GetKeepCache();
}
void SETTINGS_PORT::SetKeepCache(bool on)
{
    CMainAppControl::SetKeepCache(on);
}
bool SETTINGS_PORT::GetUseUpdateDisc()
{
    return CMainAppControl::GetUseUpdateDisc();
}
void SETTINGS_PORT::SetUseUpdateDisc(bool on)
{
    CMainAppControl::SetUseUpdateDisc(on);
}

void SETTINGS_PORT::ReadUserSetting(const char16_t* name, uint32_t& value)
{
    CMainAppControl::ReadUserSetting(name, value);
}

void SETTINGS_PORT::SetUserSetting(const char16_t* name, uint32_t value)
{
    CMainAppControl::SetUserSetting(name, value);
}

std::vector<SETTINGS_LANGUAGE> SETTINGS_PORT::GetLanguages()
{
    std::vector<SETTINGS_LANGUAGE> out;
    Localization& localization = Localization::GetInstance();
    const LanguagePack* active = localization.GetActiveLocalization();
    for (const auto& [key, pack] : localization.GetPacks())
    {
        // An entry without a pack is left out, so the list can be shorter than the map. The active
        // pack is found by its address and not by its lcid; with no active localisation the
        // address is null and no entry is marked.
        if (pack)
            out.push_back({pack->name, pack->lcid, pack.get() == active});
    }
    return out;
}

int SETTINGS_PORT::GetLanguageId()
{
    return Localization::GetInstance().GetLanguageId();
}

void SETTINGS_PORT::ChangeLanguage(int lcid)
{
    // The switch has to come before the announcement: a window that translates its texts again on
    // hearing of the change would otherwise fetch the old language.
    Localization::GetInstance().SetLanguage(lcid);
    CMainAppControl::OnLanguageChanged();
}

bool SETTINGS_PORT::IsOperationInProgress()
{
    IPackageStateManager* manager = PackageStates();
    return manager != nullptr && manager->IsOperationInProgress();
}

bool SETTINGS_PORT::IsInstallInProgress()
{
    IPackageStateManager* manager = PackageStates();
    return manager != nullptr && manager->IsInstallInProgress();
}

bool SETTINGS_PORT::IsRestoreRunning()
{
    CBackupManager* backups = CBackupManager::GetInstance();
    return backups != nullptr && backups->IsRestoreRunning();
}

bool SETTINGS_PORT::IsBackupRunning()
{
    CBackupManager* backups = CBackupManager::GetInstance();
    return backups != nullptr && backups->IsBackupRunning();
}

bool SETTINGS_PORT::IsDownloadManagerBusy()
{
    AUTOGCOM<IDOWNLOAD_MANAGER> downloads;
    return downloads && downloads->IsBusy();
}

void SETTINGS_PORT::SetDiscardCache(bool discard)
{
    if (IPackageStateManager* manager = PackageStates())
        manager->SetDiscardCache(discard);
}

ZEVSTATUS SETTINGS_PORT::ClearDownloadCache()
{
    IPackageStateManager* manager = PackageStates();
    // Unlike the void calls beside it, this one reports a missing manager, so a caller that tests
    // the status does not take an untouched cache for a cleared one.
    return manager != nullptr ? manager->ClearDownloadCache() : ZEVSTATUS(ZEVSTATUS_SYSTEM_ENOT_IMPLEMENTED);
}

void SETTINGS_PORT::SyncCatalogWithTracklog()
{
    if (IPackageStateManager* manager = PackageStates())
        manager->SyncCatalogWithTracklog();
}

bool SETTINGS_PORT::GetTracklogConsent()
{
    AUTOGCOM<IDEVICE_PROPERTIES> properties;
    return properties && properties->GetTracklogConsent().GetBool();
}

void SETTINGS_PORT::SetTracklogConsent(bool on)
{
    AUTOGCOM<IDEVICE_PROPERTIES> properties;
    if (properties)
        properties->GetTracklogConsent().SetBoolAndNotify(on);
}

void SETTINGS_PORT::UploadLogs()
{
    ZEVR_UploadLogs();
}

int SETTINGS_PORT::ShowInfoMessage(const std::u16string& caption, const std::u16string& text)
{
    return CMainAppControl::ShowInfoMessage(caption, text);
}

int SETTINGS_PORT::ShowWarningMessage(const std::u16string& caption, const std::u16string& text)
{
    return CMainAppControl::ShowWarningMessage(caption, text);
}

int SETTINGS_PORT::ShowErrorMessage(const std::u16string& caption, const std::u16string& text)
{
    return CMainAppControl::ShowErrorMessage(caption, text);
}

std::u16string SETTINGS_PORT::GetWorkingDir()
{
    std::u16string folder;
    ZEVR_GetWorkingDir(folder);
    return folder;
}

std::u16string SETTINGS_PORT::GetBackupDir()
{
    std::u16string folder;
    ZEVR_GetBackupDir(folder);
    return folder;
}

void SETTINGS_PORT::SetBackupDir(const std::u16string& target)
{
    ZEVR_SetBackupDir(target);
}

bool SETTINGS_PORT::IsQuenlo()
{
    return ZEVR_IsQuenlo();
}

void SETTINGS_PORT::CheckDirectoryMove(int kind, const std::u16string& target)
{
    // Nothing is returned from here because the answer comes as an event; while the controller
    // pointer is null nothing is asked.
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->CheckDirectoryMove(kind, target);
}

int SETTINGS_PORT::ShowChangeDirProgress(const std::u16string& target, int kind)
{
    // Zero is also the result when there is no launcher and so no popup. The arguments are target
    // then kind, the reverse of CheckDirectoryMove.
    return g_pPopupLauncher != nullptr ? g_pPopupLauncher->ShowChangeDirProgress(target, kind) : 0;
}

ZEVSTATUS SETTINGS_PORT::MoveWorkingDirectory(const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion)
{
    return ZEVR_MoveWorkingDirectory(target, completion);
}

ZEVSTATUS SETTINGS_PORT::MoveBackupDirectory(const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion)
{
    return ZEVR_MoveBackupDirectory(target, completion);
}

std::u16string SETTINGS_PORT::GetActivePackPath()
{
    const LanguagePack* pack = Localization::GetInstance().GetActiveLocalization();
    // The path is copied, so it stays usable after ReloadLanguagePacks has dropped the packs.
    return pack != nullptr ? pack->zipPath : std::u16string();
}

void SETTINGS_PORT::ReloadLanguagePacks()
{
    CMainAppControl::ClearTranslationCache();
}

void SETTINGS_PORT::FireEvent(uint32_t id, intptr_t first)
{
    ZEVR_FireEvent(nullptr, id, first, nullptr);
}

void SETTINGS_PORT::ExitProgram()
{
    // The flag is set first so that the close that follows already finds it. The two pointers are
    // tested separately: with only the launcher present, the UI is still closed.
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetForceExit();
    if (g_pPopupLauncher != nullptr)
        g_pPopupLauncher->CloseUI(false);
}

SETTINGS_PORT& SETTINGS_PORT::Default()
{
    // Made at the first call; C++ guarantees a single object even when two threads get here at
    // once. The class has no data members, so sharing it carries nothing from one caller to
    // another.
    static SETTINGS_PORT port;
    return port;
}
