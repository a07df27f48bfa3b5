#include "connection_writer.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace
{

constexpr int64_t kChunk = 256 * 1024;
// Below this much unsent data the next chunk is read, so a large body never
// sits in memory whole.
constexpr int64_t kHighWater = 1024 * 1024;

} // namespace

ConnectionWriter* ConnectionWriter::For(QTcpSocket* socket, std::shared_ptr<ServiceState> state)
{
    for (QObject* child : socket->children())
        if (auto* writer = dynamic_cast<ConnectionWriter*>(child))
            return writer;
    return new ConnectionWriter(socket, std::move(state));
}

ConnectionWriter::ConnectionWriter(QTcpSocket* socket, std::shared_ptr<ServiceState> state)
    : QObject(socket), m_socket(socket), m_state(std::move(state)), m_wait(new QTimer(this))
{
    m_wait->setSingleShot(true);
    connect(m_wait, &QTimer::timeout, this, [this] { Pump(); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { Pump(); });
}

void ConnectionWriter::Enqueue(Answer answer)
{
    m_queue.push_back(std::move(answer));
    Pump();
}

void ConnectionWriter::Pump()
{
    while (!m_queue.empty() && m_socket->state() == QAbstractSocket::ConnectedState &&
           m_socket->bytesToWrite() < kHighWater)
    {
        Answer& answer = m_queue.front();
        if (!m_headSent)
        {
            m_socket->write(answer.head);
            m_socket->write(answer.body);
            m_headSent = true;
            m_sent = 0;
            m_started.start();
        }
        if (answer.file && m_sent < answer.length && !SendChunk(answer))
            return;
        if (answer.cutAfter >= 0 && m_sent >= answer.cutAfter)
        {
            Close(false);
            return;
        }
        if (answer.file && m_sent < answer.length)
            continue;
        const bool close = answer.closeAfter;
        m_queue.pop_front();
        m_headSent = false;
        if (close)
        {
            Close(false);
            return;
        }
    }
}

bool ConnectionWriter::SendChunk(Answer& answer)
{
    int64_t want = std::min(kChunk, answer.length - m_sent);
    if (answer.cutAfter >= 0)
        want = std::min(want, answer.cutAfter - m_sent);
    if (answer.throttled)
    {
        if (int64_t rate = m_state->RateLimit(); rate > 0)
        {
            const int64_t allowed = rate * m_started.elapsed() / 1000 - m_sent;
            if (allowed <= 0)
            {
                m_wait->start(10);
                return false;
            }
            want = std::min(want, allowed);
        }
    }
    if (want <= 0)
        return true;
    const int64_t position = answer.offset + m_sent;
    QByteArray chunk;
    if (answer.file->seek(position))
        chunk = answer.file->read(want);
    if (chunk.size() != want)
    {
        // The file shrank under us: the promised length cannot be kept.
        Close(true);
        return false;
    }
    if (answer.corruptAt >= position && answer.corruptAt < position + want)
    {
        const qsizetype at = static_cast<qsizetype>(answer.corruptAt - position);
        chunk[at] = static_cast<char>(chunk.at(at) ^ 0x5A);
    }
    m_socket->write(chunk);
    m_sent += want;
    return true;
}

void ConnectionWriter::Close(bool abort)
{
    m_queue.clear();
    m_headSent = false;
    m_wait->stop();
    if (abort)
        m_socket->abort();
    else
        m_socket->disconnectFromHost(); // after what was written has gone
}
