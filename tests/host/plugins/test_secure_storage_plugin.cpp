/*
 * Tests the secure storage plug-in by giving it TestKeychain, whose mode decides, call by call,
 * whether it answers from its map, fails, or waits until release is called. The plugin helper
 * hands ownership of the keychain to the plug-in but keeps a raw pointer in m_keychain, so a test
 * can switch modes partway through and inspect the entries and the call count. Tests cover plain
 * use, the fall-back to memory after a failure, a removal that still reaches the keychain, the
 * time-out on a keychain that never answers, and one round trip through systemKeychain.
 */
#include "host/plugins/secure_storage_plugin.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QRandomGenerator>
#include <QTest>

#include <QCoro/QCoroSignal>

using namespace std::chrono_literals;

namespace {
// A keychain under the test's control: a map, or a keychain that fails or never answers.
class TestKeychain : public QObject, public PHostSecureStoragePlugin::Keychain
{
    Q_OBJECT
public:
    // Working answers from entries, Failing returns Status::Failed with the message that the
    // expected warnings quote, and Silent waits in answer until released is emitted.
    enum class Mode { Working, Failing, Silent };
    Mode mode = Mode::Working;
    QHash<QString, QString> entries;
    // Counts every read, write and remove, since each one passes through answer first; tests
    // compare it to see whether the plug-in asked the keychain again.
    int calls = 0;

    // Lets the calls waiting in Silent mode resume.
    void release() { Q_EMIT released(); }

    QCoro::Task<Result> read(QString key) override
    {
        co_await answer();
        if (mode == Mode::Failing)
            co_return Result{Status::Failed, {}, QStringLiteral("No keychain service available")};
        // A key that was never written gives NotFound, not Failed; usesTheKeychain shows this
        // reads as nullopt and leaves the keychain usable.
        if (!entries.contains(key))
            co_return Result{Status::NotFound, {}, {}};
        co_return Result{Status::Done, entries.value(key), {}};
    }

    QCoro::Task<Result> write(QString key, QString value) override
    {
        co_await answer();
        if (mode == Mode::Failing)
            co_return Result{Status::Failed, {}, QStringLiteral("No keychain service available")};
        entries.insert(key, value);
        co_return Result{Status::Done, {}, {}};
    }

    QCoro::Task<Result> remove(QString key) override
    {
        co_await answer();
        if (mode == Mode::Failing)
            co_return Result{Status::Failed, {}, QStringLiteral("No keychain service available")};
        // QHash::remove returns true only when the key existed, so removing an absent key reports
        // NotFound.
        co_return Result{entries.remove(key) ? Status::Done : Status::NotFound, {}, {}};
    }

Q_SIGNALS:
    void released();

private:
    // Awaited at the start of each operation, so the count and the Silent wait apply to reads,
    // writes and removes alike.
    QCoro::Task<void> answer()
    {
        ++calls;
        if (mode == Mode::Silent)
            co_await qCoro(this, &TestKeychain::released);
    }
};
} // namespace

// The host's secure storage: the keychain when it works, this run's memory (and a warning) when it
// does not; never a plain file.
class TestSecureStoragePlugin : public QObject
{
    Q_OBJECT

private:
    // Not owning: the plug-in owns the keychain, so this pointer is valid only while the plug-in
    // last built by plugin() is alive.
    TestKeychain *m_keychain = nullptr;

    // The 1000 ms default bounds each keychain call; silentKeychainIsBounded passes 50 ms so the
    // test does not wait long.
    std::unique_ptr<PHostSecureStoragePlugin> plugin(TestKeychain::Mode mode, std::chrono::milliseconds timeout = 1000ms)
    {
        auto keychain = std::make_unique<TestKeychain>();
        keychain->mode = mode;
        m_keychain = keychain.get();
        return std::make_unique<PHostSecureStoragePlugin>(std::move(keychain), timeout);
    }

private Q_SLOTS:
    void defaults()
    {
        QCOMPARE(PHostSecureStoragePlugin::defaultTimeout, std::chrono::milliseconds(5000));
        QCOMPARE(QString::fromLatin1(PHostSecureStoragePlugin::serviceName), QStringLiteral("Parlivo"));
    }

