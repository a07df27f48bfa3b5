/*
 * Keeps the user's session, rights and device registration in step with the service, working
 * through a queue of tasks on one background thread. A request goes through Call, which adds base
 * address, options and cookie; DocumentOf then turns the answer into JSON, and the Load methods
 * check its fields and store them under lock. The lock is released during an exchange, so
 * LoadRegistration and LoadRights compare the device again before they store. Events are fired
 * after lock is released, from local flags or copies. The task queue has its own mutex,
 * mQueueLock, which is not held while a task runs.
 */
#include "account_state.h"

#include <pthread.h>

#include <chrono>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUrl>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "../json_number.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/itime_manager.h"

namespace backend_detail
{

namespace
{

constexpr int64_t kProbeIntervalMs = 30000;
// The latest date the service may name, in seconds since 1970 (as the catalogue's dates).
constexpr int64_t kMaxSeconds = INT64_C(1) << 40;

// Counts on the steady clock, so a change of the wall clock, such as the service time taken below,
// cannot make a probe look older or newer than it is.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::u16string U16(const QString& text)
{
    return text.toStdU16String();
}

// The answer's "Date" header sets the framework's clock to the service's.
void TakeServiceTime(const HTTP_ANSWER& answer)
{
    // A missing or unreadable header leaves the clock as it was. The zone suffix is cut because
    // the format string has no place for it, and the C locale reads the English day and month
    // names whatever the user's language is.
    const std::string date = answer.Header("Date");
    if (date.empty())
        return;
    QString text = QString::fromStdString(date);
    if (text.endsWith(" GMT"))
        text.chop(4);
    const QDateTime read = QLocale::c().toDateTime(text, "ddd, dd MMM yyyy hh:mm:ss");
    if (!read.isValid())
        return;
    // Parsing gives a local time, so the same date and time are put together again as UTC. Without
    // this the clock would be off by the machine's zone offset.
    const QDateTime when(read.date(), read.time(), Qt::UTC);
    if (g_pRepository == nullptr)
        return;
    if (auto* clock = g_pRepository->Get<ITIME_MANAGER>())
    {
        clock->SetServiceTime(when.toSecsSinceEpoch());
        g_pRepository->Release(clock);
    }
}

} // namespace

ACCOUNT& ACCOUNT::Get()
{
    // Lives until the process ends, like the service client it uses.
    static ACCOUNT* account = new ACCOUNT();
    return *account;
}

// May be called from any thread, and from a task too, since Run holds no lock while a task runs.
// The thread is started under mQueueLock, so two first callers cannot start two; after Stop has
// moved mThread out, it is no longer joinable and the next call starts a new one.
void ACCOUNT::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> hold(mQueueLock);
    mQueue.push_back(std::move(task));
    if (!mThread.joinable())
        mThread = std::thread([this] { Run(); });
    mQueued.notify_one();
}

void ACCOUNT::Run()
{
    pthread_setname_np(pthread_self(), "backend-account");
    mThreadId = std::this_thread::get_id();
    for (;;)
    {
        // Declared inside the loop so that a finished task and what it captured are destroyed
        // before the next wait, not kept until another task arrives.
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> hold(mQueueLock);
            mQueued.wait(hold, [this] { return !mQueue.empty(); });
            task = std::move(mQueue.front());
            mQueue.pop_front();
        }
        if (!task)
            break; // Stop's mark: everything queued before it has run
        task();
    }
    // A thread started by a Post after the stop may have taken the place already.
    std::thread::id own = std::this_thread::get_id();
    mThreadId.compare_exchange_strong(own, std::thread::id());
}

void ACCOUNT::Stop()
{
    // A task that called Stop would wait for its own end, so on the account thread this returns
    // without doing anything.
    if (IsOwnThread())
        return;
    std::thread ending;
    {
        std::lock_guard<std::mutex> hold(mQueueLock);
        if (!mThread.joinable())
            return;
        mQueue.push_back(nullptr);
        mQueued.notify_one();
        // The handle leaves the member under the lock, but the join comes after it: Run needs
        // mQueueLock to take the remaining tasks, and joining with it held would deadlock.
        ending = std::move(mThread);
    }
    ending.join();
}

