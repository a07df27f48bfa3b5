// WEB_PAGE_PORT: what the shop pages (the web-view base and the home and
// catalogue controllers) ask of the shell, the back end and the framework's
// components: the service's address and origin, the allowed hosts, the
// session id, the login and logout, the device's connection data, the named
// pages of the session component, the internet state, configuration values,
// the URL store and the events. The program's port forwards to them; tests
// install their own. No Qt type appears here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The parts of the connection data the pages read.
struct WEB_DEVICE_CONNECTION
{
    bool hasDeviceTO = false; // the service's record of the device
    uint64_t modelCode = 0;
    uint64_t code = 0;
    bool hasDevice = false; // the device's own record
    uint64_t deviceNumber = 0;
};

class WEB_PAGE_PORT
{
public:
    virtual ~WEB_PAGE_PORT() = default;

    // ZEVR_GetServiceUrl, ZEVR_GetChannel, ZEVR_IsServiceOrigin.
    virtual std::u16string GetServiceUrl();
    virtual std::u16string GetChannel();
    virtual bool IsServiceOrigin(const std::u16string& url);
    // IRK_CONFIG::GetAllowedUrls: host patterns the pages may load besides the service's.
    virtual std::vector<std::u16string> GetAllowedUrls();

    // ITAPI_STUB: the back end's session id; the cookie's id of a page of the
    // service's origin (true when taken).
    virtual std::string GetSessionId();
    virtual bool SetSessionIdForPage(const std::u16string& pageUrl, const std::string& id);

    // IRK_SESSION.
    virtual void StartSession(const std::u16string& channel, const std::u16string& serviceUrl);
    virtual std::u16string GetPageUrl(const std::string& pageName);
    virtual std::u16string GetPageUrlForChannel(const std::string& pageName, const std::u16string& channel);
    virtual void SetDeviceModel(const std::u16string& channel, uint64_t modelCode);
    virtual void SetDeviceCode(uint64_t code);
    virtual void ReleaseDevice(const std::u16string& channel);
    virtual void SetLoggedIn(bool loggedIn);

    // ZEVR_GetUser with the nick; the completion frees it. ZEVR_LogoutUser, and the browser forgets the
    // service's session cookie.
    virtual void GetUser(const std::u16string& nick);
    virtual void LogoutUser();
    // ZEVR_GetDeviceConnectionCopy.
    virtual WEB_DEVICE_CONNECTION GetDeviceConnection();

    // CMainAppControl::GetInternetState: 1 offline, 2 online.
    virtual int GetInternetState();
    virtual std::u16string GetConfigString(const char* section, const char* key, const std::u16string& def);
    // CMainAppControl::SetUrlToOpen.
    virtual void SetUrlToOpen(const std::u16string& url);
    // The issue report popup (modal), for the service's contact form.
    virtual void ShowIssueReport();

    // ZEVR_FireEvent(0, id, first, 0) and ZEVR_FireEvent2(0, id, first, second).
    virtual void FireEvent(uint32_t id, intptr_t first);
    virtual void FireEvent2(uint32_t id, intptr_t first, uintptr_t second);
};

// The installed port: the program's own until a test sets one (null restores it).
WEB_PAGE_PORT& GetWebPagePort();
void SetWebPagePort(WEB_PAGE_PORT* port);
