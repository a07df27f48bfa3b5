// The demo service's account requests as plain HTTP: what is refused, and the
// session cookie's form. The flows themselves are tested with the back end
// (tests/backend/account).

#include <QJsonArray>
#include <QTcpSocket>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "service/demo_service.h"
#include "service_test_support.h"
#include "temp_dir.h"

namespace
{

// Sends one request over a connection of its own and splits the answer into status, head and body.
// If connecting fails or the answer has no complete head, the result stays as default-constructed.
// The extra headers are pasted in as they are, so each must end with its own line break.
RawAnswer Send(uint16_t port, const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
               const QByteArray& headers = {})
{
    RawAnswer out;
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    if (!socket.waitForConnected(5000))
        return out;
    // "Connection: close" lets the end of the connection mark the end of the answer, so the reader
    // below needs no length. Content-Length goes out even for an empty body, as 0.
    socket.write(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    // Runs until the service closes the connection or sends nothing for ten seconds. These waits
    // do not run this thread's event loop, so the service has to answer without it.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    // Picks up what is still buffered when the loop ends because the socket has left the connected
    // state.
    answer += socket.readAll();
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/1.1 ") || end < 0)
        return out;
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
    out.status = answer.mid(9, 3).toInt();
    // The head keeps the line break of its last header line (end + 2), so a header can be searched
    // together with its line breaks; the body starts after all four characters of the separator.
    out.head = answer.left(end + 2);
    out.body = answer.mid(end + 4);
    return out;
}

} // namespace

TEST(DemoServiceAccount, RefusesWhatItMustAndSetsAGuardedCookie)
{
    EnsureApplication();
    DemoService service;
    // Start returns the address it listens on, or an empty one on failure, with the reason in
    // LastError. The port is taken from that address, not fixed in the test.
    const QUrl base = service.Start(DemoService::DefaultDataDir());
    ASSERT_FALSE(base.isEmpty()) << service.LastError().toStdString();
    const uint16_t port = static_cast<uint16_t>(base.port());

    struct CASE
    {
        QByteArray method, target, body, headers;
        int status;
    };
    const QByteArray form = "Content-Type: application/x-www-form-urlencoded\r\n";
    // The rows mix refusals with requests that must work without a session (the device and the
    // cover page), so a service that refused everything would fail here. A request without a
    // session and one with a made-up session id get the same 401. The account file is not served
    // under its plain path (404), and a path with percent-encoded dots is refused as malformed
    // (400).
    for (const CASE& c : {
             CASE{"POST", "/shop/login", "", form, 401},
             CASE{"POST", "/shop/login", "user=demo&password=" + QByteArray(20000, 'x'), form, 413},
             CASE{"DELETE", "/shop/login", "", "", 405},
             CASE{"POST", "/shop/purchase", "package=map_northern_europe&swid=DEMO-NAV-0001", form, 401},
             CASE{"GET", "/shop/api/rights?swid=DEMO-NAV-0001", "", "", 401},
             CASE{"GET", "/shop/api/rights?swid=DEMO-NAV-0001", "", "Cookie: JSESSIONID=guessed\r\n", 401},
             CASE{"GET", "/shop/api/user?nick=abc", "", "Cookie: JSESSIONID=guessed\r\n", 401},
             CASE{"GET", "/shop/api/devices/NO-SUCH-DEVICE", "", "", 404},
             CASE{"GET", "/shop/api/devices/DEMO-NAV-0001", "", "", 200},
             CASE{"POST", "/shop/api/devices/DEMO-NAV-0001/vindop", "{not json", "", 400},
             CASE{"GET", "/shop/plNewCover?channel=pellora", "", "", 200},
             CASE{"GET", "/account/account.json", "", "", 404},
             CASE{"GET", "/shop/%2e%2e/account/account.json", "", "", 400},
             CASE{"POST", "/service.json", "", "", 405},
         })
    {
        const RawAnswer answer = Send(port, c.method, c.target, c.body, c.headers);
        EXPECT_EQ(answer.status, c.status) << c.method.constData() << " " << c.target.constData();
        // Neither the refused requests nor the successful ones in the table may start a session;
        // only the login below does.
        EXPECT_FALSE(answer.head.contains("Set-Cookie")) << c.target.constData();
    }

    const RawAnswer login = Send(port, "POST", "/shop/login", "user=demo&password=demo-pass-2026", form);
    // 303 makes a browser fetch the page named in Location with GET, so reloading that page does
    // not post the login again.
    ASSERT_EQ(login.status, 303);
    EXPECT_TRUE(login.head.contains("Set-Cookie: JSESSIONID="));
    // The path keeps a browser from sending the cookie outside the shop pages, and HttpOnly keeps
    // page scripts from reading it.
    EXPECT_TRUE(login.head.contains("; Path=/shop/; HttpOnly"));
    EXPECT_TRUE(login.head.contains("Location: /shop/plNewCover?msg2pellora=successLogin&tempNick="));
    EXPECT_TRUE(login.head.contains("\r\nDate: "));
    EXPECT_FALSE(login.body.contains("demo-pass-2026"));
}

// Numbers in the account data and in the vehicle answer that are no whole number in range (too large,
// 2^63, fractional, negative) read as unknown (0) or are refused; casting them would be undefined.
TEST(DemoServiceAccount, NumbersThatAreNoWholeNumbersAreNotCast)
{
    EnsureApplication();
    TempDir dir("account_numbers");
    const std::filesystem::path data = dir.Path() / "data";
    // The whole default data folder is copied first, so that only the account file differs and the
    // service finds the rest as usual.
    std::filesystem::copy(DemoService::DefaultDataDir().toStdString(), data,
                          std::filesystem::copy_options::recursive);
    // The demo user's password, with rights whose expiry is good, missing or broken.
    std::ofstream(data / "account/account.json") << R"({"format": 1, "version": {"major": 1, "minor": 2},
  "users": [{"user": "demo", "salt": "7d1f0c2a9b4e5a63",
    "password_sha256": "dee863267763bdffc23f59f28f77b70f31e16819d9b48dcd87f657c1641e45d8",
    "rights": {"D-OK": [{"package": "kept", "deal": "purchase", "expiry": 1700000000},
                        {"package": "forever", "deal": "purchase"},
                        {"package": "huge", "deal": "purchase", "expiry": 1e30},
                        {"package": "fraction", "deal": "purchase", "expiry": 2.5},
                        {"package": "negative", "deal": "purchase", "expiry": -1},
                        {"package": "text", "deal": "purchase", "expiry": "1700000000"}]}}],
  "devices": [
    {"swid": "D-OK", "model_code": 4711, "code": 100001, "purchase_date": 1600000000},
    {"swid": "D-HUGE", "model_code": 1e30, "code": -5, "purchase_date": 1.5},
    {"swid": "D-EDGE", "model_code": 9223372036854775808, "code": 4711, "purchase_date": 1e300}],
  "shop": []})";
    // The stream that wrote the file was a temporary, destroyed at the end of its statement, so
    // the file is closed and complete before the service starts.
    DemoService service;
    const QUrl base = service.Start(QString::fromStdString(data.string()));
    ASSERT_FALSE(base.isEmpty()) << service.LastError().toStdString();
    const uint16_t port = static_cast<uint16_t>(base.port());

    struct DEVICE
    {
        const char* swid;
        qint64 model, code, date;
    };
    // D-HUGE has one broken number of each kind: too large, negative and fractional. In D-EDGE the
    // model code is 2^63, one more than a qint64 can hold, while its code 4711 must come through:
    // a broken number does not spoil its neighbours.
    for (const DEVICE& d :
         {DEVICE{"D-OK", 4711, 100001, 1600000000}, DEVICE{"D-HUGE", 0, 0, 0}, DEVICE{"D-EDGE", 0, 4711, 0}})
    {
        const RawAnswer answer = Send(port, "GET", QByteArray("/shop/api/devices/") + d.swid);
        ASSERT_EQ(answer.status, 200) << d.swid;
        const QJsonObject document = QJsonDocument::fromJson(answer.body).object();
        // The fallback of -1 separates a field that is absent or no integer from the 0 the service
        // sends for unknown.
        EXPECT_EQ(document.value("model_code").toInteger(-1), d.model) << d.swid;
        EXPECT_EQ(document.value("code").toInteger(-1), d.code) << d.swid;
        EXPECT_EQ(document.value("purchase_date").toInteger(-1), d.date) << d.swid;
    }

    const RawAnswer login = Send(port, "POST", "/shop/login", "user=demo&password=demo-pass-2026",
                                 "Content-Type: application/x-www-form-urlencoded\r\n");
    ASSERT_EQ(login.status, 303);
    // 11 is the length of "JSESSIONID="; the id runs from there to the next semicolon.
    const qsizetype at = login.head.indexOf("JSESSIONID=") + 11;
    const QByteArray cookie =
        "Cookie: JSESSIONID=" + login.head.mid(at, login.head.indexOf(';', at) - at) + "\r\n";
    const RawAnswer rights = Send(port, "GET", "/shop/api/rights?swid=D-OK", {}, cookie);
    ASSERT_EQ(rights.status, 200);
    QStringList packages;
    for (const QJsonValue& right : QJsonDocument::fromJson(rights.body).object().value("rights").toArray())
        packages.append(right.toObject().value("package").toString() + "=" +
                        QString::number(right.toObject().value("expiry").toInteger(-1)));
    // Of the six rights two remain. A missing expiry is allowed and reads as 0, but one that is
    // present and no valid whole number, including the number written as text, drops its right
    // altogether instead of turning it into one with expiry 0.
    EXPECT_EQ(packages, QStringList({"kept=1700000000", "forever=0"}));

    // The vehicle answer's date: only a whole number of seconds from 2012 up to now is taken.
    for (const char* date :
         {"1e30", "-1e30", "9223372036854775808", "1600000000.5", "\"1600000000\"", "null"})
    {
        // The date is pasted in as raw JSON, so the service's parser sees exactly these spellings;
        // going through a double first would already change some of them.
        const RawAnswer answer =
            Send(port, "POST", "/shop/api/devices/D-OK/vindop",
                 QByteArray(R"({"vin": "WDB12345678123456", "purchase_date": )") + date + "}");
        EXPECT_EQ(answer.status, 400) << date;
    }
    // The same request with a good date is accepted, so the refusals above were due to the date
    // and not to the rest of the body.
    EXPECT_EQ(Send(port, "POST", "/shop/api/devices/D-OK/vindop",
                   R"({"vin": "WDB12345678123456", "purchase_date": 1600000000})")
                  .status,
              200);
}