// Posts a marker task and waits for it; as the queue is first in, first out, the earlier tasks
// have been taken by then. On the account thread it returns at once, because the marker could not
// run while its caller blocks.
void ACCOUNT::WaitIdle()
{
    if (IsOwnThread())
        return;
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    Post(
        [&]
        {
            // The task uses the caller's locals by reference. Notifying with doneLock held keeps
            // the waiter from returning and destroying doneSignal while notify_all still runs.
            std::lock_guard<std::mutex> hold(doneLock);
            done = true;
            doneSignal.notify_all();
        });
    std::unique_lock<std::mutex> hold(doneLock);
    doneSignal.wait(hold, [&] { return done; });
}

HTTP_OPTIONS ACCOUNT::Options() const
{
    HTTP_OPTIONS options;
    // A value outside 100 to 120000 ms is replaced, not clamped: a configured 50 gives 5000, not
    // 100.
    options.timeoutMs = static_cast<int>(GetConfigNumber("service", "account_timeout_ms", 5000));
    if (options.timeoutMs < 100 || options.timeoutMs > 120000)
        options.timeoutMs = 5000;
    options.retries = 1;
    return options;
}

ZEVSTATUS ServiceBase(std::string& base)
{
    return SERVICE_CLIENT::Instance().GetBaseUrl(base);
}

bool IsPlainToken(const std::string& text)
{
    if (text.empty() || text.size() > 128)
        return false;
    // The ranges are spelled out in ASCII so that the result does not depend on the C locale.
    // Bytes of a multi-byte UTF-8 character fail the test.
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.'))
            return false;
    return true;
}

std::string RedactedUrl(const std::string& url)
{
    // Cuts at the first of the three signs: "shop/api/rights?swid=X" is logged as
    // "shop/api/rights".
    const size_t cut = url.find_first_of("?#;");
    return cut == std::string::npos ? url : url.substr(0, cut);
}

