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
    : QObject(socket), m_socket(socket), m_state(std::move(state)), m_wait(new QTimer(this)),
      m_cut(new QTimer(this))
{
    // A head and the body's first chunk go out in separate writes: without this
    // the second waits for the client's delayed acknowledgement (about 40 ms
    // on a kept-alive connection), as ordinary web servers avoid too.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_wait->setSingleShot(true);
    m_cut->setSingleShot(true);
    connect(m_cut, &QTimer::timeout, this, [this] { Close(false); });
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
    if (m_cutting)
    {
        // Closed a little after the last byte left, so the client has read the
        // partial body before it sees the close (a close it sees first can make
        // it send the request again instead of reporting the cut).
        if (m_socket->bytesToWrite() == 0 && !m_cut->isActive())
            m_cut->start(100);
        return;
    }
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
            m_cutting = true;
            Pump();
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
            // In double: a large limit times the elapsed time would overflow.
            const int64_t allowed = static_cast<int64_t>(static_cast<double>(rate) *
                                                         static_cast<double>(m_started.elapsed()) / 1000.0) -
                                    m_sent;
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
