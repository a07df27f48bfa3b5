#include "service/demo_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <functional>
#include <future>

#include "service/qt_task.h"
#include "service_paths.h"
#include "service_server.h"
#include "service_state.h"

#ifndef QUORVEX_DEMO_SERVICE_DIR
#define QUORVEX_DEMO_SERVICE_DIR ""
#endif
#ifndef QUORVEX_LANGUAGE_PACK_DIR
#define QUORVEX_LANGUAGE_PACK_DIR ""
#endif

namespace
{

// Runs task on the context's thread and waits for it to end.
void RunThere(QObject* context, const std::function<void()>& task)
{
    // Captured by reference like the task, which holds because this frame stays until set_value is
    // called. The wait also means that the call must not come from the context's own thread, which
    // would then wait for itself.
    std::promise<void> done;
    PostQtTask(context,
               [&]
               {
                   task();
                   done.set_value();
               });
    done.get_future().wait();
}

} // namespace

struct DemoService::Impl
{
    std::shared_ptr<ServiceState> state = std::make_shared<ServiceState>();
    std::unique_ptr<QThread> thread;
    QObject* context = nullptr; // lives on the thread; the server is made there
    ServiceServer* server = nullptr;
    QUrl base;
    QString error;
    QString langDir = DemoService::DefaultLanguageDir();
    QString stateDir;
};

namespace
{

QByteArray FileSha256(QFile& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// The offered packs: the template's entries whose file the language folder
// holds, with the file's size, SHA-256 and URL.
void MakeLanguages(ServiceState& state, const QString& dataRoot, const QString& langDir)
{
    QJsonArray offered;
    // canonicalFilePath is empty for a folder that does not exist, so a wrong language folder
    // leads to an empty list of packs instead of a failed Start.
    state.langRoot = langDir.isEmpty() ? QString() : QFileInfo(langDir).canonicalFilePath();
    QFile list(dataRoot + "/languages.json");
    if (!state.langRoot.isEmpty() && list.open(QIODevice::ReadOnly))
    {
        for (const QJsonValue& value :
             QJsonDocument::fromJson(list.readAll()).object().value("packs").toArray())
        {
            QJsonObject pack = value.toObject();
            const QString name = pack.value("file").toString();
            QFile file(state.langRoot + "/" + name);
            if (!IsPlainSegment(name) || !QFileInfo(file.fileName()).isFile() ||
                !file.open(QIODevice::ReadOnly))
                continue;
            pack["size"] = static_cast<double>(file.size());
            pack["sha256"] = QString::fromLatin1(FileSha256(file));
            pack["url"] = "/lang/" + name;
            state.langFiles.insert(name);
            offered.append(pack);
        }
    }
    state.languagesDocument =
        QJsonDocument(QJsonObject{{"format", 1}, {"packs", offered}}).toJson(QJsonDocument::Indented);
    // The tag is taken from the document, which holds each pack's SHA-256, so it changes with a
    // pack's content and not only with the list. The inner quotes belong to the form of an HTTP
    // entity tag.
    state.languagesTag =
        "\"l-" +
        QCryptographicHash::hash(state.languagesDocument, QCryptographicHash::Sha256).toHex().left(16) + "\"";
}

} // namespace

DemoService::DemoService() : m_impl(std::make_unique<Impl>()) {}

DemoService::~DemoService()
{
    Stop();
}

QUrl DemoService::Start(const QString& dataDir, uint16_t port)
{
    // A running service is ended first, because the state is rewritten below without its lock. If
    // a later check fails, the service stays stopped and LastError says why.
    Stop();
    Impl& d = *m_impl;
    // The service thread's event loop is Qt's, which wants the application object.
    if (QCoreApplication::instance() == nullptr)
    {
        d.error = "the demo service needs a QCoreApplication (or QApplication) to exist";
        return {};
    }
    const QString root = QFileInfo(dataDir).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root + "/service.json").isFile())
    {
        d.error = "no service.json in " + dataDir;
        return {};
    }
    if (!d.stateDir.isEmpty() && !QDir().mkpath(d.stateDir))
    {
        d.error = "cannot make the state folder " + d.stateDir;
        return {};
    }
    // The hooks set so far stay; the folders are this run's.
    d.state->dataRoot = root;
    // The folder had to be made before this, since canonicalFilePath gives an empty path for one
    // that does not exist.
    d.state->stateRoot = d.stateDir.isEmpty() ? QString() : QFileInfo(d.stateDir).canonicalFilePath();
    // MakeLanguages only inserts, so names from the previous run's folder would otherwise remain
    // in the set.
    d.state->langFiles.clear();
    MakeLanguages(*d.state, root, d.langDir);

    d.thread = std::make_unique<QThread>();
    d.thread->setObjectName("demo-service");
    d.context = new QtTaskTarget;
    d.context->moveToThread(d.thread.get());
    d.thread->start();
    uint16_t bound = 0;
    RunThere(d.context,
             [&]
             {
                 d.server = new ServiceServer(d.state);
                 bound = d.server->listen(QHostAddress::LocalHost, port);
             });
    if (bound == 0)
    {
        d.error = "cannot listen on 127.0.0.1 port " + QString::number(port);
        // Ends the thread that is already running. Stop leaves the error alone, so the text set
        // above is still there for LastError.
        Stop();
        return {};
    }
    d.base = QUrl("http://127.0.0.1:" + QString::number(bound) + "/");
    d.error.clear();
    return d.base;
}

