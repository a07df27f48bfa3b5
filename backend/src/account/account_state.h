// The account side's state and its thread ("backend-account"): the user's
// session, the rights, the device's registration with the service, the
// service's reachability and configuration. Exchanges with the service run
// on the account thread only, so no caller of a ZEVR_ account call waits for
// the network.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QJsonObject>

#include "../install/service_client.h"
#include "backend/zevr_account.h"
#include "baselib/callbacks/zev_functor.h"

namespace backend_detail
{

// An event functor calling a function object.
template <class F> class EVENT_LAMBDA final : public ZEV_EVENT_FUNCTOR
{
public:
    explicit EVENT_LAMBDA(F f) : mF(std::move(f)) {}
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t second) override
    {
        return mF(id, first, second);
    }
    bool IsBoundTo(const void*) const override { return false; }

private:
    F mF;
};

class ACCOUNT
{
public:
    static ACCOUNT& Get();

    // Queues task on the account thread (started at the first need).
    void Post(std::function<void()> task);
    // Returns once the tasks queued before the call have run.
    void WaitIdle();
    // Runs the tasks queued so far and ends the thread (not from the thread);
    // the next Post starts it again.
    void Stop();
    bool IsOwnThread() const { return std::this_thread::get_id() == mThreadId.load(); }

    // One exchange with the service, on the account thread: path is below the
    // base ("shop/api/rights?swid=..."); withSession sends the session
    // cookie. Records whether the service answered and its clock.
    ZEVSTATUS Call(const std::string& method, const std::string& path, const std::string& body,
                   bool withSession, HTTP_ANSWER& answer);
    HTTP_OPTIONS Options() const;

    // Looks at the service now (account thread).
    ZEVSTATUS Probe();
    // Starts a look when the last is older than the interval (30 s unless
    // given) and none runs.
    void ProbeIfStale(int64_t intervalMs = -1);
    // Whether an answer counts as the service answering: any HTTP answer but a 5xx.
    static int Answered(int http) { return http != 0 && http < 500 ? 1 : 0; }

    // Reads the device's registration, on the account thread.
    void LoadRegistration(const std::u16string& swid);
    // Reloads the rights, on the account thread.
    ZEVSTATUS LoadRights();
    // Reads the service's configuration document, on the account thread.
    ZEVSTATUS LoadConfig();

    // Drops the user and the session; fires ZEV_EVENT_USER_LOGGED_OUT when a
    // user was logged in. tellService: the service ends the session too.
    void Logout(bool tellService);

    mutable std::mutex lock; // guards the members below
    std::u16string channel = u"pellora";
    std::u16string startedUrl; // from IRK_SESSION::Start
    std::string sessionId;     // the service's cookie value; never logged, never stored
    std::u16string user;       // empty: nobody logged in
    std::vector<ACCOUNT_RIGHT> rights;
    bool rightsLoaded = false; // rights hold a load for this user and device
    std::vector<std::u16string> lastBought; // names of the packages the last load found bought
    std::u16string swid;       // of the connected device, empty without one
    std::shared_ptr<const DEVICE_TO> deviceTO;
    std::shared_ptr<const DEVICE_CONNECTION_RECORD> deviceRecord;
    uint64_t sessionModel = 0; // IRK_SESSION::SetDeviceModel / SetDeviceCode
    uint64_t sessionCode = 0;
    uint32_t version = 0x00010000;
    bool configLoaded = false;
    std::vector<std::u16string> allowedHosts;
    bool proxyActive = false;

    std::atomic<int> reachable{0};
    std::atomic<int64_t> lastProbeMs{-1};
    std::atomic<bool> probing{false};

private:
    ACCOUNT() = default;
    void Run();

    std::mutex mQueueLock;
    std::condition_variable mQueued;
    std::deque<std::function<void()>> mQueue;
    std::thread mThread;
    std::atomic<std::thread::id> mThreadId{};
};

// The service's base address without a trailing "/" (the client's).
ZEVSTATUS ServiceBase(std::string& base);
// Whether text is a token the service may have made: 1..128 of A-Z a-z 0-9 - _ .
bool IsPlainToken(const std::string& text);
// url with its query and fragment left out: what a log line may say of it.
std::string RedactedUrl(const std::string& url);
// The JSON object a successful answer carries; none when the service answered
// no document (a redirect, a proxy's or a network portal's page, a cut or empty
// body), which then changes nothing.
std::optional<QJsonObject> DocumentOf(const HTTP_ANSWER& answer);

} // namespace backend_detail
