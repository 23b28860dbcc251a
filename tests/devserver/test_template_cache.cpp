// The cluster template that every local backend of a build starts from: once it is built, servers
// copy it side by side instead of queueing for its lock.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QTest>

class TestTemplateCache : public QObject
{
    Q_OBJECT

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
};

P_TEST_GUILESS_MAIN(TestTemplateCache)
#include "test_template_cache.moc"
