/*
 * Answers requests for the upload box and the partner download, and returns nullopt for other
 * paths so the caller can go on. UpdateRoute picks a handler by the first path segment, and the
 * handlers build their answers in memory through Reply. An upload is stored as a zip with a JSON
 * side file, and BoxEntries reads the side files back, both for the space limit and for the
 * listing. No lock is taken, as only the folder fields of the state, fixed before the thread
 * starts, are used.
 */
#include "update_routes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <atomic>

#include "service_paths.h"

namespace
{

// Limits of the upload box: one upload, and everything the box holds.
constexpr qint64 kMaxUpload = 8 * 1024 * 1024;
// Measured by the sizes the side files record, not by the archives on disk.
constexpr qint64 kMaxBox = 64 * 1024 * 1024;
constexpr qint64 kMaxForm = 4096;

QByteArray Reason(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 507:
        return "Insufficient Storage";
    default:
        return "Internal Server Error";
    }
}

// The length is that of the full body even when head leaves the body out. allow is for 405
// answers, which name the methods the path takes.
Answer Reply(int status, const QByteArray& type, const QByteArray& body, bool head, bool close,
             const QByteArray& allow = {})
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " " + Reason(status) + "\r\n";
    text += "Content-Type: " + type + "\r\nCache-Control: no-store\r\n";
    if (!allow.isEmpty())
        text += "Allow: " + allow + "\r\n";
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    text += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    Answer answer;
    answer.head = text;
    if (!head)
        answer.body = body;
    answer.closeAfter = close;
    return answer;
}

Answer Text(int status, const QByteArray& text, bool head, bool close, const QByteArray& allow = {})
{
    return Reply(status, "text/plain; charset=utf-8", text, head, close, allow);
}

// A missing header and an empty one both come back empty; of several with the same name, the first
// counts.
QByteArray Header(const QHttpServerRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    return {};
}

// The decoded path segments; nullopt when one is not plain.
std::optional<QStringList> PathSegments(const QHttpServerRequest& request)
{
    const QByteArray encoded = request.url().path(QUrl::FullyEncoded).toLatin1();
    QStringList segments;
    // A path without a leading slash is treated like the root: an empty list, which UpdateRoute
    // declines.
    if (!encoded.startsWith('/') || encoded == "/")
        return segments;
    for (const QByteArray& part : encoded.mid(1).split('/'))
    {
        // Decoded before the route is chosen, so "/%75pload" reaches the same handler as
        // "/upload".
        const QString segment = QString::fromUtf8(QByteArray::fromPercentEncoding(part));
        if (!IsPlainSegment(segment))
            return std::nullopt;
        segments.append(segment);
    }
    return segments;
}

QString BoxDir(const ServiceState& state)
{
    return (state.stateRoot.isEmpty() ? state.dataRoot : state.stateRoot) + "/uploads";
}

// The box's entries: one side file "<name>.json" per stored upload.
QJsonArray BoxEntries(const ServiceState& state, qint64* bytes = nullptr)
{
    QJsonArray entries;
    qint64 total = 0;
    const QDir box(BoxDir(state));
    // Sorting by name puts logs before reports, and within each kind the earlier UTC second first,
    // because the name starts with the kind and then the time.
    for (const QFileInfo& info : box.entryInfoList({"*.zip.json"}, QDir::Files, QDir::Name))
    {
        QFile side(info.filePath());
        if (!side.open(QIODevice::ReadOnly))
            continue;
        // A side file that does not parse gives an empty object and is passed over, in the list
        // and in the total alike.
        const QJsonObject entry = QJsonDocument::fromJson(side.readAll()).object();
        if (entry.isEmpty())
            continue;
        total += entry.value("size").toInteger();
        entries.append(entry);
    }
    if (bytes != nullptr)
        *bytes = total;
    return entries;
}

// The seventh call in a process ends in "-0007.zip". The counter starts again with each process,
// so the UTC time keeps runs apart; Upload handles a name that is still taken. The result is
// itself a plain segment.
QString UploadName(const QString& kind)
{
    static std::atomic<int> sequence{0};
    return kind + "-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss") + "-" +
           QString::number(++sequence).rightJustified(4, '0') + ".zip";
}

