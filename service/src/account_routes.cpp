/*
 * Answers the demo service's shop pages, the back end's calls under /shop/api and the catalogues
 * of devices with purchases. AccountRoute splits the path, fetches the shared AccountState, locks
 * it and has Load fill it from the template and the kept state before Shop or Catalogue runs. Shop
 * changes sessions, purchases and vehicle data in memory and Keep writes them out; Catalogue
 * merges the purchases into the device's file. Replies are built through Make, and an empty
 * optional hands the request back to the caller.
 */
#include "account_routes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrlQuery>

#include <cstdint>
#include <mutex>
#include <optional>

#include "service_paths.h"

namespace
{

// One package a user holds for one device. An expiry of 0 means the right never expires, which is
// what ApplyPurchase gives; otherwise it is in seconds since 1970.
struct Right
{
    QString package;
    QString deal;
    qint64 expiry = 0;
};

// passwordHash is compared byte for byte with PasswordHash's lower-case hex, so a template hash in
// capitals would never match. Load drops users with no name or with a hash that is not 64
// characters long.
struct User
{
    QString name;
    QString salt;
    QByteArray passwordHash;            // hex SHA-256 of salt + password
    QMap<QString, QList<Right>> rights; // by device swid
};

// The swid is the key in AccountState::devices and not a field here. A posted answer replaces vin
// and purchaseDate and clears vindopRequired; modelCode, code and vindopText come from the
// template alone.
struct Device
{
    qint64 modelCode = 0;
    qint64 code = 0;
    QString vin;
    qint64 purchaseDate = 0;
    bool vindopRequired = false;
    QString vindopText;
};

// nick is 16 hex digits after a login and is cleared when the "user" call takes it over. Keep
// leaves it out, so a session read back from disk has an empty one.
struct Session
{
    QString user;
    QString nick; // the login page's temporary nick, good for one take-over
};

// The whole number a JSON value holds in [low, high], else nothing. A JSON number is a double: one
// outside qint64's range, not finite or with a fraction has no integer value, and a cast of it is
// undefined. (The back end reads the service's numbers the same way; the service includes none of
// its headers.)
std::optional<qint64> WholeNumber(const QJsonValue& value, qint64 low, qint64 high)
{
    // A missing value, a string or a bool is no double and gives nothing, so callers choose
    // between skipping the entry and using a default.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. The
    // upper bound is exclusive because 2^63 is one more than qint64 holds. The cast is reached
    // only in range; it turns 3.5 into 3, and as 3.0 != 3.5 the fraction is refused.
    if (!(number >= -0x1p63 && number < 0x1p63) || number != double(qint64(number)))
        return std::nullopt;
    const qint64 whole = qint64(number);
    if (whole < low || whole > high)
        return std::nullopt;
    return whole;
}

// The latest date the account data may name, in seconds since 1970.
constexpr qint64 kMaxSeconds = qint64(1) << 40;

} // namespace

// The account data: loaded from the data folder's account/account.json at the
// first request, then kept in memory (purchases and vehicle data live as long
// as the service object) and, with a state folder, in its account_state.json,
// which later runs read over the template.
struct AccountState
{
    // AccountRoute holds this from before Load until the answer is built, so the functions below
    // take no lock themselves and no other request can remove a session in use.
    std::mutex lock;
    // Data root and state root joined by a newline, which keeps "ab" with "c" apart from "a" with
    // "bc". Load compares it to see whether the account is already loaded.
    QString loadedFrom;
    QString keptPath; // the state folder's account_state.json; empty: memory only
    QString error; // why the file could not be read
    int major = 1, minor = 0;
    QJsonArray allowedHosts;
    QMap<QString, User> users;
    QMap<QString, Device> devices;
    QMap<QString, QJsonObject> shop; // by package id
    QMap<QByteArray, Session> sessions;              // by SessionKey of the cookie's id
    // Held by device and not by user: whoever bought a package, the device's catalogue shows it,
    // with the text here as its package_name.
    QMap<QString, QMap<QString, QString>> purchased; // swid -> package -> what was bought
    QStringList contactMessages;                     // what the contact form received, newest last
    // This list is what goes to disk. The rights and the purchased map are not written, since
    // ReadKept replays these entries through ApplyPurchase to build them again.
    QJsonArray purchases;                            // what was bought, in order: {user, swid, package, deal, name}
    // Tells Keep which devices to write, so those still as the template has them stay out of the
    // state file.
    QSet<QString> answered;                          // devices whose vehicle data was given
};

namespace
{

constexpr int kMaxBody = 16 * 1024;

QByteArray Reason(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 303:
        return "See Other";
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
    default:
        return "Internal Server Error";
    }
}

