// The account calls of zevr_account.h.

#include "backend/zevr_account.h"

#include <chrono>
#include <thread>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "account_state.h"
#include "backend/device_info.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "backend/zevr_install.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/records/rkvariant.h"

using backend_detail::ACCOUNT;

namespace
{

// Text that is not valid UTF-8 becomes empty as a whole; no part of it is kept.
std::u16string ToU16(const std::string& text)
{
    return backend_detail::Utf8ToU16(text).value_or(u"");
}

// The port an http(s) address names, the scheme's own when it names none.
int PortOf(const QUrl& url)
{
    // Filling in the default lets an https address without a port compare equal to one that names
    // 443. Each scheme other than https gets 80.
    return url.port(url.scheme() == "https" ? 443 : 80);
}

} // namespace

// On failure url is emptied, so a caller's earlier value never survives beside a failed status.
ZEVSTATUS ZEVR_GetServiceUrl(WSTRING& url)
{
    std::string base;
    ZEVSTATUS status = backend_detail::ServiceBase(base);
    url = WSTRING(status.Succeeded() ? ToU16(base).c_str() : u"");
    return status;
}

// The status is dropped here; an empty text is the caller's only sign of failure.
WSTRING ZEVR_GetServiceUrl()
{
    WSTRING url;
    ZEVR_GetServiceUrl(url);
    return url;
}

WSTRING ZEVR_GetChannel()
{
    RkStringVariant fallback(u"pellora");
    std::u16string channel = ZEVR_GetConfigData("service", "channel", fallback).AsString();
    // A stored channel that is empty or no plain token gives way to the default, so the result is
    // never empty.
    if (channel.empty() || !backend_detail::IsPlainToken(backend_detail::U16ToUtf8(channel)))
        channel = u"pellora";
    return WSTRING(channel.c_str());
}

ZEVSTATUS ZEVR_GetHelpUrl(WSTRING& url)
{
    std::u16string found;
    ZEVSTATUS status = ZEVR_GetUrl(u"help", found);
    url = WSTRING(found.c_str());
    return status;
}

// True when url has the service's scheme, host and port; path and query play no part. Without a
// service address the answer is false.
bool ZEVR_IsServiceOrigin(const WSTRING& url)
{
    std::string base;
    if (!backend_detail::ServiceBase(base).Succeeded())
        return false;
    const QUrl service(QString::fromStdString(base));
    // Strict parsing refuses malformed text, where the default mode would repair it and compare
    // something the caller did not pass.
    const QUrl page(QString::fromStdU16String(std::u16string(url.c_str())), QUrl::StrictMode);
    // User information is refused because text before an "@" can look like the service's host
    // while the real host follows it.
    if (!page.isValid() || (page.scheme() != "http" && page.scheme() != "https") || page.host().isEmpty() ||
        !page.userInfo().isEmpty())
        return false;
    return page.scheme() == service.scheme() &&
           page.host().compare(service.host(), Qt::CaseInsensitive) == 0 && PortOf(page) == PortOf(service);
}

// Hands out a copy made under the lock, so the caller can walk it while the account changes.
std::vector<std::u16string> ZEVR_GetBoughtPackageNames()
{
    ACCOUNT& account = ACCOUNT::Get();
    std::lock_guard<std::mutex> hold(account.lock);
    return account.lastBought;
}

