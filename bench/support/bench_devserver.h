#pragma once

// What the benchmarks of the local backend's program share: a parlivo-devserver started on a fresh data
// folder and a failure that ends the benchmark with a message (their figures are bench_stats.h's).
// Header-only; the program defines PARLIVO_BINARY_DIR.

#include "bench/support/bench_memory.h"
#include "bench/support/bench_stats.h"
#include "tests/support/cache_folder.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace PBench {

// Runs the event loop for `milliseconds`, or until `done` holds (asked every 20 ms).
template<typename Done>
void runEventsFor(int milliseconds, Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !done()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The resident memory of process `pid` in MiB once it has settled: no change of half a MiB over two seconds
// (what a server gives back after its connections are gone), or what it is after 20 s.
inline double settledResidentMiB(qint64 pid)
{
    double settled = statusMiB("VmRSS", pid);
    QElapsedTimer settle;
    settle.start();
    int steady = 0;
    while (settle.elapsed() < 20000 && steady < 4) {
        runEventsFor(500, [] { return false; });
        const double now = statusMiB("VmRSS", pid);
        steady = std::abs(now - settled) < 0.5 ? steady + 1 : 0;
        settled = now;
    }
    return settled;
}

inline QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

struct Failure
{
    QString message;
};

// Ends the benchmark: runFailing() says `message` and exits with 1.
[[noreturn]] inline void fail(const QString &message)
{
    throw Failure{message};
}

// What `run` returns; when it fails, 1 after saying why on standard error behind the program's name.
template<typename Run>
int runFailing(const char *program, Run run)
{
    try {
        return run();
    } catch (const Failure &failure) {
        err() << program << ": " << failure.message << '\n';
        err().flush();
        return 1;
    }
}

// A parlivo-devserver on a fresh data folder (a temporary folder of `folderPattern`, "XXXXXX" in it), started
// with `extraArguments` and the template cache the benchmarks of this build share (in this user's cache folder,
// as the tests' launcher keeps its own); stopped when this goes away.
// Fails when it does not start within three minutes.
class DevServerProcess
{
public:
    DevServerProcess(const QString &program, const QString &folderPattern, const QStringList &extraArguments)
        : m_data(QDir::tempPath() + QLatin1Char('/') + folderPattern)
    {
        if (!m_data.isValid())
            fail(QStringLiteral("cannot create a data folder"));
        const QString templateCache = parlivoCacheFolder() + QStringLiteral("/devserver-bench-template-")
            + QString::fromLatin1(QCryptographicHash::hash(QByteArrayLiteral(PARLIVO_BINARY_DIR), QCryptographicHash::Sha1).toHex().left(12));
        m_process.setProgram(program);
        m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_data.path(),
                                           QStringLiteral("--template-cache"), templateCache}
                               + extraArguments);
        // Both appended, so that the server's output does not overwrite what it wrote to its error output before.
        m_process.setStandardOutputFile(m_data.filePath(QStringLiteral("devserver.out")), QIODevice::Append);
        m_process.setStandardErrorFile(m_data.filePath(QStringLiteral("devserver.out")), QIODevice::Append);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            fail(QStringLiteral("cannot run %1").arg(program));
        QString output;
        QElapsedTimer startTimer;
        startTimer.start();
        while (!output.contains(QLatin1String("listening on ")) || !output.mid(output.indexOf(QLatin1String("listening on "))).contains('\n')) {
            if (m_process.state() == QProcess::NotRunning || startTimer.elapsed() > 180000)
                fail(QStringLiteral("the devserver did not start: %1").arg(output));
            QThread::msleep(50);
            QFile file(m_data.filePath(QStringLiteral("devserver.out")));
            if (file.open(QIODevice::ReadOnly))
                output = QString::fromUtf8(file.readAll());
        }
        const QString address = output.mid(output.indexOf(QLatin1String("listening on ")) + 13).section('\n', 0, 0).trimmed();
        port = quint16(QUrl(address).port());
        const qsizetype devKeyAt = output.indexOf(QLatin1String("dev key: "));
        if (devKeyAt >= 0)
            devKey = output.mid(devKeyAt + 9).section(' ', 0, 0).toLatin1();
        QFile keyFile(m_data.filePath(QStringLiteral("anon_key")));
        if (!keyFile.open(QIODevice::ReadOnly))
            fail(QStringLiteral("no anon key"));
        anonKey = keyFile.readAll().trimmed();
    }
    ~DevServerProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    DevServerProcess(const DevServerProcess &) = delete;
    DevServerProcess &operator=(const DevServerProcess &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

    quint16 port = 0;
    QByteArray devKey; // the bearer token of /_dev (--test-hooks); empty when it printed none
    QByteArray anonKey;

private:
    QTemporaryDir m_data;
    QProcess m_process;
};

} // namespace PBench
