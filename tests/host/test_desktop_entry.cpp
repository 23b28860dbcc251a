// The Linux desktop entry and its install script: parlivo: links open this build of Parlivo for the
// current user, without root and without touching other handlers.
#include "support/build_paths.h"
#include "support/test_main.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// An empty string when the file cannot be opened, so a missing file fails the later contains
// checks instead of stopping the test.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// True only if the file opened and every byte was written.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
}

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private:
    // Created once with the test object and not reset between test functions, so both install runs
    // share this home.
    QTemporaryDir m_home;

    QString script() const { return PBuildPaths::sourceDirectory() + QStringLiteral("/scripts/install-desktop-entry"); }

    // Runs the script with HOME and the XDG data and config folders moved into m_home, so it
    // writes only there. It returns -1 if the script does not finish within 30 seconds or exits
    // abnormally, and otherwise the script's exit code.
    int install(const QString &program)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        process.setProcessEnvironment(environment);
        // The script's error output goes straight to the test log.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(script(), {program});
        if (!process.waitForFinished(30000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private Q_SLOTS:
    void shippedEntryHandlesTheScheme()
    {
        const QString entry = readText(PBuildPaths::sourceDirectory() + QStringLiteral("/host/linux/parlivo.desktop"));
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/parlivo;\n")));
        QVERIFY(entry.contains(QStringLiteral("\nExec=Parlivo %u\n")));
        QVERIFY(entry.contains(QStringLiteral("\nType=Application\n")));
    }

    void installRegistersThisBuildForTheUser()
    {
        QVERIFY(m_home.isValid());
        // A user who already has other handlers, and an older Parlivo line.
        QVERIFY(QDir().mkpath(m_home.path() + QStringLiteral("/config")));
        // A list that already maps other types and maps the scheme to an older handler; the checks
        // below show that only the scheme line is replaced.
        QVERIFY(writeText(m_home.path() + QStringLiteral("/config/mimeapps.list"),
                          "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/parlivo=old.desktop\n"
                          "[Added Associations]\nimage/png=viewer.desktop;\n"));
        // A folder whose name needs quoting in Exec.
        const QString folder = m_home.path() + QStringLiteral("/my \"build\" $dir");
        // The folder name holds a space, double quotes and a dollar sign, all of which the Exec
        // line must quote.
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/Parlivo");
        // A copy of /bin/true gives the script a real executable at this path.
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), program));

        QCOMPARE(install(program), 0);

        const QString entry = readText(m_home.path() + QStringLiteral("/data/applications/parlivo.desktop"));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/parlivo;\n")));
        QString quoted = program;
        // Each " and $ is expected with two backslashes before it: for example, "build" appears in
        // Exec as \\"build\\".
        quoted.replace(QStringLiteral("\""), QStringLiteral("\\\\\"")).replace(QStringLiteral("$"), QStringLiteral("\\\\$"));
        QVERIFY2(entry.contains(QStringLiteral("\nExec=\"") + quoted + QStringLiteral("\" %u\n")), qPrintable(entry));
        QVERIFY(QFile::exists(m_home.path() + QStringLiteral("/data/icons/hicolor/256x256/apps/parlivo.png")));

        const QString list = readText(m_home.path() + QStringLiteral("/config/mimeapps.list"));
        QVERIFY2(list.contains(QStringLiteral("x-scheme-handler/parlivo=parlivo.desktop\n")), qPrintable(list));
        // The older handler for the scheme is gone, while the unrelated lines are kept.
        QVERIFY(!list.contains(QStringLiteral("old.desktop")));
        QVERIFY(list.contains(QStringLiteral("text/html=firefox.desktop\n")));
        QVERIFY(list.contains(QStringLiteral("[Added Associations]\nimage/png=viewer.desktop;\n")));

        // Installing again changes nothing.
        QCOMPARE(install(program), 0);
        // A second install leaves the list identical to the first result.
        QCOMPARE(readText(m_home.path() + QStringLiteral("/config/mimeapps.list")), list);
    }

    void refusesWhatIsNotAProgram()
    {
        // A path with no program behind it must give a nonzero exit code, or -1.
        QVERIFY(install(m_home.path() + QStringLiteral("/missing/Parlivo")) != 0);
    }
};

P_TEST_GUILESS_MAIN(TestDesktopEntry)
#include "test_desktop_entry.moc"
