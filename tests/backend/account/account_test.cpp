// The account side against the demo service in this process: the test plays
// the embedded browser (login form, purchase form, cookie) with Qt Network and
// the program (components, back-end calls, events).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include "backend/zevr.h"
#include "backend/zevr_account.h"
#include "backend/zevr_config.h"
#include "backend/zevr_install.h"
#include "baselib/lumcore/irk_config.h"
#include "baselib/lumcore/irk_session.h"
#include "baselib/lumcore/itapi_stub.h"
#include "baselib/lumcore/itime_manager.h"
#include "baselib/lumcore/izevrapi_proxy.h"
#include "service/demo_service.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace
{

const char kUser[] = "demo";
const char kPassword[] = "demo-pass-2026";

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "backend_account_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// What the embedded browser got for one request.
struct PAGE
{
    int status = 0;
    QByteArray body;
    QByteArray location;
    QByteArray cookie; // the JSESSIONID value the answer set, empty when none
};

PAGE Browse(const QUrl& url, const QByteArray& form = {}, const QByteArray& cookie = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", "JSESSIONID=" + cookie);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    std::unique_ptr<QNetworkReply> reply(form.isNull() ? manager.get(request) : manager.post(request, form));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    PAGE page;
    page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    page.body = reply->readAll();
    page.location = reply->rawHeader("Location");
    const QByteArray set = reply->rawHeader("Set-Cookie");
    if (set.startsWith("JSESSIONID="))
        page.cookie = set.mid(11, set.indexOf(';') - 11);
    return page;
}

// A service that answers each path with a fixed JSON document (404 for any other), to send the back
// end what the demo service never would. Plain sockets on a thread of its own, one request per
// connection.
class CANNED_SERVICE
{
public:
    explicit CANNED_SERVICE(std::vector<std::pair<std::string, std::string>> documents)
        : mDocuments(std::move(documents))
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(mListener, 8) != 0 ||
            ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { Serve(); });
    }
    ~CANNED_SERVICE()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        ::close(mListener);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort); }
    // The document a path answers from now on.
    void Set(const std::string& path, const std::string& document)
    {
        std::lock_guard<std::mutex> hold(mLock);
        for (auto& [known, old] : mDocuments)
            if (known == path)
                old = document;
    }

private:
    void Serve()
    {
        while (!mStop)
        {
            pollfd ready{mListener, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const int connection = ::accept(mListener, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                pollfd in{connection, POLLIN, 0};
                const ssize_t got = ::poll(&in, 1, 2000) > 0 ? ::read(connection, buffer, sizeof buffer) : 0;
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            const size_t start = request.find(' ') + 1;
            const std::string target = request.substr(start, request.find(' ', start) - start);
            const std::string path = target.substr(0, target.find('?'));
            std::string status = "404 Not Found", body = "{}";
            {
                std::lock_guard<std::mutex> hold(mLock);
                // A document named with its query answers only that query.
                for (const auto& [known, document] : mDocuments)
                    if (path == known || target == known)
                    {
                        status = "200 OK";
                        body = document;
                    }
            }
            // "303 See Other|/login" answers with that status and a Location, "html|..." with a page.
            std::string head = "Content-Type: application/json\r\n";
            if (body.size() > 4 && body[3] == ' ' && body.find('|') != std::string::npos)
            {
                status = body.substr(0, body.find('|'));
                head = "Location: " + body.substr(body.find('|') + 1) + "\r\n";
                body.clear();
            }
            else if (body.rfind("html|", 0) == 0)
            {
                body = body.substr(5);
                head = "Content-Type: text/html\r\n";
            }
            const std::string answer = "HTTP/1.1 " + status + "\r\n" + head +
                                       "Connection: close\r\n"
                                       "Content-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body;
            for (size_t sent = 0; sent < answer.size();)
            {
                const ssize_t wrote = ::write(connection, answer.data() + sent, answer.size() - sent);
                if (wrote <= 0)
                    break;
                sent += size_t(wrote);
            }
            ::close(connection);
        }
    }

    std::mutex mLock;
    std::vector<std::pair<std::string, std::string>> mDocuments;
    int mListener = -1;
    uint16_t mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

// Records the account events.
class RECORDER final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t second) override
    {
        std::lock_guard<std::mutex> hold(mLock);
        mIds.push_back(id);
        if (id == ZEV_EVENT_VINDOP_REQUEST)
        {
            mKind = first != 0 ? reinterpret_cast<const WSTRING*>(first)->c_str() : u"";
            mText = second != 0 ? reinterpret_cast<const WSTRING*>(second)->c_str() : u"";
        }
        mChanged.notify_all();
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

    int Count(ZEVEventType id)
    {
        std::lock_guard<std::mutex> hold(mLock);
        int count = 0;
        for (ZEVEventType seen : mIds)
            count += seen == id ? 1 : 0;
        return count;
    }
    bool WaitFor(ZEVEventType id)
    {
        std::unique_lock<std::mutex> hold(mLock);
        return mChanged.wait_for(hold, std::chrono::seconds(20),
                                 [&]
                                 {
                                     for (ZEVEventType seen : mIds)
                                         if (seen == id)
                                             return true;
                                     return false;
                                 });
    }
    std::u16string Kind()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mKind;
    }
    std::u16string Text()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mText;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<ZEVEventType> mIds;
    std::u16string mKind, mText;
};