// Builds the header block as bytes and leaves the body out for HEAD, while Content-Length still
// gives the size a GET would send. Names and values in extra go in as they are, so they must hold
// no line breaks. closeAfter and the Connection header both follow close, so they agree.
Answer Make(int status, const QByteArray& type, const QByteArray& body,
            const QList<std::pair<QByteArray, QByteArray>>& extra, bool head, bool close)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " " + Reason(status) + "\r\n";
    text += "Content-Type: " + type + "\r\n";
    text += "Cache-Control: no-store\r\n";
    // The back end sets its clock from this.
    text += "Date: " +
            QLocale::c().toString(QDateTime::currentDateTimeUtc(), "ddd, dd MMM yyyy hh:mm:ss").toLatin1() +
            " GMT\r\n";
    for (const auto& [name, value] : extra)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    text += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    Answer answer;
    answer.head = text;
    if (!head)
        answer.body = body;
    answer.closeAfter = close;
    return answer;
}

Answer Json(int status, const QJsonObject& object, bool head, bool close,
            const QList<std::pair<QByteArray, QByteArray>>& extra = {})
{
    return Make(status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact), extra, head,
                close);
}

Answer Error(int status, const QString& why, bool head, bool close)
{
    return Json(status, QJsonObject{{"error", why}}, head, close);
}

QString Escape(const QString& text)
{
    return text.toHtmlEscaped();
}

// The title is escaped here, but body goes in as markup: a caller must pass foreign text in it
// through Escape first, as PageBody and the download page do.
Answer Html(int status, const QString& title, const QString& body, bool head, bool close,
            const QList<std::pair<QByteArray, QByteArray>>& extra = {})
{
    // A plain look of its own, so the embedded pages read as a shop, not as raw markup.
    static const QString style =
        "<style>body{font-family:sans-serif;color:#1f2a37;background:#f5f7fa;margin:24px}"
        "h1{font-size:22px;margin:0 0 12px}p{font-size:14px}ul{padding:0;list-style:none}"
        "li{background:#fff;border:1px solid #d5dbe3;border-radius:6px;padding:10px;margin:6px 0}"
        "input{padding:4px;border:1px solid #b8c1cc;border-radius:4px}"
        "button{padding:4px 12px;border:1px solid #1a73e8;background:#1a73e8;color:#fff;border-radius:4px}"
        "form{display:inline}</style>";
    const QString page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Escape(title) +
                         "</title>" + style + "</head>\n<body>\n<h1>" + Escape(title) + "</h1>\n" + body +
                         "</body></html>\n";
    return Make(status, "text/html; charset=utf-8", page.toUtf8(), extra, head, close);
}

// A 303 makes the browser fetch the location with GET, so reloading the page after a purchase does
// not post the form again. Only posts end here, hence head is false.
Answer Redirect(const QByteArray& location, bool close, const QList<std::pair<QByteArray, QByteArray>>& extra)
{
    QList<std::pair<QByteArray, QByteArray>> headers = extra;
    headers.append({"Location", location});
    return Make(303, "text/plain; charset=utf-8", "See " + location + "\n", headers, false, close);
}

// Header names match in either case, and the first match wins. A missing header and an empty one
// both give an empty array, in which callers then find no cookie or tag.
QByteArray HeaderValue(const QHttpServerRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    return {};
}

// Gives two hex digits per byte, so 16 bytes become a 32-character id. The system generator is
// used because the results serve as session ids and must not be predictable.
QByteArray RandomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

