// The cluster template that every local backend of a build starts from: once it is built, servers
// copy it side by side instead of queueing for its lock. It lives in this user's cache folder, where only this
// user can write; a server uses no template folder, lock, folder above them or link on the way to them that
// anybody else could have put there or could change, and clears an outdated template without following the links
// in it. A cache it cannot use, or that cannot take the template, costs a server its template, never its start:
// it builds its own cluster and says why in one line.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"
#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another user of this machine to own what is planted (only root can hand files to others); 0 when there is none.
uid_t otherUser()
{
    if (::geteuid() != 0)
        return 0;
    const passwd* entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : 0;
}

bool handTo(const QString& path, uid_t user)
{
    return ::lchown(QFile::encodeName(path).constData(), user, user) == 0;
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The line a server prints when it does not use its template cache.
const QString notUsed = QStringLiteral("the template cache is not used");

// The line of a server's output that says why it did not use its template cache; empty when there is none.
QString notUsedLine(const QString& output)
{
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.contains(notUsed))
            return line;
    }
    return {};
}

}

class TestTemplateCache : public QObject
{
    Q_OBJECT

private:
    // A folder for planted templates, open to the PostgreSQL user (so that a server that took one would build
    // its template there and start), with a folder of a victim's files beside, and the user to own what is
    // planted as another user's (0 when there is none).
    struct Plot
    {
        QTemporaryDir base{QDir::tempPath() + QStringLiteral("/parlivo-template-test-XXXXXX")};
        const uid_t other = otherUser();
        QString victim() const { return base.filePath(QStringLiteral("victim")); }
        QString victimFile() const { return base.filePath(QStringLiteral("victim/keep.txt")); }

        bool prepare()
        {
            QFile file(victimFile());
            return base.isValid() && setMode(base.path(), 0755) && QDir(base.path()).mkdir(QStringLiteral("victim"))
                && file.open(QIODevice::WriteOnly) && file.write("kept") == 4;
        }
    };

    // The rows of a planting: what is planted, and whether another user must own it (the row is skipped
    // where there is none).
    static void addPlantingColumns()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("needsOtherUser");
    }

    static PDevServerLauncher::Options withTemplate(const QString& folder)
    {
        PDevServerLauncher::Options options;
        options.templateCache = folder;
        return options;
    }

