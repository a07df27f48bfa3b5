// Clients for the service tests: Qt Network for what a real client does, a
// raw socket for request targets Qt Network would tidy up before sending.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

// Qt Network wants an application object; one for the whole test program.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "service_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

struct Reply
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray Header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    QJsonObject Json() const { return QJsonDocument::fromJson(body).object(); }
};

inline QByteArray Sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// One request through Qt Network, waited for (at most 20 s).
inline Reply Fetch(const QUrl& url, const std::vector<std::pair<QByteArray, QByteArray>>& headers = {},
                   bool head = false)
{
    EnsureApplication();
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(head ? manager.head(request) : manager.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    EXPECT_TRUE(reply->isFinished()) << url.toString().toStdString();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.error = reply->error();
    out.headers = reply->rawHeaderPairs();
    return out;
}

// A request sent as written ("<method> <target> HTTP/1.1") on a connection
// of its own, read until the service closes it (at most 10 s): the head and
// what came of the body.
struct RawAnswer
{
    int status = -1;
    QByteArray head, body;
};
inline RawAnswer RawRequest(uint16_t port, const QByteArray& method, const QByteArray& target)
{
    RawAnswer out;
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    if (!socket.waitForConnected(5000))
        return out;
    socket.write(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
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
inline int RawStatus(uint16_t port, const QByteArray& method, const QByteArray& target)
{
    return RawRequest(port, method, target).status;
}