// The salt goes before the password with nothing between them, so salt "ab" and password "cd" hash
// the text "abcd". The template's hashes must be made the same way.
QByteArray PasswordHash(const QString& salt, const QString& password)
{
    return QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Compares without an early exit, so the answer time says nothing of the hash.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // A differing bit stays set in diff whatever follows: 0x61 ^ 0x62 is 0x03, and later equal
    // bytes add 0.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A session is held under the SHA-256 of its cookie's id, so the kept state
// holds no id a client could present.
QByteArray SessionKey(const QByteArray& id)
{
    return QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex();
}

// A vehicle number: 17 letters and digits, the last six digits.
bool IsVin(const QString& vin)
{
    if (vin.size() != 17)
        return false;
    for (int i = 0; i < vin.size(); ++i)
    {
        const QChar c = vin[i];
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Positions count from 0, so the last six of 17 start at 11. Letters are ASCII in either
        // case: "ABCDEFGH123456789" passes, as positions 11 to 16 hold digits.
        if (i >= 11 ? !digit : !(digit || letter))
            return false;
    }
    return true;
}

// The right a purchase adds, once, to the user's rights and the device's catalogue.
void ApplyPurchase(AccountState& account, const QString& user, const QString& swid, const QString& package,
                   const QString& deal, const QString& name)
{
    // operator[] would create a user that does not exist, so callers check the name first. A
    // device without rights yet gets an empty list this way.
    QList<Right>& rights = account.users[user].rights[swid];
    for (const Right& right : rights)
    {
        // Compares the package alone: a right to it already held, from the template or an earlier
        // purchase, ends the call with nothing recorded, whatever its deal. Shop notices this by
        // the unchanged length of purchases.
        if (right.package == package)
            return;
    }
    rights.append({package, deal, 0});
    account.purchased[swid][package] = name;
    account.purchases.append(
        QJsonObject{{"user", user}, {"swid", swid}, {"package", package}, {"deal", deal}, {"name", name}});
}

// Writes what changed since the template through a temporary file renamed
// over the old one, so a crash leaves the old state or the new one.
void Keep(const AccountState& account)
{
    if (account.keptPath.isEmpty())
        return;
    QJsonObject devices;
    for (const QString& swid : account.answered)
    {
        const Device& device = account.devices[swid];
        // The cast to double loses nothing: purchase dates stay far below 2^53, up to which a
        // double holds whole numbers exactly.
        devices[swid] = QJsonObject{{"vin", device.vin},
                                    {"purchase_date", static_cast<double>(device.purchaseDate)},
                                    {"vindop_required", device.vindopRequired}};
    }
    QJsonArray sessions;
    for (auto it = account.sessions.begin(); it != account.sessions.end(); ++it)
        sessions.append(QJsonObject{{"id_sha256", QString::fromLatin1(it.key())}, {"user", it->user}});
    const QJsonObject document{
        {"format", 1}, {"devices", devices}, {"purchases", account.purchases}, {"sessions", sessions}};
    QSaveFile file(account.keptPath);
    if (file.open(QIODevice::WriteOnly))
    {
        file.write(QJsonDocument(document).toJson(QJsonDocument::Indented));
        file.commit();
    }
}

// Reads what earlier runs kept over the template's state. A file that cannot
// be read is set aside as "<file>.bad" (nothing is lost) and the template holds.
void ReadKept(AccountState& account)
{
    QFile file(account.keptPath);
    if (account.keptPath.isEmpty() || !file.exists())
        return;
    QJsonParseError parseError{};
    QJsonObject kept;
    // The size is checked first, so a file over 4 MiB is not read into memory. It stays unopened
    // and counts as unreadable, which sets it aside below.
    const bool opened = file.size() <= (4 << 20) && file.open(QIODevice::ReadOnly);
    if (opened)
        kept = QJsonDocument::fromJson(file.readAll(), &parseError).object();
    // Closed before the rename below, because Windows can refuse to rename a file that is open.
    file.close();
    if (!opened || parseError.error != QJsonParseError::NoError || kept.value("format").toInt() != 1)
    {
        // QFile::rename does not overwrite, so an earlier .bad file has to go first; only the
        // latest one is kept.
        QFile::remove(account.keptPath + ".bad");
        QFile::rename(account.keptPath, account.keptPath + ".bad");
        return;
    }
    const QJsonObject devices = kept.value("devices").toObject();
    for (auto it = devices.begin(); it != devices.end(); ++it)
    {
        const QJsonObject entry = it.value().toObject();
        auto device = account.devices.find(it.key());
        const std::optional<qint64> date = WholeNumber(entry.value("purchase_date"), 0, kMaxSeconds);
        const QString vin = entry.value("vin").toString();
        // An entry is taken whole or not at all: the device must be in the template, and both the
        // date and the vehicle number must be valid. What is skipped here also drops out of the
        // file at the next Keep.
        if (device == account.devices.end() || !date || !IsVin(vin))
            continue;
        device->vin = vin;
        device->purchaseDate = *date;
        device->vindopRequired = entry.value("vindop_required").toBool();
        account.answered.insert(it.key());
    }
    for (const QJsonValue& value : kept.value("purchases").toArray())
    {
        const QJsonObject entry = value.toObject();
        const QString user = entry.value("user").toString();
        const QString swid = entry.value("swid").toString();
        const QString package = entry.value("package").toString();
        // Refusing unknown users here keeps ApplyPurchase from creating them. As that function
        // also appends to purchases, the list Load emptied fills up again and the next Keep can
        // write it in full.
        if (account.users.contains(user) && account.devices.contains(swid) && IsPlainSegment(package))
            ApplyPurchase(account, user, swid, package, entry.value("deal").toString("purchase"),
                          entry.value("name").toString());
    }
    for (const QJsonValue& value : kept.value("sessions").toArray())
    {
        const QJsonObject entry = value.toObject();
        const QByteArray key = entry.value("id_sha256").toString().toLatin1();
        const QString user = entry.value("user").toString();
        // 64 is the length of a SHA-256 in hex, the form SessionKey gives. The nick stays empty,
        // so a kept session still answers to its cookie but can no longer be taken over by nick.
        if (key.size() == 64 && account.users.contains(user))
            account.sessions.insert(key, Session{user, QString()});
    }
}

bool Load(AccountState& account, const QString& dataRoot, const QString& stateRoot)
{
    // With the same folders as last time the outcome is reused, failure included: a template that
    // could not be read is not tried again until a root changes.
    if (account.loadedFrom == dataRoot + '\n' + stateRoot)
        return account.error.isEmpty();
    account.loadedFrom = dataRoot + '\n' + stateRoot;
    account.keptPath = stateRoot.isEmpty() ? QString() : stateRoot + "/account_state.json";
    account.error.clear();
    // The former folders' users, devices and sessions go before the first early return, so a
    // failed load leaves none of them behind.
    account.users.clear();
    account.devices.clear();
    account.shop.clear();
    account.sessions.clear();
    account.purchased.clear();
    account.purchases = QJsonArray();
    account.answered.clear();
    QFile file(dataRoot + "/account/account.json");
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
    {
        account.error = "no account data";
        return false;
    }
    QJsonParseError parseError{};
    const QJsonObject document = QJsonDocument::fromJson(file.readAll(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError || document.value("format").toInt() != 1)
    {
        account.error = "account data not readable";
        return false;
    }
    account.major = document.value("version").toObject().value("major").toInt(1);
    account.minor = document.value("version").toObject().value("minor").toInt(0);
    account.allowedHosts = document.value("allowed_hosts").toArray();
    for (const QJsonValue& value : document.value("users").toArray())
    {
        const QJsonObject entry = value.toObject();
        User user;
        user.name = entry.value("user").toString();
        user.salt = entry.value("salt").toString();
        user.passwordHash = entry.value("password_sha256").toString().toLatin1();
        if (user.name.isEmpty() || user.passwordHash.size() != 64)
            continue;
        const QJsonObject rights = entry.value("rights").toObject();
        for (auto it = rights.begin(); it != rights.end(); ++it)
            for (const QJsonValue& r : it.value().toArray())
            {
                const QJsonObject right = r.toObject();
                // A right whose expiry is no date is left out: 0 would make it one that never expires.
                const QJsonValue expiryValue = right.value("expiry");
                // A right with no expiry at all gets 0 and never expires; one with "soon" or -5
                // yields nothing and is skipped below.
                const std::optional<qint64> expiry =
                    expiryValue.isUndefined() ? 0 : WholeNumber(expiryValue, 0, kMaxSeconds);
                if (!expiry)
                    continue;
                user.rights[it.key()].append(
                    {right.value("package").toString(), right.value("deal").toString(), *expiry});
            }
        account.users.insert(user.name, user);
    }
    for (const QJsonValue& value : document.value("devices").toArray())
    {
        const QJsonObject entry = value.toObject();
        Device device;
        // A number that is no whole number in range reads as unknown (0), as a missing one does.
        device.modelCode = WholeNumber(entry.value("model_code"), 0, INT64_MAX).value_or(0);
        device.code = WholeNumber(entry.value("code"), 0, INT64_MAX).value_or(0);
        device.vin = entry.value("vin").toString();
        device.purchaseDate = WholeNumber(entry.value("purchase_date"), 0, kMaxSeconds).value_or(0);
        device.vindopRequired = entry.value("vindop_required").toBool();
        device.vindopText = entry.value("vindop_text").toString();
        const QString swid = entry.value("swid").toString();
        // The swid names a folder in Catalogue and a path segment in the device calls, so only a
        // plain segment is accepted as a key.
        if (IsPlainSegment(swid))
            account.devices.insert(swid, device);
    }
    for (const QJsonValue& value : document.value("shop").toArray())
    {
        const QJsonObject offer = value.toObject();
        if (IsPlainSegment(offer.value("package").toString()))
            account.shop.insert(offer.value("package").toString(), offer);
    }
    // Comes last, since it checks the kept entries against the users and devices just read.
    ReadKept(account);
    return true;
}

// The session the request's "JSESSIONID" cookie names, or null; idOut gets its key.
Session* FindSession(AccountState& account, const QHttpServerRequest& request, QByteArray* idOut = nullptr)
{
    for (const QByteArray& part : HeaderValue(request, "Cookie").split(';'))
    {
        const QByteArray pair = part.trimmed();
        if (!pair.startsWith("JSESSIONID="))
            continue;
        // 11 is the length of "JSESSIONID=", and the lookup goes by the hash of what follows. An
        // unknown id does not end the search, since a browser may send several cookies of that
        // name.
        const QByteArray key = SessionKey(pair.mid(11));
        auto it = account.sessions.find(key);
        if (it != account.sessions.end())
        {
            if (idOut != nullptr)
                *idOut = key;
            // Points into the map, so it holds only until that session is removed. Callers that
            // log out pass the key from idOut to remove().
            return &it.value();
        }
    }
    return nullptr;
}

// The user's rights for the device, each with the shop's name of its package when it sells one.
QJsonArray RightsOf(const AccountState& account, const User& user, const QString& swid)
{
    QJsonArray rights;
    for (const Right& right : user.rights.value(swid))
    {
        QJsonObject entry{
            {"package", right.package}, {"deal", right.deal}, {"expiry", static_cast<double>(right.expiry)}};
        const QString name = account.shop.value(right.package).value("name").toString();
        if (!name.isEmpty())
            entry["name"] = name;
        rights.append(entry);
    }
    return rights;
}

QJsonObject DeviceDocument(const QString& swid, const Device& device)
{
    return QJsonObject{{"swid", swid},
                       {"model_code", static_cast<double>(device.modelCode)},
                       {"code", static_cast<double>(device.code)},
                       {"vin", device.vin},
                       {"purchase_date", static_cast<double>(device.purchaseDate)},
                       {"vindop_required", device.vindopRequired},
                       {"vindop_text", device.vindopText}};
}

constexpr qint64 kFirstPurchaseDate = 1325376000; // 2012-01-01
constexpr qint64 kGuaranteeDays = 90;

// Gives only the inner markup; Html adds the frame. Without a session the result is the login form
// whatever the page; with one, just plCatalog and plNewCover list the offers. Names, prices and
// package ids pass through Escape, so a name like "A<B" shows as text and cannot break the form.
QString PageBody(AccountState& account, const QString& page, Session* session)
{
    QString body;
    if (session == nullptr)
    {
        body += "<p>Not logged in.</p>\n";
        body += "<form method=\"post\" action=\"/shop/login\">\n"
                "<input name=\"user\" placeholder=\"User name\"> <input name=\"password\" type=\"password\" "
                "placeholder=\"Password\">\n"
                "<button type=\"submit\">Log in</button></form>\n";
        return body;
    }
    body += "<p>Logged in as " + Escape(session->user) + ".</p>\n";
    if (page == "plCatalog" || page == "plNewCover")
    {
        body += "<ul>\n";
        // Each offer is a form of its own: the package travels hidden, the user types the swid,
        // and the purchase route checks both against the account data.
        for (const QJsonObject& offer : account.shop)
            body +=
                "<li>" + Escape(offer.value("name").toString()) + " " +
                Escape(offer.value("price").toString()) +
                " <form method=\"post\" action=\"/shop/purchase\"><input type=\"hidden\" name=\"package\" "
                "value=\"" +
                Escape(offer.value("package").toString()) +
                "\"><input name=\"swid\" placeholder=\"Device code\"><button "
                "type=\"submit\">Buy</button></form></li>\n";
        body += "</ul>\n";
    }
    return body;
}

QUrlQuery FormOf(const QHttpServerRequest& request)
{
    QByteArray body = request.body();
    // A form sends a space as '+', which QUrlQuery does not turn back. It is replaced before the
    // percent decoding so that a real plus survives: "a+b%2Bc" becomes "a b%2Bc" and then "a b+c".
    body.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(body));
}

Answer Shop(AccountState& account, const QHttpServerRequest& request, const QStringList& path, bool head,
            bool close)
{
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    // HEAD takes the same routes as GET; passing head on to Make then leaves the body out.
    const bool get = request.method() == QHttpServerRequest::Method::Get || head;
    // Checked ahead of the routes, so no branch below handles a larger body. Exactly 16384 bytes
    // still pass.
    if (request.body().size() > kMaxBody)
        return Error(413, "request too large", head, close);
    if (path.size() == 1 && path[0] == "login" && post)
    {
        const QUrlQuery form = FormOf(request);
        const QString name = form.queryItemValue("user", QUrl::FullyDecoded);
        const QString password = form.queryItemValue("password", QUrl::FullyDecoded);
        auto it = account.users.find(name);
        // An unknown name and a wrong password get the same text. The order matters: the iterator
        // may be read only once it is known not to be end().
        if (it == account.users.end() || !SameBytes(PasswordHash(it->salt, password), it->passwordHash))
            return Html(401, "Login failed",
                        "<p>Wrong user name or password.</p>\n" + PageBody(account, "", nullptr), false,
                        close);
        const QByteArray id = RandomHex(16);
        const QByteArray nick = RandomHex(8);
        // The cookie carries the id itself, the map only its hash. The nick travels in the
        // redirect's address, and the "user" call accepts it only together with this session's
        // cookie.
        account.sessions.insert(SessionKey(id), Session{name, QString::fromLatin1(nick)});
        Keep(account);
        return Redirect("/shop/plNewCover?msg2pellora=successLogin&tempNick=" + nick, close,
                        {{"Set-Cookie", "JSESSIONID=" + id + "; Path=/shop/; HttpOnly; SameSite=Lax"}});
    }
    if (path.size() == 1 && path[0] == "purchase" && post)
    {
        Session* session = FindSession(account, request);
        if (session == nullptr)
            return Html(401, "Login needed", "<p>Please log in first.</p>\n", false, close);
        const QUrlQuery form = FormOf(request);
        const QString package = form.queryItemValue("package", QUrl::FullyDecoded);
        const QString swid = form.queryItemValue("swid", QUrl::FullyDecoded);
        // Both checks must come before ApplyPurchase, and before shop[package], which would add an
        // empty offer for an unknown id.
        if (!account.shop.contains(package) || !account.devices.contains(swid))
            return Html(404, "Not offered", "<p>This package is not offered for this device.</p>\n", false,
                        close);
        // Buying a package the user already holds adds nothing, so the state file is not written
        // again; the redirect is the same either way.
        const qsizetype before = account.purchases.size();
        ApplyPurchase(account, session->user, swid, package, account.shop[package].value("deal").toString("purchase"),
                      account.shop[package].value("name").toString());
        if (account.purchases.size() != before)
            Keep(account);
        return Redirect("/shop/plCatalog?msg2pellora=endPurchase", close, {});
    }
    if (path.size() == 1 && path[0] == "support")
    {
        // The contact form posts to the address the program recognises as the
        // user asking for help (it then offers its issue report).
        const QUrlQuery query(request.url());
        // The action is compared decoded: "%2Fview%2FsupportContactUs" in the form's address is
        // "/view/supportContactUs" here. No session is needed to send a message.
        const bool contact = query.queryItemValue("id") == "contactUsForm" &&
                             query.queryItemValue("struts.portlet.action", QUrl::FullyDecoded) ==
                                 "/view/supportContactUs";
        if (post && contact)
        {
            const QString text = FormOf(request).queryItemValue("text", QUrl::FullyDecoded);
            if (text.trimmed().isEmpty())
                return Html(400, "Contact us", "<p>Please describe your problem.</p>\n", false, close);
            // Holds at most 4096 UTF-16 units of a message, in memory only: Keep does not write
            // this list.
            account.contactMessages.append(text.left(4096));
            return Html(200, "Contact us",
                        "<p>Thank you, your message reached us. We answer within two working days.</p>\n", false,
                        close);
        }
        if (get)
            return Html(200, "Contact us",
                        "<form method=\"post\" "
                        "action=\"/shop/support?id=contactUsForm&amp;struts.portlet.action=%2Fview%2FsupportContactUs\">\n"
                        "<p><label for=\"text\">How can we help?</label></p>\n"
                        "<textarea id=\"text\" name=\"text\" rows=\"6\" cols=\"60\"></textarea>\n"
                        "<p><button type=\"submit\">Send</button></p></form>\n",
                        head, close);
        return Error(405, "method not allowed", head, close);
    }
    if (path.size() == 1 && path[0] == "download" && get)
    {
        const QUrlQuery query(request.url());
        const QString brand = query.queryItemValue("brand", QUrl::FullyDecoded);
        return Html(200, "Download",
                    "<p>The program for " + (brand.isEmpty() ? QString("your device") : Escape(brand)) +
                        " devices is on its way to this shop.</p>\n",
                    head, close);
    }
    // Takes any other single plain name as a page, so it must follow the named routes above. A GET
    // of /shop/login lands here too and shows the login form to a visitor without a session. "api"
    // alone goes on to the not-found answer.
    if (path.size() == 1 && get && IsPlainSegment(path[0]) && path[0] != "api")
    {
        const QString& page = path[0];
        QByteArray id;
        Session* session = FindSession(account, request, &id);
        if (page == "plLogout")
        {
            if (session != nullptr)
            {
                // session points at the entry removed here, so it must not be used after this
                // line.
                account.sessions.remove(id);
                Keep(account);
            }
            // Max-Age=0 makes the browser drop the cookie at once; the Path has to be the one it
            // was set with.
            return Html(200, "Logged out", "<p>You are logged out.</p>\n", head, close,
                        {{"Set-Cookie", "JSESSIONID=; Path=/shop/; Max-Age=0"}});
        }
        QString body = PageBody(account, page, session);
        body += "<p><a href=\"/shop/support\">Contact us</a> about a problem with your device or this "
                "program.</p>\n";
        // A purchase redirects to plCatalog with this query, and the page then carries the marker
        // as a markup comment, which is not displayed to the user.
        if (QUrlQuery(request.url()).queryItemValue("msg2pellora") == "endPurchase")
            body += "<!-- msg2pellora=rightsUpdated -->\n";
        // The shop's own page names are not titles a user should read.
        const QString title = page == "plNewCover"  ? QString("Demo shop")
                              : page == "plCatalog" ? QString("Catalogue")
                                                    : page;
        return Html(200, title, body, head, close);
    }
    // From here on only paths under /shop/api are answered. Here a method other than GET, HEAD or
    // POST gets 405, anything else 404.
    if (path.size() < 2 || path[0] != "api")
        return Error(get || post ? 404 : 405, "not found", head, close);

    // The back end's calls.
    const QString call = path[1];
    // ping, config and the device calls come before the session check, so they answer without a
    // login.
    if (call == "ping" && path.size() == 2 && get)
        return Json(
            200, QJsonObject{{"ok", true}, {"time", static_cast<double>(QDateTime::currentSecsSinceEpoch())}},
            head, close);
    if (call == "config" && path.size() == 2 && get)
        return Json(200,
                    QJsonObject{{"format", 1},
                                {"version", QJsonObject{{"major", account.major}, {"minor", account.minor}}},
                                {"allowed_hosts", account.allowedHosts}},
                    head, close);
    if (call == "devices" && path.size() >= 3 && IsPlainSegment(path[2]))
    {
        auto it = account.devices.find(path[2]);
        if (it == account.devices.end())
            return Error(404, "unknown device", head, close);
        if (path.size() == 3 && get)
            return Json(200, DeviceDocument(path[2], *it), head, close);
        if (path.size() == 4 && path[3] == "vindop" && post)
        {
            const QJsonObject answer = QJsonDocument::fromJson(request.body()).object();
            const QString vin = answer.value("vin").toString();
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            // The upper bound is the present time, so a date in the future is refused just as one
            // before the first purchase date is.
            const std::optional<qint64> date =
                WholeNumber(answer.value("purchase_date"), kFirstPurchaseDate, now);
            if (!IsVin(vin))
                return Error(400, "invalid vehicle number", false, close);
            if (!date)
                return Error(400, "invalid purchase date", false, close);
            // Set only after both checks, so a refused request leaves the device as it was. The
            // swid must be in answered before Keep runs, which writes just those devices.
            it->vin = vin;
            it->purchaseDate = *date;
            it->vindopRequired = false;
            account.answered.insert(path[2]);
            Keep(account);
            // 90 days are 7,776,000 seconds: a date 89 days back (7,689,600) gives "guarantee",
            // one exactly 90 days back already gives "annual".
            const bool guarantee = now - *date < kGuaranteeDays * 86400;
            return Json(200, QJsonObject{{"offer", guarantee ? "guarantee" : "annual"}}, false, close);
        }
        return Error(405, "method not allowed", head, close);
    }

    QByteArray id;
    Session* session = FindSession(account, request, &id);
    // Stands ahead of the session check, so logging out twice, or without a session, still answers
    // ok.
    if (call == "logout" && path.size() == 2 && post)
    {
        if (session != nullptr)
        {
            account.sessions.remove(id);
            Keep(account);
        }
        return Json(200, QJsonObject{{"ok", true}}, false, close);
    }
    if (session == nullptr)
        return Error(401, "no session", head, close);
    if (call == "user" && path.size() == 2 && get)
    {
        // The login page's nick is taken over once, by the session it was made for.
        const QString nick = QUrlQuery(request.url()).queryItemValue("nick");
        // The empty test is needed: a session already taken over or read from disk has an empty
        // nick, which a request naming none would otherwise match.
        if (nick.isEmpty() || nick != session->nick)
            return Error(401, "unknown nick", head, close);
        session->nick.clear();
        return Json(200, QJsonObject{{"user", session->user}}, head, close);
    }
    if (call == "whoami" && path.size() == 2 && get)
        return Json(200, QJsonObject{{"user", session->user}}, head, close);
    if (call == "rights" && path.size() == 2 && get)
    {
        const QString swid = QUrlQuery(request.url()).queryItemValue("swid");
        if (!IsPlainSegment(swid))
            return Error(400, "swid needed", head, close);
        // operator[] creates no user here, since sessions are made only for names found in users.
        return Json(200,
                    QJsonObject{{"swid", swid}, {"rights", RightsOf(account, account.users[session->user], swid)}},
                    head, close);
    }
    return Error(404, "not found", head, close);
}

// The device's catalogue with the rights bought in the shop: each version
// the shop sells by purchase gains a right that never expires.
Answer Catalogue(AccountState& account, const QString& dataRoot, const QHttpServerRequest& request,
                 const QString& swid, bool head, bool close)
{
    // The file is read anew at each request. The caller has already checked that swid is a plain
    // segment, as it becomes part of the path.
    QFile file(dataRoot + "/devices/" + swid + "/catalogue.json");
    if (!file.open(QIODevice::ReadOnly))
        return Error(404, "not found", head, close);
    QJsonObject catalogue = QJsonDocument::fromJson(file.readAll()).object();
    const QMap<QString, QString> bought = account.purchased.value(swid);
    QJsonArray packages = catalogue.value("packages").toArray();
    for (QJsonValueRef packageValue : packages)
    {
        // toObject() and toArray() give copies, so each changed level must be written back into
        // the one above: version, versions, package, packages. Leaving one out would lose the new
        // right.
        QJsonObject package = packageValue.toObject();
        if (!bought.contains(package.value("id").toString()))
            continue;
        QJsonArray versions = package.value("versions").toArray();
        for (QJsonValueRef versionValue : versions)
        {
            QJsonObject version = versionValue.toObject();
            // A version that does not list "purchase" among its deals stays as it is, even when
            // its package was bought.
            if (!version.value("deals").toArray().contains(QJsonValue("purchase")))
                continue;
            QJsonArray rights = version.value("rights").toArray();
            rights.append(QJsonObject{{"deal", "purchase"},
                                      {"package_name", bought.value(package.value("id").toString())},
                                      {"expiry", 0},
                                      {"expiry_text", ""},
                                      {"alt_expiry", 0}});
            version["rights"] = rights;
            versionValue = version;
        }
        package["versions"] = versions;
        packageValue = package;
    }
    catalogue["packages"] = packages;
    const QByteArray body = QJsonDocument(catalogue).toJson(QJsonDocument::Indented);
    // Taken from the finished body, so the tag changes with a purchase as well as with the file.
    // It is "c-" and the first 16 of the 64 hex digits, inside the quotes that HTTP requires.
    const QByteArray tag =
        "\"c-" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(16) + "\"";
    for (const QByteArray& entry : HeaderValue(request, "If-None-Match").split(','))
        if (entry.trimmed() == tag)
        {
            // The true leaves the body out, and the empty body yields exactly the line
            // "Content-Length: 0", which the replace below cuts out.
            Answer answer = Make(304, "application/json", {}, {{"ETag", tag}}, true, close);
            // A 304 carries no length of its own.
            answer.head.replace("Content-Length: 0\r\n", "");
            return answer;
        }
    return Make(200, "application/json", body, {{"ETag", tag}}, head, close);
}

} // namespace