// Returns 2 when the service answers and 1 when it does not.
int ZEVR_GetInternetState()
{
    // Whether the service answers, not whether a network is up: a look older
    // than a few seconds is made again in the background, and its answer is
    // waited for only briefly, so the caller (the UI thread, which may be the
    // one serving an embedded service) never stalls; a slower answer serves
    // the next call.
    constexpr int64_t kFreshMs = 3000;
    constexpr auto kWait = std::chrono::milliseconds(250);
    ACCOUNT& account = ACCOUNT::Get();
    // The stamp is taken before the probe is asked for, so an answer arriving at once still shows
    // as a change.
    const int64_t before = account.lastProbeMs.load();
    account.ProbeIfStale(kFreshMs);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // The wait ends at whichever comes first: the probe is over, a new stamp appears, or 250 ms
    // have passed. Sleeping 5 ms a turn, that is about 50 turns at most.
    while (account.probing.load() && account.lastProbeMs.load() == before &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Before any answer came the service counts as answering: its pages say otherwise soon enough.
    if (account.lastProbeMs.load() < 0)
        return 2;
    // After a timeout this is still the previous probe's answer.
    return account.reachable.load() != 0 ? 2 : 1;
}

// Asks for a new probe when the last is stale but does not wait for it, so the value can be one
// probe behind.
int ZEVR_RPCStubConnected()
{
    ACCOUNT& account = ACCOUNT::Get();
    account.ProbeIfStale();
    return account.reachable.load();
}

bool ZEVR_IsServiceReachable()
{
    // The order matters: the first call may wait for a fresh answer, which the second then reads.
    // Before the first answer the first call gives 2, so the second alone decides.
    return ZEVR_GetInternetState() == 2 && ZEVR_RPCStubConnected() != 0;
}

// Takes ownership of completion, which may be null. The returned success only says the probe was
// queued; its result goes to completion.
ZEVSTATUS ZEVR_CheckServiceConnection(ZEV_COMPLETION_FUNCTOR* completion)
{
    ACCOUNT& account = ACCOUNT::Get();
    // Set before the task is queued, so a ZEVR_GetInternetState call made before the task starts
    // already waits for this probe.
    account.probing = true;
    account.Post(
        [&account, completion]
        {
            ZEVSTATUS status = account.Probe();
            if (completion != nullptr)
            {
                completion->Invoke(status, account.reachable.load(), 0);
                delete completion;
            }
        });
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

// Logs in by nick in a posted task and returns at once. The task takes ownership of completion and
// reads nick later, so both must be heap objects the caller no longer touches.
ZEVSTATUS ZEVR_GetUser(WSTRING* nick, ZEV_COMPLETION_FUNCTOR* completion)
{
    ACCOUNT& account = ACCOUNT::Get();
    account.Post(
        [&account, nick, completion]
        {
            // This status stays when nick is null or no plain token; no request is sent then.
            ZEVSTATUS status = ZEVSTATUS_SYSTEM_EMISUSAGE;
            const std::string nickText =
                nick != nullptr ? backend_detail::U16ToUtf8(nick->c_str()) : std::string();
            // The nick goes into the query without escaping, so it has to pass this check first.
            if (backend_detail::IsPlainToken(nickText))
            {
                backend_detail::HTTP_ANSWER answer;
                status = account.Call("GET", "shop/api/user?nick=" + nickText, "", true, answer);
                if (status.Succeeded())
                {
                    // A body that is no document, or has no "user" text, ends as an empty string
                    // and is reported as a data problem.
                    const QString user =
                        backend_detail::DocumentOf(answer).value_or(QJsonObject()).value("user").toString();
                    if (user.isEmpty() || user.size() > 128)
                        status = ZEVSTATUS_SERVER_EDATA_PROBLEM;
                    else
                    {
                        {
                            // The lock ends with this block, before the event: a handler run on
                            // this thread that asks for the login name would block on the same
                            // mutex.
                            std::lock_guard<std::mutex> hold(account.lock);
                            // Another user's rights are no change of the previous one's: their first
                            // load adds none, as after a logout.
                            if (account.user != user.toStdU16String())
                            {
                                account.rights.clear();
                                account.rightsLoaded = false;
                            }
                            account.user = user.toStdU16String();
                        }
                        DebugLog({"backend", 3, __FILE__}, "a user logged in to the service");
                        ZEVR_FireEvent(nullptr, ZEV_EVENT_USER_LOGGED_IN, 0, nullptr);
                        account.LoadRights();
                    }
                }
            }
            // Runs on success and failure alike, after the rights were asked for. With a
            // completion, nick passes to it as the second argument and is its to delete; without
            // one, nick is deleted here.
            if (completion != nullptr)
            {
                completion->Invoke(status, reinterpret_cast<intptr_t>(nick), 0);
                delete completion;
            }
            else
                delete nick;
        });
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_LogoutUser()
{
    ACCOUNT::Get().Logout(true);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

WSTRING ZEVR_GetUserLoginName()
{
    ACCOUNT& account = ACCOUNT::Get();
    std::lock_guard<std::mutex> hold(account.lock);
    return WSTRING(account.user.c_str());
}

// Fills rights even when nobody is logged in; the status tells an empty account from a user
// without rights.
ZEVSTATUS ZEVR_GetRights(std::vector<ACCOUNT_RIGHT>& rights)
{
    ACCOUNT& account = ACCOUNT::Get();
    std::lock_guard<std::mutex> hold(account.lock);
    rights = account.rights;
    return account.user.empty() ? ZEVSTATUS(ZEVSTATUS_SYSTEM_EMISUSAGE) : ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
}

_DEVICECONNACTION_DATA ZEVR_GetDeviceConnectionCopy()
{
    ACCOUNT& account = ACCOUNT::Get();
    std::lock_guard<std::mutex> hold(account.lock);
    // Both values are copied under one lock, so they belong to the same moment.
    return {account.deviceTO, account.deviceRecord};
}

void ZEVR_WaitForAccountIdle()
{
    ACCOUNT::Get().WaitIdle();
}
