// Writes the answers of one connection in request order: the head, then a
// small body or a window of a file read in chunks as the socket drains.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>

#include <cstdint>
#include <deque>
#include <memory>

#include "service_state.h"

class QTcpSocket;
class QTimer;

struct Answer
{
    QByteArray head; // status line and headers, ending with the empty line
    QByteArray body;
    std::unique_ptr<QFile> file; // sent from offset, length bytes, after body
    int64_t offset = 0;
    int64_t length = 0;
    bool throttled = false;  // subject to the rate limit
    int64_t corruptAt = -1;  // file position whose byte is changed, -1 none
    int64_t cutAfter = -1;   // body bytes after which the connection closes, -1 never
    bool closeAfter = false; // the client asked for it
};

class ConnectionWriter : public QObject
{
public:
    // The writer of socket, made on first use; it lives as the socket's child.
    static ConnectionWriter* For(QTcpSocket* socket, std::shared_ptr<ServiceState> state);

    void Enqueue(Answer answer);

private:
    ConnectionWriter(QTcpSocket* socket, std::shared_ptr<ServiceState> state);
    void Pump();
    // Sends the next file chunk of the front answer; false when it must wait.
    bool SendChunk(Answer& answer);
    void Close(bool abort);

    QTcpSocket* m_socket;
    std::shared_ptr<ServiceState> m_state;
    std::deque<Answer> m_queue;
    bool m_headSent = false;
    int64_t m_sent = 0;
    QElapsedTimer m_started;
    QTimer* m_wait;
};