// The contact form: its page posts to the address the program watches; a
// message is taken only there and only when it says something; an address
// of another form or a plain load of the post address takes none.
TEST(DemoServiceAccount, ContactFormTakesMessagesOnlyAtItsAddress)
{
    EnsureApplication();
    DemoService service;
    const QUrl base = service.Start(DemoService::DefaultDataDir());
    ASSERT_FALSE(base.isEmpty()) << service.LastError().toStdString();
    const uint16_t port = static_cast<uint16_t>(base.port());
    const QByteArray form = "Content-Type: application/x-www-form-urlencoded\r\n";
    const QByteArray address = "/shop/support?id=contactUsForm&struts.portlet.action=%2Fview%2FsupportContactUs";

    const RawAnswer page = Send(port, "GET", "/shop/support");
    ASSERT_EQ(page.status, 200);
    // Inside the HTML attribute the ampersand is written as an entity; apart from that the action
    // must match the address posted to below character for character.
    EXPECT_TRUE(page.body.contains(
        "action=\"/shop/support?id=contactUsForm&amp;struts.portlet.action=%2Fview%2FsupportContactUs\""));
    EXPECT_TRUE(Send(port, "GET", "/shop/plNewCover").body.contains("href=\"/shop/support\""));

    struct CASE
    {
        QByteArray method, target, body;
        int status;
    };
    for (const CASE& c : {
             // A plus sign stands for a space in form data, so "+++" is a message of three blanks
             // and is refused like an empty one. A wrong form id is answered with 405, the same as
             // a wrong method.
             CASE{"POST", address, "text=My+street+is+missing", 200},
             CASE{"POST", address, "text=+++", 400},
             CASE{"POST", "/shop/support?id=otherForm", "text=hello", 405},
             CASE{"DELETE", address, "", 405},
         })
    {
        const RawAnswer answer = Send(port, c.method, c.target, c.body, form);
        EXPECT_EQ(answer.status, c.status) << c.method.constData() << " " << c.target.constData() << " "
                                           << c.body.constData();
    }
    EXPECT_TRUE(Send(port, "POST", address, "text=hello", form).body.contains("your message reached us"));

    // The brand decodes to "<b>next". It must come back with its angle brackets as entities, so
    // that a browser shows it as text and not as markup.
    const RawAnswer download = Send(port, "GET", "/shop/download?product=pellora&brand=%3Cb%3Enext");
    EXPECT_EQ(download.status, 200);
    EXPECT_TRUE(download.body.contains("&lt;b&gt;next"));
}

