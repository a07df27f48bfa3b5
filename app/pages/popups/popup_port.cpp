/*
 * Connects the popups to the running program through one replaceable object. GetPopupPort returns
 * the installed port, which is PROGRAM_POPUP_PORT until SetPopupPort swaps it. The program's port
 * keeps no state: it forwards to the main application control, the popup launcher, the
 * localisation and the ZEVR calls. It turns status results into plain bools or strings, so callers
 * learn that a call failed but not why.
 */
#include "pages/popups/popup_port.h"

#include <cstdio>
#include <ctime>

#include "backend/zevr_account.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/irk_config.h"
#include "baselib/lumcore/irk_session.h"
#include "baselib/lumcore/itime_manager.h"
#include "baselib/records/zevobject.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "shell/popup_launcher.h"
#include "shell/status_history.h"
#include "shell/vellicor_app.h"
#include "ui/shell.h"

namespace
{

// The application control and the launcher are reached through global pointers that can be null.
// Each use checks first and falls back to doing nothing or to an empty string, false or 0.
class PROGRAM_POPUP_PORT final : public POPUP_PORT
{
public:
    std::u16string TranslateText(const std::u16string& key) override
    {
        return CMainAppControl::TranslateText(key);
    }
    void FireEvent(uint32_t id, intptr_t first) override { ZEVR_FireEvent(nullptr, id, first, nullptr); }
    void SetUrlToOpen(const std::u16string& url) override
    {
        if (g_pMainAppControl != nullptr)
            g_pMainAppControl->SetUrlToOpen(url);
    }
    // The frame is ready once its first document, the side bar's with it, is made.
    bool HasLinkOpener() override { return IsMainFrameReady(); }
    void OpenInBrowser(const std::u16string& url) override
    {
        // The caller is not told of a refusal; only the log shows it.
        if (!OpenUrlInBrowser(url.c_str()))
            DebugLog({"main", 2, __FILE__}, "Refused to open an address outside the browser's schemes.");
    }
    std::vector<LANGUAGE_CHOICE> GetLanguages() override
    {
        std::vector<LANGUAGE_CHOICE> out;
        // The translation lock covers the whole walk, so SetLanguage cannot change the active pack
        // halfway. The entries are copies and stay usable after the lock is released.
        std::lock_guard guard(CMainAppControl::GetTranslationLock());
        Localization& localization = Localization::GetInstance();
        const LanguagePack* active = localization.GetActiveLocalization();
        // A pack is active when it is the very object the localisation reports, so none is marked
        // if there is no active pack. A pack that names no licence file gets the English one.
        for (const auto& [key, pack] : localization.GetPacks())
            out.push_back({pack->name, pack->lcid, pack.get() == active,
                           pack->licenceFile.empty() ? u"english.rtf" : pack->licenceFile});
        return out;
    }
    void SetLanguage(int lcid) override
    {
        std::lock_guard guard(CMainAppControl::GetTranslationLock());
        Localization::GetInstance().SetLanguage(lcid);
    }
    void ClearTranslationCache() override { CMainAppControl::ClearTranslationCache(); }
    std::u16string GetLicencePath(const std::u16string& file) override
    {
        // Only joins the path; whether the file exists is left to the caller.
        return CMainAppControl::GetRuntimeDir() + u"/eula/" + file;
    }
    std::u16string GetProductVersion() override
    {
        return g_pMainAppControl != nullptr ? g_pMainAppControl->GetProductVersion() : std::u16string();
    }
    std::u16string GetConfigVersionText() override
    {
        AUTOGCOM<IRK_CONFIG> config;
        if (!config)
            return {};
        const uint32_t version = config->GetVersion();
        char text[32];
        // The high 16 bits are the major number and the low 16 the minor, followed by a literal d:
        // 0x00020005 gives "2.5d". The longest result, "65535.65535d", fits the buffer easily.
        std::snprintf(text, sizeof(text), "%d.%dd", int(version >> 16), int(version & 0xFFFF));
        return std::u16string(text, text + std::char_traits<char>::length(text));
    }
    bool GetServiceUrl(std::u16string& url) override
    {
        WSTRING address;
        // On failure url keeps the value it came in with, so the caller has to test the result.
        if (!ZEVR_GetServiceUrl(address).Succeeded())
            return false;
        url = address.c_str();
        return true;
    }
    std::u16string GetHelpUrl() override
    {
        WSTRING address;
        // A failed call and an empty address look the same to the caller: both give an empty
        // string.
        return ZEVR_GetHelpUrl(address).Succeeded() ? std::u16string(address.c_str()) : std::u16string();
    }
    std::u16string GetSessionServerUrl() override
    {
        AUTOGCOM<IRK_SESSION> session;
        return session ? std::u16string(session->GetServerUrl().c_str()) : std::u16string();
    }
    bool IsSelfUpdateFound() override
    {
        return g_pMainAppControl != nullptr && g_pMainAppControl->IsUpdateAvailable();
    }
    bool GetConfigBool(const char* section, const char* key, bool def) override
    {
        return CMainAppControl::GetConfigBool(section, key, def);
    }
    bool UploadErrorReport(const ZEVSTATUS* status, const std::u16string& notes) override
    {
        return g_pMainAppControl != nullptr &&
               g_pMainAppControl->UploadErrorReport(status, WSTRING(notes.c_str()));
    }
    int ShowMessageBox(int severity, const std::u16string& title, const std::u16string& text,
                       int buttonMask) override
    {
        // The 0 returned without a launcher means that no box was shown.
        return g_pPopupLauncher != nullptr
                   ? g_pPopupLauncher->ShowMessageBox(severity, title, text, buttonMask)
                   : 0;
    }
    void SaveSkinForSelfUpdate() override
    {
        if (g_pMainAppControl != nullptr)
            g_pMainAppControl->SaveSkinForSelfUpdate();
    }
    std::u16string FormatSize(int64_t bytes, int flags) override
    {
        std::u16string out;
        return CMainAppControl::FormatSize(out, bytes, flags);
    }
    DATETYPE GetToday() override
    {
        DATETIMETYPE now;
        AUTOGCOM<ITIME_MANAGER> time;
        // The framework's clock comes first. If the manager is missing or gives no time, the
        // system clock supplies the date, so callers get a date either way.
        if (time && time->GetCurrentTime(now) != nullptr)
            return now.GetDate();
        return FromUnixTime(uint32_t(std::time(nullptr)));
    }
    bool GetObjectByHandle(uint32_t handle, _ZEVROBJECT& object, int flags) override
    {
        return ZEVR_GetObjectByHandle(handle, object, flags).Succeeded();
    }
    bool ClearDeviceObject(uint32_t handle) override { return ZEVR_ClearDeviceObject(handle).Succeeded(); }
    void CloseObject(uint32_t handle) override { ZEVR_CloseObject(handle, 0); }
    std::u16string GetContentDisplayName(const _ZEVROBJECT& object) override
    {
        std::u16string name;
        CMainAppControl::GetContentDisplayName(object, name);
        return name;
    }
    std::u16string GetStatusHistory() override { return StatusHistory::GetText(); }
};

PROGRAM_POPUP_PORT g_programPort;
// Never null: it starts at the program's port, and SetPopupPort turns null back into that address.
POPUP_PORT* g_port = &g_programPort;

} // namespace

POPUP_PORT& GetPopupPort()
{
    return *g_port;
}

void SetPopupPort(POPUP_PORT* port)
{
    // The port is borrowed, not owned, so it must outlive its time as the installed one. Switch
    // ports while no popup is using the old one.
    g_port = port != nullptr ? port : &g_programPort;
}