std::optional<Answer> AccountRoute(ServiceState& state, const QHttpServerRequest& request, bool close)
{
    // Split while still encoded: "a%2Fb" stays one segment and decodes to "a/b", where decoding
    // first would make two. mid(1) drops the leading slash, so "/shop/login" gives "shop" and
    // "login".
    const QByteArray encoded = request.url().path(QUrl::FullyEncoded).toLatin1();
    QStringList path;
    for (const QByteArray& part : encoded.mid(1).split('/'))
        path.append(QString::fromUtf8(QByteArray::fromPercentEncoding(part)));
    if (path.isEmpty())
        return std::nullopt;
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    if (path.size() == 3 && path[0] == "devices" && path[2] == "catalogue.json" && IsPlainSegment(path[1]) &&
        (head || request.method() == QHttpServerRequest::Method::Get))
    {
        // Only a device something was bought for is answered here (in this run
        // or, with a state folder, an earlier one).
        std::shared_ptr<AccountState> account;
        {
            std::lock_guard<std::mutex> hold(state.lock);
            // With no account object nothing was bought in this run, so one is made here only when
            // a state folder may hold earlier purchases.
            if (!state.account && !state.stateRoot.isEmpty())
                state.account = std::make_shared<AccountState>();
            // The copied pointer keeps the account alive once state.lock is released. That lock is
            // held just for this step, while the account's own lock covers the slower loading and
            // answering.
            account = state.account;
        }
        if (!account)
            return std::nullopt;
        std::lock_guard<std::mutex> hold(account->lock);
        // A failed load is no error here: the request goes back to the caller, as it does for a
        // device without purchases.
        if (!Load(*account, state.dataRoot, state.stateRoot) || !account->purchased.contains(path[1]))
            return std::nullopt;
        return Catalogue(*account, state.dataRoot, request, path[1], head, close);
    }
    if (path[0] != "shop" && path[0] != "account")
        return std::nullopt;
    // The data folder's account subfolder holds the password hashes, so such a path is answered
    // here and not handed back to the caller.
    if (path[0] == "account")
        return Error(404, "not found", head, close);
    for (const QString& segment : path.mid(1))
        if (!IsPlainSegment(segment))
            return Error(400, "not a plain path", head, close);

    std::shared_ptr<AccountState> account;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (!state.account)
            state.account = std::make_shared<AccountState>();
        account = state.account;
    }
    std::lock_guard<std::mutex> hold(account->lock);
    // Unlike the catalogue above, the shop cannot work without the account data, so the stored
    // reason goes out as a 500.
    if (!Load(*account, state.dataRoot, state.stateRoot))
        return Error(500, account->error, head, close);
    // Shop gets the path without its first segment: /shop/api/ping arrives as "api" and "ping".
    return Shop(*account, request, path.mid(1), head, close);
}
