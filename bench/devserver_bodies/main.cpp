// bench_devserver_bodies: what the local backend holds while many connections send large request bodies at once.
// Starts a parlivo-devserver on a fresh data folder; then, in each round (--runs, 3 by default), opens N
// connections (256, the server's default connection limit) that each announce a body of 10 MiB - 1 byte and send
// all of it but the last byte, so the server holds whatever it takes in until the request time is up; samples the
// server's resident memory (VmRSS) until the connections are through, closes them all and samples it again until
// it settles. Prints one JSON line per figure: {"name", "median", "p95", "unit"} over the rounds: the resident
// memory before, the highest seen in a round, the one left after a round's connections are gone, and the
// process's peak (VmHWM) at the end.
//
//   bench_devserver_bodies [--connections N] [--body BYTES] [--runs N (rounds)] [--devserver PATH]
#include "bench/support/bench_devserver.h"
#include "bench/support/bench_memory.h"
#include "bench/support/bench_options.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using PBench::err;
using PBench::fail;

void print(const QString& name, const QList<double>& values, const QString& unit)
{
    PBench::print(name, PBench::statsOf(values), unit, {}, 1);
}

// One client that sends a request head and then its body, all but the last byte, as fast as the server takes it.
class BodySender : public QObject
{
public:
    BodySender(quint16 port, const QByteArray& head, const QByteArray& chunk, qint64 bodyBytes)
        : m_head(head)
        , m_chunk(chunk)
        , m_remaining(bodyBytes - 1)
    {
        connect(&m_socket, &QTcpSocket::connected, this, [this] {
            m_socket.write(m_head);
            topUp();
        });
        connect(&m_socket, &QTcpSocket::bytesWritten, this, [this] { topUp(); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_socket.readAll(); });
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { end(); });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] { end(); });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    // Everything but the last byte is with the system, or the server ended the connection.
    bool through() const { return m_ended || (m_remaining == 0 && m_socket.bytesToWrite() == 0); }
    // The server ended the connection before it had the body (it refused it; the answer, 503, may be lost to
    // the reset that closing with unread bytes causes).
    bool refused() const { return m_refused; }

private:
    void end()
    {
        if (!m_ended)
            m_refused = m_remaining > 0 || m_socket.bytesToWrite() > 0;
        m_ended = true;
    }

    void topUp()
    {
        // A little at a time, so the client holds only what the system has not taken yet.
        while (m_remaining > 0 && m_socket.bytesToWrite() < 2 * m_chunk.size()) {
            const qint64 size = std::min<qint64>(m_remaining, m_chunk.size());
            m_socket.write(m_chunk.constData(), size);
            m_remaining -= size;
        }
    }

    QTcpSocket m_socket;
    QByteArray m_head;
    QByteArray m_chunk;
    qint64 m_remaining = 0;
    bool m_ended = false;
    bool m_refused = false;
};

// Runs the event loop for up to `milliseconds`, sampling the server's resident memory every 20 ms, until `done`
// holds; returns the highest sample.
template<typename Done>
double sampleUntil(qint64 pid, int milliseconds, Done done)
{
    double highest = PBench::statusMiB("VmRSS", pid);
    PBench::runEventsFor(milliseconds, [&] {
        highest = std::max(highest, PBench::statusMiB("VmRSS", pid));
        return done();
    });
    return highest;
}

int run(QCoreApplication& application)
{
    PBench::Options options(QStringLiteral("Many connections send large request bodies to the local backend; its memory is measured."));
    QCommandLineParser& parser = options.parser();
    const QCommandLineOption connectionsOption(QStringLiteral("connections"), QStringLiteral("Connections per round."), QStringLiteral("N"), QStringLiteral("256"));
    const QCommandLineOption bodyOption(QStringLiteral("body"), QStringLiteral("Announced body size in bytes."), QStringLiteral("BYTES"),
                                        QString::number(10 * 1024 * 1024 - 1));
    const QCommandLineOption serverOption(QStringLiteral("devserver"), QStringLiteral("The parlivo-devserver program."), QStringLiteral("PATH"),
                                          QStringLiteral(PARLIVO_BINARY_DIR "/bin/parlivo-devserver"));
    parser.addOptions({connectionsOption, bodyOption, serverOption});
    options.process(application);
    const int connections = std::max(1, parser.value(connectionsOption).toInt());
    const qint64 bodyBytes = std::max<qint64>(2, parser.value(bodyOption).toLongLong());
    // Each run is one round of connections.
    const int rounds = options.runs(3);

    const PBench::DevServerProcess server(parser.value(serverOption), QStringLiteral("parlivo-bench-bodies-XXXXXX"), {});
    const quint16 port = server.port;
    const QByteArray anonKey = server.anonKey;
    const qint64 pid = server.pid();

    const QByteArray head = "POST /rest/v1/rpc/nothing HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\napikey: " + anonKey
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(bodyBytes) + "\r\n\r\n";
    const QByteArray chunk(256 * 1024, 'x');
    QList<double> before;
    QList<double> peaks;
    QList<double> after;
    for (int round = 0; round < rounds; ++round) {
        before.append(PBench::statusMiB("VmRSS", pid));
        std::vector<std::unique_ptr<BodySender>> senders;
        for (int i = 0; i < connections; ++i)
            senders.push_back(std::make_unique<BodySender>(port, head, chunk, bodyBytes));
        const auto allThrough = [&senders] {
            return std::all_of(senders.begin(), senders.end(), [](const auto& sender) { return sender->through(); });
        };
        QElapsedTimer timer;
        timer.start();
        double peak = sampleUntil(pid, 120000, allThrough);
        const double sendSeconds = timer.elapsed() / 1000.0;
        // What the server still takes in from the system's buffers after the clients are through.
        peak = std::max(peak, sampleUntil(pid, 2000, [] { return false; }));
        int refused = 0;
        for (const auto& sender : senders)
            refused += sender->refused() ? 1 : 0;
        senders.clear();
        // Settled: the connections are gone and what they held is given back.
        const double settled = PBench::settledResidentMiB(pid);
        peaks.append(peak);
        after.append(settled);
        err() << "round " << (round + 1) << ": " << connections << " bodies of " << bodyBytes << " bytes sent in " << sendSeconds << " s, "
              << refused << " ended by the server before their body was through; resident " << before.last() << " MiB before, " << peak << " MiB at the highest, "
              << settled << " MiB after\n";
        err().flush();
        if (!server.isRunning())
            fail(QStringLiteral("the devserver stopped"));
    }
    print(QStringLiteral("devserver.bodies_resident_before"), before, QStringLiteral("MiB"));
    print(QStringLiteral("devserver.bodies_resident_highest"), peaks, QStringLiteral("MiB"));
    print(QStringLiteral("devserver.bodies_resident_after_close"), after, QStringLiteral("MiB"));
    print(QStringLiteral("devserver.bodies_peak_resident"), {PBench::statusMiB("VmHWM", pid)}, QStringLiteral("MiB"));
    return 0;
}

}

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    return PBench::runFailing("bench_devserver_bodies", [&application] { return run(application); });
}
