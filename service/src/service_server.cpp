/*
 * Turns each parsed HTTP request into an Answer, a finished head with either bytes in memory or an
 * open file with an offset and length, and queues it on the socket's ConnectionWriter. Respond
 * tries the account routes, then the update routes, and then serves the language list, the
 * language packs and the data folder. Path segments are checked before they are joined to a
 * folder, and FileAnswer checks the resolved path again. The hook counters and the log are touched
 * under the state's lock, while the fields fixed at start are read without it.
 */
#include "service_server.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <limits>
#include <optional>

#include "account_routes.h"
#include "connection_writer.h"
#include "service_paths.h"
#include "update_routes.h"

namespace
{

// A status without a case here goes out with the 500 phrase, so a new status needs its own case.
QByteArray Reason(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    default:
        return "Internal Server Error";
    }
}

// Header names compare without case.
QByteArray HeaderValue(const QHttpServerRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    return {};
}

// Collects a response head. Headers keep the order they were added in, and status may change until
// Text is called, which is how FileAnswer moves from 200 to 206, 304 or 416.
struct Head
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    void Add(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }
    // contentLength -1 leaves the header out (a 304 has no body of its own).
    QByteArray Text(int64_t contentLength, bool close) const
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " " + Reason(status) + "\r\n";
        for (const auto& [name, value] : headers)
            text += name + ": " + value + "\r\n";
        if (contentLength >= 0)
            text += "Content-Length: " + QByteArray::number(static_cast<qint64>(contentLength)) + "\r\n";
        text += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        return text + "\r\n";
    }
};

Answer Plain(int status, const QByteArray& text, bool head, bool close)
{
    Head h;
    h.status = status;
    h.Add("Content-Type", "text/plain; charset=utf-8");
    h.Add("Cache-Control", "no-store");
    if (status == 405)
        h.Add("Allow", "GET, HEAD");
    Answer answer;
    // The length counts the text even for a HEAD request, whose body is left out below, so HEAD
    // announces the size GET would send.
    answer.head = h.Text(text.size(), close);
    if (!head)
        answer.body = text;
    answer.closeAfter = close;
    return answer;
}

// A single "bytes=" range of a body of size bytes: nullopt to send it whole
// (no range, several, or malformed), first > last for "not satisfiable".
struct Range
{
    int64_t first = 0, last = -1;
};
// With size 1000, "bytes=0-99" gives 0..99, "bytes=900-" and "bytes=-100" both give 900..999,
// "bytes=1000-" gives the unsatisfiable 1..0, and "bytes=5-2" counts as malformed.
std::optional<Range> ParseRange(const QByteArray& header, int64_t size)
{
    if (header.isEmpty())
        return std::nullopt;
    const qsizetype equals = header.indexOf('=');
    if (equals < 0 || header.left(equals).trimmed().toLower() != "bytes")
        return std::nullopt;
    const QByteArray spec = header.mid(equals + 1).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (spec.contains(',') || dash < 0)
        return std::nullopt;
    auto number = [](const QByteArray& digits, int64_t& out)
    {
        // Eighteen digits fit in an int64_t, so the conversion below cannot overflow. A longer
        // number makes the range malformed, and the whole body is sent.
        if (digits.isEmpty() || digits.size() > 18)
            return false;
        for (char c : digits)
            if (c < '0' || c > '9')
                return false;
        out = digits.toLongLong();
        return true;
    };
    const QByteArray from = spec.left(dash).trimmed(), to = spec.mid(dash + 1).trimmed();
    int64_t a = 0, b = 0;
    if (from.isEmpty())
    {
        // The last b bytes.
        if (!number(to, b))
            return std::nullopt;
        if (b == 0 || size == 0)
            return Range{1, 0};
        // A suffix longer than the body means all of it: the last 500 bytes of 200 are 0..199.
        return Range{size - std::min(b, size), size - 1};
    }
    if (!number(from, a) || (!to.isEmpty() && (!number(to, b) || b < a)))
        return std::nullopt;
    if (a >= size)
        return Range{1, 0};
    // An end past the body is pulled back: "900-5000" of 1000 bytes gives 900..999.
    return Range{a, to.isEmpty() ? size - 1 : std::min(b, size - 1)};
}

// The endings compare with case, so "A.ZIP" is served as application/octet-stream.
QByteArray ContentType(const QString& name)
{
    if (name.endsWith(".json"))
        return "application/json";
    if (name.endsWith(".zip"))
        return "application/zip";
    return "application/octet-stream";
}