// A completion that keeps its status and first word and frees the nick.
struct DONE
{
    std::mutex lock;
    std::condition_variable changed;
    bool called = false;
    uint32_t code = 0;
    bool failed = false;
    intptr_t first = 0;

    bool Wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(30), [&] { return called; });
    }
    bool Called()
    {
        std::lock_guard<std::mutex> hold(lock);
        return called;
    }
};

class COMPLETION final : public ZEV_COMPLETION_FUNCTOR
{
public:
    COMPLETION(std::shared_ptr<DONE> done, bool ownsNick) : mDone(std::move(done)), mOwnsNick(ownsNick) {}
    ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t first, uintptr_t) override
    {
        if (mOwnsNick)
            delete reinterpret_cast<WSTRING*>(first);
        std::lock_guard<std::mutex> hold(mDone->lock);
        mDone->called = true;
        mDone->code = status.code;
        mDone->failed = status.Failed();
        mDone->first = mOwnsNick ? 0 : first;
        mDone->changed.notify_all();
        return ZEVSTATUS_SERVER_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::shared_ptr<DONE> mDone;
    bool mOwnsNick;
};

const std::vector<ZEVEventType>& AccountEvents()
{
    static const std::vector<ZEVEventType> ids = {
        ZEV_EVENT_USER_LOGGED_IN,      ZEV_EVENT_USER_LOGGED_OUT,        ZEV_EVENT_DEVICE_REGISTERED,
        ZEV_EVENT_VINDOP_REQUEST,      ZEV_EVENT_SUBSCRIPTIONS_EXTENDED, ZEV_EVENT_CONTENT_LIST_CHANGING,
        ZEV_EVENT_CONTENT_LIST_CHANGED, ZEV_EVENT_PURCHASE_DONE};
    return ids;
}

template <class I> struct COMPONENT
{
    I* p = g_pRepository != nullptr ? g_pRepository->Get<I>() : nullptr;
    ~COMPONENT()
    {
        if (p != nullptr)
            g_pRepository->Release(p);
    }
    I* operator->() const { return p; }
};

class AccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        mBase = mService.Start(DemoService::DefaultDataDir());
        ASSERT_FALSE(mBase.isEmpty()) << mService.LastError().toStdString();
        fs::create_directories(mDir.Path() / "runtime/config");
        fs::create_directories(mDir.Path() / "xdg");
        ::setenv("QUORVEX_RUNTIME_DIR", (mDir.Path() / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mDir.Path() / "xdg").c_str(), 1);
        std::ofstream(mDir.Path() / "mounts") << "";
    }

    void TearDown() override
    {
        ZEVR_LogoutUser();
        ZEVR_WaitForAccountIdle();
        for (ZEVEventType id : AccountEvents())
            ZEVR_UnsubscribeEvent(nullptr, id, &mRecorder, false);
        if (mStarted)
            ZEVR_Shutdown();
    }

    // Starts the back end against url (default: the test's service), with
    // the demo device when asked for.
    void StartBackend(bool withDevice, const std::string& url = {}, const std::string& extra = {})
    {
        std::string devices = "[devices]\nmount_table = \"" + (mDir.Path() / "mounts").string() + "\"\n";
        if (withDevice)
        {
            const char* device = std::getenv("QUORVEX_TEST_DEMO_DEVICE");
            ASSERT_NE(device, nullptr);
            fs::copy(device, mDir.Path() / "device", fs::copy_options::recursive);
            devices += "folder_1 = \"" + (mDir.Path() / "device").string() + "\"\n";
        }
        std::ofstream(mDir.Path() / "runtime/config/backend.cfg")
            << devices << "[service]\nurl = \"" << (url.empty() ? mBase.toString().toStdString() : url)
            << "\"\naccount_timeout_ms = 1000\n"
            << extra;
        ZEVR_LoadConfig();
        ZEVR_ResetServiceUrl();
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        for (ZEVEventType id : AccountEvents())
            ZEVR_SubscribeEvent(nullptr, id, &mRecorder, false);
        mStarted = true;
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
        ZEVR_WaitForAccountIdle();
        ASSERT_EQ(ZEVR_IsDeviceConnected() != 0, withDevice);
    }

    // The login form as the browser posts it; the page the service sends to.
    PAGE LogIn(const char* password)
    {
        return Browse(mBase.resolved(QUrl("/shop/login")),
                      "user=" + QByteArray(kUser) + "&password=" + QUrl::toPercentEncoding(password));
    }

    // What the web view does after a login page: hand over the cookie, then
    // the nick of the page it was sent to.
    std::shared_ptr<DONE> TakeOver(const PAGE& page)
    {
        COMPONENT<ITAPI_STUB> tapi;
        EXPECT_TRUE(tapi->SetSessionIdForPage(WSTRING(mBase.toString().toStdU16String().c_str()),
                                              CSTRING(page.cookie.constData())));
        const QString nick = QUrlQuery(QUrl(QString::fromLatin1(page.location))).queryItemValue("tempNick");
        auto done = std::make_shared<DONE>();
        ZEVR_GetUser(new WSTRING(nick.toStdU16String().c_str()), new COMPLETION(done, true));
        EXPECT_TRUE(done->Wait());
        ZEVR_WaitForAccountIdle();
        return done;
    }

    // A canned service's session as the web view hands it over, before the login page's nick.
    static void GiveSession(const CANNED_SERVICE& service)
    {
        COMPONENT<ITAPI_STUB> tapi;
        tapi->SetSessionIdForPage(WSTRING(QString::fromStdString(service.Url()).toStdU16String().c_str()),
                                  CSTRING("0123456789abcdef"));
    }
    // The login page's nick taken over; true when the service named the user.
    static bool TakeUser(const char16_t* nick)
    {
        auto done = std::make_shared<DONE>();
        ZEVR_GetUser(new WSTRING(nick), new COMPLETION(done, true));
        EXPECT_TRUE(done->Wait());
        ZEVR_WaitForAccountIdle();
        return !done->failed;
    }

    std::vector<std::u16string> RightIds()
    {
        std::vector<ACCOUNT_RIGHT> rights;
        ZEVR_GetRights(rights);
        std::vector<std::u16string> ids;
        for (const ACCOUNT_RIGHT& right : rights)
            ids.emplace_back(right.packageId.c_str());
        return ids;
    }

    TempDir mDir{"account"};
    DemoService mService;
    QUrl mBase;
    RECORDER mRecorder;
    bool mStarted = false;
};

bool Has(const std::vector<std::u16string>& ids, const std::u16string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

TEST_F(AccountTest, LoginTakesOverTheUserOnlyWithTheRightPassword)
{
    StartBackend(false);
    COMPONENT<IRK_SESSION> session;
    ASSERT_NE(session.p, nullptr);

    const PAGE refused = LogIn("demo-pass-2025");
    EXPECT_EQ(refused.status, 401);
    EXPECT_TRUE(refused.cookie.isEmpty());
    EXPECT_TRUE(refused.location.isEmpty());
    EXPECT_FALSE(session->HasUserSession());

    const PAGE page = LogIn(kPassword);
    ASSERT_EQ(page.status, 303);
    ASSERT_FALSE(page.cookie.isEmpty());
    EXPECT_TRUE(page.location.contains("msg2pellora=successLogin"));
    auto done = TakeOver(page);
    EXPECT_FALSE(done->failed);
    EXPECT_TRUE(mRecorder.WaitFor(ZEV_EVENT_USER_LOGGED_IN));
    EXPECT_TRUE(session->HasUserSession());
    EXPECT_EQ(std::u16string(session->GetUserName().c_str()), u"demo");
    EXPECT_EQ(std::u16string(ZEVR_GetUserLoginName().c_str()), u"demo");

    // A nick is good for one take-over.
    const QString nick = QUrlQuery(QUrl(QString::fromLatin1(page.location))).queryItemValue("tempNick");
    auto again = std::make_shared<DONE>();
    ZEVR_GetUser(new WSTRING(nick.toStdU16String().c_str()), new COMPLETION(again, true));
    ASSERT_TRUE(again->Wait());
    EXPECT_TRUE(again->failed);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_USER_LOGGED_IN), 1);

    // The exchanges set the framework's clock to the service's.
    COMPONENT<ITIME_MANAGER> clock;
    EXPECT_TRUE(clock->HasServiceTime());
}

TEST_F(AccountTest, LogoutEndsTheSessionHereAndAtTheService)
{
    StartBackend(false);
    const PAGE page = LogIn(kPassword);
    ASSERT_FALSE(TakeOver(page)->failed);
    EXPECT_EQ(Browse(mBase.resolved(QUrl("/shop/api/whoami")), QByteArray(), page.cookie).status, 200);

    COMPONENT<IRK_SESSION> session;
    COMPONENT<ITAPI_STUB> tapi;
    ZEVR_LogoutUser();
    EXPECT_FALSE(session->HasUserSession());
    EXPECT_TRUE(ZEVR_GetUserLoginName().IsEmpty());
    EXPECT_TRUE(tapi->GetSessionId().IsEmpty());
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_USER_LOGGED_OUT), 1);
    ZEVR_WaitForAccountIdle();
    EXPECT_EQ(Browse(mBase.resolved(QUrl("/shop/api/whoami")), QByteArray(), page.cookie).status, 401);

    // A second logout has nobody to log out.
    ZEVR_LogoutUser();
    session->SetLoggedIn(false);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_USER_LOGGED_OUT), 1);
}

