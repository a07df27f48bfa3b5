// POPUP_PORT: what the popups of this folder ask of the shell and the back end
// (translations, events, the URL store, the licence files, the about box's
// values, the report upload, message boxes). The program's port forwards to
// CMainAppControl and the localisation; tests script their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/datetime/datetime.h"
#include "baselib/status/zevstatus.h"

struct _ZEVROBJECT;

// One language pack as the licence popup lists it.
struct LANGUAGE_CHOICE
{
    std::u16string name;
    int lcid = 0;
    bool active = false;
    std::u16string licenceFile;
};

class POPUP_PORT
{
public:
    virtual ~POPUP_PORT() = default;

    virtual std::u16string TranslateText(const std::u16string& key) = 0;
    // ZEVR_FireEvent with no sender and no callback.
    virtual void FireEvent(uint32_t id, intptr_t first) = 0;
    virtual void SetUrlToOpen(const std::u16string& url) = 0;
    // The side bar, which opens stored links, is up: false before the main
    // window's pages are made (the first start's licence comes before them).
    virtual bool HasLinkOpener() = 0;
    // The system browser; anything but an http or https address is refused.
    virtual void OpenInBrowser(const std::u16string& url) = 0;

    // The language packs in the order of their language keys.
    virtual std::vector<LANGUAGE_CHOICE> GetLanguages() = 0;
    // Stores lcid as the application's language and makes its pack active.
    virtual void SetLanguage(int lcid) = 0;
    virtual void ClearTranslationCache() = 0;
    // The path of a licence file of the licence folder.
    virtual std::u16string GetLicencePath(const std::u16string& file) = 0;

    virtual std::u16string GetProductVersion() = 0;
    virtual std::u16string GetConfigVersionText() = 0;
    // The service address; false when it cannot be read.
    virtual bool GetServiceUrl(std::u16string& url) = 0;
    // The session's server address (the about box's link).
    virtual std::u16string GetSessionServerUrl() = 0;
    // The service's help page as this start reaches the service; empty when there is none.
    virtual std::u16string GetHelpUrl() = 0;
    // The last update check found an update the user has not declined.
    virtual bool IsSelfUpdateFound() = 0;
    virtual bool GetConfigBool(const char* section, const char* key, bool def) = 0;

    // Builds and uploads a report; blocks until the upload has ended.
    virtual bool UploadErrorReport(const ZEVSTATUS* status, const std::u16string& notes) = 0;
    // The launcher's modal message box (severity 0 error).
    virtual int ShowMessageBox(int severity, const std::u16string& title, const std::u16string& text,
                               int buttonMask) = 0;
    // Before a self-update: the start-up skin kept for the new program.
    virtual void SaveSkinForSelfUpdate() = 0;
    virtual std::u16string FormatSize(int64_t bytes, int flags) = 0;

    // Today's date from the framework's clock.
    virtual DATETYPE GetToday() = 0;
    // The back end's object calls of the expired-content popup.
    virtual bool GetObjectByHandle(uint32_t handle, _ZEVROBJECT& object, int flags) = 0;
    virtual bool ClearDeviceObject(uint32_t handle) = 0;
    virtual void CloseObject(uint32_t handle) = 0;
    virtual std::u16string GetContentDisplayName(const _ZEVROBJECT& object) = 0;
    // Every text the status line has shown, one a line.
    virtual std::u16string GetStatusHistory() = 0;
};

// The installed port: the program's own until a test sets one (null restores it).
POPUP_PORT& GetPopupPort();
void SetPopupPort(POPUP_PORT* port);
