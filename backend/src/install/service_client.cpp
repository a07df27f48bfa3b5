/*
 * Carries the back end's HTTP traffic on one Qt network thread while callers block in ordinary
 * functions. A caller makes an EXCHANGE, posts a task that starts the request, and sits in Wait
 * until the reply's finished handler stores a status and sets the finished flag. Failures marked
 * retryable are tried again by the looping calls, each time with a new EXCHANGE. Downloads also
 * resume from the bytes on disk and are hashed by the caller while the network thread writes. The
 * service address is found once, possibly by starting the embedded service, and kept until it is
 * reset or the client is stopped.
 */
#include "service_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "backend/zevr_config.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/records/rkvariant.h"
#include "install_files.h"
#include "service/demo_service.h"
#include "service/qt_task.h"

namespace backend_detail
{
namespace
{

// What one request shares between the network thread and the waiting caller.
struct EXCHANGE
{
    // Guards the fields below once the network thread and the caller share the object. The
    // handlers hold it for short updates and must let go before calling abort(), which runs the
    // finished handler at once.
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    bool retryable = false;
    // Left at its default on success: the handlers assign it only for failures, and the callers
    // just ask whether it failed.
    ZEVSTATUS status;
    uint64_t bytes = 0; // bytes in the file or the body
    // Counts the times a download's part started again from its first byte
    // (carried from attempt to attempt): bytes below `bytes` belong to this
    // generation, so a checksum taken from the part restarts exactly when it does.
    uint64_t generation = 0;
    std::string body;
};

// The network thread with its access manager: made at the first request,
// ended by StopServiceClient (the back end's shutdown), made again by the next.
class NETWORK
{
public:
    // The pointer belongs to the network thread, so call this from a posted task only.
    QNetworkAccessManager* Manager() { return mManager; }

    template <typename F> void Post(F&& task)
    {
        // Held over both the start and the hand-over, so two first callers cannot make two threads
        // and Stop cannot end the thread between the check and the send.
        std::lock_guard<std::mutex> hold(mThreadLock);
        if (!mThread)
        {
            mThread = new QThread();
            mThread->setObjectName("backend-net");
            mTarget = new QtTaskTarget();
            mTarget->moveToThread(mThread);
            mThread->start();
            // The manager is made and used on the network thread alone.
            Send([this] { mManager = new QNetworkAccessManager(); });
        }
        // Goes into the same queue after the task that makes the manager, so the manager is there
        // by the time this one runs.
        Send(std::forward<F>(task));
    }

    // Runs what is queued, then ends the thread; its replies are deleted with the manager.
    void Stop()
    {
        // Kept until the thread is gone: a Post that arrives meanwhile waits here, then finds no
        // thread and makes a new one.
        std::lock_guard<std::mutex> hold(mThreadLock);
        if (!mThread)
            return;
        std::promise<void> cleared; // what the thread did is seen here before the next thread starts
        Send(
            [this, &cleared]
            {
                // An aborted reply still finishes, so no caller waits on it for ever.
                for (QNetworkReply* reply : mManager->findChildren<QNetworkReply*>())
                    reply->abort();
                delete mManager;
                mManager = nullptr;
                delete mTarget;
                mTarget = nullptr;
                // quit() ends the event loop after this task returns; wait() below then sees the
                // thread out before its object is deleted.
                QThread::currentThread()->quit();
                cleared.set_value();
            });
        cleared.get_future().wait();
        mThread->wait();
        delete mThread;
        mThread = nullptr;
    }

    // Guards baseUrl and options. It is apart from mThreadLock, so posting a request does not wait
    // while an address is being worked out.
    std::mutex lock;
    std::string baseUrl;
    HTTP_OPTIONS options;

private:
    void Send(std::function<void()> task)
    {
        QObject* target = mTarget; // read before the hand-over: the thread may end it once the event is there
        PostQtTask(target, std::move(task));
    }

