// SETTINGS_PORT: what the settings pages and the folder popups ask of the
// shell and the back end, behind one interface so their tests script the
// answers. The default port forwards to the document's controller, the
// localisation, the backup manager and the back end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/callbacks/zev_functor.h"
#include "baselib/status/zevstatus.h"

struct SETTINGS_LANGUAGE
{
    std::u16string name;
    int lcid = 0;
    bool active = false;
};

class SETTINGS_PORT
{
public:
    virtual ~SETTINGS_PORT() = default;

    virtual std::u16string TranslateText(const std::u16string& key);
    virtual bool GetConfigBool(const char* section, const char* key, bool def);
    virtual int GetConfigInt(const char* section, const char* key, int def);

    // User settings under the settings key.
    virtual bool GetShowStatusline();
    virtual void SetShowStatusline(bool on);
    virtual bool GetShowTooltips();
    virtual void SetShowTooltips(bool on);
    virtual bool GetKeepCache();
    virtual void SetKeepCache(bool on);
    virtual bool GetUseUpdateDisc();
    virtual void SetUseUpdateDisc(bool on);
    virtual void ReadUserSetting(const char16_t* name, uint32_t& value);
    virtual void SetUserSetting(const char16_t* name, uint32_t value);

    // The language packs in the localisation's order; the registry's language.
    virtual std::vector<SETTINGS_LANGUAGE> GetLanguages();
    virtual int GetLanguageId();
    // Makes the language active and tells every window (ZEV_EVENT_LANGUAGE_CHANGED).
    virtual void ChangeLanguage(int lcid);

    // Busy queries.
    virtual bool IsOperationInProgress();
    virtual bool IsInstallInProgress();
    virtual bool IsRestoreRunning();
    virtual bool IsBackupRunning();
    virtual bool IsDownloadManagerBusy();

    // The package-state manager.
    virtual void SetDiscardCache(bool discard);
    virtual ZEVSTATUS ClearDownloadCache();
    virtual void SyncCatalogWithTracklog();

    // The track-log consent of the device properties.
    virtual bool GetTracklogConsent();
    virtual void SetTracklogConsent(bool on);
    virtual void UploadLogs();

    virtual int ShowInfoMessage(const std::u16string& caption, const std::u16string& text);
    virtual int ShowWarningMessage(const std::u16string& caption, const std::u16string& text);
    virtual int ShowErrorMessage(const std::u16string& caption, const std::u16string& text);

    // Folders.
    virtual std::u16string GetWorkingDir();
    virtual std::u16string GetBackupDir();
    virtual void SetBackupDir(const std::u16string& target);
    virtual bool IsQuenlo();
    // Answered by ZEV_EVENT_DIR_MOVE_TARGET_OK or ZEV_EVENT_DIR_MOVE_CHECK_FAILED.
    virtual void CheckDirectoryMove(int kind, const std::u16string& target);
    // The folder-move progress popup (kind 0 working, 1 backup); its result.
    virtual int ShowChangeDirProgress(const std::u16string& target, int kind);
    // The caller keeps the completion; the back end calls it exactly once.
    virtual ZEVSTATUS MoveWorkingDirectory(const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion);
    virtual ZEVSTATUS MoveBackupDirectory(const char16_t* target, ZEV_COMPLETION_FUNCTOR* completion);
    // The file the active language pack was read from; empty when none.
    virtual std::u16string GetActivePackPath();
    // Forgets the loaded packs; the next translation loads them again.
    virtual void ReloadLanguagePacks();

    // ZEVR_FireEvent without sender and completion.
    virtual void FireEvent(uint32_t id, intptr_t first);
    // "Exit Software": no question about pending work, then the main window's close posted.
    virtual void ExitProgram();

    static SETTINGS_PORT& Default();
};
