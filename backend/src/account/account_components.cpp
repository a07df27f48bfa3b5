// The account components the repository serves (IRK_SESSION, IRK_CONFIG,
// ITAPI_STUB, IZEVRAPI_PROXY) and the account side's event handlers. The
// components are thin: the state is the back end's (account_state.h), so a
// component made again by the repository sees the same session.

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "account_state.h"
#include "backend/device_info.h"
#include "backend/zevr_account.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/irk_config.h"
#include "baselib/lumcore/irk_session.h"
#include "baselib/lumcore/itapi_stub.h"
#include "baselib/lumcore/izevrapi_proxy.h"
#include "baselib/records/rkvariant.h"
#include "baselib/registration/factorymanager.h"

using backend_detail::ACCOUNT;

namespace
{

// Percent-encodes the UTF-8 bytes of text so that it can stand as one path part or query value:
// apart from letters, digits and "-._~" every byte is escaped. "a&b/c" becomes "a%26b%2Fc", which
// can neither begin another parameter nor another path level.
std::string Encoded(const std::u16string& text)
{
    return QUrl::toPercentEncoding(QString::fromStdU16String(text)).toStdString();
}

// Text that Utf8ToU16 cannot convert comes out as an empty string, not as a failure.
WSTRING Wide(const std::string& text)
{
    return WSTRING(backend_detail::Utf8ToU16(text).value_or(u"").c_str());
}

class RK_SESSION final : public IRK_SESSION
{
public:
    void Start(const WSTRING& channel, const WSTRING& serviceUrl) override
    {
        ACCOUNT& account = ACCOUNT::Get();
        std::lock_guard<std::mutex> hold(account.lock);
        // A channel that is not a plain token is dropped and the earlier one stays. The address is
        // stored as given, because Base() judges it at each use.
        if (backend_detail::IsPlainToken(backend_detail::U16ToUtf8(channel.c_str())))
            account.channel = channel.c_str();
        account.startedUrl = serviceUrl.c_str();
    }

    bool HasUserSession() override
    {
        ACCOUNT& account = ACCOUNT::Get();
        std::lock_guard<std::mutex> hold(account.lock);
        return !account.user.empty();
    }

    void SetLoggedIn(bool loggedIn) override
    {
        // The login page's message alone logs nobody in: ZEVR_GetUser takes
        // over the user with the service's answer.
        if (!loggedIn)
            ACCOUNT::Get().Logout(false);
    }

    WSTRING GetPageUrl(const CSTRING& pageName) override
    {
        std::u16string channel;
        {
            // The channel is copied in a scope of its own so that the lock is free again before
            // the call below: that call reaches Base(), which takes the same non-recursive mutex,
            // and holding it here would block this thread on itself.
            ACCOUNT& account = ACCOUNT::Get();
            std::lock_guard<std::mutex> hold(account.lock);
            channel = account.channel;
        }
        return GetPageUrlForChannel(pageName, WSTRING(channel.c_str()));
    }

    WSTRING GetPageUrlForChannel(const CSTRING& pageName, const WSTRING& channel) override
    {
        const std::string name = pageName.c_str();
        const std::string base = Base();
        // The page name goes into the path unencoded, so it has to be a plain token; the channel
        // may be any text because it is encoded. Page "start" with channel "a b" gives the base
        // followed by "/shop/start?channel=a%20b".
        if (base.empty() || !backend_detail::IsPlainToken(name))
            return WSTRING();
        return Wide(base + "/shop/" + name + "?channel=" + Encoded(channel.c_str()));
    }

    void SetDeviceModel(const WSTRING&, uint64_t modelCode) override
    {
        ACCOUNT& account = ACCOUNT::Get();
        std::lock_guard<std::mutex> hold(account.lock);
        account.sessionModel = modelCode;
    }

    void SetDeviceCode(uint64_t code) override
    {
        ACCOUNT& account = ACCOUNT::Get();
        std::lock_guard<std::mutex> hold(account.lock);
        account.sessionCode = code;
    }

    // Clears what SetDeviceModel and SetDeviceCode stored, whichever device is named.
    void ReleaseDevice(const WSTRING&) override
    {
        ACCOUNT& account = ACCOUNT::Get();
        std::lock_guard<std::mutex> hold(account.lock);
        account.sessionModel = 0;
        account.sessionCode = 0;
    }