    std::mutex mThreadLock;
    QThread* mThread = nullptr;
    QtTaskTarget* mTarget = nullptr;
    QNetworkAccessManager* mManager = nullptr; // on the network thread only
};

NETWORK& Net()
{
    // Allocated and never deleted, so it cannot be destroyed at process exit while other static
    // objects still use it. StopServiceClient ends the thread instead.
    static NETWORK* net = new NETWORK();
    return *net;
}

// The demo service in this process, started at the first need; it runs until
// the back end's shutdown.
DemoService& Embedded()
{
    static DemoService* service = new DemoService();
    return *service;
}

// Starts the service unless it already has an address, and writes url only on success. GetBaseUrl
// calls it with Net().lock held, which keeps two callers from starting it together.
bool StartEmbedded(std::string& url)
{
    DemoService* service = &Embedded();
    QUrl base = service->BaseUrl();
    if (base.isEmpty())
    {
        // An installed program serves its runtime folder's copy and packs; what the user
        // changes (vehicle data, purchases) is kept in the user's data folder.
        QString data = DemoService::DefaultDataDir();
        const std::string installed = RuntimeDemoFolder("demo_service");
        // A non-empty QUORVEX_DEMO_SERVICE_DIR keeps the default data folder even when an
        // installed copy exists.
        if (qEnvironmentVariableIsEmpty("QUORVEX_DEMO_SERVICE_DIR") && !installed.empty())
        {
            data = QString::fromStdString(installed);
            service->SetLanguageDir(QString::fromStdU16String(ZEVR_GetRuntimeDir()) + "/config/localization/zev");
        }
        // The folders are set before Start, which is given only the data folder.
        service->SetStateDir(QString::fromStdString(XdgDataHome() + "/quorvex/demo_service"));
        base = service->Start(data);
    }
    if (base.isEmpty())
    {
        DebugLog({"backend", 1, __FILE__}, "the embedded service did not start: %s",
                 service->LastError().toStdString().c_str());
        return false;
    }
    url = base.toString().toStdString();
    return true;
}

// Copies the constant and adds the reason, converted from UTF-8 to UTF-16, so the shared constant
// stays as it is.
ZEVSTATUS Failure(const ZEVSTATUS_CONSTANT& constant, const std::string& why)
{
    ZEVSTATUS status = constant;
    status.message = WSTRING(QString::fromStdString(why).toStdU16String().c_str());
    return status;
}

// Sorts an ended reply into a status; 5xx and transport failures may be retried.
void Classify(QNetworkReply* reply, EXCHANGE& exchange, bool cancelled)
{
    // The attribute is missing when no response arrived, and toInt() then gives 0. The callers
    // hold the exchange's lock.
    int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Asked first, because an aborted reply also carries a network error and would otherwise pass
    // for a transport failure worth retrying.
    if (cancelled)
    {
        exchange.status = ZEVSTATUS_TRANSFER_EUSER_INTERRUPT;
        return;
    }
    if (http == 404 || http == 410)
    {
        exchange.status =
            Failure(ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND, reply->url().toString().toStdString());
        return;
    }
    // Qt reports an error for HTTP codes from 400 as well. Below 400 the error is the transport's
    // own: no answer (0), or a connection that broke after a 200 or 206.
    if (reply->error() != QNetworkReply::NoError && http < 400)
    {
        exchange.retryable = true;
        exchange.status = Failure(kStatusDownloadFailed, reply->errorString().toStdString());
        return;
    }
    if (http >= 500)
        exchange.retryable = true;
    // A 503 arrives here already marked retryable, a 400 does not. A redirect that was not
    // followed, such as a 304, fails here too. From 200 to 299 the status is left alone.
    if (http < 200 || http >= 300)
        exchange.status = Failure(kStatusDownloadFailed, "HTTP " + std::to_string(http));
}

// Waits for the exchange to finish, calling tick with the byte count and its
// generation (read together) whenever they moved. The cancel flag is the
// caller's; the reply watches it too.
void Wait(EXCHANGE& exchange, const std::function<void(uint64_t, uint64_t)>& tick)
{
    std::unique_lock<std::mutex> lock(exchange.lock);
    // A value no real count reaches, so the first pass reports even when the count is 0.
    uint64_t reported = UINT64_MAX;
    uint64_t generation = exchange.generation;
    while (!exchange.finished)
    {
        // The timeout makes this a poll as well, so byte counts published without a notification
        // are still seen within about 50 ms.
        exchange.changed.wait_for(lock, std::chrono::milliseconds(50));
        if (tick && (exchange.bytes != reported || exchange.generation != generation))
        {
            reported = exchange.bytes;
            generation = exchange.generation;
            // tick may read and hash megabytes, so it runs unlocked and the network thread can go
            // on. If the exchange finishes meanwhile, the loop ends without a tick for the last
            // bytes; Download feeds those itself.
            lock.unlock();
            tick(reported, generation);
            lock.lock();
        }
    }
}

// Watches a cancel flag from the network thread and aborts the reply.
void WatchCancel(QNetworkReply* reply, const std::atomic<bool>* cancel, std::shared_ptr<bool> cancelled)
{
    if (cancel == nullptr)
        return;
    // A child of the reply, so it lives on the network thread and is deleted together with the
    // reply.
    auto* timer = new QTimer(reply);
    QObject::connect(timer, &QTimer::timeout, reply,
                     [reply, cancel, cancelled]
                     {
                         if (cancel->load())
                         {
                             *cancelled = true;
                             // abort() emits finished before it returns, and that handler reads
                             // the mark, so the mark has to be set first.
                             reply->abort();
                         }
                     });
    // The flag lives in the caller's frame, which ends once the reply has
    // finished (its other handlers come after this one): no tick after that.
    QObject::connect(reply, &QNetworkReply::finished, timer, [timer] { timer->stop(); });
    // A raised flag is noticed within about 20 ms, even when no data is coming in.
    timer->start(20);
}

// 1 MiB for each read, and 4 MiB of progress before a waiter is woken early.
constexpr size_t kReadBuffer = 1u << 20;
constexpr uint64_t kWakeBytes = 4u << 20;

off_t FileSize(int fd)
{
    // Besides measuring, this leaves the file position at the end, which is where a resumed
    // download has to go on writing.
    off_t end = ::lseek(fd, 0, SEEK_END);
    return end < 0 ? 0 : end;
}

// One attempt of a download, resuming at the file's end.
void StartAttempt(const DOWNLOAD_JOB& job, std::shared_ptr<EXCHANGE> exchange, int timeoutMs)
{
    // Without O_TRUNC the bytes of an earlier attempt survive. O_NOFOLLOW makes the open fail when
    // the last part of the path is a symbolic link.
    int fd = ::open(job.partPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
    {
        std::lock_guard<std::mutex> lock(exchange->lock);
        exchange->status = Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, job.partPath);
        exchange->finished = true;
        exchange->changed.notify_all();
        return;
    }
    // With 1000 bytes expected, a part of 700 is resumed from byte 700, one of 1000 is finished
    // without a request, and one of 1200 is emptied and fetched from the start.
    off_t offset = FileSize(fd);
    // More than the catalogue's size is not a part of this file.
    bool restart = uint64_t(offset) > job.expectedSize;
    if (restart)
    {
        {
            std::lock_guard<std::mutex> lock(exchange->lock);
            ++exchange->generation;
        }
        // Truncating does not move the file position, so without the seek the new bytes would land
        // behind a hole. -1 marks a failure for the check below.
        offset = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : -1;
    }
    // A complete part ends the attempt at once with the status untouched. An expected size of 0
    // still sends the request, since an empty part says nothing about whether the file exists.
    if (offset < 0 || (uint64_t(offset) == job.expectedSize && job.expectedSize > 0))
    {
        ::close(fd);
        std::lock_guard<std::mutex> lock(exchange->lock);
        if (offset < 0)
            exchange->status = Failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, job.partPath);
        exchange->bytes = offset < 0 ? 0 : uint64_t(offset);
        exchange->finished = true;
        exchange->changed.notify_all();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(exchange->lock);
        // Published before any data arrives, so the caller can already hash the resumed bytes
        // while the request is on its way.
        exchange->bytes = uint64_t(offset);
    }
    QNetworkRequest request{QUrl(QString::fromStdString(job.url))};
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The range is open-ended: offset 700 asks for bytes=700-, everything from the 701st byte on.
    if (offset > 0)
        request.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(qint64(offset)) + "-");
    QNetworkReply* reply = Net().Manager()->get(request);
    // The handlers capture by copy, so whatever they must change together is held through shared
    // pointers. The same capture copies job, whose reference would not outlast this call.
    auto cancelled = std::make_shared<bool>(false);
    auto failed = std::make_shared<std::string>();
    auto noRoom = std::make_shared<bool>(false);
    auto checked = std::make_shared<bool>(false);
    // Connected before the finished handler below, because the timer must stop before the waiting
    // caller is released and its flag goes away.
    WatchCancel(reply, job.cancel, cancelled);
    uint64_t expected = job.expectedSize;
    auto written = std::make_shared<uint64_t>(uint64_t(offset));
    auto woken = std::make_shared<uint64_t>(uint64_t(offset));
    auto buffer = std::make_shared<std::vector<char>>(kReadBuffer);
    QObject::connect(
        reply, &QNetworkReply::readyRead, reply,
        [=]
        {
            // The HTTP code is known by the first readyRead, and whether the old bytes are kept is
            // decided there once, before anything is written.
            if (!*checked)
            {
                *checked = true;
                int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // 206 continues at the offset asked for, while 200 means the range was ignored.
                // Appending that whole file to 700 old bytes would spoil the part.
                if (http == 200 && *written > 0)
                {
                    // The server sent the whole file: start the part again. The
                    // generation moves first, so no checksum of the old bytes survives.
                    {
                        std::lock_guard<std::mutex> lock(exchange->lock);
                        ++exchange->generation;
                        exchange->bytes = 0;
                    }
                    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
                        *failed = "cannot restart " + job.partPath;
                    *written = 0;
                }
                else if (http != 200 && http != 206)
                {
                    return; // the error body is not file content
                }
            }
            // Read through one buffer of the attempt's: no allocation per chunk.
            for (;;)
            {
                qint64 got = reply->read(buffer->data(), qint64(buffer->size()));
                if (got <= 0 || !failed->empty())
                    break;
                // Checked before writing, so the chunk that would go over never reaches the file:
                // with 900 written and 1000 expected, a chunk of 200 ends the attempt.
                if (*written + uint64_t(got) > expected)
                {
                    *failed = "more bytes than the catalogue's size";
                    // The finished handler runs inside abort() and takes the exchange's lock, so
                    // the lock must not be held here and the reason must already be set.
                    reply->abort();
                    return;
                }
                // errno is read straight after the failed write, before another call can change
                // it; a full disk and a used-up quota both count as no room.
                if (!WriteAll(fd, buffer->data(), size_t(got)))
                {
                    *noRoom = errno == ENOSPC || errno == EDQUOT;
                    *failed = "write failed on " + job.partPath;
                    reply->abort();
                    return;
                }
                *written += uint64_t(got);
            }
            if (!failed->empty())
            {
                reply->readAll(); // the rest is not written
                return;
            }
            // The waiter looks every few milliseconds; it is woken only
            // each few MiB, not per chunk.
            std::lock_guard<std::mutex> lock(exchange->lock);
            // Moved only after the bytes were written to the file, so the caller never reads the
            // part beyond what is there.
            exchange->bytes = *written;
            if (*written - *woken >= kWakeBytes)
            {
                *woken = *written;
                exchange->changed.notify_all();
            }
        });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [=]
                     {
                         ::close(fd);
                         std::lock_guard<std::mutex> lock(exchange->lock);
                         // The handler's own reason goes before Classify, which would see only the
                         // aborted reply and mark it for a retry. These failures are final:
                         // retryable stays false.
                         if (!failed->empty())
                             exchange->status = Failure(*failed == "more bytes than the catalogue's size"
                                                            ? kStatusChecksumFailed
                                                        : *noRoom ? ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE
                                                                  : ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                                                        *failed);
                         else
                             Classify(reply, *exchange, *cancelled);
                         exchange->bytes = *written;
                         exchange->finished = true;
                         exchange->changed.notify_all();
                         // Deletion waits for the event loop because the reply is still emitting
                         // the signal; its timer and connections go with it.
                         reply->deleteLater();
                     });
}

} // namespace

