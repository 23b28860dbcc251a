#pragma once

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <QUrl>

#include <functional>

class QTcpServer;

// A server on a thread of its own, on 127.0.0.1 with a free port, whose answers never end: it keeps
// sending while the client's own thread is busy, as a remote peer does. Each request (a request head
// with its body, or a CONNECT) is answered with `head`, then "x" as fast as the client takes it, up to
// `limit` bytes, after which the answer stays open. Given a whole answer instead, it sends that (as
// the client takes it) and closes.
class PEndlessServer : public QObject
{
public:
    PEndlessServer(QByteArray head, qint64 limit);
    // A whole answer, sent and closed.
    static PEndlessServer whole(QByteArray answer);
    ~PEndlessServer() override;

    // "HTTP/1.1 <status> Status" with a JSON type, no length, and the connection closing.
    static QByteArray headOf(int status);

    QUrl url() const;
    quint16 port() const;
    // Bytes of "x" sent so far, over every connection.
    qint64 bytesSent() const;
    // Runs on the server's thread each time a request is in, just before its answer is written.
    void beforeAnswering(std::function<void()> hook);

private:
    PEndlessServer(QByteArray head, qint64 limit, QByteArray whole);
    void accept();

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    QByteArray m_head;
    qint64 m_limit = 0;
    QByteArray m_whole;
    std::function<void()> m_beforeAnswering;
    QAtomicInteger<qint64> m_sent = 0;
};