TEST_F(AccountTest, PurchaseAddsARightForTheDevice)
{
    StartBackend(true);
    const PAGE page = LogIn(kPassword);
    ASSERT_FALSE(TakeOver(page)->failed);
    EXPECT_TRUE(Has(RightIds(), u"map_central_europe"));
    EXPECT_FALSE(Has(RightIds(), u"map_northern_europe"));

    // Without a session the shop sells nothing.
    EXPECT_EQ(Browse(mBase.resolved(QUrl("/shop/purchase")), "package=map_northern_europe&swid=DEMO-NAV-0001")
                  .status,
              401);
    const PAGE bought = Browse(mBase.resolved(QUrl("/shop/purchase")),
                               "package=map_northern_europe&swid=DEMO-NAV-0001", page.cookie);
    ASSERT_EQ(bought.status, 303);
    EXPECT_TRUE(bought.location.contains("msg2pellora=endPurchase"));
    const PAGE catalogue =
        Browse(mBase.resolved(QUrl(QString::fromLatin1(bought.location))), QByteArray(), page.cookie);
    EXPECT_TRUE(catalogue.body.contains("<!-- msg2pellora=rightsUpdated -->"));

    // The web view's job-ended event (shopping) reloads the rights.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_RIGHTS_UPDATED, 4, nullptr);
    ZEVR_WaitForAccountIdle();
    EXPECT_TRUE(Has(RightIds(), u"map_northern_europe"));
    EXPECT_TRUE(Has(RightIds(), u"map_central_europe"));
    // A purchase is thanked for by the shop's name of the package; it extends no subscription.
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_PURCHASE_DONE), 1);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_SUBSCRIPTIONS_EXTENDED), 0);
    IPackageStateManager* packages = nullptr;
    ZEVR_GetAbstractionLayer(packages);
    ASSERT_NE(packages, nullptr);
    std::list<std::u16string> names;
    packages->GetBoughtPackages(names);
    EXPECT_EQ(names, std::list<std::u16string>{u"Northern Europe"});
    // The pages validate the device's content again with the new right (the device page waits for it).
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_CONTENT_LIST_CHANGING), 1);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_CONTENT_LIST_CHANGED), 1);

    // The device's catalogue now holds the bought right, so the map can be installed.
    const QJsonObject offered =
        QJsonDocument::fromJson(Browse(mBase.resolved(QUrl("/devices/DEMO-NAV-0001/catalogue.json"))).body)
            .object();
    int purchaseRights = 0;
    for (const QJsonValue& package : offered.value("packages").toArray())
        for (const QJsonValue& version : package.toObject().value("versions").toArray())
            for (const QJsonValue& right : version.toObject().value("rights").toArray())
                if (package.toObject().value("id") == "map_northern_europe" &&
                    right.toObject().value("deal") == "purchase" &&
                    right.toObject().value("expiry").toInt() == 0)
                    ++purchaseRights;
    EXPECT_EQ(purchaseRights, 1);

    // Buying it again adds nothing.
    Browse(mBase.resolved(QUrl("/shop/purchase")), "package=map_northern_europe&swid=DEMO-NAV-0001",
           page.cookie);
    COMPONENT<IRK_SESSION> session;
    EXPECT_TRUE(session->RefreshRights().Succeeded());
    ZEVR_WaitForAccountIdle();
    EXPECT_EQ(RightIds().size(), 2u);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_PURCHASE_DONE), 1);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_SUBSCRIPTIONS_EXTENDED), 0);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_CONTENT_LIST_CHANGED), 1);
}

