/*
 * Tests PSharedPrefsDataSource over a fake preferences plug-in seeded in init with a string, an
 * integer and a boolean. loaded() builds a data source and waits for initialize, which fetches
 * every value from the plug-in in a single getAll call. After that, reads are synchronous and
 * served from memory, writes change memory at once and then the plug-in, and a value of the wrong
 * type throws PTypeError. Before a successful load reads throw PStateError, and a second
 * initialize fails without reloading.
 */
#include "app/data/shared_prefs_data_source.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"
#include "tests/support/fake_plugins.h"

#include <QTest>

// Typed preferences over the preferences plug-in (an in-memory fake here; the host's plug-in has
// its own test).
class TestSharedPrefsDataSource : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<PFakePreferencesPlugin> m_plugin;

    // Waits for initialize before returning, so tests can read at once; each call loads the
    // plug-in's values anew.
    std::unique_ptr<PSharedPrefsDataSource> loaded()
    {
        auto source = std::make_unique<PSharedPrefsDataSource>(m_plugin);
        PTestWait::result(source->initialize(std::make_shared<ParlivoLogger>(false)));
        return source;
    }

private Q_SLOTS:
    void init()
    {
        m_plugin = std::make_shared<PFakePreferencesPlugin>();
        // One value of each kind, so reads of a wrong type can be tried against each.
        m_plugin->values = {{"app_language", QStringLiteral("de-DE")},
                            {"dismissedDashboardUpdateBuild_1", QVariant::fromValue(qint64(42))},
                            {"flag", true}};
    }

    void readsTypedValues()
    {
        const auto source = loaded();
        QCOMPARE(source->getString("app_language"), std::optional<QString>(QStringLiteral("de-DE")));
        QCOMPARE(source->getInt("dismissedDashboardUpdateBuild_1"), std::optional<qint64>(42));
        QCOMPARE(source->getString("never_written"), std::nullopt);
        QCOMPARE(source->getInt("never_written"), std::nullopt);
        // Four reads and a single getAll call: every read after initialize comes from memory.
        QCOMPARE(m_plugin->getAllCalls, 1);
    }

    void wrongTypeIsATypeError()
    {
        const auto source = loaded();
        try {
            source->getInt("app_language");
            QFAIL("no type error");
        } catch (const PTypeError &error) {
            // The message names the stored type and the requested type.
            QCOMPARE(error.message(), QStringLiteral("type 'String' is not a subtype of type 'int?' in type cast"));
        }
        try {
            source->getString("dismissedDashboardUpdateBuild_1");
            QFAIL("no type error");
        } catch (const PTypeError &error) {
            QCOMPARE(error.message(), QStringLiteral("type 'int' is not a subtype of type 'String?' in type cast"));
        }
        // A stored boolean is not read as an integer either.
        QVERIFY_THROWS_EXCEPTION(PTypeError, source->getInt("flag"));
    }

    void writesUpdateMemoryAndStore()
    {
        const auto source = loaded();
        PTestWait::result(source->setString("app_theme_mode", "dark"));
        PTestWait::result(source->setInt("dismissedDashboardUpdateBuild_1", 43));
        QCOMPARE(source->getString("app_theme_mode"), std::optional<QString>(QStringLiteral("dark")));
        QCOMPARE(source->getInt("dismissedDashboardUpdateBuild_1"), std::optional<qint64>(43));
        QCOMPARE(m_plugin->values.value("app_theme_mode"), QVariant(QStringLiteral("dark")));
        QCOMPARE(m_plugin->values.value("dismissedDashboardUpdateBuild_1").toLongLong(), qint64(43));

        // A key written as a text reads as a text only.
        PTestWait::result(source->setString("dismissedDashboardUpdateBuild_1", "44"));
        // The earlier integer value is replaced, so the integer getter now fails.
        QVERIFY_THROWS_EXCEPTION(PTypeError, source->getInt("dismissedDashboardUpdateBuild_1"));
    }

    void failingWriteReachesTheCaller()
    {
        const auto source = loaded();
        m_plugin->failWrites = true;
        // With failWrites set, the write settles as a PGeneralException failure instead of
        // succeeding.
        QVERIFY(PTestWait::failureOf<PGeneralException>(source->setString("app_language", "fr-FR")));
        // Memory took the value at once, as the store does.
        QCOMPARE(source->getString("app_language"), std::optional<QString>(QStringLiteral("fr-FR")));
    }

    void failingLoadPropagates()
    {
        m_plugin->failLoad = true;
        // Built directly so initialize can be checked for failure without loaded(), which waits
        // for success.
        PSharedPrefsDataSource source(m_plugin);
        QVERIFY(PTestWait::failureOf<PGeneralException>(source.initialize(std::make_shared<ParlivoLogger>(false))));
        QVERIFY(!source.isInitialized());
        // A data source whose load failed stays uninitialised, so reads throw PStateError instead
        // of returning nullopt.
        QVERIFY_THROWS_EXCEPTION(PStateError, source.getString("app_language"));
    }

    void loadsOnce()
    {
        const auto source = loaded();
        // A second initialize fails with PStateError and does not ask the plug-in again, as
        // getAllCalls stays 1.
        QVERIFY(PTestWait::failureOf<PStateError>(source->initialize(std::make_shared<ParlivoLogger>(false))));
        QCOMPARE(m_plugin->getAllCalls, 1);
    }
};

P_TEST_GUILESS_MAIN(TestSharedPrefsDataSource)
#include "test_shared_prefs_data_source.moc"
