/*
 * Forwards the requests of the extras page and its popups to global services of the shell and to
 * functions of the back end, keeping no data of its own. Where the main support object, the popup
 * launcher or the component repository is null, the call answers with the caller's default, 0 or
 * null. Callers use the one shared instance from Default or pass a port of their own.
 */
#include "pages/extras/extras_port.h"

#include <cstdlib>
#include <filesystem>

#include "backend/zevr_events.h"
#include "backend/zevr_extras.h"
#include "backend/zevr_update.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/lumcore/icarvio_dl.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "shell/popup_launcher.h"

std::u16string EXTRAS_PORT::TranslateText(const std::u16string& key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    // A text without a translation is shown as its key, so callers never get a null pointer.
    return text != nullptr ? std::u16string(text) : key;
}

bool EXTRAS_PORT::GetConfigBool(const char* section, const char* key, bool def)
{
    return g_pMainSupport != nullptr ? g_pMainSupport->GetConfigBool(section, key, def) : def;
}

bool EXTRAS_PORT::DeviceHasSignedContents()
{
    // The devices this back end serves (folder trees) carry no signed contents.
    return false;
}

int EXTRAS_PORT::ShowDownloadContacts()
{
    // Without a launcher the result is 0 and no popup opens.
    return g_pPopupLauncher != nullptr ? g_pPopupLauncher->ShowDownloadContacts() : 0;
}

int EXTRAS_PORT::ShowPartnerSync()
{
    return g_pPopupLauncher != nullptr ? g_pPopupLauncher->ShowPartnerSync() : 0;
}

void EXTRAS_PORT::FireEvent(uint32_t id, intptr_t first)
{
    ZEVR_FireEvent(nullptr, id, first, nullptr);
}

void EXTRAS_PORT::SubscribeEvent(uint32_t id, ZEV_EVENT_FUNCTOR* functor)
{
    ZEVR_SubscribeEvent(nullptr, id, functor, false);
}

void EXTRAS_PORT::UnsubscribeEvent(uint32_t id, ZEV_EVENT_FUNCTOR* functor)
{
    ZEVR_UnsubscribeEvent(nullptr, id, functor, false);
}

std::u16string EXTRAS_PORT::GetContactsFolder()
{
    // An empty setting counts as none, and the home folder is tried next.
    const std::u16string configured = CMainAppControl::GetConfigString("contacts", "folder", u"");
    if (!configured.empty())
        return configured;
    const char* home = std::getenv("HOME");
    // With HOME unset the result is an empty string, so callers must accept one.
    return home != nullptr ? std::filesystem::path(home).u16string() : std::u16string();
}

void EXTRAS_PORT::SetContactsFolder(const std::u16string& folder)
{
    ZEVR_SetContactsFolder(folder);
}

void EXTRAS_PORT::GetContactFolders(std::vector<std::u16string>* out, ZEV_COMPLETION_FUNCTOR* done)
{
    ZEVR_GetOutlookFolders(out, done);
}

void EXTRAS_PORT::DownloadContacts(unsigned folderIndex, ZEV_COMPLETION_FUNCTOR* done)
{
    ZEVR_DownloadContacts(folderIndex, done);
}

void EXTRAS_PORT::CancelDownloadContacts()
{
    ZEVR_CancelDownloadContacts();
}

ICARVIO_DL* EXTRAS_PORT::AcquirePartner()
{
    return g_pRepository != nullptr ? g_pRepository->Get<ICARVIO_DL>() : nullptr;
}

void EXTRAS_PORT::ReleasePartner(ICARVIO_DL* component)
{
    // Null is accepted, so the result of AcquirePartner can be given back unchecked.
    if (component != nullptr && g_pRepository != nullptr)
        g_pRepository->Release<ICARVIO_DL>(component);
}

ZEVSTATUS EXTRAS_PORT::SaveObject(const void* data, uint32_t size, const std::u16string& deviceFile)
{
    return ZEVR_SaveObject(data, size, WSTRING(deviceFile.c_str()));
}

void EXTRAS_PORT::LogError(const char* text)
{
    DebugLog({"main", 1, __FILE__}, "%s", text);
}

EXTRAS_PORT& EXTRAS_PORT::Default()
{
    // Built on the first call and shared by every caller afterwards.
    static EXTRAS_PORT port;
    return port;
}
