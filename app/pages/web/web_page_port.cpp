/*
 * Passes the shop pages' requests on to the back end, the shell and the framework components,
 * translating between standard strings and the string classes those use. Component pointers are
 * not kept: each call that needs one looks it up again, and without it does nothing or returns an
 * empty or false result. GetWebPagePort picks the installed port if one is set, else the single
 * built-in one. As the methods are virtual, a replacement can override some and inherit the rest.
 */
#include "pages/web/web_page_port.h"

#include "backend/zevr_account.h"
#include "backend/zevr_events.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/irk_config.h"
#include "baselib/lumcore/irk_session.h"
#include "baselib/lumcore/itapi_stub.h"
#include "pages/framework/page_control.h"
#include "pages/web/web_rules.h"
#include "shell/main_app_control.h"
#include "shell/popup_launcher.h"
#include "ui/htmlview.h"

namespace
{
WSTRING Wide(const std::u16string& text)
{
    // Only the pointer is passed, not the length, so the text ends at its first null character.
    return WSTRING(text.c_str());
}

std::u16string Text(const WSTRING& text)
{
    return std::u16string(text.c_str());
}

// The login's completion: it owns the nick copy and frees it; the status is not examined. It holds
// nothing of the view, so it may run on the back end's thread after the view has gone.
class GET_USER_DONE final : public ZEV_COMPLETION_FUNCTOR
{
public:
    ZEVSTATUS Invoke(const ZEVSTATUS&, intptr_t nick, uintptr_t) override
    {
        // The pointer travels as a plain integer, so this cast has to name the very type that
        // GetUser allocates.
        delete reinterpret_cast<WSTRING*>(nick);
        return ZEVSTATUS(ZEVSTATUS_SERVER_SUCCESS);
    }
    bool IsBoundTo(const void*) const override { return false; }
};

WEB_PAGE_PORT*& Installed()
{
    static WEB_PAGE_PORT* port = nullptr;
    return port;
}
} // namespace

std::u16string WEB_PAGE_PORT::GetServiceUrl()
{
    return Text(ZEVR_GetServiceUrl());
}

std::u16string WEB_PAGE_PORT::GetChannel()
{
    return Text(ZEVR_GetChannel());
}

bool WEB_PAGE_PORT::IsServiceOrigin(const std::u16string& url)
{
    return ZEVR_IsServiceOrigin(Wide(url));
}

std::vector<std::u16string> WEB_PAGE_PORT::GetAllowedUrls()
{
    std::vector<std::u16string> out;
    AUTOGCOM<IRK_CONFIG> config;
    // Without the configuration component the list stays empty, and web_rules::HostAllowed matches
    // no host against an empty list.
    if (!config)
        return out;
    std::vector<WSTRING> urls;
    config->GetAllowedUrls(urls);
    for (const WSTRING& url : urls)
        out.push_back(Text(url));
    return out;
}

std::string WEB_PAGE_PORT::GetSessionId()
{
    AUTOGCOM<ITAPI_STUB> tapi;
    return tapi ? std::string(tapi->GetSessionId().c_str()) : std::string();
}

bool WEB_PAGE_PORT::SetSessionIdForPage(const std::u16string& pageUrl, const std::string& id)
{
    AUTOGCOM<ITAPI_STUB> tapi;
    // False stands both for a missing component and for an id the component did not take.
    return tapi && tapi->SetSessionIdForPage(Wide(pageUrl), CSTRING(id.c_str()));
}

void WEB_PAGE_PORT::StartSession(const std::u16string& channel, const std::u16string& serviceUrl)
{
    // The pointer declared in the condition lives until the statement ends, so the session
    // component is held throughout the call.
    if (AUTOGCOM<IRK_SESSION> session; session)
        session->Start(Wide(channel), Wide(serviceUrl));
}

std::u16string WEB_PAGE_PORT::GetPageUrl(const std::string& pageName)
{
    AUTOGCOM<IRK_SESSION> session;
    return session ? Text(session->GetPageUrl(CSTRING(pageName.c_str()))) : std::u16string();
}

std::u16string WEB_PAGE_PORT::GetPageUrlForChannel(const std::string& pageName, const std::u16string& channel)
{
    AUTOGCOM<IRK_SESSION> session;
    return session ? Text(session->GetPageUrlForChannel(CSTRING(pageName.c_str()), Wide(channel)))
                   : std::u16string();
}

