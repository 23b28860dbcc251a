// The xcb fixture's X server script (tests/support/xvfb/xvfb-session): a stop and the sweep of runs
// that ended without their stop end only the server their folder started. A pid file left by an
// earlier run may name a process that has since taken the pid: another build's Xvfb must survive.

#include "support/build_paths.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString sessionScript()
{
    return PBuildPaths::sourceDirectory() + u"/tests/support/xvfb/xvfb-session"_s;
}

// The process's command line as its arguments; empty once it has ended.
QStringList commandLine(qint64 pid)
{
    QFile file(u"/proc/%1/cmdline"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments = QString::fromLocal8Bit(file.readAll()).split(QChar(0));
    if (!arguments.isEmpty() && arguments.constLast().isEmpty())
        arguments.removeLast();
    return arguments;
}

// Whether `pid` is an Xvfb with this cookie file.
bool runsXvfbWith(qint64 pid, const QString &authFile)
{
    const QStringList arguments = commandLine(pid);
    const qsizetype auth = arguments.indexOf(u"-auth"_s);
    return !arguments.isEmpty() && arguments.first().endsWith(u"Xvfb"_s) && auth >= 0 && auth + 1 < arguments.size()
        && arguments.at(auth + 1) == authFile;
}

// The folder as the script names it: absolute, its links resolved.
QString canonical(const QTemporaryDir &dir)
{
    return QFileInfo(dir.path()).canonicalFilePath();
}

qint64 readPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

// Runs the script (from this process, so that its runs' folders are named after this process).
bool runSession(const QStringList &arguments)
{
    QProcess process;
    process.start(sessionScript(), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "xvfb-session" << arguments.join(u' ') << "failed:" << process.readAllStandardError();
        return false;
    }
    return true;
}

// A pid no process has: one that has just ended.
qint64 endedPid()
{
    QProcess process;
    process.start(u"true"_s, QStringList());
    if (!process.waitForStarted())
        return 0;
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

void writePidFile(const QString &folder, qint64 pid)
{
    QDir().mkpath(folder);
    QFile file(folder + u"/pid"_s);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::number(pid) + '\n');
}

} // namespace

class TestXvfbSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(sessionScript()), qPrintable(sessionScript()));
        // Another build's server, started the way CTest's fixture starts one: its own state folder,
        // its run named after a process that has ended since (the shell that ran the script).
        QVERIFY(m_otherBuild.isValid());
        QProcess shell;
        shell.start(u"bash"_s,
                    {u"-c"_s, uR"("$0" start "$1" 1024x768x24 >/dev/null)"_s, sessionScript(), m_otherBuild.path()});
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.exitCode(), 0);
        const QStringList runs = QDir(m_otherBuild.path()).entryList({u"run-*"_s}, QDir::Dirs);
        QCOMPARE(runs.size(), 1);
        const QString otherRun = canonical(m_otherBuild) + u'/' + runs.first();
        m_otherPid = readPid(otherRun + u"/pid"_s);
        m_otherAuth = otherRun + u"/xauthority"_s;
        QVERIFY2(runsXvfbWith(m_otherPid, m_otherAuth), qPrintable(commandLine(m_otherPid).join(u' ')));
        QVERIFY(commandLine(m_otherPid).contains(u"1024x768x24"_s));
    }

    void cleanupTestCase()
    {
        // The other build's server is this test's own: it ends it by its pid.
        if (m_otherPid > 0 && runsXvfbWith(m_otherPid, m_otherAuth)) {
            ::kill(pid_t(m_otherPid), SIGTERM);
            QTRY_VERIFY(!runsXvfbWith(m_otherPid, m_otherAuth));
        }
    }

    void stopEndsItsOwnServer()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QVERIFY(runSession({u"start"_s, base.path()}));
        const QString run = canonical(base) + u"/run-%1"_s.arg(QCoreApplication::applicationPid());
        const qint64 pid = readPid(run + u"/pid"_s);
        QVERIFY2(runsXvfbWith(pid, run + u"/xauthority"_s), qPrintable(commandLine(pid).join(u' ')));
        QVERIFY(commandLine(pid).contains(u"1600x1200x24"_s));
        QVERIFY(runSession({u"stop"_s, base.path()}));
        QVERIFY(!runsXvfbWith(pid, run + u"/xauthority"_s));
        QVERIFY(!QFile::exists(run));
    }

    void anotherBuildsServerSurvives_data()
    {
        QTest::addColumn<bool>("ownRun");
        QTest::newRow("a start sweeps the folder of a run that ended") << false;
        QTest::newRow("a stop of this run's folder, left by an earlier process") << true;
    }

    void anotherBuildsServerSurvives()
    {
        QFETCH(bool, ownRun);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const qint64 owner = ownRun ? QCoreApplication::applicationPid() : endedPid();
        QVERIFY(owner > 0);
        const QString staleRun = base.path() + u"/run-%1"_s.arg(owner);
        writePidFile(staleRun, m_otherPid);
        if (QTest::currentTestFailed())
            return;

        if (ownRun) {
            QVERIFY(runSession({u"stop"_s, base.path()}));
        } else {
            QVERIFY(runSession({u"start"_s, base.path(), u"1280x800x24"_s}));
            const QString run = canonical(base) + u"/run-%1"_s.arg(QCoreApplication::applicationPid());
            const qint64 pid = readPid(run + u"/pid"_s);
            QVERIFY2(runsXvfbWith(pid, run + u"/xauthority"_s), qPrintable(commandLine(pid).join(u' ')));
            QVERIFY(commandLine(pid).contains(u"1280x800x24"_s));
            QVERIFY(runSession({u"stop"_s, base.path()}));
            QVERIFY(!runsXvfbWith(pid, run + u"/xauthority"_s));
        }
        QVERIFY2(!QFile::exists(staleRun), "the stale folder is cleared");
        QVERIFY2(runsXvfbWith(m_otherPid, m_otherAuth), "the other build's server still runs");
    }

private:
    QTemporaryDir m_otherBuild;
    QString m_otherAuth;
    qint64 m_otherPid = 0;
};

P_TEST_GUILESS_MAIN(TestXvfbSession)

#include "test_xvfb_session.moc"