// The service's numbers that are no whole number in range (too large, 2^63, fractional, negative, not
// a number) are never cast: the registration's read as unknown (0), a right with such an expiry is
// left out (0 would make it one that never expires).
TEST_F(AccountTest, NumbersThatAreNoWholeNumbersAreNotCast)
{
    CANNED_SERVICE service({
        {"/shop/api/devices/DEMO-NAV-0001",
         R"({"swid": "DEMO-NAV-0001", "model_code": 1e30, "code": 9223372036854775808, "purchase_date": 1.5,
             "vin": "", "vindop_required": false})"},
        {"/shop/api/user", R"({"user": "demo"})"},
        {"/shop/api/rights", R"({"swid": "DEMO-NAV-0001", "rights": [
             {"package": "kept", "expiry": 1700000000}, {"package": "forever"},
             {"package": "huge", "expiry": 1e30}, {"package": "edge", "expiry": 9223372036854775808},
             {"package": "fraction", "expiry": 2.5}, {"package": "negative", "expiry": -1},
             {"package": "text", "expiry": "1700000000"}]})"},
    });
    StartBackend(true, service.Url());
    ASSERT_TRUE(mRecorder.WaitFor(ZEV_EVENT_DEVICE_REGISTERED));
    const _DEVICECONNACTION_DATA connection = ZEVR_GetDeviceConnectionCopy();
    ASSERT_NE(connection.pDeviceTO, nullptr);
    EXPECT_EQ(connection.pDeviceTO->modelCode, 0u);
    EXPECT_EQ(connection.pDeviceTO->code, 0u);
    EXPECT_EQ(connection.pDeviceTO->purchaseDate, 0);

    COMPONENT<ITAPI_STUB> tapi;
    tapi->SetSessionIdForPage(WSTRING(QString::fromStdString(service.Url()).toStdU16String().c_str()),
                              CSTRING("0123456789abcdef"));
    auto done = std::make_shared<DONE>();
    ZEVR_GetUser(new WSTRING(u"0123abcd"), new COMPLETION(done, true));
    ASSERT_TRUE(done->Wait());
    ZEVR_WaitForAccountIdle();
    ASSERT_FALSE(done->failed);
    std::vector<ACCOUNT_RIGHT> rights;
    ZEVR_GetRights(rights);
    std::vector<std::pair<std::u16string, int64_t>> read;
    for (const ACCOUNT_RIGHT& right : rights)
        read.emplace_back(right.packageId.c_str(), right.expires);
    EXPECT_EQ(read,
              (std::vector<std::pair<std::u16string, int64_t>>{{u"kept", 1700000000}, {u"forever", 0}}));
}

// Another user logs in over the first (the shop's page lost the first one's session): what the second
// user holds is no purchase and no new subscription of the first user's, so nothing is thanked for.
// The same user's login again changes nothing either.
TEST_F(AccountTest, AnotherUsersLoginFindsRightsAndAddsNone)
{
    CANNED_SERVICE service({
        {"/shop/api/devices/DEMO-NAV-0001",
         R"({"swid": "DEMO-NAV-0001", "model_code": 4711, "code": 100001, "vindop_required": false})"},
        {"/shop/api/user?nick=aaaa", R"({"user": "anna"})"},
        {"/shop/api/user?nick=bbbb", R"({"user": "bert"})"},
        {"/shop/api/rights", R"({"rights": [{"package": "anna_map", "deal": "purchase"}]})"},
    });
    StartBackend(true, service.Url());
    ASSERT_TRUE(mRecorder.WaitFor(ZEV_EVENT_DEVICE_REGISTERED));
    GiveSession(service);
    EXPECT_TRUE(TakeUser(u"aaaa"));
    EXPECT_EQ(RightIds(), std::vector<std::u16string>{u"anna_map"});
    service.Set("/shop/api/rights", R"({"rights": [{"package": "bert_map", "deal": "purchase"},
                                                   {"package": "bert_sub", "deal": "subscription"}]})");
    EXPECT_TRUE(TakeUser(u"bbbb"));
    EXPECT_TRUE(TakeUser(u"bbbb"));
    EXPECT_EQ(std::u16string(ZEVR_GetUserLoginName().c_str()), u"bert");
    EXPECT_EQ(RightIds(), (std::vector<std::u16string>{u"bert_map", u"bert_sub"}));
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_PURCHASE_DONE), 0);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_SUBSCRIPTIONS_EXTENDED), 0);
    EXPECT_TRUE(ZEVR_GetBoughtPackageNames().empty());
}

