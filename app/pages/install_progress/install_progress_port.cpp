/*
 * Answers the page's and the popup's requests by passing each one to a global object, a ZEVR_
 * function or an interface held in an AUTOGCOM. The class keeps no data of its own here, so a call
 * depends only on what those targets hold at that moment. Where a target can be null it is tested
 * first, and the caller gets a neutral answer instead, such as 0, false, an empty string or the
 * untranslated key. Step results reach the install model through FindVersionByPackageKey, because
 * reports name a version by its package key and not by m_handle.
 */
#include "pages/install_progress/install_progress_port.h"

#include <memory>

#include "backend/ipackage_state_manager.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "backend/zevr_install.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/lumcore/irk_session.h"
#include "baselib/lumcore/itapi_stub.h"
#include "baselib/lumcore/izevrapi_proxy.h"
#include "install_model/install_data.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "shell/popup_launcher.h"

namespace
{

// The version a step report's handle names: the report carries the version's
// package key, while versions on this PC also have a content handle of their own.
VERSION_DEF* FindVersionByPackageKey(uint32_t packageKey)
{
    // Key 0 means no package, so it must not match a version whose m_softwareKey is also 0.
    if (g_InstallData == nullptr || packageKey == 0)
        return nullptr;
    for (INSTALL_ITEM* item : g_InstallData->GetItems())
    {
        for (VERSION_DEF& version : item->versions)
        {
            // The first match wins. The pointer leads into the item's own list, so use it at once
            // and do not keep it.
            if (version.m_softwareKey == packageKey)
                return &version;
        }
    }
    return nullptr;
}

} // namespace

std::u16string INSTALL_PROGRESS_PORT::TranslateText(const std::u16string& key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

std::u16string INSTALL_PROGRESS_PORT::TranslateGridText(const std::u16string& key)
{
    // Without the main support object the page's own translation serves, so grid texts still
    // appear.
    if (g_pMainSupport == nullptr)
        return TranslateText(key);
    const char16_t* text = g_pMainSupport->TranslateText(key.c_str());
    return text != nullptr ? std::u16string(text) : key;
}

void INSTALL_PROGRESS_PORT::EnableMainWindow(bool enable)
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->EnableMainWindow(enable);
}

int64_t INSTALL_PROGRESS_PORT::StartInstall()
{
    return g_InstallData != nullptr ? g_InstallData->StartInstall() : 0;
}

void INSTALL_PROGRESS_PORT::PauseInstall(bool pause)
{
    if (g_InstallData != nullptr)
        g_InstallData->PauseInstall(pause);
}

void INSTALL_PROGRESS_PORT::StopInstall()
{
    if (g_InstallData != nullptr)
        g_InstallData->StopInstall();
}

void INSTALL_PROGRESS_PORT::MarkVersionFailed(uint32_t packageKey)
{
    // An unknown key is ignored.
    if (VERSION_DEF* version = FindVersionByPackageKey(packageKey))
        version->m_done = false;
}

void INSTALL_PROGRESS_PORT::CommitInstalledVersions(const std::set<uint32_t>& packageKeys)
{
    for (uint32_t key : packageKeys)
    {
        VERSION_DEF* version = FindVersionByPackageKey(key);
        if (version == nullptr)
            continue;
        // A version found here proves that g_InstallData is not null, so the call below needs no
        // test of its own.
        if (version->m_handle != 0)
            g_InstallData->MarkVersionDone(version->m_handle);
        else
            version->m_done = true; // not on this PC: the model's lookup by handle cannot name it
    }
}

bool INSTALL_PROGRESS_PORT::HasPendingInstall(bool)
{
    // The argument is ignored: only a multi-round install whose first round is still pending
    // counts.
    return g_InstallData != nullptr && g_InstallData->IsMultiRoundInstall() &&
           g_InstallData->IsFirstRoundPending();
}

bool INSTALL_PROGRESS_PORT::IsPackageKnown(uint32_t handle)
{
    IPackageStateManager* states = nullptr;
    ZEVR_GetAbstractionLayer(states);
    if (states == nullptr)
        return false;
    // The unique_ptr takes ownership of the returned state and deletes it on return; only its
    // existence matters here.
    std::unique_ptr<PACKAGE_STATE> state(states->GetPackageState(handle));
    return state != nullptr;
}

bool INSTALL_PROGRESS_PORT::IsDeviceConnected()
{
    return ZEVR_IsDeviceConnected() != 0;
}

int INSTALL_PROGRESS_PORT::GetQuenloBehavior()
{
    return ZEVR_GetQuenloBehavior();
}

void INSTALL_PROGRESS_PORT::NotifyRetry()
{
    AUTOGCOM<ITAPI_STUB> stub;
    if (stub)
        stub->NotifyRetry();
}

bool INSTALL_PROGRESS_PORT::IsProxyActive()
{
    AUTOGCOM<IZEVRAPI_PROXY> proxy;
    return proxy && proxy->IsActive();
}

void INSTALL_PROGRESS_PORT::DeactivateProxy()
{
    AUTOGCOM<IZEVRAPI_PROXY> proxy;
    if (proxy)
        proxy->Deactivate();
}

std::u16string INSTALL_PROGRESS_PORT::GetErrorsPageUrl()
{
    AUTOGCOM<IRK_SESSION> session;
    // No session gives an empty URL, which callers have to expect.
    if (!session)
        return {};
    WSTRING url = session->GetPageUrl(CSTRING("pellora-errors"));
    return std::u16string(url.c_str());
}

void INSTALL_PROGRESS_PORT::FireEvent(uint32_t id, intptr_t first)
{
    ZEVR_FireEvent(nullptr, id, first, nullptr);
}

int INSTALL_PROGRESS_PORT::ShowPopupRetry()
{
    // Without a launcher the answer is 2, the value CPopupRetry also ends with on Escape.
    return g_pPopupLauncher != nullptr ? g_pPopupLauncher->ShowRetryDownload() : 2;
}

bool INSTALL_PROGRESS_PORT::UploadErrorReport(const ZEVSTATUS& status, const std::u16string& message)
{
    // The upload takes a pointer to a non-const status, so it gets a copy and the caller's stays
    // as it was.
    ZEVSTATUS copy = status;
    return g_pMainAppControl != nullptr &&
           g_pMainAppControl->UploadErrorReport(&copy, WSTRING(message.c_str()));
}

void INSTALL_PROGRESS_PORT::SetUrlToOpen(const std::u16string& url)
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->SetUrlToOpen(url);
}

INSTALL_PROGRESS_PORT& INSTALL_PROGRESS_PORT::Default()
{
    // Built on the first call and then shared by all callers that pass no port of their own.
    static INSTALL_PROGRESS_PORT port;
    return port;
}