SERVICE_CLIENT& SERVICE_CLIENT::Instance()
{
    static SERVICE_CLIENT client;
    return client;
}

void SERVICE_CLIENT::SetOptions(const HTTP_OPTIONS& options)
{
    std::lock_guard<std::mutex> lock(Net().lock);
    // Requests copy the options when they start, so a change counts for later calls and not for
    // one that is running.
    Net().options = options;
}

HTTP_OPTIONS SERVICE_CLIENT::GetOptions()
{
    std::lock_guard<std::mutex> lock(Net().lock);
    return Net().options;
}

void SERVICE_CLIENT::ResetBaseUrl()
{
    std::lock_guard<std::mutex> lock(Net().lock);
    // The next GetBaseUrl reads the configuration again. An embedded service that is running keeps
    // running and is found through its own address.
    Net().baseUrl.clear();
}

void StopServiceClient()
{
    // The requests are ended first, while the service they may be talking to still answers.
    Net().Stop();
    std::lock_guard<std::mutex> lock(Net().lock);
    Embedded().Stop();
    // A kept address would point at the service just stopped; clearing it makes the next request
    // look it up, and start it, again.
    Net().baseUrl.clear();
}

ZEVSTATUS SERVICE_CLIENT::GetBaseUrl(std::string& url)
{
    if (QCoreApplication::instance() == nullptr)
        return Failure(ZEVSTATUS_SERVER_ESERVICE_UNAVAILABLE, "no Qt application object in this process");
    // Held for the whole lookup, so callers arriving together wait for one result instead of each
    // starting the service.
    std::lock_guard<std::mutex> lock(Net().lock);
    if (Net().baseUrl.empty())
    {
        RkStringVariant fallback(u"embedded");
        RkVariant value = ZEVR_GetConfigData("service", "url", fallback);
        std::string configured = U16ToUtf8(value.AsString());
        // An empty setting means the same as "embedded". The address of the embedded service then
        // passes the same checks as a configured one.
        if (configured.empty() || configured == "embedded")
        {
            if (!StartEmbedded(configured))
                return Failure(ZEVSTATUS_SERVER_ESERVICE_UNAVAILABLE, "the embedded service did not start");
        }
        QUrl parsed(QString::fromStdString(configured));
        if (!parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https") ||
            parsed.host().isEmpty())
            return Failure(ZEVSTATUS_SERVER_ESERVICE_UNAVAILABLE,
                           "not an http(s) service address: " + configured);
        // Every trailing slash is dropped, so a path of "/api//" is kept as "/api" and callers can
        // add exactly one.
        while (!configured.empty() && configured.back() == '/')
            configured.pop_back();
        // Stored only after all checks, so a failed lookup leaves it empty and the next call tries
        // again.
        Net().baseUrl = configured;
    }
    url = Net().baseUrl;
    return ZEVSTATUS_SERVER_SUCCESS;
}