namespace
{

// Returns name and value together ("JSESSIONID=..."), ready to follow "Cookie: " in a request, or
// an empty array if the answer sets no such cookie.
QByteArray CookieOf(const RawAnswer& login)
{
    const qsizetype at = login.head.indexOf("JSESSIONID=");
    return at < 0 ? QByteArray() : login.head.mid(at, login.head.indexOf(';', at) - at);
}

} // namespace

// With a state folder, what the user did (vehicle data, a purchase, a login)
// is there after the service is made anew on the same folder; the file holds
// no session id, and one that cannot be read is set aside, not lost.
TEST(DemoServiceAccount, AStateFolderKeepsVehicleDataPurchasesAndSessionsBetweenRuns)
{
    EnsureApplication();
    TempDir dir("account_state");
    // The test only names this folder and does not create it; the service has to do so when it
    // saves.
    const QString state = QString::fromStdString((dir.Path() / "state").string());
    const QByteArray form = "Content-Type: application/x-www-form-urlencoded\r\n";
    const QByteArray vin = "QVXA1AB12CD345678";
    QByteArray cookie;
    {
        // The inner block is the first run: the service is destroyed at its end, before the saved
        // file is looked at and before another service uses the folder.
        DemoService service;
        service.SetStateDir(state);
        const QUrl base = service.Start(DemoService::DefaultDataDir());
        ASSERT_FALSE(base.isEmpty()) << service.LastError().toStdString();
        const uint16_t port = static_cast<uint16_t>(base.port());
        ASSERT_EQ(Send(port, "POST", "/shop/api/devices/DEMO-NAV-0001/vindop",
                       R"({"vin": ")" + vin + R"(", "purchase_date": 1612137600})")
                      .status,
                  200);
        const RawAnswer login = Send(port, "POST", "/shop/login", "user=demo&password=demo-pass-2026", form);
        cookie = CookieOf(login);
        ASSERT_FALSE(cookie.isEmpty());
        // The purchase needs the session from the login, so it comes last. It leaves something
        // saved that the next run can show in the catalogue.
        ASSERT_EQ(Send(port, "POST", "/shop/purchase", "package=map_northern_europe&swid=DEMO-NAV-0001",
                       form + "Cookie: " + cookie + "\r\n")
                      .status,
                  303);
    }
    const std::filesystem::path kept = dir.Path() / "state" / "account_state.json";
    std::ifstream in(kept);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first 11 characters are "JSESSIONID="; without them the bare id is searched for, so it
    // would be found under whatever name it was stored.
    EXPECT_EQ(text.find(cookie.mid(11).toStdString()), std::string::npos) << "a session id in the clear";
    // Only the file itself: the temporary one was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "state"),
                            std::filesystem::directory_iterator()),
              1);

    // The intact file has to be tried first, because the second pass overwrites it with JSON that
    // breaks off in the middle. By then the service of the first pass is gone, as it lives only
    // inside the loop body.
    for (const bool broken : {false, true})
    {
        if (broken)
            std::ofstream(kept, std::ios::trunc) << "{\"format\": 1, \"devi";
        DemoService service;
        service.SetStateDir(state);
        const QUrl base = service.Start(DemoService::DefaultDataDir());
        ASSERT_FALSE(base.isEmpty()) << service.LastError().toStdString();
        const uint16_t port = static_cast<uint16_t>(base.port());
        // The catalogue comes first at a start, before any shop page.
        const RawAnswer catalogue = Send(port, "GET", "/devices/DEMO-NAV-0001/catalogue.json");
        const QJsonObject device =
            QJsonDocument::fromJson(Send(port, "GET", "/shop/api/devices/DEMO-NAV-0001").body).object();
        const RawAnswer whoami = Send(port, "GET", "/shop/api/whoami", "", "Cookie: " + cookie + "\r\n");
        // With the intact file the number entered earlier is back and is no longer asked for. With
        // the broken one the service still starts, but the device looks untouched: no number, and
        // one is required again.
        EXPECT_EQ(device.value("vin").toString().toLatin1(), broken ? QByteArray() : vin) << broken;
        EXPECT_EQ(device.value("vindop_required").toBool(), broken) << broken;
        // A device something was bought for gets a catalogue made for it, with a tag of its own.
        EXPECT_EQ(catalogue.head.contains("ETag: \"c-"), !broken) << broken;
        // The old cookie works across runs as long as the file can be read, although the file does
        // not contain the id itself; otherwise the session is unknown.
        EXPECT_EQ(whoami.status, broken ? 401 : 200) << broken;
    }
    // Checked after the broken pass: the unreadable file must still exist under this name, so its
    // contents can be recovered by hand.
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "state" / "account_state.json.bad"));
}
