// The back end's account side: the service's address and reachability, the
// user's session and rights, the device's registration with the service and
// its vehicle number and purchase date.
//
// Calls the UI thread makes never wait for the service: they answer from what
// the back end knows and start any exchange on the back end's account thread
// ("backend-account"); completions and the events arrive there. Every
// exchange ends within its bounded attempts (section "service" key
// `account_timeout_ms`, default 5000, one retry).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/callbacks/zev_functor.h"
#include "baselib/status/zevstatus.h"

class IREPOSITORY;

// The device as the service registered it (the "TO" record of the connection).
struct DEVICE_TO
{
    WSTRING vin;              // the vehicle number the service holds, empty when none
    int64_t purchaseDate = 0; // seconds since 1970, 0 when unknown
    uint64_t modelCode = 0;   // 0: the service does not know the model
    uint64_t code = 0;        // the service's number of the device
};

// The connected device's own record of the connection.
struct DEVICE_CONNECTION_RECORD
{
    WSTRING vin;         // the vehicle number the device carries, empty when none
    uint64_t number = 0; // the device's own number
};

// A copy of the back end's connection data; either pointer is null when the
// back end has no such record (no device, or not registered with the service).
struct _DEVICECONNACTION_DATA
{
    std::shared_ptr<const DEVICE_TO> pDeviceTO;
    std::shared_ptr<const DEVICE_CONNECTION_RECORD> pDevice;
};

// One right of the user for the connected device.
struct ACCOUNT_RIGHT
{
    WSTRING packageId;
    int64_t expires = 0;   // seconds since 1970; 0 never expires
    bool bought = false;   // a purchase, not a subscription
    WSTRING name;          // the shop's name of the package, empty when it gave none
};

// The names of the packages the last load of the rights found newly bought
// (ZEV_EVENT_PURCHASE_DONE follows such a load); IPackageStateManager's
// GetBoughtPackages reads them.
std::vector<std::u16string> ZEVR_GetBoughtPackageNames();

// Registers the factories of IRK_SESSION, IRK_CONFIG, ITAPI_STUB and
// IZEVRAPI_PROXY with the repository (null: the process's, made when
// missing), and subscribes the account side to the device and answer
// events. ZEVR_Initialize calls it; later calls add nothing.
void ZEVR_RegisterAccountComponents(IREPOSITORY* repository = nullptr);

// The service's base address (section "service" key `url`, or the embedded
// demo service's once it runs). The status form fails with the client's
// status when there is none; the text form gives an empty text then.
ZEVSTATUS ZEVR_GetServiceUrl(WSTRING& url);
WSTRING ZEVR_GetServiceUrl();
// The channel the program presents to the service (section "service" key
// `channel`, default "pellora").
WSTRING ZEVR_GetChannel();
// The help address: section "urls" key `help` as ZEVR_GetUrl resolves it.
ZEVSTATUS ZEVR_GetHelpUrl(WSTRING& url);

// True only for an http(s) address whose scheme, host and port are the
// service's own (host without regard to case). Shop messages and the
// session cookie count only from such addresses.
bool ZEVR_IsServiceOrigin(const WSTRING& url);

// 2 while the service answers, 1 when its last look was refused, timed out
// or answered 5xx. A look older than 3 s is made again in the background and
// waited for 250 ms at most (a slower answer serves the next call); 2 before
// the first answer came.
int ZEVR_GetInternetState();
// Non-zero when the last exchange with the service got an answer (not a 5xx). Never
// waits: a look is started in the background when the last one is older than
// 30 s. ZEVR_CheckServiceConnection looks now.
int ZEVR_RPCStubConnected();
// ZEVR_GetInternetState() is 2 and ZEVR_RPCStubConnected() is non-zero.
bool ZEVR_IsServiceReachable();
// Asks the service for its state on the account thread; the completion
// (taken over, deleted; null allowed) gets the status, first word 1 when it
// answered. Returns at once.
ZEVSTATUS ZEVR_CheckServiceConnection(ZEV_COMPLETION_FUNCTOR* completion);

// Takes over the user the login page named with its temporary nick: asks the
// service with the session cookie, and on success logs the user in
// (ZEV_EVENT_USER_LOGGED_IN, first word 0) and loads the rights. The nick
// (heap, may be null) belongs to the completion from now on: it is called
// once with the status and the nick's address as first word, then deleted;
// without a completion the nick is deleted. Returns at once.
ZEVSTATUS ZEVR_GetUser(WSTRING* nick, ZEV_COMPLETION_FUNCTOR* completion);
// Drops the user and the session at once (ZEV_EVENT_USER_LOGGED_OUT when one
// was logged in) and tells the service in the background.
ZEVSTATUS ZEVR_LogoutUser();
// The logged-in user's login name, empty when nobody is logged in.
WSTRING ZEVR_GetUserLoginName();
// The rights last loaded for the connected device (empty without a user).
ZEVSTATUS ZEVR_GetRights(std::vector<ACCOUNT_RIGHT>& rights);

// A copy of the connection data: the device's record while one is connected,
// the service's record once the device's registration came.
_DEVICECONNACTION_DATA ZEVR_GetDeviceConnectionCopy();

// Own additions for tools and tests: wait until the account thread has run
// what was queued before the call (not from the UI thread of the program).
void ZEVR_WaitForAccountIdle();