// The part of the path below the base, decoded segment by segment so an encoded
// separator stays inside its segment and is refused there.
std::optional<QStringList> Segments(const QHttpServerRequest& request)
{
    const QByteArray encoded = request.url().path(QUrl::FullyEncoded).toLatin1();
    if (!encoded.startsWith('/'))
        return std::nullopt;
    QStringList segments;
    // The root is an empty list, which Respond answers with 404. A doubled or trailing slash
    // leaves an empty segment instead, which gives nullopt and a 400.
    if (encoded == "/")
        return segments;
    for (const QByteArray& part : encoded.mid(1).split('/'))
    {
        const QString segment = QString::fromUtf8(QByteArray::fromPercentEncoding(part));
        if (!IsPlainSegment(segment))
            return std::nullopt;
        segments.append(segment);
    }
    return segments;
}

// Whether an If-None-Match list names tag.
bool TagListHas(const QByteArray& list, const QByteArray& tag)
{
    // Entries compare byte for byte, quotes included, so a weak tag with its W/ prefix does not
    // match. A missing header gives one empty entry, which no non-empty tag equals.
    for (const QByteArray& entry : list.split(','))
        if (entry.trimmed() == tag || entry.trimmed() == "*")
            return true;
    return false;
}

// What the service's hooks do to one file body.
void ApplyHooks(ServiceState& state, Answer& answer, int64_t fileSize)
{
    // FileAnswer calls this only when a file body will be sent, so HEAD requests, 304, 416 and
    // empty files use up no cut. The corrupt position comes from the size of the whole file, not
    // of the range: 500 for 1000 bytes.
    std::lock_guard<std::mutex> hold(state.lock);
    answer.throttled = true;
    if (state.corrupt && fileSize > 0)
        answer.corruptAt = fileSize / 2;
    if (state.cutCount > 0)
    {
        --state.cutCount;
        answer.cutAfter = state.cutAfter;
    }
}

Answer FileAnswer(ServiceState& state, const QHttpServerRequest& request, const QString& path,
                  const QString& root, bool hooked, bool head, bool close)
{
    // The canonical path has its links resolved and is empty when nothing exists there. The slash
    // after root matters: without it a sibling folder such as "/data2" would pass for "/data".
    // This works only with a root that is itself canonical.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(root + "/") || !QFileInfo(canonical).isFile())
        return Plain(404, "Not found\n", head, close);
    auto file = std::make_unique<QFile>(canonical);
    if (!file->open(QIODevice::ReadOnly))
        return Plain(404, "Not found\n", head, close);
    const int64_t size = file->size();
    // The tag is size and modification time in milliseconds, both in hex, so a file of 255 bytes
    // has a tag starting with "ff-". No content is read for it.
    const QByteArray tag = "\"" + QByteArray::number(static_cast<qint64>(size), 16) + "-" +
                           QByteArray::number(QFileInfo(canonical).lastModified().toMSecsSinceEpoch(), 16) +
                           "\"";
    Head h;
    h.Add("Content-Type", ContentType(canonical));
    h.Add("ETag", tag);
    h.Add("Cache-Control", canonical.endsWith(".json") ? "no-cache" : "public, max-age=86400");
    h.Add("Accept-Ranges", "bytes");

    // Tested before any range, so a client that already has this file gets a 304 even when it asks
    // for a part.
    if (TagListHas(HeaderValue(request, "If-None-Match"), tag))
    {
        h.status = 304;
        Answer answer;
        answer.head = h.Text(-1, close);
        answer.closeAfter = close;
        return answer;
    }

    std::optional<Range> range;
    // A part is sent only if the client's earlier bytes belong to this same file. Another tag, or
    // a date, leaves range empty and the whole file goes out, so parts of two versions are not
    // joined.
    const QByteArray ifRange = HeaderValue(request, "If-Range");
    if (ifRange.isEmpty() || ifRange == tag)
        range = ParseRange(HeaderValue(request, "Range"), size);
    bool switched = false;
    // The hook needs a GET with a Range header, even one that was not honoured; such a range
    // counts as starting at 0. The test and the countdown share one hold of the lock, so no use is
    // counted twice.
    if (hooked && !head && !HeaderValue(request, "Range").isEmpty())
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (state.switchCount > 0 && (range ? range->first : 0) >= state.switchFrom)
        {
            switched = true;
            --state.switchCount;
        }
    }
    // Without the range the answer becomes a 200 with the whole file, although a part was asked
    // for.
    if (switched)
        range.reset();
    int64_t first = 0, length = size;
    if (range)
    {
        if (range->first > range->last)
        {
            h.status = 416;
            h.Add("Content-Range", "bytes */" + QByteArray::number(static_cast<qint64>(size)));
            Answer answer;
            answer.head = h.Text(0, close);
            answer.closeAfter = close;
            return answer;
        }
        h.status = 206;
        first = range->first;
        // Both ends are inclusive, so 0..99 is 100 bytes.
        length = range->last - range->first + 1;
        h.Add("Content-Range", "bytes " + QByteArray::number(static_cast<qint64>(first)) + "-" +
                                   QByteArray::number(static_cast<qint64>(range->last)) + "/" +
                                   QByteArray::number(static_cast<qint64>(size)));
    }
    Answer answer;
    answer.head = h.Text(length, close);
    answer.closeAfter = close;
    // The head already carries the length. The file closes on return, as it was not moved into the
    // answer.
    if (head || length == 0)
        return answer;
    answer.offset = first;
    answer.length = length;
    answer.file = std::move(file);
    if (hooked)
        ApplyHooks(state, answer, size);
    // Must follow ApplyHooks, which may have set corruptAt to the middle of the file.
    if (switched)
        answer.corruptAt = 0;
    return answer;
}

