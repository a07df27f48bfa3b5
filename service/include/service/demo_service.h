// The demo content service: catalogue, region table, package files and
// language packs over HTTP on 127.0.0.1, served from a data folder (formats in
// service/README.md). It runs on a thread of its own, so the caller needs no
// event loop of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <memory>

class DemoService
{
public:
    DemoService();
    ~DemoService(); // stops
    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;

    // Listens on 127.0.0.1 at port (0: a free one) and serves dataDir; returns
    // "http://127.0.0.1:<port>/", or an empty URL with LastError() set when the
    // folder holds no service.json or the port cannot be had. A running service
    // is stopped first.
    QUrl Start(const QString& dataDir, uint16_t port = 0);
    // Closes the listener and every connection; returns once the thread ended.
    void Stop();
    QUrl BaseUrl() const;
    QString LastError() const;

    // Before Start: where the built language packs are (default
    // DefaultLanguageDir()).
    void SetLanguageDir(const QString& dir);
    // Before Start: the folder where the service keeps what it changes between
    // runs (vehicle data, purchases, sessions, the upload box), written
    // crash-safe; made when missing. Empty (the default): memory only.
    void SetStateDir(const QString& dir);

    // $QUORVEX_DEMO_SERVICE_DIR, else the data folder the build made.
    static QString DefaultDataDir();
    // The folder the build writes the language packs into.
    static QString DefaultLanguageDir();

    // Test hooks for clients' error paths; all off until called, any thread.
    // Package and language-pack files come with one byte changed mid-file.
    void SetCorruptPackages(bool corrupt);
    // The next count such responses close the connection after afterBytes of body.
    void CutNextDownloads(int count, int64_t afterBytes);
    // The next count such requests with a Range starting at fromByte or later
    // get the whole file instead (200), its first byte changed: a server whose
    // content changed meanwhile. By the byte, not by the request: an HTTP
    // client may repeat a cut request on its own.
    void SwitchNextResumes(int count, int64_t fromByte = 0);
    // Such bodies go no faster than this; 0 lifts the limit.
    void SetRateLimit(int64_t bytesPerSecond);
    // "<method> <path> <status>[ range=<Range>]" per request answered, oldest first.
    QStringList RequestLog() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