ZEVSTATUS SERVICE_CLIENT::Resolve(const std::string& reference, std::string& url)
{
    std::string base;
    ZEVSTATUS status = GetBaseUrl(base);
    if (!status.Succeeded())
        return status;
    // The added slash makes the last path segment count as a folder: "items" against "/api/" gives
    // "/api/items", but against "/api" it would give "/items". A reference with a scheme and host
    // of its own replaces the base.
    QUrl resolved =
        QUrl(QString::fromStdString(base + "/")).resolved(QUrl(QString::fromStdString(reference)));
    // "http:x" keeps its scheme through resolved() but names no host.
    if (!resolved.isValid() || (resolved.scheme() != "http" && resolved.scheme() != "https") ||
        resolved.host().isEmpty())
        return Failure(ZEVSTATUS_SERVER_EDATA_PROBLEM, "not an http(s) address: " + reference);
    url = resolved.toString().toStdString();
    return ZEVSTATUS_SERVER_SUCCESS;
}

// Gets a whole body into memory, at most maxBytes of it. body is written only on success, and a
// retry starts with an empty buffer because every attempt has its own exchange.
ZEVSTATUS SERVICE_CLIENT::Fetch(const std::string& url, size_t maxBytes, std::string& body,
                                const std::atomic<bool>* cancel)
{
    HTTP_OPTIONS options = GetOptions();
    for (int attempt = 0;; ++attempt)
    {
        auto exchange = std::make_shared<EXCHANGE>();
        // The task holds copies and a share of the exchange. cancel stays a plain pointer into the
        // caller, which is why the caller must not return before the reply has finished.
        Net().Post(
            [url, maxBytes, exchange, cancel, timeout = options.timeoutMs]
            {
                QNetworkRequest request{QUrl(QString::fromStdString(url))};
                request.setTransferTimeout(timeout);
                QNetworkReply* reply = Net().Manager()->get(request);
                auto cancelled = std::make_shared<bool>(false);
                auto tooLarge = std::make_shared<bool>(false);
                WatchCancel(reply, cancel, cancelled);
                QObject::connect(reply, &QNetworkReply::readyRead, reply,
                                 [=]
                                 {
                                     QByteArray data = reply->readAll();
                                     std::unique_lock<std::mutex> lock(exchange->lock);
                                     // Checked before appending, so the buffer never grows beyond
                                     // maxBytes; an answer of exactly maxBytes is accepted.
                                     if (exchange->body.size() + size_t(data.size()) > maxBytes)
                                     {
                                         // abort() emits finished at once, which takes the lock.
                                         lock.unlock();
                                         *tooLarge = true;
                                         reply->abort();
                                         return;
                                     }
                                     exchange->body.append(data.constData(), size_t(data.size()));
                                     exchange->bytes = exchange->body.size();
                                 });
                QObject::connect(reply, &QNetworkReply::finished, reply,
                                 [=]
                                 {
                                     std::lock_guard<std::mutex> lock(exchange->lock);
                                     // An answer cut off for its size also looks like an aborted
                                     // transfer, so it is sorted out first and is not retried.
                                     if (*tooLarge)
                                         exchange->status =
                                             Failure(ZEVSTATUS_SERVER_EDATA_PROBLEM,
                                                     "answer larger than " + std::to_string(maxBytes));
                                     else
                                         Classify(reply, *exchange, *cancelled);
                                     exchange->finished = true;
                                     exchange->changed.notify_all();
                                     reply->deleteLater();
                                 });
            });
        Wait(*exchange, nullptr);
        // The finished flag was seen under the lock and is set by the last handler to touch the
        // exchange, so it can be read here without locking.
        if (!exchange->status.Failed())
        {
            body = std::move(exchange->body);
            return ZEVSTATUS_SERVER_SUCCESS;
        }
        // retries counts the attempts after the first: with 2, up to three requests are sent. The
        // flag is asked again in case it was raised after the reply ended.
        if (!exchange->retryable || attempt >= options.retries || (cancel != nullptr && cancel->load()))
            return exchange->status;
        DebugLog({"backend", 2, __FILE__}, "retrying %s", url.c_str());
    }
}