void WEB_PAGE_PORT::SetDeviceModel(const std::u16string& channel, uint64_t modelCode)
{
    if (AUTOGCOM<IRK_SESSION> session; session)
        session->SetDeviceModel(Wide(channel), modelCode);
}

void WEB_PAGE_PORT::SetDeviceCode(uint64_t code)
{
    if (AUTOGCOM<IRK_SESSION> session; session)
        session->SetDeviceCode(code);
}

void WEB_PAGE_PORT::ReleaseDevice(const std::u16string& channel)
{
    if (AUTOGCOM<IRK_SESSION> session; session)
        session->ReleaseDevice(Wide(channel));
}

void WEB_PAGE_PORT::SetLoggedIn(bool loggedIn)
{
    if (AUTOGCOM<IRK_SESSION> session; session)
        session->SetLoggedIn(loggedIn);
}

void WEB_PAGE_PORT::GetUser(const std::u16string& nick)
{
    // The nick is copied because the caller's string may be gone by the time the completion runs.
    // Invoke deletes that copy whatever the status, so nothing else may free it.
    ZEVR_GetUser(new WSTRING(nick.c_str()), new GET_USER_DONE());
}

void WEB_PAGE_PORT::LogoutUser()
{
    ZEVR_LogoutUser();
    // The shop's session ends in the browser too: should neither logout reach the service, the next
    // page (in either shop view, for whoever comes next) must not carry the previous user's session.
    const std::u16string service = GetServiceUrl();
    // With an empty service address CookieAddress would return just "/shop/", which names no host
    // whose cookie could be deleted.
    if (!service.empty())
        CInternetSession::DeleteCookie(web_rules::CookieAddress(service).c_str(), u"JSESSIONID");
}

WEB_DEVICE_CONNECTION WEB_PAGE_PORT::GetDeviceConnection()
{
    // The numbers are read from a local copy of the connection data, and the result holds no
    // pointer into it. The two records are independent, and the flags tell a missing record from
    // one whose numbers are 0.
    const _DEVICECONNACTION_DATA data = ZEVR_GetDeviceConnectionCopy();
    WEB_DEVICE_CONNECTION out;
    if (data.pDeviceTO)
    {
        out.hasDeviceTO = true;
        out.modelCode = data.pDeviceTO->modelCode;
        out.code = data.pDeviceTO->code;
    }
    if (data.pDevice)
    {
        out.hasDevice = true;
        out.deviceNumber = data.pDevice->number;
    }
    return out;
}

int WEB_PAGE_PORT::GetInternetState()
{
    return CMainAppControl::GetInternetState();
}

std::u16string WEB_PAGE_PORT::GetConfigString(const char* section, const char* key, const std::u16string& def)
{
    return CMainAppControl::GetConfigString(section, key, def);
}

void WEB_PAGE_PORT::SetUrlToOpen(const std::u16string& url)
{
    CPageControl::GetMainAppControl()->SetUrlToOpen(url);
}

void WEB_PAGE_PORT::ShowIssueReport()
{
    // Before the launcher exists the request is dropped, not kept for later.
    if (g_pPopupLauncher != nullptr)
    {
        // The status lives only to the end of this block, so the popup must be done with the
        // pointer when the call returns.
        const ZEVSTATUS status(ZEVSTATUS_SYSTEM_INFO);
        g_pPopupLauncher->ShowIssueReport(&status);
    }
}

void WEB_PAGE_PORT::FireEvent(uint32_t id, intptr_t first)
{
    ZEVR_FireEvent(nullptr, id, first, nullptr);
}

void WEB_PAGE_PORT::FireEvent2(uint32_t id, intptr_t first, uintptr_t second)
{
    ZEVR_FireEvent2(nullptr, id, first, second);
}

WEB_PAGE_PORT& GetWebPagePort()
{
    // Built on the first call even when another port is installed, so setting null can fall back
    // to it at any time.
    static WEB_PAGE_PORT program;
    return Installed() != nullptr ? *Installed() : program;
}

void SetWebPagePort(WEB_PAGE_PORT* port)
{
    Installed() = port;
}