private Q_SLOTS:
    void finishedTemplateIsCopiedWithoutItsLock()
    {
        {
            // Makes sure the template of this build exists.
            PDevServerLauncher first;
            QVERIFY2(first.start(), qPrintable(first.errorString()));
        }
        // Another server holds the lock (building, or copying the old way); a new server must not
        // wait for it.
        QLockFile held(PDevServerLauncher::templateCacheFolder() + QStringLiteral(".lock"));
        held.setStaleLockTime(0);
        QVERIFY(held.tryLock(60000));
        PDevServerLauncher second;
        QVERIFY2(second.start(60000), qPrintable(second.errorString()));
        QCOMPARE(second.request("GET", "/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml").status, 200);
        held.unlock();
    }

    // The template of this build is in this user's cache folder, which nobody else may write to, so nobody else
    // can put a link or a lock at its place (as anybody could in the shared temp folder).
    void templateOfTheBuildIsInAPrivateFolder()
    {
        {
            PDevServerLauncher server;
            QVERIFY2(server.start(), qPrintable(server.errorString()));
        }
        const QFileInfo folder(QFileInfo(PDevServerLauncher::templateCacheFolder()).absolutePath());
        QCOMPARE(folder.absoluteFilePath(), parlivoCacheFolder());
        QVERIFY2(folder.isDir() && !folder.isSymLink(), qPrintable(folder.filePath()));
        QCOMPARE(folder.ownerId(), uint(::geteuid()));
        QVERIFY2(!(folder.permissions() & (QFile::WriteGroup | QFile::WriteOther)), qPrintable(folder.filePath()));
        const QFileInfo cache(PDevServerLauncher::templateCacheFolder());
        QVERIFY(cache.isDir() && !cache.isSymLink());
        QCOMPARE(cache.ownerId(), uint(::geteuid()));
    }

    // What another user may have put where a template is to be: the server names the place in one line, uses
    // none of it, nor what a link there leads to, and starts on a cluster of its own.
    void plantedTemplateFoldersAreRefused_data()
    {
        addPlantingColumns();
        QTest::newRow("link to another folder") << QStringLiteral("link") << false;
        QTest::newRow("another user's link") << QStringLiteral("foreign link") << true;
        QTest::newRow("another user's folder") << QStringLiteral("foreign folder") << true;
        QTest::newRow("folder others may write") << QStringLiteral("open folder") << false;
        QTest::newRow("in another user's open folder") << QStringLiteral("foreign parent") << true;
        // Anybody may take a name first in a shared folder such as /tmp, sticky or not.
        QTest::newRow("in a shared sticky folder") << QStringLiteral("sticky parent") << false;
        QTest::newRow("below a folder where others may rename it") << QStringLiteral("open ancestor") << false;
        // A link of this user's on the way (~/.cache leading elsewhere, say) counts for where it leads: there the
        // folder that holds the cache lies in one that others may write to.
        QTest::newRow("through a link into a folder where others may rename it") << QStringLiteral("linked ancestor") << false;
    }

    void plantedTemplateFoldersAreRefused()
    {
        QFETCH(QString, planted);
        QFETCH(bool, needsOtherUser);
        Plot plot;
        if (needsOtherUser && plot.other == 0)
            QSKIP("planting files of another user needs root and the user nobody");
        QVERIFY(plot.prepare());
        QString cache = plot.base.filePath(QStringLiteral("template"));
        QString named = cache;
        if (planted == QLatin1String("link") || planted == QLatin1String("foreign link")) {
            QVERIFY(QFile::link(plot.victim(), cache));
            if (planted == QLatin1String("foreign link"))
                QVERIFY(handTo(cache, plot.other));
        } else if (planted == QLatin1String("foreign folder")) {
            QVERIFY(QDir(plot.base.path()).mkdir(QStringLiteral("template")));
            QVERIFY(handTo(cache, plot.other));
        } else if (planted == QLatin1String("open folder")) {
            QVERIFY(QDir(plot.base.path()).mkdir(QStringLiteral("template")));
            QVERIFY(setMode(cache, 0777));
        } else if (planted == QLatin1String("foreign parent")) {
            named = plot.base.filePath(QStringLiteral("shared"));
            QVERIFY(QDir(plot.base.path()).mkdir(QStringLiteral("shared")));
            QVERIFY(setMode(named, 0777) && handTo(named, plot.other));
            cache = named + QStringLiteral("/template");
        } else if (planted == QLatin1String("sticky parent")) {
            named = plot.base.filePath(QStringLiteral("shared"));
            QVERIFY(QDir(plot.base.path()).mkdir(QStringLiteral("shared")));
            QVERIFY(setMode(named, 01777));
            cache = named + QStringLiteral("/template");
        } else if (planted == QLatin1String("linked ancestor")) {
            // home/cache -> open/mine, where open may be written by anybody; the path as written passes
            // through folders of this user's alone.
            named = plot.base.filePath(QStringLiteral("open"));
            QVERIFY(QDir(plot.base.path()).mkpath(QStringLiteral("open/mine")) && QDir(plot.base.path()).mkdir(QStringLiteral("home")));
            QVERIFY(setMode(named, 0777) && setMode(named + QStringLiteral("/mine"), 0700)
                    && setMode(plot.base.filePath(QStringLiteral("home")), 0700));
            QVERIFY(QFile::link(named + QStringLiteral("/mine"), plot.base.filePath(QStringLiteral("home/cache"))));
            cache = plot.base.filePath(QStringLiteral("home/cache/template"));
        } else {
            named = plot.base.filePath(QStringLiteral("open"));
            QVERIFY(QDir(plot.base.path()).mkpath(QStringLiteral("open/mine")));
            QVERIFY(setMode(named, 0777) && setMode(named + QStringLiteral("/mine"), 0700));
            cache = named + QStringLiteral("/mine/template");
        }

        PDevServerLauncher server(withTemplate(cache));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY2(notUsedLine(server.output()).contains(named + QLatin1Char(' ')), qPrintable(server.output()));
        QCOMPARE(server.request("GET", "/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml").status, 200);
        QVERIFY2(QFile::exists(plot.victimFile()), "the server emptied the folder a planted link leads to");
        QCOMPARE(QDir(plot.victim()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("keep.txt")});
    }

    // Folders missing above the cache are made for this user alone. The template is built where the PostgreSQL
    // user may work (when the tests run as root, it cannot enter such a folder) and stored in the cache; the next
    // server copies it from there.
    void missingFoldersAreMadeForThisUserAlone()
    {
        Plot plot;
        QVERIFY(plot.prepare());
        const QString cache = plot.base.filePath(QStringLiteral("home/.cache/parlivo/template"));
        {
            PDevServerLauncher server(withTemplate(cache));
            QVERIFY2(server.start(), qPrintable(server.errorString()));
            QCOMPARE(server.request("GET", "/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml").status, 200);
        }
        for (const QString& made : {QStringLiteral("home"), QStringLiteral("home/.cache"), QStringLiteral("home/.cache/parlivo"),
                                    QStringLiteral("home/.cache/parlivo/template")}) {
            const QFileInfo folder(plot.base.filePath(made));
            QVERIFY2(folder.isDir() && !folder.isSymLink(), qPrintable(made));
            QCOMPARE(folder.ownerId(), uint(::geteuid()));
            QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                             | QFile::WriteOther | QFile::ExeOther),
                     QFile::Permissions());
        }
        QVERIFY(QFileInfo::exists(cache + QStringLiteral("/pg/PG_VERSION")));
        struct stat stored = {};
        QVERIFY(::stat(QFile::encodeName(cache + QStringLiteral("/stamp")).constData(), &stored) == 0);
        // A build empties the cache first: a file put beside the template outlives only a copy.
        QFile marker(cache + QStringLiteral("/copied-not-built"));
        QVERIFY(marker.open(QIODevice::WriteOnly) && marker.write("marker") == 6);
        marker.close();
        PDevServerLauncher second(withTemplate(cache));
        QVERIFY2(second.start(60000), qPrintable(second.errorString()));
        // Copied, not built again: the stamp is the one stored before, and the marker is still there.
        struct stat now = {};
        QVERIFY(::stat(QFile::encodeName(cache + QStringLiteral("/stamp")).constData(), &now) == 0);
        QCOMPARE(now.st_ino, stored.st_ino);
        QVERIFY2(marker.exists(), "the template was built again");
    }

    // A template of another build (an outdated stamp) is cleared before the new one is stored: the links in it
    // are removed, never followed, so what they lead to stays whole.
    void anOutdatedTemplateIsClearedWithoutFollowingItsLinks()
    {
        Plot plot;
        QVERIFY(plot.prepare());
        const QString cache = plot.base.filePath(QStringLiteral("template"));
        QVERIFY(QDir(plot.base.path()).mkpath(QStringLiteral("template/old/deeper")));
        QVERIFY(setMode(cache, 0700));
        QFile stamp(cache + QStringLiteral("/stamp"));
        QVERIFY(stamp.open(QIODevice::WriteOnly) && stamp.write("another build") > 0);
        stamp.close();
        QVERIFY(QFile::link(plot.victim(), cache + QStringLiteral("/pg")));
        QVERIFY(QFile::link(plot.victimFile(), cache + QStringLiteral("/old/keep.txt")));
        QVERIFY(QFile::link(plot.victim(), cache + QStringLiteral("/old/deeper/victim")));

        PDevServerLauncher server(withTemplate(cache));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QCOMPARE(QDir(plot.victim()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("keep.txt")});
        QFile kept(plot.victimFile());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        QVERIFY(!QFileInfo(cache + QStringLiteral("/old")).exists() && !QFileInfo(cache + QStringLiteral("/old")).isSymLink());
        const QFileInfo cluster(cache + QStringLiteral("/pg"));
        QVERIFY(cluster.isDir() && !cluster.isSymLink());
        QVERIFY(QFileInfo::exists(cache + QStringLiteral("/pg/PG_VERSION")));
    }

    // A lock that is not this user's is named at once, neither waited for nor removed: the server starts on a
    // cluster of its own.
    void foreignTemplateLocksAreRefused_data()
    {
        addPlantingColumns();
        QTest::newRow("folder") << QStringLiteral("folder") << false;
        QTest::newRow("another user's file") << QStringLiteral("foreign file") << true;
        QTest::newRow("another user's link") << QStringLiteral("foreign link") << true;
    }

    void foreignTemplateLocksAreRefused()
    {
        QFETCH(QString, planted);
        QFETCH(bool, needsOtherUser);
        Plot plot;
        if (needsOtherUser && plot.other == 0)
            QSKIP("planting files of another user needs root and the user nobody");
        QVERIFY(plot.prepare());
        // A template not built yet: the server must take the lock to build it.
        const QString cache = plot.base.filePath(QStringLiteral("template"));
        const QString lock = cache + QStringLiteral(".lock");
        if (planted == QLatin1String("folder")) {
            QVERIFY(QDir(plot.base.path()).mkdir(QStringLiteral("template.lock")));
        } else if (planted == QLatin1String("foreign file")) {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("1\n") == 2);
            file.close();
            QVERIFY(handTo(lock, plot.other));
        } else {
            QVERIFY(QFile::link(plot.victimFile(), lock));
            QVERIFY(handTo(lock, plot.other));
        }

        // Far less than the server would wait for a lock another server of this user's holds: a foreign lock is
        // judged at once.
        PDevServerLauncher server(withTemplate(cache));
        QVERIFY2(server.start(60000), qPrintable(server.errorString()));
        QVERIFY2(notUsedLine(server.output()).contains(lock + QLatin1Char(' ')), qPrintable(server.output()));
        QVERIFY(QFileInfo(lock).exists() || QFileInfo(lock).isSymLink());
        QVERIFY(QFile::exists(plot.victimFile()));
        QVERIFY2(!QFileInfo::exists(cache + QStringLiteral("/stamp")), "a template was stored past a planted lock");
    }

    // XDG_CACHE_HOME names a folder where others may write (sticky or not), where another user can put a link
    // "parlivo" first, or a folder of this user's whose "parlivo" leads elsewhere: a link is followed only when
    // this user (or root) made it in a folder nobody else may change, and the folder reached must be this user's
    // alone. Anything else is named in one line, and the server starts on a cluster of its own without storing a
    // template anywhere.
    void cacheFolderOfTheEnvironmentIsWalkedSafely_data()
    {
        QTest::addColumn<int>("sharedMode");       // of the folder XDG_CACHE_HOME names
        QTest::addColumn<QString>("parlivo");      // what "parlivo" is in it: "link", "foreign link" or "folder"
        QTest::addColumn<int>("targetMode");       // of the folder it is or leads to
        QTest::addColumn<QString>("refusedAt");    // the place the server names, relative to the plot; empty: used
        QTest::addColumn<bool>("needsOtherUser");
        const QString link = QStringLiteral("cache/parlivo");
        QTest::newRow("another user's link in a sticky shared folder") << 01777 << "foreign link" << 0700 << link << true;
        // A folder above the cache where others may rename anything is refused before its link is reached.
        QTest::newRow("another user's link in an open shared folder") << 0777 << "foreign link" << 0700 << QStringLiteral("cache") << true;
        QTest::newRow("another user's link in a private folder") << 0700 << "foreign link" << 0700 << link << true;
        QTest::newRow("own link in an open shared folder") << 0777 << "link" << 0700 << QStringLiteral("cache") << false;
        QTest::newRow("own link in a sticky shared folder") << 01777 << "link" << 0700 << link << false;
        QTest::newRow("own link to an open folder") << 0700 << "link" << 0777 << QStringLiteral("target") << false;
        QTest::newRow("another user's link to an open folder") << 01777 << "foreign link" << 0777 << link << true;
        QTest::newRow("an open folder") << 0700 << "folder" << 0777 << link << false;
        QTest::newRow("own link to a private folder") << 0700 << "link" << 0700 << QString() << false;
        QTest::newRow("a private folder") << 0700 << "folder" << 0700 << QString() << false;
    }

    void cacheFolderOfTheEnvironmentIsWalkedSafely()
    {
        QFETCH(int, sharedMode);
        QFETCH(QString, parlivo);
        QFETCH(int, targetMode);
        QFETCH(QString, refusedAt);
        QFETCH(bool, needsOtherUser);
        Plot plot;
        if (needsOtherUser && plot.other == 0)
            QSKIP("planting files of another user needs root and the user nobody");
        QVERIFY(plot.prepare());
        const QString shared = plot.base.filePath(QStringLiteral("cache"));
        const QString named = shared + QStringLiteral("/parlivo");
        QVERIFY(QDir(plot.base.path()).mkdir(QStringLiteral("cache")) && setMode(shared, mode_t(sharedMode)));
        // The folder the cache ends up in: "parlivo" itself, or where its link leads.
        QString target = named;
        if (parlivo == QLatin1String("folder")) {
            QVERIFY(QDir(shared).mkdir(QStringLiteral("parlivo")));
        } else {
            target = plot.base.filePath(QStringLiteral("target"));
            QVERIFY(QDir(plot.base.path()).mkdir(QStringLiteral("target")));
            QVERIFY(QFile::link(target, named));
            if (parlivo == QLatin1String("foreign link"))
                QVERIFY(handTo(named, plot.other));
        }
        QVERIFY(setMode(target, mode_t(targetMode)));

        const PScopedEnvironmentVariable cacheHome("XDG_CACHE_HOME", QFile::encodeName(shared));
        const QString cache = PDevServerLauncher::templateCacheFolder();
        QCOMPARE(cache.left(named.size() + 1), named + QLatin1Char('/'));
        PDevServerLauncher server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QCOMPARE(server.request("GET", "/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml").status, 200);
        const QString line = notUsedLine(server.output());
        const QString stored = target + cache.mid(named.size()) + QStringLiteral("/stamp");
        if (refusedAt.isEmpty()) {
            QVERIFY2(line.isEmpty(), qPrintable(line));
            QVERIFY2(QFileInfo::exists(stored), qPrintable(server.output()));
        } else {
            QVERIFY2(line.contains(plot.base.filePath(refusedAt) + QLatin1Char(' ')), qPrintable(server.output()));
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden), QStringList());
            QCOMPARE(QFileInfo(named).isSymLink(), parlivo != QLatin1String("folder"));
        }
    }

    // A cache on a full disk takes no template: the server starts on the cluster it built in its data folder,
    // says so in one line and leaves nothing half-stored; the tests of a launcher whose cache is full go on.
    // The disk is a small file system of the server's own (in a mount namespace of its own, so nobody else on the
    // machine sees it), which needs root.
    void aFullCacheDiskCostsOnlyTheTemplate()
    {
        Plot plot;
        QVERIFY(plot.prepare());
        const QString disk = plot.base.filePath(QStringLiteral("disk"));
        QVERIFY(QDir(plot.base.path()).mkdir(QStringLiteral("disk")) && setMode(disk, 0700));
        // Mounted over `disk` for the program that follows, and for it alone.
        const QStringList withSmallDisk{QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                        QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("mount -t tmpfs -o size=2m,mode=0700 parlivo-full-cache \"$0\" && exec \"$@\""), disk};
        QProcess probe;
        probe.start(withSmallDisk.first(), withSmallDisk.mid(1) + QStringList{QStringLiteral("true")});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("mounting a small file system for the server alone needs root (unshare and mount)");

        const QString cache = disk + QStringLiteral("/template");
        PDevServerLauncher::Options options = withTemplate(cache);
        options.startedThrough = withSmallDisk;
        PDevServerLauncher server(options);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QCOMPARE(server.request("GET", "/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml").status, 200);
        const QString line = notUsedLine(server.output());
        QVERIFY2(line.contains(cache + QLatin1Char(' ')) && line.contains(QLatin1String("No space left on device")),
                 qPrintable(server.output()));
        QCOMPARE(server.output().count(notUsed), 1);
        // The cache as the server sees it, on its own file system: made, and left empty.
        const QString seen = QStringLiteral("/proc/%1/root%2").arg(server.serverPid()).arg(cache);
        QVERIFY2(QFileInfo(seen).isDir(), qPrintable(seen));
        QCOMPARE(QDir(seen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden), QStringList());
        // What the server built is its own and whole: it signs up an owner.
        const QJsonObject owner = server.createOwner(PDevServerLauncher::uniqueEmail(QStringLiteral("full-cache")));
        QVERIFY2(!owner.value(QStringLiteral("access_token")).toString().isEmpty(), qPrintable(server.output()));
    }
};

P_TEST_GUILESS_MAIN(TestTemplateCache)
#include "test_template_cache.moc"