std::string HTTP_ANSWER::Header(const std::string& name) const
{
    // Names are compared without regard to case, as HTTP requires, and the first match wins. An
    // absent header and an empty one both give an empty string.
    for (const auto& [key, value] : headers)
        if (QByteArray::fromStdString(key).compare(QByteArray::fromStdString(name), Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Sends one request with the caller's own headers and options and hands back code, headers and
// body. Unlike Fetch it fills answer on failures too, so the caller can read what an error
// response said.
ZEVSTATUS SERVICE_CLIENT::Exchange(const HTTP_REQUEST& request, HTTP_ANSWER& answer)
{
    for (int attempt = 0;; ++attempt)
    {
        auto exchange = std::make_shared<EXCHANGE>();
        auto result = std::make_shared<HTTP_ANSWER>();
        Net().Post(
            [request, exchange, result]
            {
                QNetworkRequest out{QUrl(QString::fromStdString(request.url))};
                out.setTransferTimeout(request.options.timeoutMs);
                // Redirects are not followed: a 302 comes back as a success with its headers, and
                // the caller decides where to go.
                out.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
                // The manager's cookie jar stays out of it: the session is the caller's.
                out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
                out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
                for (const auto& [name, value] : request.headers)
                    out.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
                // Only "POST" sends the body; every other method name goes out as a GET.
                QNetworkReply* reply =
                    request.method == "POST"
                        ? Net().Manager()->post(out, QByteArray::fromStdString(request.body))
                        : Net().Manager()->get(out);
                auto tooLarge = std::make_shared<bool>(false);
                const size_t maxBytes = request.maxBytes;
                QObject::connect(reply, &QNetworkReply::readyRead, reply,
                                 [=]
                                 {
                                     QByteArray data = reply->readAll();
                                     // result needs no lock: only the network thread touches it
                                     // until finished is set, and the caller only afterwards. That
                                     // is also why abort() can be called here directly.
                                     if (result->body.size() + size_t(data.size()) > maxBytes)
                                     {
                                         *tooLarge = true;
                                         reply->abort();
                                         return;
                                     }
                                     result->body.append(data.constData(), size_t(data.size()));
                                 });
                QObject::connect(
                    reply, &QNetworkReply::finished, reply,
                    [=]
                    {
                        if (!*tooLarge)
                            result->body.append(reply->readAll().toStdString());
                        result->http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                        for (const auto& [name, value] : reply->rawHeaderPairs())
                            result->headers.emplace_back(name.toStdString(), value.toStdString());
                        std::lock_guard<std::mutex> lock(exchange->lock);
                        const int http = result->http;
                        if (*tooLarge)
                            exchange->status = Failure(ZEVSTATUS_SERVER_EDATA_PROBLEM,
                                                       "answer larger than " + std::to_string(maxBytes));
                        else if (http == 0)
                        {
                            exchange->retryable = true;
                            exchange->status = Failure(ZEVSTATUS_SERVER_ESERVICE_UNAVAILABLE,
                                                       reply->errorString().toStdString());
                        }
                        else if (http >= 500)
                        {
                            exchange->retryable = true;
                            exchange->status =
                                Failure(ZEVSTATUS_SERVER_ERROR, "HTTP " + std::to_string(http));
                        }
                        else if (http == 401 || http == 403)
                            exchange->status =
                                Failure(ZEVSTATUS_SERVER_EAUTH_FAILED, "HTTP " + std::to_string(http));
                        else if (http == 404 || http == 410)
                            exchange->status =
                                Failure(ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND, "HTTP " + std::to_string(http));
                        else if (http >= 400)
                            exchange->status =
                                Failure(ZEVSTATUS_SERVER_ERROR, "HTTP " + std::to_string(http));
                        exchange->finished = true;
                        exchange->changed.notify_all();
                        reply->deleteLater();
                    });
            });
        Wait(*exchange, nullptr);
        // Taken before the status is looked at, so a failed last attempt still hands over its code
        // and body.
        answer = std::move(*result);
        if (!exchange->status.Failed())
            return ZEVSTATUS_SERVER_SUCCESS;
        if (!exchange->retryable || attempt >= request.options.retries)
            return exchange->status;
    }
}

// Brings the part file to expectedSize, resuming what is there, and optionally makes a copy and a
// checksum on the way. The sum is only reported, not compared with anything here. Between attempts
// the part stays on disk, which is what the next one resumes from.
ZEVSTATUS SERVICE_CLIENT::Download(const DOWNLOAD_JOB& job)
{
    HTTP_OPTIONS options = GetOptions();
    // The checksum is taken here while the network thread writes, from the
    // part's bytes on the disk as they land. It starts again whenever the part
    // does (its generation moved), so it is always the sum of what the part holds.
    SHA256_STREAM hash;
    // Bytes 0 up to this count are in the hash, and it is also the offset of the next read and of
    // the copy's next write.
    uint64_t hashed = 0;
    uint64_t hashedGeneration = 0;
    uint64_t generation = 0; // the part's, carried from attempt to attempt
    // Opened on first use, because the part may not exist before the first attempt has created it.
    // It stays valid over a restart, which empties the same file instead of replacing it.
    int reader = -1;
    // The copy is made anew (never through a link) and written at the offsets
    // hashed, so it always holds the hashed bytes of the part.
    int copy = job.copyPath.empty()
                   ? -1
                   : ::open(job.copyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A copy that fails does not stop the transfer. The failure is reported once the part is
    // complete, so the downloaded bytes are not lost.
    bool copyFailed = !job.copyPath.empty() && copy < 0;
    bool copyNoRoom = false;
    std::vector<char> chunk(kReadBuffer);
    auto feed = [&](uint64_t upTo, uint64_t ofGeneration)
    {
        // If 700 bytes were hashed and the part then restarts and reports 50, the sum is cleared
        // and bytes 0 to 49 are read again, overwriting the start of the copy as well.
        if (ofGeneration != hashedGeneration || upTo < hashed)
        {
            hash.Reset();
            hashed = 0;
            hashedGeneration = ofGeneration;
        }
        if (reader < 0)
            reader = ::open(job.partPath.c_str(), O_RDONLY | O_CLOEXEC);
        while (reader >= 0 && hashed < upTo)
        {
            // pread takes its own offset and leaves the file position alone. The read stops at
            // upTo because later bytes may not have been reported as written yet.
            ssize_t got = ::pread(reader, chunk.data(),
                                  size_t(std::min<uint64_t>(upTo - hashed, chunk.size())), off_t(hashed));
            if (got < 0 && errno == EINTR)
                continue;
            // An error or an early end leaves hashed short; the next feed goes on from the same
            // place, and the end of the download checks the total.
            if (got <= 0)
                break;
            hash.Add(chunk.data(), size_t(got));
            if (copy >= 0 && !copyFailed)
            {
                // pwrite may take less than it was given: of 100 bytes it may store 60, and the
                // next round puts the other 40 at hashed + 60.
                for (ssize_t put = 0; put < got && !copyFailed;)
                {
                    ssize_t done = ::pwrite(copy, chunk.data() + put, size_t(got - put), off_t(hashed) + put);
                    if (done < 0 && errno == EINTR)
                        continue;
                    copyFailed = done <= 0;
                    copyNoRoom = copyFailed && (errno == ENOSPC || errno == EDQUOT);
                    put += done > 0 ? done : 0;
                }
            }
            hashed += uint64_t(got);
        }
    };
    // Holds references, not values, so it closes the reader opened later in feed and leaves alone
    // a copy already set to -1.
    struct CLOSER
    {
        int& fd;
        ~CLOSER()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{reader}, copyCloser{copy};
    // Runs on the caller's thread from within Wait, so hashing and the progress callback never
    // hold up the network thread.
    auto tick = [&](uint64_t done, uint64_t ofGeneration)
    {
        feed(done, ofGeneration);
        if (job.progress)
            job.progress(done);
    };
    for (int attempt = 0;; ++attempt)
    {
        auto exchange = std::make_shared<EXCHANGE>();
        // A restart in a later attempt then gets a new number. Counting from 0 each time, two
        // restarts could share a number and the sum of the older bytes would pass as current.
        exchange->generation = generation;
        Net().Post([job, exchange, timeout = options.timeoutMs] { StartAttempt(job, exchange, timeout); });
        Wait(*exchange, tick);
        {
            // Finished: the network thread writes no more of this attempt.
            std::lock_guard<std::mutex> lock(exchange->lock);
            generation = exchange->generation;
        }
        // With 600 of 1000 bytes and no error reported, the attempt becomes a retryable failure,
        // and the next one asks for the rest from byte 600.
        if (!exchange->status.Failed() && exchange->bytes != job.expectedSize)
        {
            // The connection ended early without an error: resume.
            exchange->status = Failure(kStatusDownloadFailed, "short read of " + job.url);
            exchange->retryable = true;
        }
        if (!exchange->status.Failed())
        {
            // The last bytes may have come without a tick, and an already complete part may have
            // had none, so whatever is left is hashed here.
            feed(job.expectedSize, generation);
            // The result of close() counts as well, because some file systems report a failed
            // write only then.
            if (copy >= 0 && (::ftruncate(copy, off_t(hashed)) != 0 || ::close(copy) != 0))
                copyFailed = true;
            // Keeps copyCloser from closing the same number again, which might by then belong to
            // another file.
            copy = -1;
            if (!job.copyPath.empty() && (copyFailed || hashed != job.expectedSize))
                return Failure(copyNoRoom ? ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE
                                          : ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
                               "write failed on " + job.copyPath);
            // An empty string says the part could not be read to its end, so a sum over fewer
            // bytes is never handed out as the file's.
            if (job.sha256 != nullptr)
                *job.sha256 = hashed == job.expectedSize ? hash.Result() : std::string();
            return ZEVSTATUS_TRANSFER_SUCCESS;
        }
        if (!exchange->retryable || attempt >= options.retries ||
            (job.cancel != nullptr && job.cancel->load()))
            return exchange->status;
        DebugLog({"backend", 2, __FILE__}, "resuming %s after %llu bytes", job.url.c_str(),
                 static_cast<unsigned long long>(exchange->bytes));
    }
}

// Sends the body once and does not retry, even when the failure is marked retryable, since
// repeating a POST could carry out its effect twice.
ZEVSTATUS SERVICE_CLIENT::Post(const std::string& url, const std::string& contentType,
                               const std::string& body,
                               const std::vector<std::pair<std::string, std::string>>& headers,
                               size_t maxBytes, std::string& answer, int* httpStatus,
                               const std::atomic<bool>* cancel)
{
    HTTP_OPTIONS options = GetOptions();
    auto exchange = std::make_shared<EXCHANGE>();
    auto http = std::make_shared<int>(0);
    Net().Post(
        [url, contentType, body, headers, maxBytes, exchange, http, cancel, timeout = options.timeoutMs]
        {
            QNetworkRequest request{QUrl(QString::fromStdString(url))};
            request.setTransferTimeout(timeout);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(contentType));
            for (const auto& [name, value] : headers)
                request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
            QNetworkReply* reply = Net().Manager()->post(request, QByteArray::fromStdString(body));
            auto cancelled = std::make_shared<bool>(false);
            auto tooLarge = std::make_shared<bool>(false);
            WatchCancel(reply, cancel, cancelled);
            QObject::connect(reply, &QNetworkReply::readyRead, reply,
                             [=]
                             {
                                 QByteArray data = reply->readAll();
                                 std::unique_lock<std::mutex> lock(exchange->lock);
                                 if (exchange->body.size() + size_t(data.size()) > maxBytes)
                                 {
                                     // The finished handler runs inside abort() and takes this
                                     // lock, so holding on to it would block the thread on itself.
                                     lock.unlock();
                                     *tooLarge = true;
                                     reply->abort();
                                     return;
                                 }
                                 exchange->body.append(data.constData(), size_t(data.size()));
                             });
            QObject::connect(reply, &QNetworkReply::finished, reply,
                             [=]
                             {
                                 std::lock_guard<std::mutex> lock(exchange->lock);
                                 *http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                                 if (*tooLarge)
                                     exchange->status =
                                         Failure(ZEVSTATUS_SERVER_EDATA_PROBLEM,
                                                 "answer larger than " + std::to_string(maxBytes));
                                 else
                                     Classify(reply, *exchange, *cancelled);
                                 exchange->finished = true;
                                 exchange->changed.notify_all();
                                 reply->deleteLater();
                             });
        });
    Wait(*exchange, nullptr);
    std::lock_guard<std::mutex> lock(exchange->lock);
    // Stays 0 when no response arrived, which tells the caller a transport failure from an HTTP
    // error.
    if (httpStatus != nullptr)
        *httpStatus = *http;
    // Handed over before the status check, so the text of an error answer reaches the caller too.
    // After an answer that was too large it holds only the part accepted so far.
    answer = std::move(exchange->body);
    if (exchange->status.Failed())
        return exchange->status;
    return ZEVSTATUS_SERVER_SUCCESS;
}

} // namespace backend_detail
