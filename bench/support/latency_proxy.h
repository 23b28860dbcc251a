#pragma once

// A TCP proxy on loopback that adds a round-trip time to everything passing through it, as a distant
// backend would: every chunk of bytes, either way, is handed on half the round trip after it came, in
// order, and a side that closes is closed on the other side after what it sent. It runs on a thread of
// its own, so the benchmark's UI thread pays nothing for it. Header-only, for the benchmarks.
//
//     PLatencyProxy proxy(backendPort, 50ms);
//     url.setPort(proxy.port());

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <deque>
#include <future>
#include <memory>

class PLatencyProxy
{
public:
    PLatencyProxy(quint16 targetPort, std::chrono::milliseconds roundTrip)
    {
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        m_thread.reset(QThread::create([targetPort, roundTrip, &listening] { serve(targetPort, roundTrip / 2, listening); }));
        m_thread->start();
        m_port = port.get();
    }

    ~PLatencyProxy()
    {
        m_thread->quit();
        m_thread->wait();
    }

    PLatencyProxy(const PLatencyProxy &) = delete;
    PLatencyProxy &operator=(const PLatencyProxy &) = delete;

    // Where clients connect (127.0.0.1); 0 when the proxy could not listen.
    quint16 port() const { return m_port; }

private:
    // One direction of one connection: chunks waiting for their time, then written to `to`.
    struct Lane
    {
        QPointer<QTcpSocket> to;
        std::deque<std::pair<qint64, QByteArray>> waiting; // (due, bytes); empty bytes: close
        QTimer timer;
    };

    static void pass(Lane &lane, const QElapsedTimer &clock)
    {
        if (!lane.to || lane.to->state() != QAbstractSocket::ConnectedState)
            return; // the far side is still connecting: on when it is
        while (!lane.waiting.empty() && lane.waiting.front().first <= clock.elapsed()) {
            std::pair<qint64, QByteArray> chunk = std::move(lane.waiting.front());
            lane.waiting.pop_front();
            if (chunk.second.isEmpty())
                lane.to->disconnectFromHost();
            else
                lane.to->write(chunk.second);
        }
        if (!lane.waiting.empty() && !lane.timer.isActive())
            lane.timer.start(int(std::max<qint64>(0, lane.waiting.front().first - clock.elapsed())));
    }

    static void serve(quint16 targetPort, std::chrono::milliseconds oneWay, std::promise<quint16> &listening)
    {
        QTcpServer server;
        QElapsedTimer clock;
        clock.start();
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            listening.set_value(0);
            return;
        }
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &clock, targetPort, oneWay] {
            while (QTcpSocket *client = server.nextPendingConnection()) {
                auto *upstream = new QTcpSocket(client);
                auto *up = new Lane;
                auto *down = new Lane;
                up->to = upstream;
                down->to = client;
                for (Lane *lane : {up, down}) {
                    lane->timer.setSingleShot(true);
                    QObject::connect(&lane->timer, &QTimer::timeout, client, [lane, &clock] { pass(*lane, clock); });
                }
                QObject::connect(client, &QObject::destroyed, [up, down] {
                    delete up;
                    delete down;
                });
                const auto take = [&clock, oneWay](QTcpSocket *from, Lane *lane) {
                    const QByteArray bytes = from->readAll();
                    if (bytes.isEmpty())
                        return;
                    lane->waiting.emplace_back(clock.elapsed() + oneWay.count(), bytes);
                    pass(*lane, clock);
                };
                QObject::connect(client, &QTcpSocket::readyRead, client, [client, up, take] { take(client, up); });
                QObject::connect(upstream, &QTcpSocket::readyRead, client, [upstream, down, take] { take(upstream, down); });
                QObject::connect(upstream, &QTcpSocket::connected, client, [up, &clock] { pass(*up, clock); });
                const auto closing = [&clock, oneWay](Lane *lane) {
                    lane->waiting.emplace_back(clock.elapsed() + oneWay.count(), QByteArray());
                    pass(*lane, clock);
                };
                QObject::connect(client, &QTcpSocket::disconnected, client, [up, closing] { closing(up); });
                QObject::connect(upstream, &QTcpSocket::disconnected, client, [down, closing] { closing(down); });
                // Both sides gone: the connection's pieces go with the client socket.
                const auto ended = [client, upstream] {
                    if (client->state() == QAbstractSocket::UnconnectedState
                        && upstream->state() == QAbstractSocket::UnconnectedState)
                        client->deleteLater();
                };
                QObject::connect(client, &QTcpSocket::disconnected, client, ended);
                QObject::connect(upstream, &QTcpSocket::disconnected, client, ended);
                // A backend that cannot be reached: the client is closed as the backend would
                // have closed it. (A backend that closes after answering is a disconnection above.)
                QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [upstream, down, closing] {
                    if (upstream->error() != QAbstractSocket::RemoteHostClosedError
                        && upstream->state() != QAbstractSocket::ConnectedState)
                        closing(down);
                });
                upstream->connectToHost(QHostAddress::LocalHost, targetPort);
            }
        });
        listening.set_value(server.serverPort());
        QEventLoop loop;
        loop.exec();
        server.close();
    }

    std::unique_ptr<QThread> m_thread;
    quint16 m_port = 0;
};
