// The demo service's account requests as plain HTTP: what is refused, and the
// session cookie's form. The flows themselves are tested with the back end
// (tests/backend/account).

#include <QTcpSocket>

#include "service/demo_service.h"
#include "service_test_support.h"

namespace
{

RawAnswer Send(uint16_t port, const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
               const QByteArray& headers = {})
{
    RawAnswer out;
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    if (!socket.waitForConnected(5000))
        return out;
    socket.write(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/1.1 ") || end < 0)
        return out;
    out.status = answer.mid(9, 3).toInt();
    out.head = answer.left(end + 2);
    out.body = answer.mid(end + 4);
    return out;
}

} // namespace

TEST(DemoServiceAccount, RefusesWhatItMustAndSetsAGuardedCookie)
{
    EnsureApplication();
    DemoService service;
    const QUrl base = service.Start(DemoService::DefaultDataDir());
    ASSERT_FALSE(base.isEmpty()) << service.LastError().toStdString();
    const uint16_t port = static_cast<uint16_t>(base.port());

    struct CASE
    {
        QByteArray method, target, body, headers;
        int status;
    };
    const QByteArray form = "Content-Type: application/x-www-form-urlencoded\r\n";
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
        EXPECT_FALSE(answer.head.contains("Set-Cookie")) << c.target.constData();
    }

    const RawAnswer login = Send(port, "POST", "/shop/login", "user=demo&password=demo-pass-2026", form);
    ASSERT_EQ(login.status, 303);
    EXPECT_TRUE(login.head.contains("Set-Cookie: JSESSIONID="));
    EXPECT_TRUE(login.head.contains("; Path=/shop/; HttpOnly"));
    EXPECT_TRUE(login.head.contains("Location: /shop/plNewCover?msg2pellora=successLogin&tempNick="));
    EXPECT_TRUE(login.head.contains("\r\nDate: "));
    EXPECT_FALSE(login.body.contains("demo-pass-2026"));
}
