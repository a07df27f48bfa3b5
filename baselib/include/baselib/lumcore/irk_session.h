// The framework's session component: the user's session with the service
// (login state, user, device data the shop pages need) and the addresses of
// the service's named pages.
#pragma once

#include <cstdint>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/status/zevstatus.h"

class IRK_SESSION
{
public:
    GCOM_INTERFACE_NAME(IRK_SESSION)

    // The channel and the service's base address; page addresses are made
    // from them. Called again with other values, the later ones count.
    virtual void Start(const WSTRING& channel, const WSTRING& serviceUrl) = 0;
    // True while a user is logged in to the service (the login check's query).
    virtual bool HasUserSession() = 0;
    // The shop page's login message (true) or a logout (false). False drops
    // the user and the session and fires ZEV_EVENT_USER_LOGGED_OUT when a
    // user was logged in; true alone logs nobody in: ZEVR_GetUser takes over
    // the user the page names.
    virtual void SetLoggedIn(bool loggedIn) = 0;
    // The address of the service page of that name ("plNewCover",
    // "pellora-errors"), for the started channel and address (before Start:
    // "pellora" and the service's); empty for a name that is not a plain page
    // name or without a service address.
    virtual WSTRING GetPageUrl(const CSTRING& pageName) = 0;
    virtual WSTRING GetPageUrlForChannel(const CSTRING& pageName, const WSTRING& channel) = 0;
    // The device's model and code as the service knows them; ReleaseDevice
    // drops both for the channel.
    virtual void SetDeviceModel(const WSTRING& channel, uint64_t modelCode) = 0;
    virtual void SetDeviceCode(uint64_t code) = 0;
    virtual void ReleaseDevice(const WSTRING& channel) = 0;
    // The service's base address as started (the about box's server link).
    virtual WSTRING GetServerUrl() = 0;
    // Where the program for a device of that brand is downloaded (product
    // "pellora"); empty when the service names none.
    virtual WSTRING GetProductDownloadUrl(const WSTRING& product, const WSTRING& brand) = 0;

    // The logged-in user's login name, empty when nobody is logged in.
    virtual WSTRING GetUserName() = 0;
    // Reloads the user's rights for the connected device from the service on
    // the back end's account thread and returns at once (ZEVR_GetRights reads
    // them; ZEV_EVENT_SUBSCRIPTIONS_EXTENDED follows when one was added).
    // Without a user the status is ZEVSTATUS_SYSTEM_EMISUSAGE and nothing is asked.
    virtual ZEVSTATUS RefreshRights() = 0;

protected:
    ~IRK_SESSION() = default;
};