std::optional<QJsonObject> DocumentOf(const HTTP_ANSWER& answer)
{
    // The status is tested before the body is parsed, so a JSON error page sent with a 404 is not
    // taken for a document. Valid JSON with an array at the top gives none as well.
    if (answer.http < 200 || answer.http >= 300)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(answer.body), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Blocks until the exchange ends or times out, and takes lock itself, so the caller must not hold
// it. The answer is filled in for failures too: LoadRights reads answer.http to tell a 401 from
// other errors.
ZEVSTATUS ACCOUNT::Call(const std::string& method, const std::string& path, const std::string& body,
                        bool withSession, HTTP_ANSWER& answer)
{
    std::string base;
    ZEVSTATUS status = ServiceBase(base);
    if (!status.Succeeded())
    {
        // Without a base address nothing is sent, so the service counts as unreachable, but
        // lastProbeMs stays as it was and a later ProbeIfStale may try again without waiting for
        // the interval.
        reachable = 0;
        return status;
    }
    HTTP_REQUEST request;
    request.method = method;
    request.url = base + "/" + path;
    request.body = body;
    request.options = Options();
    request.maxBytes = 256 * 1024;
    if (!body.empty())
        request.headers.emplace_back("Content-Type", "application/json");
    if (withSession)
    {
        std::lock_guard<std::mutex> hold(lock);
        // Being logged out is found here before anything is sent, so reachable and lastProbeMs
        // keep their values.
        if (sessionId.empty())
            return ZEVSTATUS_SERVER_EAUTH_FAILED;
        request.headers.emplace_back("Cookie", "JSESSIONID=" + sessionId);
    }
    status = SERVICE_CLIENT::Instance().Exchange(request, answer);
    reachable = Answered(answer.http);
    lastProbeMs = NowMs();
    // An http value of 0 means that no HTTP answer came, so there are no headers to read the time
    // from. Error answers such as a 404 still set the clock.
    if (answer.http != 0)
        TakeServiceTime(answer);
    if (!status.Succeeded())
        DebugLog({"backend", 2, __FILE__}, "service %s %s: HTTP %d", method.c_str(),
                 RedactedUrl(request.url).c_str(), answer.http);
    return status;
}

ZEVSTATUS ACCOUNT::Probe()
{
    HTTP_ANSWER answer;
    ZEVSTATUS status = Call("GET", "shop/api/ping", "", false, answer);
    // Cleared after Call has stored lastProbeMs, so a ProbeIfStale running at this moment finds
    // either the flag still set or the new time, and does not queue a second look for nothing.
    probing = false;
    return status;
}

// Callable from any thread and returns without waiting for the result. A lastProbeMs of -1 means
// no exchange yet and counts as stale; since Call updates it, ordinary requests put off the next
// probe too. An interval of 0 asks for a look now, a negative one takes the default.
void ACCOUNT::ProbeIfStale(int64_t intervalMs)
{
    const int64_t last = lastProbeMs.load();
    if (last >= 0 && NowMs() - last < (intervalMs >= 0 ? intervalMs : kProbeIntervalMs))
        return;
    // The exchange from false to true lets one of several simultaneous callers queue the probe;
    // the others return. Probe sets the flag back.
    bool expected = false;
    if (!probing.compare_exchange_strong(expected, true))
        return;
    Post([this] { Probe(); });
}

void ACCOUNT::LoadRegistration(const std::u16string& deviceSwid)
{
    HTTP_ANSWER answer;
    const std::string swidText = U16ToUtf8(deviceSwid);
    ZEVSTATUS status = Call(
        "GET", "shop/api/devices/" + QUrl::toPercentEncoding(QString::fromStdString(swidText)).toStdString(),
        "", false, answer);
    const std::optional<QJsonObject> read = DocumentOf(answer);
    if (!status.Succeeded() || !read)
        return;
    const QJsonObject& document = *read;
    auto record = std::make_shared<DEVICE_TO>();
    const QString vin = document.value("vin").toString();
    // An overlong text rejects the whole registration before anything is stored, whereas the bad
    // numbers below merely read as 0.
    if (vin.size() > 64)
        return;
    record->vin = WSTRING(U16(vin).c_str());
    // A number that is no whole number in range reads as unknown (0), as a missing one does.
    record->purchaseDate = JsonWholeNumber(document.value("purchase_date"), 0, kMaxSeconds).value_or(0);
    record->modelCode = uint64_t(JsonWholeNumber(document.value("model_code"), 0).value_or(0));
    record->code = uint64_t(JsonWholeNumber(document.value("code"), 0).value_or(0));
    {
        std::lock_guard<std::mutex> hold(lock);
        // The device may have gone while the service answered.
        if (swid != deviceSwid)
            return;
        // The record is complete before it is published and is const from here on, so a reader
        // that copied the pointer under lock can go on using it after a later load replaces it.
        deviceTO = record;
    }
    ZEVR_FireEvent(nullptr, ZEV_EVENT_DEVICE_REGISTERED, 0, nullptr);
    if (document.value("vindop_required").toBool())
    {
        // The firer keeps the texts; receivers copy them.
        WSTRING kind(u"VinDop");
        WSTRING text(U16(document.value("vindop_text").toString().left(1024)).c_str());
        ZEVR_FireEvent2(nullptr, ZEV_EVENT_VINDOP_REQUEST, reinterpret_cast<intptr_t>(&kind),
                        reinterpret_cast<uintptr_t>(&text));
    }
}

// Fetches the rights for the current user and device, compares them with the stored list, replaces
// it and fires events for the differences. It needs a logged-in user and a connected device. On a
// failed exchange or an unreadable document the old list stays, unless a 401 ends the session.
ZEVSTATUS ACCOUNT::LoadRights()
{
    std::string swidText;
    std::string session;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (user.empty())
            return ZEVSTATUS_SYSTEM_EMISUSAGE;
        swidText = U16ToUtf8(swid);
        // Remembers which session the request belongs to, so that a 401 for an old session does
        // not log out a user who has logged in since.
        session = sessionId;
    }
    if (swidText.empty())
    {
        std::lock_guard<std::mutex> hold(lock);
        rights.clear();
        // With the flag down, the next load counts as a first one and announces no rights as new
        // when a device is connected again.
        rightsLoaded = false;
        return ZEVSTATUS_DEVICE_ENOT_CONNECTED;
    }
    HTTP_ANSWER answer;
    ZEVSTATUS status = Call("GET",
                            "shop/api/rights?swid=" +
                                QUrl::toPercentEncoding(QString::fromStdString(swidText)).toStdString(),
                            "", true, answer);
    const std::optional<QJsonObject> document = DocumentOf(answer);
    if (answer.http == 401)
    {
        // The service no longer knows the session (it expired, or the service forgot it): nobody is
        // logged in there, so nobody is here, unless a login took a new session meanwhile.
        bool same;
        {
            std::lock_guard<std::mutex> hold(lock);
            same = !session.empty() && sessionId == session;
        }
        if (same)
        {
            DebugLog({"backend", 2, __FILE__}, "the service no longer knows the user's session");
            // Called after the block above has released lock, because Logout takes it again and
            // std::mutex is not recursive. False, since the service has no session left to end.
            Logout(false);
        }
    }
    if (!status.Succeeded())
        return status;
    if (!document)
        return ZEVSTATUS_SERVER_EDATA_PROBLEM;
    std::vector<ACCOUNT_RIGHT> loaded;
    for (const QJsonValue& value : document->value("rights").toArray())
    {
        const QJsonObject right = value.toObject();
        const std::string package = right.value("package").toString().toStdString();
        // A right whose expiry is no date is no right (0 would make it one that never expires).
        const QJsonValue expiryValue = right.value("expiry");
        // A missing expiry gives 0, a right without end. One that is present but is no whole
        // number from 0 to kMaxSeconds gives none, and the right is skipped below.
        const std::optional<int64_t> expiry =
            expiryValue.isUndefined() ? 0 : JsonWholeNumber(expiryValue, 0, kMaxSeconds);
        // A missing package reads as empty text and fails IsPlainToken. Bad entries are skipped
        // one by one, so the rest of the list still counts; beyond 4096 rights the remainder is
        // ignored.
        if (!IsPlainToken(package) || !expiry || loaded.size() >= 4096)
            continue;
        const QString name = right.value("name").toString().left(256);
        loaded.push_back({WSTRING(U16(right.value("package").toString()).c_str()), *expiry,
                          right.value("deal").toString() == "purchase", WSTRING(U16(name).c_str())});
    }
    bool added = false;
    bool changed = false;
    std::vector<std::u16string> bought;
    {
        std::lock_guard<std::mutex> hold(lock);
        // The user may have logged out or the device changed during the exchange; the answer then
        // belongs to a state that is gone and is dropped.
        if (user.empty() || U16ToUtf8(swid) != swidText)
            return ZEVSTATUS_SYSTEM_EMISUSAGE;
        const auto holds = [](const std::vector<ACCOUNT_RIGHT>& list, const ACCOUNT_RIGHT& right)
        {
            for (const ACCOUNT_RIGHT& other : list)
                if (std::u16string_view(other.packageId.c_str()) == right.packageId.c_str() &&
                    other.expires == right.expires)
                    return true;
            return false;
        };
        for (const ACCOUNT_RIGHT& right : loaded)
        {
            // Known compares the package alone, holds compares package and expiry. If A moves from
            // expiry 100 to 200, it is known, so nothing is added or bought, but changed becomes
            // true.
            bool known = false;
            for (const ACCOUNT_RIGHT& old : rights)
                known = known || std::u16string_view(old.packageId.c_str()) == right.packageId.c_str();
            // A bought package is thanked for; only other new rights extend the subscriptions.
            if (!known && right.bought)
                bought.emplace_back(!right.name.IsEmpty() ? right.name.c_str() : right.packageId.c_str());
            added = added || (!known && !right.bought);
            changed = changed || !holds(rights, right);
        }
        // The loop above cannot see rights that went away: with A and B stored and A loaded, only
        // this direction notices that B is missing.
        for (const ACCOUNT_RIGHT& old : rights)
            changed = changed || !holds(loaded, old);
        // The first load of a session or device finds rights, it adds none.
        added = added && rightsLoaded;
        changed = changed && rightsLoaded;
        if (!rightsLoaded)
            bought.clear();
        // Copied, not moved, because bought decides below whether PURCHASE_DONE is fired. A load
        // that finds no new purchase leaves the earlier names in place.
        if (!bought.empty())
            lastBought = bought;
        rights = std::move(loaded);
        rightsLoaded = true;
    }
    // Other rights make other content installable: the pages validate the content list again, as
    // after a purchase, where the device page waits for this.
    if (changed)
        ZEVR_FireEvent(nullptr, ZEV_EVENT_CONTENT_LIST_CHANGING, 0, nullptr);
    if (added)
        ZEVR_FireEvent(nullptr, ZEV_EVENT_SUBSCRIPTIONS_EXTENDED, 0, nullptr);
    if (!bought.empty())
        ZEVR_FireEvent(nullptr, ZEV_EVENT_PURCHASE_DONE, 0, nullptr);
    if (changed)
        ZEVR_FireEvent(nullptr, ZEV_EVENT_CONTENT_LIST_CHANGED, 0, nullptr);
    return ZEVSTATUS_SERVER_SUCCESS;
}