Answer Respond(ServiceState& state, const QHttpServerRequest& request)
{
    const bool close = HeaderValue(request, "Connection").toLower().contains("close");
    if (std::optional<Answer> answer = AccountRoute(state, request, close))
        return std::move(*answer);
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    // Comes before the method check because uploads and partner downloads are POSTs, which that
    // check would answer with 405.
    if (std::optional<Answer> routed = UpdateRoute(state, request, close))
        return std::move(*routed);
    if (request.method() != QHttpServerRequest::Method::Get && !head)
        return Plain(405, "Only GET and HEAD\n", false, close);
    const std::optional<QStringList> segments = Segments(request);
    if (!segments)
        return Plain(400, "Not a plain path\n", head, close);
    if (segments->isEmpty())
        return Plain(404, "Not found\n", head, close);

    // Served from memory, so a file of this name in dataRoot is not used, and a Range header has
    // no effect.
    if (*segments == QStringList{"languages.json"})
    {
        Head h;
        h.Add("Content-Type", "application/json");
        h.Add("ETag", state.languagesTag);
        h.Add("Cache-Control", "no-cache");
        if (TagListHas(HeaderValue(request, "If-None-Match"), state.languagesTag))
        {
            h.status = 304;
            Answer answer;
            answer.head = h.Text(-1, close);
            answer.closeAfter = close;
            return answer;
        }
        Answer answer;
        answer.head = h.Text(state.languagesDocument.size(), close);
        if (!head)
            answer.body = state.languagesDocument;
        answer.closeAfter = close;
        return answer;
    }
    if (segments->front() == "lang")
    {
        // Only the packs the list offers.
        if (segments->size() != 2 || state.langRoot.isEmpty() || !state.langFiles.contains(segments->at(1)))
            return Plain(404, "Not found\n", head, close);
        return FileAnswer(state, request, state.langRoot + "/" + segments->at(1), state.langRoot, true, head,
                          close);
    }
    // The hooks apply to what lies under "packages" and to the self-update installer; other data
    // files go out unaltered.
    return FileAnswer(state, request, state.dataRoot + "/" + segments->join('/'), state.dataRoot,
                      segments->front() == "packages" || IsUpdateDownload(*segments), head, close);
}

// Serves the log line alone; a method not listed, such as PATCH, is logged as OTHER.
QByteArray MethodName(QHttpServerRequest::Method method)
{
    switch (method)
    {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

} // namespace

ServiceServer::ServiceServer(std::shared_ptr<ServiceState> state) : m_state(std::move(state)) {}

ServiceServer::~ServiceServer()
{
    // Left alone, child sockets would go in the QObject base destructor, after m_state has been
    // released. Aborting them here drops the connections while the server is still whole.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>())
        socket->abort();
}

bool ServiceServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Answer answer = Respond(*m_state, request);
    const QByteArray statusLine = answer.head.left(answer.head.indexOf("\r\n"));
    // "HTTP/1.1 " is nine characters, so the three after it are the status: "206" from "HTTP/1.1
    // 206 Partial Content". The path is logged without its query.
    QString line = MethodName(request.method()) + " " + request.url().path(QUrl::FullyEncoded) + " " +
                   QString::fromLatin1(statusLine.mid(9, 3));
    if (const QByteArray range = HeaderValue(request, "Range"); !range.isEmpty())
        line += " range=" + QString::fromLatin1(range);
    {
        // Logged before the answer is queued, so the line exists by the time a client sees the
        // response.
        std::lock_guard<std::mutex> hold(m_state->lock);
        m_state->log.append(line);
    }
    ConnectionWriter::For(socket, m_state)->Enqueue(std::move(answer));
    return true;
}

void ServiceServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Every request is answered by handleRequest.
    ConnectionWriter::For(socket, m_state)->Enqueue(Plain(404, "Not found\n", false, false));
}