// The service answers the account's calls with something that is no document: a redirect (to a login
// page, say), a proxy's or portal's HTML page, a cut or empty body. The user, the rights, the device's
// registration and the allowed hosts stay as they were; nothing counts as changed.
TEST_F(AccountTest, AnswersThatAreNoDocumentChangeNothing)
{
    const std::string rights = R"({"rights": [{"package": "kept", "deal": "subscription"}]})";
    const std::string config = R"({"version": {"major": 1, "minor": 2}, "allowed_hosts": ["shop.example"]})";
    // The device's registration is answered by the network's login page: the device is not registered.
    CANNED_SERVICE service({{"/shop/api/devices/DEMO-NAV-0001", "302 Found|http://portal.example/"},
                            {"/shop/api/user", R"({"user": "anna"})"},
                            {"/shop/api/rights", rights},
                            {"/shop/api/config", config}});
    StartBackend(true, service.Url());
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_DEVICE_REGISTERED), 0);
    EXPECT_EQ(ZEVR_GetDeviceConnectionCopy().pDeviceTO, nullptr);
    GiveSession(service);
    ASSERT_TRUE(TakeUser(u"aaaa"));
    COMPONENT<IRK_CONFIG> settings;
    ASSERT_NE(settings.p, nullptr);
    settings->Load();
    ZEVR_WaitForAccountIdle();
    const auto hosts = [&]
    {
        std::vector<WSTRING> list;
        settings->GetAllowedUrls(list);
        return list;
    };
    ASSERT_EQ(hosts(), std::vector<WSTRING>{WSTRING(u"shop.example")});
    const int changed = mRecorder.Count(ZEV_EVENT_CONTENT_LIST_CHANGED);

    for (const char* answer :
         {"303 See Other|/shop/login", "302 Found|http://portal.example/",
          "html|<html><body>Please log in to the network</body></html>", "", "{\"rights\": [", "[1, 2]"})
    {
        SCOPED_TRACE(answer);
        for (const char* path : {"/shop/api/rights", "/shop/api/user", "/shop/api/config"})
            service.Set(path, answer);
        ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH_RIGHTS, 0, nullptr);
        settings->Load();
        EXPECT_FALSE(TakeUser(u"bbbb"));
        EXPECT_EQ(std::u16string(ZEVR_GetUserLoginName().c_str()), u"anna");
        EXPECT_EQ(RightIds(), std::vector<std::u16string>{u"kept"});
        EXPECT_EQ(hosts(), std::vector<WSTRING>{WSTRING(u"shop.example")});
    }
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_CONTENT_LIST_CHANGED), changed);
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_DEVICE_REGISTERED), 0);
}

// The service no longer knows the session (it expired, or the service forgot it): the rights call is
// answered 401, and the user counts as logged out here too rather than logged in to nobody.
TEST_F(AccountTest, ASessionTheServiceNoLongerKnowsLogsTheUserOut)
{
    CANNED_SERVICE service({{"/shop/api/user", R"({"user": "anna"})"},
                            {"/shop/api/rights", R"({"rights": [{"package": "kept"}]})"}});
    StartBackend(true, service.Url());
    GiveSession(service);
    ASSERT_TRUE(TakeUser(u"aaaa"));
    ASSERT_EQ(RightIds(), std::vector<std::u16string>{u"kept"});

    // A refusal of something else than the session leaves the user as they were.
    service.Set("/shop/api/rights", "403 Forbidden|");
    ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH_RIGHTS, 0, nullptr);
    ZEVR_WaitForAccountIdle();
    EXPECT_EQ(std::u16string(ZEVR_GetUserLoginName().c_str()), u"anna");
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_USER_LOGGED_OUT), 0);

    service.Set("/shop/api/rights", "401 Unauthorized|");
    ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH_RIGHTS, 0, nullptr);
    ZEVR_WaitForAccountIdle();
    EXPECT_TRUE(ZEVR_GetUserLoginName().IsEmpty());
    EXPECT_TRUE(RightIds().empty());
    EXPECT_TRUE(COMPONENT<ITAPI_STUB>()->GetSessionId().IsEmpty());
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_USER_LOGGED_OUT), 1);
}

TEST_F(AccountTest, DeviceRegistrationAsksForAndTakesTheVehicleData)
{
    StartBackend(true);
    ASSERT_TRUE(mRecorder.WaitFor(ZEV_EVENT_VINDOP_REQUEST));
    EXPECT_EQ(mRecorder.Count(ZEV_EVENT_DEVICE_REGISTERED), 1);
    EXPECT_EQ(mRecorder.Kind(), u"VinDop");
    EXPECT_FALSE(mRecorder.Text().empty());
    _DEVICECONNACTION_DATA connection = ZEVR_GetDeviceConnectionCopy();
    ASSERT_NE(connection.pDeviceTO, nullptr);
    ASSERT_NE(connection.pDevice, nullptr);
    EXPECT_EQ(connection.pDeviceTO->modelCode, 4711u);
    EXPECT_TRUE(connection.pDeviceTO->vin.IsEmpty());

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    struct CASE
    {
        const char16_t* vin;
        int64_t date;
        bool taken;
    };
    // The service checks what the side bar sends; refused data changes nothing.
    for (const CASE& c : {CASE{u"WDB12345678ABCDEF", now - 86400 * 200, false}, // letters in the last six
                          CASE{u"WDB1234567812345", now - 86400 * 200, false},  // 16 characters
                          CASE{u"WDB12345678123456", now + 86400 * 2, false},   // in the future
                          CASE{u"WDB12345678123456", 1000000000, false},        // before 2012
                          CASE{u"WDB12345678123456", now - 86400 * 200, true}})
    {
        ZEVR_FireEvent2(nullptr, ZEV_EVENT_VINDOP_ANSWER, reinterpret_cast<intptr_t>(new WSTRING(c.vin)),
                        static_cast<uintptr_t>(c.date));
        ZEVR_WaitForAccountIdle();
        connection = ZEVR_GetDeviceConnectionCopy();
        ASSERT_NE(connection.pDeviceTO, nullptr);
        EXPECT_EQ(std::u16string(connection.pDeviceTO->vin.c_str()) == c.vin, c.taken);
    }
    EXPECT_EQ(connection.pDeviceTO->purchaseDate, now - 86400 * 200);
    const PAGE registered = Browse(mBase.resolved(QUrl("/shop/api/devices/DEMO-NAV-0001")));
    const QJsonObject document = QJsonDocument::fromJson(registered.body).object();
    EXPECT_EQ(document.value("vin").toString(), "WDB12345678123456");
    EXPECT_FALSE(document.value("vindop_required").toBool());

    // A disconnect drops both records.
    ZEVR_Shutdown();
    mStarted = false;
    ZEVR_FireEvent(nullptr, ZEV_EVENT_DEVICE_DISCONNECTED, 0, nullptr);
    ZEVR_WaitForAccountIdle();
    connection = ZEVR_GetDeviceConnectionCopy();
    EXPECT_EQ(connection.pDeviceTO, nullptr);
    EXPECT_EQ(connection.pDevice, nullptr);
}