Answer Upload(ServiceState& state, const QHttpServerRequest& request, const QStringList& segments, bool close)
{
    if (request.method() != QHttpServerRequest::Method::Post)
        return Text(405, "Uploads are POSTed\n", false, close, "POST");
    if (segments.size() != 2 || (segments[1] != "report" && segments[1] != "log"))
        return Text(404, "Not found\n", false, close);
    // The tests that need only the body come first, since BoxEntries below opens every side file.
    const QByteArray body = request.body();
    if (body.isEmpty())
        return Text(400, "Empty upload\n", false, close);
    if (body.size() > kMaxUpload)
        return Text(413, "An upload holds at most 8 MiB\n", false, close);
    // Only the first four bytes are examined, the mark of a zip's first entry. An archive without
    // entries starts differently and is refused.
    if (!body.startsWith(QByteArray("PK\x03\x04", 4)))
        return Text(415, "Uploads are zip archives\n", false, close);
    qint64 stored = 0;
    BoxEntries(state, &stored);
    // The box may be filled exactly: with 60 MiB stored, 4 MiB more is accepted and 5 MiB gets a
    // 507.
    if (stored + body.size() > kMaxBox)
        return Text(507, "The upload box is full\n", false, close);

    // Short texts the uploader gives beside the archive; anything else is dropped.
    QString status = QString::fromLatin1(Header(request, "X-Report-Status"));
    // Exactly eight hex digits in either case pass, such as "00ff12AB". Any other text is cleared
    // and the upload still goes on.
    bool hex = status.size() == 8;
    for (QChar c : status)
        hex = hex && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
    if (!hex)
        status.clear();
    QString version = QString::fromLatin1(Header(request, "X-Product-Version"));
    // Tighter than the 128 characters a plain segment may have. A missing header is empty, fails
    // the test and stays empty.
    if (version.size() > 64 || !IsPlainSegment(version))
        version.clear();

    QDir().mkpath(BoxDir(state));
    // NewOnly refuses a name that exists, so nothing stored is overwritten and the next attempt
    // takes the next number. A folder that cannot be written fails the same way, and the limit of
    // 100 turns that into a 500.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const QString name = UploadName(segments[1]);
        QFile file(BoxDir(state) + "/" + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        // flush hands buffered bytes to the system, so a write that fails late, as on a full disk,
        // shows up here and not unnoticed in close.
        const bool written = file.write(body) == body.size() && file.flush();
        file.close();
        const QJsonObject entry{{"name", name},
                                {"kind", segments[1]},
                                {"size", body.size()},
                                {"received", QDateTime::currentSecsSinceEpoch()},
                                {"received_text", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                {"status", status},
                                {"product_version", version}};
        // Made after the archive, because the side file is what puts an upload in the box: a
        // listed entry then has its archive complete.
        QFile side(file.fileName() + ".json");
        if (!written || !side.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            side.write(QJsonDocument(entry).toJson()) < 0 || !side.flush())
        {
            // Both files go, so a half-stored upload is neither listed nor left on disk.
            side.remove();
            file.remove();
            return Text(500, "The upload could not be stored\n", false, close);
        }
        return Reply(201, "application/json",
                     QJsonDocument(QJsonObject{{"name", name}, {"size", body.size()}}).toJson(), false,
                     close);
    }
    return Text(500, "No free upload name\n", false, close);
}

Answer BoxPage(ServiceState& state, const QHttpServerRequest& request, bool json, bool close)
{
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    if (request.method() != QHttpServerRequest::Method::Get && !head)
        return Text(405, "Only GET and HEAD\n", false, close, "GET, HEAD");
    const QJsonArray entries = BoxEntries(state);
    if (json)
        return Reply(200, "application/json",
                     QJsonDocument(QJsonObject{{"format", 1}, {"uploads", entries}}).toJson(), head, close);
    // The text fields are escaped because some of them began as request headers; markup in them is
    // then shown as text.
    QString page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Upload box</title></head><body>\n"
        "<h1>Upload box</h1>\n<table>\n<tr><th>Name</th><th>Kind</th><th>Size</th><th>Received</th>"
        "<th>Status</th><th>Version</th></tr>\n";
    for (const QJsonValue& value : entries)
    {
        const QJsonObject entry = value.toObject();
        page += "<tr><td>" + entry.value("name").toString().toHtmlEscaped() + "</td><td>" +
                entry.value("kind").toString().toHtmlEscaped() + "</td><td>" +
                QString::number(entry.value("size").toInteger()) + "</td><td>" +
                entry.value("received_text").toString().toHtmlEscaped() + "</td><td>" +
                entry.value("status").toString().toHtmlEscaped() + "</td><td>" +
                entry.value("product_version").toString().toHtmlEscaped() + "</td></tr>\n";
    }
    page += "</table>\n</body></html>\n";
    return Reply(200, "text/html; charset=utf-8", page.toUtf8(), head, close);
}

Answer PartnerDownload(ServiceState& state, const QHttpServerRequest& request, const QStringList& segments,
                       bool close)
{
    // The path is judged before the method, so a wrong path is a 404 even for a GET, while GET on
    // the right one is a 405.
    if (segments.size() != 2 || segments[1] != "download")
        return Text(404, "Not found\n", false, close);
    if (request.method() != QHttpServerRequest::Method::Post)
        return Text(405, "The partner download is POSTed\n", false, close, "POST");
    const QByteArray body = request.body();
    if (body.size() > kMaxForm)
        return Text(413, "Form too large\n", false, close);
    // The credentials come in the body, never in the URL (which the request log keeps).
    const QUrlQuery form(QString::fromUtf8(body));
    // Full decoding turns "%40" into "@". QUrlQuery leaves a "+" as it is, so a client has to send
    // a space as "%20".
    const QString email = form.queryItemValue("email", QUrl::FullyDecoded);
    const QString password = form.queryItemValue("password", QUrl::FullyDecoded);
    bool numeric = false;
    // numeric tells a missing or malformed kind, which also converts to 0, from a real kind 0.
    const int kind = form.queryItemValue("kind").toInt(&numeric);
    if (email.isEmpty() || password.isEmpty() || !numeric || kind < 0 || kind > 2)
        return Text(400, "email, password and kind 0 .. 2 are needed\n", false, close);

    // Read anew for each request, so a changed account list takes effect without a restart.
    QFile accountsFile(state.dataRoot + "/partner/accounts.json");
    if (!accountsFile.open(QIODevice::ReadOnly))
        return Text(404, "No partner accounts\n", false, close);
    const QJsonArray accounts =
        QJsonDocument::fromJson(accountsFile.readAll()).object().value("accounts").toArray();
    for (const QJsonValue& value : accounts)
    {
        const QJsonObject account = value.toObject();
        if (account.value("email").toString().compare(email, Qt::CaseInsensitive) != 0)
            continue;
        // The stored value must be the SHA-256 of the salt directly followed by the password, as
        // UTF-8 and in hex. toHex writes lower case, hence the lowering of the stored text below.
        const QByteArray hash =
            QCryptographicHash::hash((account.value("salt").toString() + password).toUtf8(),
                                     QCryptographicHash::Sha256)
                .toHex();
        const QByteArray stored = account.value("password_sha256").toString().toLatin1().toLower();
        // Compared in full, whatever differs first.
        int difference = hash.size() ^ stored.size();
        // The loop covers the shorter text only, so unequal lengths have to count beforehand: 64 ^
        // 63 is 127, already a difference.
        for (qsizetype i = 0; i < std::min(hash.size(), stored.size()); ++i)
            difference |= hash[i] ^ stored[i];
        // The first account with this address decides. A wrong password leaves the loop for the
        // same 401 an unknown address gets, so the answer does not tell which was wrong.
        if (difference != 0)
            break;
        // The files are keyed by the kind as text, "0" to "2". A kind the account lacks gives an
        // empty name, which is not a plain segment and ends in the 404.
        const QString name = account.value("files").toObject().value(QString::number(kind)).toString();
        QFile file(state.dataRoot + "/partner/" + name);
        if (!IsPlainSegment(name) || !file.open(QIODevice::ReadOnly))
            return Text(404, "Nothing of that kind for this account\n", false, close);
        return Reply(200, "application/octet-stream", file.readAll(), false, close);
    }
    return Text(401, "Unknown e-mail address or wrong password\n", false, close);
}

} // namespace

std::optional<Answer> UpdateRoute(ServiceState& state, const QHttpServerRequest& request, bool close)
{
    const std::optional<QStringList> segments = PathSegments(request);
    // A path that is not plain is declined here too; Respond then checks it again and sends the
    // 400.
    if (!segments || segments->isEmpty())
        return std::nullopt;
    const QString& first = segments->front();
    if (first == "upload")
        return Upload(state, request, *segments, close);
    if (first == "uploads" || first == "uploads.json")
    {
        if (segments->size() != 1)
            return Text(404, "Not found\n", false, close);
        return BoxPage(state, request, first == "uploads.json", close);
    }
    if (first == "partner")
        return PartnerDownload(state, request, *segments, close);
    return std::nullopt;
}

// True for "selfupdate/setup.run" but not for "selfupdate/manifest.json". Respond uses this to
// apply the test hooks to the installer while the manifest stays intact.
bool IsUpdateDownload(const QStringList& segments)
{
    return segments.size() == 2 && segments[0] == "selfupdate" && !segments[1].endsWith(".json");
}