    WSTRING GetServerUrl() override { return Wide(Base()); }

    // Without a product the address is empty; an empty brand still gives one, ending in "&brand=".
    WSTRING GetProductDownloadUrl(const WSTRING& product, const WSTRING& brand) override
    {
        const std::string base = Base();
        if (base.empty() || product.IsEmpty())
            return WSTRING();
        return Wide(base + "/shop/download?product=" + Encoded(product.c_str()) +
                    "&brand=" + Encoded(brand.c_str()));
    }

    WSTRING GetUserName() override { return ZEVR_GetUserLoginName(); }

    // Success means that the loading was posted, not that the rights have arrived. Without a user
    // nothing is posted.
    ZEVSTATUS RefreshRights() override
    {
        ACCOUNT& account = ACCOUNT::Get();
        {
            std::lock_guard<std::mutex> hold(account.lock);
            if (account.user.empty())
                return ZEVSTATUS_SYSTEM_EMISUSAGE;
        }
        // The job captures the shared account and not this component, so it does not depend on how
        // long the repository keeps the component.
        account.Post([&account] { account.LoadRights(); });
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

private:
    // The started address when there is one, else the service's.
    static std::string Base()
    {
        std::u16string started;
        {
            ACCOUNT& account = ACCOUNT::Get();
            std::lock_guard<std::mutex> hold(account.lock);
            started = account.startedUrl;
        }
        std::string base = backend_detail::U16ToUtf8(started);
        const QUrl parsed(QString::fromStdString(base));
        // An empty or malformed address, or one of another scheme than http and https, counts as
        // no started address, and the service's configured one takes its place.
        if (base.empty() || !parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https"))
        {
            base.clear();
            if (!backend_detail::ServiceBase(base).Succeeded())
                return {};
        }
        // Callers append paths that begin with "/", so trailing slashes go: a base ending in
        // "/eu//" is cut to "/eu", and a double slash never forms at the joint.
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        return base;
    }
};

class RK_CONFIG final : public IRK_CONFIG
{
public:
    // Returns once the load is posted; until it has run, GetVersion and GetAllowedUrls answer from
    // what the account held before.
    ZEVSTATUS Load() override
    {
        ACCOUNT& account = ACCOUNT::Get();
        account.Post([&account] { account.LoadConfig(); });
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }

    uint32_t GetVersion() override
    {
        ACCOUNT& account = ACCOUNT::Get();
        std::lock_guard<std::mutex> hold(account.lock);
        return account.version;
    }

    void GetAllowedUrls(std::vector<WSTRING>& urls) override
    {
        urls.clear();
        ACCOUNT& account = ACCOUNT::Get();
        std::vector<std::u16string> hosts;
        {
            std::lock_guard<std::mutex> hold(account.lock);
            if (account.configLoaded)
                hosts = account.allowedHosts;
        }
        // The local list serves in two cases: the service's configuration is not loaded yet, or it
        // is loaded but names no hosts. The two lists are never merged.
        if (hosts.empty())
        {
            // The local configuration: section "service" key allowed_hosts, a comma list.
            RkStringVariant none(u"");
            const QString list =
                QString::fromStdU16String(ZEVR_GetConfigData("service", "allowed_hosts", none).AsString());
            // SkipEmptyParts drops only parts of zero length, so a part of blanks has to be caught
            // by the trimmed check. "Maps, ,SHOP," gives "maps" and "shop".
            for (const QString& host : list.split(',', Qt::SkipEmptyParts))
                if (!host.trimmed().isEmpty())
                    hosts.push_back(host.trimmed().toLower().toStdU16String());
        }
        for (const std::u16string& host : hosts)
            urls.emplace_back(host.c_str());
    }
};

class TAPI_STUB final : public ITAPI_STUB
{
public:
    CSTRING GetSessionId() override
    {
        ACCOUNT& account = ACCOUNT::Get();
        std::lock_guard<std::mutex> hold(account.lock);
        return CSTRING(account.sessionId.c_str());
    }

    // An id that is not a plain token is ignored without a word, and the earlier id stays in use.
    void SetSessionId(const CSTRING& id) override
    {
        const std::string text = id.c_str();
        if (!backend_detail::IsPlainToken(text))
            return;
        ACCOUNT& account = ACCOUNT::Get();
        std::lock_guard<std::mutex> hold(account.lock);
        account.sessionId = text;
    }

    bool SetSessionIdForPage(const WSTRING& pageUrl, const CSTRING& id) override
    {
        if (!ZEVR_IsServiceOrigin(pageUrl))
        {
            DebugLog({"backend", 2, __FILE__}, "a session cookie of a foreign page was ignored");
            return false;
        }
        // Checked here as well because SetSessionId reports nothing: without this test a refused
        // id would be answered with true.
        if (!backend_detail::IsPlainToken(id.c_str()))
            return false;
        SetSessionId(id);
        return true;
    }

    void NotifyRetry() override { DebugLog({"backend", 3, __FILE__}, "the user retries the install"); }
};

class ZEVRAPI_PROXY final : public IZEVRAPI_PROXY
{
public:
    bool IsActive() override
    {
        ACCOUNT& account = ACCOUNT::Get();
        std::lock_guard<std::mutex> hold(account.lock);
        return account.proxyActive;
    }

    // This class only clears the flag; a component made again by the repository still finds it
    // cleared, since it lives in the account.
    void Deactivate() override
    {
        ACCOUNT& account = ACCOUNT::Get();
        std::lock_guard<std::mutex> hold(account.lock);
        account.proxyActive = false;
    }
};

// The interfaces' destructors are protected: a component is deleted as what it is.
template <class I, class IMPL> class FACTORY final : public COMPONENT_FACTORY
{
public:
    void Destroy(void* component) override { delete static_cast<IMPL*>(static_cast<I*>(component)); }
    void* Create() override { return static_cast<I*>(new IMPL()); }
};

FACTORY<IRK_SESSION, RK_SESSION> g_sessionFactory;
FACTORY<IRK_CONFIG, RK_CONFIG> g_configFactory;
FACTORY<ITAPI_STUB, TAPI_STUB> g_tapiFactory;
FACTORY<IZEVRAPI_PROXY, ZEVRAPI_PROXY> g_proxyFactory;

// The connected device's swid and own record, or none.
void TakeDevice()
{
    DEVICE_INFO device;
    const bool connected = ZEVR_GetConnectedDevice(device).Succeeded();
    ACCOUNT& account = ACCOUNT::Get();
    std::u16string swid;
    {
        // The swid changes under the same lock that drops the old registration and rights, so no
        // reader holding the lock can see the new device paired with the former one's data.
        std::lock_guard<std::mutex> hold(account.lock);
        account.deviceTO.reset();
        account.rights.clear();
        account.rightsLoaded = false;
        if (connected)
        {
            account.swid = device.swid;
            account.deviceRecord = std::make_shared<DEVICE_CONNECTION_RECORD>();
        }
        else
        {
            account.swid.clear();
            account.deviceRecord.reset();
        }
        swid = account.swid;
    }
    if (swid.empty())
        return;
    // Both loads share one job, registration first, and use the swid copied above even if another
    // device has been connected by the time the job runs.
    account.Post(
        [&account, swid]
        {
            account.LoadRegistration(swid);
            account.LoadRights();
        });
}

// The side bar's confirmed vehicle number (heap, ours) and purchase date.
void SendVinDop(WSTRING* vin, int64_t date)
{
    const std::string vinText = vin != nullptr ? backend_detail::U16ToUtf8(vin->c_str()) : std::string();
    delete vin;
    ACCOUNT& account = ACCOUNT::Get();
    account.Post(
        [&account, vinText, date]
        {
            std::u16string swid;
            {
                // The swid is read when the job runs, not when it is posted, so the data goes to
                // the device known at that moment.
                std::lock_guard<std::mutex> hold(account.lock);
                swid = account.swid;
            }
            // The limit counts UTF-8 bytes, not characters: 33 two-byte letters make 66 and are
            // dropped without a request.
            if (swid.empty() || vinText.empty() || vinText.size() > 64)
                return;
            const QJsonObject body{{"vin", QString::fromStdString(vinText)}, {"purchase_date", double(date)}};
            backend_detail::HTTP_ANSWER answer;
            // The request runs without the account's lock, so other threads can use the account
            // while the answer is awaited.
            ZEVSTATUS status =
                account.Call("POST", "shop/api/devices/" + Encoded(swid) + "/vindop",
                             QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), false, answer);
            if (!status.Succeeded())
            {
                DebugLog({"backend", 2, __FILE__}, "the service refused the vehicle data");
                return;
            }
            std::lock_guard<std::mutex> hold(account.lock);
            // The device may have changed during the request. The vehicle data then belongs to the
            // former one and must not enter the new record; without a loaded registration there is
            // nothing to update.
            if (account.swid != swid || !account.deviceTO)
                return;
            // The record is copied, changed and swapped in, never edited in place: whoever still
            // holds the old shared pointer keeps reading an unchanged record.
            auto updated = std::make_shared<DEVICE_TO>(*account.deviceTO);
            updated->vin = Wide(vinText);
            updated->purchaseDate = date;
            account.deviceTO = updated;
        });
}

// Makes a new heap functor at each call, so the two subscriptions that share the refresh lambda
// below each get their own copy.
template <class F> ZEV_EVENT_FUNCTOR* Handler(F f)
{
    return new backend_detail::EVENT_LAMBDA<F>(std::move(f));
}

} // namespace

// The mutex makes calls from several threads run one after the other. When no repository can be
// had the call returns before registered is set, so a later call can still subscribe the handlers.
void ZEVR_RegisterAccountComponents(IREPOSITORY* repository)
{
    static std::mutex once;
    static bool registered = false;
    std::lock_guard<std::mutex> hold(once);
    if (repository == nullptr)
    {
        backend_detail::EnsureRepository();
        repository = g_pRepository;
    }
    if (repository == nullptr)
        return;
    static const FACTORY_RECORD records[] = {
        {&g_sessionFactory, IRK_SESSION::NAME(), "RK_SESSION", 0},
        {&g_configFactory, IRK_CONFIG::NAME(), "RK_CONFIG", 0},
        {&g_tapiFactory, ITAPI_STUB::NAME(), "TAPI_STUB", 0},
        {&g_proxyFactory, IZEVRAPI_PROXY::NAME(), "ZEVRAPI_PROXY", 0},
    };
    // The repository keeps the first provider of a key, so a second call adds nothing.
    repository->AddFactories(records, 4);
    // Factories are offered at each call, as the repository may be another one, but the handlers
    // are subscribed once per process; otherwise one event would post its loads twice.
    if (registered)
        return;
    registered = true;
    // The handlers live as long as the process.
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_DEVICE_CONNECTED,
                        Handler(
                            [](ZEVEventType, intptr_t, uintptr_t)
                            {
                                TakeDevice();
                                return ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
                            }),
                        false);
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_DEVICE_DISCONNECTED,
                        Handler(
                            [](ZEVEventType, intptr_t, uintptr_t)
                            {
                                TakeDevice();
                                return ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
                            }),
                        false);
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_VINDOP_ANSWER,
                        Handler(
                            [](ZEVEventType, intptr_t first, uintptr_t second)
                            {
                                // The event carries a pointer in its first number and the date in
                                // its second; SendVinDop takes over the pointer.
                                SendVinDop(reinterpret_cast<WSTRING*>(first), static_cast<int64_t>(second));
                                return ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
                            }),
                        false);
    auto refresh = [](ZEVEventType id, intptr_t first, uintptr_t)
    {
        // RIGHTS_UPDATED means new rights only for a shopping job (4).
        if (id == ZEV_EVENT_REFRESH_RIGHTS || first == 4)
        {
            ACCOUNT& account = ACCOUNT::Get();
            account.Post([&account] { account.LoadRights(); });
        }
        return ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
    };
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_REFRESH_RIGHTS, Handler(refresh), false);
    ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_RIGHTS_UPDATED, Handler(refresh), false);
    // A device connected before the subscriptions has already fired its event, so it is taken
    // here. Asking after subscribing leaves no gap; a device taken twice merely has its data reset
    // and loaded again.
    if (ZEVR_IsDeviceConnected() != 0)
        TakeDevice();
}