TEST_F(AccountTest, SessionCookieAndShopMessagesCountOnlyFromTheServiceOrigin)
{
    StartBackend(false);
    const std::string base = mBase.toString().toStdString(); // "http://127.0.0.1:<port>/"
    const std::string port = std::to_string(mBase.port());
    struct CASE
    {
        std::string url;
        bool own;
    };
    for (const CASE& c : {CASE{base + "shop/plNewCover?msg2pellora=successLogin", true},
                          CASE{"http://127.0.0.1:" + port, true},
                          CASE{"https://127.0.0.1:" + port + "/shop/", false}, // other scheme
                          CASE{"http://127.0.0.1:1/shop/", false},             // other port
                          CASE{"http://localhost:" + port + "/shop/", false},  // other host name
                          CASE{"http://evil.example/?u=http://127.0.0.1:" + port, false},
                          CASE{"http://127.0.0.1:" + port + "@evil.example/shop/", false},
                          CASE{"http://user@127.0.0.1:" + port + "/shop/", false},
                          CASE{"file:///shop/", false}, CASE{"javascript:alert(1)", false}, CASE{"", false}})
    {
        const WSTRING url(QString::fromStdString(c.url).toStdU16String().c_str());
        EXPECT_EQ(ZEVR_IsServiceOrigin(url), c.own) << c.url;
    }

    COMPONENT<ITAPI_STUB> tapi;
    ASSERT_NE(tapi.p, nullptr);
    EXPECT_FALSE(tapi->SetSessionIdForPage(WSTRING(u"http://evil.example/shop/"), CSTRING("fixated")));
    EXPECT_TRUE(tapi->GetSessionId().IsEmpty());
    // A value that is not a plain token is no session id, from any page.
    EXPECT_FALSE(tapi->SetSessionIdForPage(WSTRING(QString::fromStdString(base).toStdU16String().c_str()),
                                           CSTRING("a\r\nSet-Cookie: x")));
    EXPECT_TRUE(tapi->GetSessionId().IsEmpty());

    // The real cookie, then a foreign one that must not replace it.
    const PAGE page = LogIn(kPassword);
    ASSERT_FALSE(TakeOver(page)->failed);
    EXPECT_EQ(std::string(tapi->GetSessionId().c_str()), page.cookie.toStdString());
    EXPECT_FALSE(tapi->SetSessionIdForPage(WSTRING(u"http://evil.example/shop/"), CSTRING("fixated")));
    EXPECT_EQ(std::string(tapi->GetSessionId().c_str()), page.cookie.toStdString());

    // Page addresses are the service's, for plain page names only.
    COMPONENT<IRK_SESSION> session;
    session->Start(ZEVR_GetChannel(), ZEVR_GetServiceUrl());
    EXPECT_EQ(QString::fromStdU16String(session->GetPageUrl(CSTRING("plNewCover")).c_str()).toStdString(),
              base + "shop/plNewCover?channel=pellora");
    EXPECT_TRUE(session->GetPageUrl(CSTRING("../account/account.json")).IsEmpty());
    // The incompatible-device box links to the service's download page for the device's brand.
    const QString download =
        QString::fromStdU16String(session->GetProductDownloadUrl(WSTRING(u"pellora"), WSTRING(u"next nav")).c_str());
    EXPECT_EQ(download.toStdString(), base + "shop/download?product=pellora&brand=next%20nav");
    EXPECT_EQ(Browse(QUrl(download)).status, 200);
    EXPECT_EQ(Browse(mBase.resolved(QUrl("/account/account.json"))).status, 404);
}

