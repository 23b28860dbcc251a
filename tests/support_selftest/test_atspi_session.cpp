// The screen reader tests' bus script (tests/support/atspi/atspi-session): a run gives its command a
// session bus with the accessibility bus on it, hands back the command's status, and ends every
// process it started, the command's strays among them; a run killed before it could clean up is
// cleared by the next run, which leaves the processes of runs still going alone.

#include "support/build_paths.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString busScript()
{
    return PBuildPaths::sourceDirectory() + u"/tests/support/atspi/atspi-session"_s;
}

// The processes whose environment marks them as started by the run of `folder`.
QList<qint64> processesOf(const QString &folder)
{
    const QByteArray mark = "PARLIVO_ATSPI_SESSION=" + folder.toLocal8Bit();
    QList<qint64> found;
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile environment(u"/proc/%1/environ"_s.arg(pid));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(mark))
            found.append(pid);
    }
    return found;
}

// Whether the process runs (one that ended but was not yet reaped by its new parent does not).
bool stillRuns(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (command) state …": the state follows the command's closing parenthesis.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

} // namespace

class TestAtspiSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(busScript()).isExecutable(), qPrintable(busScript()));
        for (const QString &tool : {u"/usr/bin/dbus-daemon"_s, u"/usr/bin/dbus-send"_s, u"/usr/libexec/at-spi-bus-launcher"_s})
            QVERIFY2(QFileInfo(tool).isExecutable(), qPrintable(tool + u" is missing: ./scripts/setup installs it"_s));
    }

    // The command finds the accessibility bus through the session bus, as a desktop's
    // applications do; when it ends, nothing of its run is left, not even a process it left
    // running, and its status is the run's.
    void aRunEndsEveryProcessItStarted()
    {
        QProcess run;
        run.start(busScript(), {u"run"_s, u"bash"_s, u"-c"_s,
                                    uR"(echo "$PARLIVO_ATSPI_SESSION"
sleep 300 &
echo "$!"
dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' '
test "$QT_LINUX_ACCESSIBILITY_ALWAYS_ON" = 1 && exit 3)"_s});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 3);
        const QStringList lines = QString::fromLocal8Bit(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const QString folder = lines.at(0);
        const qint64 stray = lines.at(1).toLongLong();
        QVERIFY2(lines.at(2).startsWith(u"unix:path="_s + folder), qPrintable(lines.at(2)));
        QVERIFY(!folder.isEmpty());
        QVERIFY(!stillRuns(stray));
        QCOMPARE(processesOf(folder), QList<qint64>());
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A run killed before its stop leaves its buses running; the next run ends them and removes
    // its folder, and leaves a run still going alone.
    void theNextRunClearsAKilledRun()
    {
        QProcess going;
        going.start(busScript(), {u"run"_s, u"bash"_s, u"-c"_s, uR"(echo "$PARLIVO_ATSPI_SESSION"; read)"_s});
        QProcess killed;
        killed.start(busScript(), {u"run"_s, u"bash"_s, u"-c"_s, uR"(echo "$PARLIVO_ATSPI_SESSION"; sleep 300)"_s});
        QVERIFY(going.waitForReadyRead(60000));
        QVERIFY(killed.waitForReadyRead(60000));
        const QString goingFolder = QString::fromLocal8Bit(going.readLine()).trimmed();
        const QString killedFolder = QString::fromLocal8Bit(killed.readLine()).trimmed();
        QVERIFY(processesOf(killedFolder).size() >= 3); // the session bus, the launcher, its bus, the command
        ::kill(pid_t(killed.processId()), SIGKILL);
        QVERIFY(killed.waitForFinished(10000));
        QVERIFY(!processesOf(killedFolder).isEmpty());

        QProcess next;
        next.start(busScript(), {u"run"_s, u"true"_s});
        QVERIFY(next.waitForFinished(60000));
        QCOMPARE(next.exitCode(), 0);
        QCOMPARE(processesOf(killedFolder), QList<qint64>());
        QVERIFY(!QFileInfo::exists(killedFolder));

        QVERIFY(!processesOf(goingFolder).isEmpty());
        QVERIFY(QFileInfo::exists(goingFolder));
        going.write("\n");
        going.closeWriteChannel();
        QVERIFY(going.waitForFinished(60000));
        QCOMPARE(going.exitCode(), 0);
        QCOMPARE(processesOf(goingFolder), QList<qint64>());
    }
};

P_TEST_GUILESS_MAIN(TestAtspiSession)

#include "test_atspi_session.moc"