// Replaces the host list as a whole: a document without "allowed_hosts" empties it. On a failed
// exchange or a body that is no JSON object the earlier configuration stays.
ZEVSTATUS ACCOUNT::LoadConfig()
{
    HTTP_ANSWER answer;
    ZEVSTATUS status = Call("GET", "shop/api/config", "", false, answer);
    if (!status.Succeeded())
        return status;
    const std::optional<QJsonObject> read = DocumentOf(answer);
    if (!read)
        return ZEVSTATUS_SERVER_EDATA_PROBLEM;
    const QJsonObject& document = *read;
    const QJsonObject versionObject = document.value("version").toObject();
    const std::optional<int64_t> major = JsonWholeNumber(versionObject.value("major"), 0, 0xFFFF),
                                 minor = JsonWholeNumber(versionObject.value("minor"), 0, 0xFFFF);
    std::vector<std::u16string> hosts;
    for (const QJsonValue& value : document.value("allowed_hosts").toArray())
    {
        const QString host = value.toString();
        // Empty, overlong and surplus names are dropped singly. Storing them in lower case lets a
        // later comparison ignore case by lowering its own side.
        if (!host.isEmpty() && host.size() <= 253 && hosts.size() < 256)
            hosts.push_back(U16(host.toLower()));
    }
    std::lock_guard<std::mutex> hold(lock);
    // Major goes into the upper 16 bits, minor into the lower: 2 and 5 give 0x00020005. Both must
    // be within 0 to 0xFFFF, or the version held before stays.
    if (major && minor)
        version = (uint32_t(*major) << 16) | uint32_t(*minor);
    allowedHosts = std::move(hosts);
    configLoaded = true;
    return ZEVSTATUS_SERVER_SUCCESS;
}