// The service gone, or hanging: every call answers, the callers' calls return
// before any answer could have come, and the completions carry a failure.
TEST_F(AccountTest, EveryCallAnswersWithoutAService)
{
    // A listener that accepts and never answers stands for a hanging service;
    // a stopped one refuses at once.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QUrl stoppedUrl = mBase;
    mService.Stop();
    for (const std::string& url :
         {stoppedUrl.toString().toStdString(), "http://127.0.0.1:" + std::to_string(silent.serverPort())})
    {
        SCOPED_TRACE(url);
        StartBackend(true, url);
        COMPONENT<IRK_SESSION> session;
        COMPONENT<IRK_CONFIG> config;
        COMPONENT<ITAPI_STUB> tapi;
        COMPONENT<IZEVRAPI_PROXY> proxy;
        tapi->SetSessionId(CSTRING("0123456789abcdef"));

        auto user = std::make_shared<DONE>();
        auto probe = std::make_shared<DONE>();
        EXPECT_TRUE(ZEVR_GetUser(new WSTRING(u"0123abcd"), new COMPLETION(user, true)).Succeeded());
        EXPECT_TRUE(ZEVR_CheckServiceConnection(new COMPLETION(probe, false)).Succeeded());
        EXPECT_TRUE(config->Load().Succeeded());
        EXPECT_EQ(session->RefreshRights().code, ZEVSTATUS(ZEVSTATUS_SYSTEM_EMISUSAGE).code);
        EXPECT_TRUE(ZEVR_LogoutUser().Succeeded());
        EXPECT_FALSE(session->HasUserSession());
        EXPECT_FALSE(proxy->IsActive());
        EXPECT_FALSE(ZEVR_IsServiceReachable());
        EXPECT_FALSE(ZEVR_GetServiceUrl().IsEmpty());
        std::vector<WSTRING> hosts;
        config->GetAllowedUrls(hosts);
        EXPECT_TRUE(hosts.empty());
        EXPECT_EQ(config->GetVersion(), 0x00010000u);

        ASSERT_TRUE(user->Wait());
        EXPECT_TRUE(user->failed);
        ASSERT_TRUE(probe->Wait());
        EXPECT_TRUE(probe->failed);
        EXPECT_EQ(probe->first, 0);
        EXPECT_EQ(ZEVR_RPCStubConnected(), 0);
        ZEVR_WaitForAccountIdle();
        // The device's registration could not be read.
        EXPECT_EQ(ZEVR_GetDeviceConnectionCopy().pDeviceTO, nullptr);
        EXPECT_EQ(mRecorder.Count(ZEV_EVENT_USER_LOGGED_IN), 0);
        TearDown();
        mStarted = false;
        fs::remove_all(mDir.Path() / "device");
    }
}

namespace
{

// The internet state a few looks later: looks older than 3 s are made again.
int SettledInternetState(int wanted)
{
    int state = 0;
    for (int i = 0; i < 100 && state != wanted; ++i)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state = ZEVR_GetInternetState();
        if (state != wanted)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return state;
}

} // namespace

// The internet state says whether the service answers: refused, 5xx and
// answered again, whatever the machine's network interfaces say.
TEST_F(AccountTest, InternetStateFollowsWhetherTheServiceAnswers)
{
    // A listener that answers every request with 503 stands for a failing service.
    QTcpServer failing;
    ASSERT_TRUE(failing.listen(QHostAddress::LocalHost));
    QObject::connect(&failing, &QTcpServer::newConnection,
                     [&failing]
                     {
                         while (QTcpSocket* socket = failing.nextPendingConnection())
                             QObject::connect(socket, &QTcpSocket::readyRead,
                                              [socket]
                                              {
                                                  socket->readAll();
                                                  socket->write("HTTP/1.1 503 Service Unavailable\r\n"
                                                                "Content-Length: 0\r\nConnection: close\r\n\r\n");
                                                  socket->disconnectFromHost();
                                              });
                     });
    const uint16_t port = mBase.port();
    StartBackend(false);
    EXPECT_EQ(SettledInternetState(2), 2);
    mService.Stop();
    EXPECT_EQ(SettledInternetState(1), 1);
    EXPECT_FALSE(ZEVR_IsServiceReachable());
    mBase = mService.Start(DemoService::DefaultDataDir(), port);
    ASSERT_FALSE(mBase.isEmpty()) << mService.LastError().toStdString();
    EXPECT_EQ(SettledInternetState(2), 2);
    ZEVR_Shutdown();
    mStarted = false;

    StartBackend(false, "http://127.0.0.1:" + std::to_string(failing.serverPort()));
    EXPECT_EQ(SettledInternetState(1), 1);
}
