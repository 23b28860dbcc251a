#include "support/build_paths.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using Settings = QMap<QString, QString>; // CMake cache variable -> value

// Stand-ins for what scripts/run starts: a build that only notes its settings (each build as a line "build",
// then one argument a line, and the settings in a CMake cache as CMake keeps them), a local backend that says
// which port it listens on (54999 when asked for any free one) and writes its key, and an application that
// notes that it ran.
const QString fakeBuild = uR"(#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${PARLIVO_BUILD_DIR:-build}"
mkdir -p "$dir"
touch "$dir/CMakeCache.txt"
echo build >>"$dir/builds.txt"
for argument in "$@"; do
  echo "$argument" >>"$dir/builds.txt"
  case "$argument" in
    -D*=*)
      entry="${argument#-D}"
      name="${entry%%=*}"
      { grep -v "^${name}:" "$dir/CMakeCache.txt" || true; echo "${name}:STRING=${entry#*=}"; } >"$dir/cache.new"
      mv "$dir/cache.new" "$dir/CMakeCache.txt"
      ;;
  esac
done
)"_s;

const QString fakeServer = uR"(#!/usr/bin/env bash
set -euo pipefail
port="$2"
data="$4"
[ "$port" = 0 ] && port=54999
mkdir -p "$data"
echo "key-$port" >"$data/anon_key"
echo "listening on http://127.0.0.1:$port"
exec sleep 300
)"_s;

const QString fakeApplication = uR"(#!/usr/bin/env bash
echo ran >"$(dirname "$0")/../application-ran"
)"_s;

bool writeFile(const QString &path, const QString &text, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

bool copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to);
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The build-time settings of CMakeLists.txt whose default is an address of the local backend on its default port,
// with `port` in its place.
Settings addressesFor(const QString &cmakeLists, int port)
{
    Settings settings;
    static const QRegularExpression line(uR"re(^set\((PARLIVO_[A-Z_]+) "http://127\.0\.0\.1:54321([^"]*)" CACHE STRING)re"_s,
                                         QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(cmakeLists); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        settings.insert(found.captured(1), u"http://127.0.0.1:%1%2"_s.arg(port).arg(found.captured(2)));
    }
    return settings;
}

// The values of the named settings in a CMake cache's text.
Settings cached(const QString &cache, const QStringList &names)
{
    Settings settings;
    for (const QString &line : cache.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        const qsizetype equals = line.indexOf(u'=');
        if (colon > 0 && equals > colon && names.contains(line.left(colon)))
            settings.insert(line.left(colon), line.mid(equals + 1));
    }
    return settings;
}

// The arguments of each build, in order.
QList<QStringList> builds(const QString &log)
{
    QList<QStringList> result;
    for (const QString &line : log.split(u'\n', Qt::SkipEmptyParts)) {
        if (line == u"build"_s)
            result.append(QStringList());
        else if (!result.isEmpty())
            result.last().append(line);
    }
    return result;
}

} // namespace

// scripts/run builds the application with the addresses of the local backend it starts: every one of them (the
// backend, the website, the web portal, the guest feedback pages, the update feed) follows the port chosen with
// PARLIVO_DEVSERVER_PORT, also when the system chose it. Run on a copy of the scripts with stand-ins for the build,
// the backend and the application.
class TestRunScript : public QObject
{
    Q_OBJECT

private:
    struct Sandbox
    {
        QTemporaryDir root;
        QString path(const QString &relative) const { return root.filePath(relative); }
    };

    bool prepare(Sandbox &sandbox) const
    {
        const QString source = PBuildPaths::sourceDirectory();
        return sandbox.root.isValid() && copyFile(source + u"/CMakeLists.txt"_s, sandbox.path(u"CMakeLists.txt"_s))
            && copyFile(source + u"/scripts/run"_s, sandbox.path(u"scripts/run"_s))
            && copyFile(source + u"/scripts/local-backend-urls"_s, sandbox.path(u"scripts/local-backend-urls"_s))
            && writeFile(sandbox.path(u"scripts/build"_s), fakeBuild, true)
            && writeFile(sandbox.path(u"build-release/bin/parlivo-devserver"_s), fakeServer, true)
            && writeFile(sandbox.path(u"build-release/bin/Parlivo"_s), fakeApplication, true);
    }