    void usesTheKeychain()
    {
        auto storage = plugin(TestKeychain::Mode::Working);
        // Nothing has been written yet, so the read gives nullopt without any warning.
        QCOMPARE(PTestWait::result(storage->read("sb-ref-auth-token")), std::nullopt);
        PTestWait::result(storage->write("sb-ref-auth-token", "{\"access_token\":\"a\"}"));
        QCOMPARE(m_keychain->entries.value("sb-ref-auth-token"), QStringLiteral("{\"access_token\":\"a\"}"));
        QCOMPARE(PTestWait::result(storage->read("sb-ref-auth-token")), std::optional<QString>(QStringLiteral("{\"access_token\":\"a\"}")));
        PTestWait::result(storage->remove("sb-ref-auth-token"));
        // Removing a key that was never written must not fail.
        PTestWait::result(storage->remove("never-written"));
        QVERIFY(m_keychain->entries.isEmpty());
        QVERIFY(storage->isKeychainUsable());
    }

    void unusableKeychainKeepsValuesForThisRun()
    {
        auto storage = plugin(TestKeychain::Mode::Failing);
        // Set before the write that triggers the warning; QTest fails the test if this warning
        // never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("keychain cannot be used.*No keychain service available.*this run only")));
        PTestWait::result(storage->write("key", "secret"));
        QVERIFY(!storage->isKeychainUsable());
        QCOMPARE(PTestWait::result(storage->read("key")), std::optional<QString>(QStringLiteral("secret")));
        // The call count after the failure; later reads must not raise it.
        const int calls = m_keychain->calls;
        QCOMPARE(PTestWait::result(storage->read("key")), std::optional<QString>(QStringLiteral("secret")));
        QCOMPARE(m_keychain->calls, calls); // reads and writes are not asked again, no second warning
        // After the failure, remove still asks the keychain, which fails and warns, but the copy
        // in memory is dropped, so the next read gives nullopt.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be removed from the system keychain")));
        PTestWait::result(storage->remove("key"));
        QCOMPARE(PTestWait::result(storage->read("key")), std::nullopt);
    }

    void removalReachesTheKeychainAfterAFailure()
    {
        // A session stored while the keychain worked; then one failure (a locked keychain, a
        // time-out) moves the run to memory. Signing out must still remove the stored session, or
        // the next start restores it.
        auto storage = plugin(TestKeychain::Mode::Working);
        PTestWait::result(storage->write("sb-ref-auth-token", "{\"access_token\":\"a\"}"));
        m_keychain->mode = TestKeychain::Mode::Failing;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("keychain cannot be used")));
        // The failed read gives nullopt even though the keychain still holds the session, and it
        // switches the plug-in to memory.
        QCOMPARE(PTestWait::result(storage->read("sb-ref-auth-token")), std::nullopt);
        QVERIFY(!storage->isKeychainUsable());

        m_keychain->mode = TestKeychain::Mode::Working;
        // The keychain works again while the plug-in is using memory; this remove must still reach
        // the keychain and delete the entry.
        PTestWait::result(storage->remove("sb-ref-auth-token"));
        QVERIFY(!m_keychain->entries.contains("sb-ref-auth-token"));
    }

    void silentKeychainIsBounded()
    {
        auto storage = plugin(TestKeychain::Mode::Silent, 50ms);
        // No answer comes within 50 ms, so the read gives up with this warning and returns
        // nullopt; the write and read after it use memory.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not answer in time")));
        QCOMPARE(PTestWait::result(storage->read("key")), std::nullopt);
        PTestWait::result(storage->write("key", "secret"));
        QCOMPARE(PTestWait::result(storage->read("key")), std::optional<QString>(QStringLiteral("secret")));
        // Emits released, so the keychain calls still waiting on it can finish before storage is
        // destroyed.
        m_keychain->release();
    }

    void systemKeychainRoundTrip()
    {
        // Either the machine's keychain or, where it has none, this run's memory: the value comes
        // back, and nothing is written anywhere else.
        const QString service = QStringLiteral("ParlivoTest-%1").arg(QRandomGenerator::global()->generate());
        // A random service name keeps this probe apart from any other entry on the machine; 3000
        // ms bounds a slow keychain.
        PHostSecureStoragePlugin storage(PHostSecureStoragePlugin::systemKeychain(service), 3000ms);
        PTestWait::result(storage.write("probe", "value"));
        QCOMPARE(PTestWait::result(storage.read("probe")), std::optional<QString>(QStringLiteral("value")));
        PTestWait::result(storage.remove("probe"));
        // After remove, the probe is gone whether the keychain or memory held it.
        QCOMPARE(PTestWait::result(storage.read("probe")), std::nullopt);
    }
};

P_TEST_GUILESS_MAIN(TestSecureStoragePlugin)
#include "test_secure_storage_plugin.moc"
