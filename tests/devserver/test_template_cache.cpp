// The cluster template that every local backend of a build starts from: once it is built, servers
// copy it side by side instead of queueing for its lock. It lives in this user's cache folder, where only this
// user can write; a server refuses a template folder, a lock or a folder above them that anybody else could have
// put there or could change, and clears an outdated template without following the links in it.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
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

    // What another user may have put where a template is to be: the server names the place and uses none of
    // it, nor what a link there leads to.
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
        QVERIFY2(!server.start(60000), "the server started on a planted template folder");
        QVERIFY2(server.errorString().contains(named + QLatin1Char(' ')), qPrintable(server.errorString()));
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

    // A lock that is not this user's is an error that names it, at once: neither a wait for it nor a reason to
    // remove it.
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

        // Far less than the server would wait for a lock: the refusal must come at once.
        PDevServerLauncher server(withTemplate(cache));
        QVERIFY2(!server.start(20000), "the server started past a planted lock");
        QVERIFY2(server.errorString().contains(lock + QLatin1Char(' ')), qPrintable(server.errorString()));
        QVERIFY(QFileInfo(lock).exists() || QFileInfo(lock).isSymLink());
        QVERIFY(QFile::exists(plot.victimFile()));
    }
};

P_TEST_GUILESS_MAIN(TestTemplateCache)
#include "test_template_cache.moc"