    // scripts/run in the sandbox with PARLIVO_DEVSERVER_PORT set to `port` (unset when empty); its exit code.
    static int run(const Sandbox &sandbox, const QString &port, QString *output)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"PARLIVO_DEVSERVER_PORT"_s);
        if (!port.isEmpty())
            environment.insert(u"PARLIVO_DEVSERVER_PORT"_s, port);
        // No display server is started for the stand-in application.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(environment);
        // A file rather than a pipe: the script's follower of the backend's log may outlive it for a moment.
        process.setStandardOutputFile(sandbox.path(u"run.out"_s));
        process.setStandardErrorFile(sandbox.path(u"run.out"_s), QIODevice::Append);
        process.start(sandbox.path(u"scripts/run"_s), {});
        const bool finished = process.waitForFinished(60000);
        *output = readFile(sandbox.path(u"run.out"_s));
        return finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString cmakeLists = readFile(PBuildPaths::sourceDirectory() + u"/CMakeLists.txt"_s);
        const QStringList names = addressesFor(cmakeLists, 1).keys();
        for (const QString &name : {u"PARLIVO_BACKEND_URL"_s, u"PARLIVO_WEBSITE_URL"_s, u"PARLIVO_WEB_PORTAL_URL"_s,
                                    u"PARLIVO_FEEDBACK_BASE_URL"_s, u"PARLIVO_APPCAST_URL"_s})
            QVERIFY2(names.contains(name), qPrintable(names.join(u", "_s)));
    }

    void everyAddressFollowsThePort_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("port");
        QTest::newRow("default") << QString() << 54321;
        QTest::newRow("chosen port") << u"54371"_s << 54371;
        // The backend says which port the system chose.
        QTest::newRow("any free port") << u"0"_s << 54999;
    }

    void everyAddressFollowsThePort()
    {
        QFETCH(QString, chosen);
        QFETCH(int, port);
        Sandbox sandbox;
        QVERIFY(prepare(sandbox));
        QString output;
        QCOMPARE(run(sandbox, chosen, &output), 0);
        QVERIFY2(QFileInfo::exists(sandbox.path(u"build-release/application-ran"_s)), qPrintable(output));

        Settings expected = addressesFor(readFile(sandbox.path(u"CMakeLists.txt"_s)), port);
        expected.insert(u"PARLIVO_ANON_KEY"_s, u"key-%1"_s.arg(port));
        const QString cache = readFile(sandbox.path(u"build-release/CMakeCache.txt"_s));
        QCOMPARE(cached(cache, expected.keys()), expected);

        // The application was built last with all of them at once.
        const QList<QStringList> made = builds(readFile(sandbox.path(u"build-release/builds.txt"_s)));
        QVERIFY(!made.isEmpty());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(made.last().contains(u"-D%1=%2"_s.arg(it.key(), it.value())), qPrintable(made.last().join(u' ')));

        // Started again with the same port and key, the build has all it needs from the first build on.
        if (port != 54999) {
            QCOMPARE(run(sandbox, chosen, &output), 0);
            const QList<QStringList> again = builds(readFile(sandbox.path(u"build-release/builds.txt"_s)));
            QCOMPARE(again.size(), made.size() + 1);
            QCOMPARE(cached(readFile(sandbox.path(u"build-release/CMakeCache.txt"_s)), expected.keys()), expected);
        }
    }

    // A port that is none is refused before anything is built or started.
    void aWrongPortIsRefused_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("word") << u"web"_s;
        QTest::newRow("too large") << u"65536"_s;
        QTest::newRow("negative") << u"-1"_s;
    }

    void aWrongPortIsRefused()
    {
        QFETCH(QString, chosen);
        Sandbox sandbox;
        QVERIFY(prepare(sandbox));
        QString output;
        QVERIFY(run(sandbox, chosen, &output) != 0);
        QVERIFY2(output.contains(u"not a port number"_s), qPrintable(output));
        QVERIFY(!QFileInfo::exists(sandbox.path(u"build-release/builds.txt"_s)));
        QVERIFY(!QFileInfo::exists(sandbox.path(u"build-release/application-ran"_s)));
    }
};

P_TEST_GUILESS_MAIN(TestRunScript)
#include "test_run_script.moc"