void DemoService::Stop()
{
    Impl& d = *m_impl;
    if (!d.thread)
        return;
    // The server goes first and on its own thread, while the event loop still runs. The context is
    // deleted only after the wait, when that thread has ended.
    RunThere(d.context,
             [&]
             {
                 delete d.server;
                 d.server = nullptr;
             });
    d.thread->quit();
    d.thread->wait();
    delete d.context;
    d.context = nullptr;
    d.thread.reset();
    d.base = QUrl();
}

QUrl DemoService::BaseUrl() const
{
    return m_impl->base;
}

QString DemoService::LastError() const
{
    return m_impl->error;
}

void DemoService::SetLanguageDir(const QString& dir)
{
    m_impl->langDir = dir;
}

void DemoService::SetStateDir(const QString& dir)
{
    m_impl->stateDir = dir;
}

QString DemoService::DefaultDataDir()
{
    // The environment variable is read at each call and takes precedence over the folder set at
    // build time.
    const QByteArray configured = qgetenv("QUORVEX_DEMO_SERVICE_DIR");
    return configured.isEmpty() ? QString(QUORVEX_DEMO_SERVICE_DIR) : QString::fromLocal8Bit(configured);
}

QString DemoService::DefaultLanguageDir()
{
    return QUORVEX_LANGUAGE_PACK_DIR;
}

void DemoService::SetCorruptPackages(bool corrupt)
{
    std::lock_guard<std::mutex> hold(m_impl->state->lock);
    m_impl->state->corrupt = corrupt;
}

void DemoService::CutNextDownloads(int count, int64_t afterBytes)
{
    std::lock_guard<std::mutex> hold(m_impl->state->lock);
    m_impl->state->cutCount = std::max(count, 0);
    m_impl->state->cutAfter = std::max<int64_t>(afterBytes, 0);
}

void DemoService::SwitchNextResumes(int count, int64_t fromByte)
{
    std::lock_guard<std::mutex> hold(m_impl->state->lock);
    m_impl->state->switchCount = std::max(count, 0);
    m_impl->state->switchFrom = std::max<int64_t>(fromByte, 0);
}

// A value of 0 or less lifts the limit. ConnectionWriter asks for the rate before each throttled
// chunk and multiplies it by the time since the answer began, so a change reaches downloads under
// way: at 1000000, 500 ms allow 500000 bytes in total.
void DemoService::SetRateLimit(int64_t bytesPerSecond)
{
    std::lock_guard<std::mutex> hold(m_impl->state->lock);
    m_impl->state->rateLimit = std::max<int64_t>(bytesPerSecond, 0);
}

QStringList DemoService::RequestLog() const
{
    // The list is copied while the lock is held, so the caller's copy does not change as further
    // requests come in.
    std::lock_guard<std::mutex> hold(m_impl->state->lock);
    return m_impl->state->log;
}