// The local state is cleared at once, on whatever thread calls; telling the service follows later
// as a task and its result changes nothing here but reachable. A second call finds no user and
// fires no event.
void ACCOUNT::Logout(bool tellService)
{
    std::string endedSession;
    bool wasLoggedIn;
    {
        std::lock_guard<std::mutex> hold(lock);
        wasLoggedIn = !user.empty();
        endedSession = std::move(sessionId);
        // A moved-from string has an unspecified value, so it is cleared explicitly; Call takes an
        // empty sessionId to mean that there is no session.
        sessionId.clear();
        user.clear();
        rights.clear();
        rightsLoaded = false;
    }
    if (tellService && !endedSession.empty())
        Post(
            [this, endedSession]
            {
                std::string base;
                if (!ServiceBase(base).Succeeded())
                    return;
                HTTP_REQUEST request;
                request.method = "POST";
                request.url = base + "/shop/api/logout";
                request.options = Options();
                request.headers.emplace_back("Cookie", "JSESSIONID=" + endedSession);
                HTTP_ANSWER answer;
                SERVICE_CLIENT::Instance().Exchange(request, answer);
                reachable = Answered(answer.http);
            });
    if (wasLoggedIn)
        ZEVR_FireEvent(nullptr, ZEV_EVENT_USER_LOGGED_OUT, 0, nullptr);
}

} // namespace backend_detail
