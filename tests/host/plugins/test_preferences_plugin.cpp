/*
 * Tests the host preferences plug-in, which stores typed values in an INI file and gives them back
 * through getAll. Each test function gets a fresh temporary folder from init, and cleanup deletes
 * it, so nothing written in one test is seen by the next. Every call is awaited with
 * PTestWait::result before the next step. A restart is modelled by destroying the plug-in and
 * building a new one on the same path. Other tests drive the encode/decode pair directly, the
 * typed getters of PSharedPrefsDataSource, and the refusals and failed writes.
 */
#include "app/data/shared_prefs_data_source.h"
#include "host/plugins/preferences_plugin.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The host's preferences in an INI file: every value comes back with its type, also after a
// restart (a new plug-in on the same file).
class TestPreferencesPlugin : public QObject
{
    Q_OBJECT

private:
    // Recreated by init for each test function; resetting it in cleanup removes the folder and
    // everything the test wrote there.
    std::unique_ptr<QTemporaryDir> m_dir;

    // The single preferences file inside the current test's folder, so it is only valid between
    // init and cleanup.
    QString path() const { return m_dir->filePath(QStringLiteral("preferences.ini")); }

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }

    void defaultLocation()
    {
        // Only the file name at the end is checked, so the test holds whatever folder the path
        // starts with.
        QVERIFY(PHostPreferencesPlugin::defaultFilePath().endsWith(QStringLiteral("/preferences.ini")));
    }

    void valuesKeepTheirTypeAcrossRestarts()
    {
        {
            // The enclosing block destroys this plug-in before the second one opens the file, so
            // the reopened plug-in sees only what reached the file.
            PHostPreferencesPlugin plugin(path());
            PTestWait::result(plugin.setValue("app_language", QStringLiteral("de-DE")));
            // A string of digits must stay a string and not become a number; the QString typeId
            // check below demands that.
            PTestWait::result(plugin.setValue("digits", QStringLiteral("5")));
            // An int goes in here, but the check below expects LongLong, so integers come back
            // widened.
            PTestWait::result(plugin.setValue("dismissedDashboardUpdateBuild_7", 5));
            PTestWait::result(plugin.setValue("big", QVariant::fromValue(qint64(9007199254740993))));
            PTestWait::result(plugin.setValue("ratio", 0.1));
            PTestWait::result(plugin.setValue("flag", true));
            // The list holds an item with a comma and an empty item, which a plain comma-joined
            // form would lose; the check below demands all three items back in order.
            PTestWait::result(plugin.setValue("list", QStringList{"a,b", "", "c"}));
            // A null QString still counts as an entry, which is why eight keys are expected.
            PTestWait::result(plugin.setValue("empty", QString()));
        }
        PHostPreferencesPlugin reopened(path());
        const QVariantMap values = PTestWait::result(reopened.getAll());
        QCOMPARE(values.size(), 8);
        QCOMPARE(values.value("app_language").typeId(), int(QMetaType::QString));
        QCOMPARE(values.value("app_language").toString(), QStringLiteral("de-DE"));
        QCOMPARE(values.value("digits").typeId(), int(QMetaType::QString));
        QCOMPARE(values.value("dismissedDashboardUpdateBuild_7").typeId(), int(QMetaType::LongLong));
        QCOMPARE(values.value("dismissedDashboardUpdateBuild_7").toLongLong(), qint64(5));
        QCOMPARE(values.value("big").toLongLong(), qint64(9007199254740993));
        QCOMPARE(values.value("ratio").typeId(), int(QMetaType::Double));
        QCOMPARE(values.value("ratio").toDouble(), 0.1);
        QCOMPARE(values.value("flag").typeId(), int(QMetaType::Bool));
        QCOMPARE(values.value("list").toStringList(), (QStringList{"a,b", "", "c"}));
        QCOMPARE(values.value("empty").typeId(), int(QMetaType::QString));
    }

    void typedReadsThroughTheDataSource()
    {
        // Shared ownership, because PSharedPrefsDataSource is built from this same plug-in after
        // the values are written.
        auto plugin = std::make_shared<PHostPreferencesPlugin>(path());
        PTestWait::result(plugin->setValue("app_language", QStringLiteral("42")));
        PTestWait::result(plugin->setValue("dismissedDashboardUpdateBuild_1", 42));
        PSharedPrefsDataSource source(plugin);
        // initialize is awaited before any typed read is made.
        PTestWait::result(source.initialize(std::make_shared<ParlivoLogger>(false)));
        QCOMPARE(source.getInt("dismissedDashboardUpdateBuild_1"), std::optional<qint64>(42));
        // "42" was stored as text, so getInt throws PTypeError instead of parsing it: the type
        // that was written decides which getter works.
        QVERIFY_THROWS_EXCEPTION(PTypeError, source.getInt("app_language"));
        QVERIFY_THROWS_EXCEPTION(PTypeError, source.getString("dismissedDashboardUpdateBuild_1"));
        // A missing key gives nullopt rather than an exception.
        QCOMPARE(source.getString("missing"), std::nullopt);
    }

    void removeAndClear()
    {
        PHostPreferencesPlugin plugin(path());
        PTestWait::result(plugin.setValue("a", 1));
        PTestWait::result(plugin.setValue("b", 2));
        PTestWait::result(plugin.remove("a"));
        // An empty key is accepted by remove without error, while setValue refuses it in
        // unsupportedTypesAreRefused.
        PTestWait::result(plugin.remove(QString())); // removes nothing
        QCOMPARE(PTestWait::result(plugin.getAll()).keys(), QStringList{"b"});
        PTestWait::result(plugin.clear());
        QVERIFY(PTestWait::result(plugin.getAll()).isEmpty());
    }

    void unsupportedTypesAreRefused()
    {
        PHostPreferencesPlugin plugin(path());
        // A map is not one of the encodable types and an empty key is refused, both with
        // PArgumentError; the empty getAll afterwards shows that neither write stored anything.
        QVERIFY(PTestWait::failureOf<PArgumentError>(plugin.setValue("map", QVariantMap{{"a", 1}})));
        QVERIFY(PTestWait::failureOf<PArgumentError>(plugin.setValue("", 1)));
        QVERIFY(PTestWait::result(plugin.getAll()).isEmpty());
    }

    void foreignEntriesAreSkipped()
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written before the plug-in exists: hand_edited has no type tag, while good carries "i:"
        // and must decode to 3.
        file.write("[General]\nhand_edited=5\ngood=\"i:3\"\n");
        file.close();
        PHostPreferencesPlugin plugin(path());
        // Set before getAll, which logs the warning; QTest also fails the test if no warning
        // naming hand_edited appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unreadable preference.*hand_edited")));
        const QVariantMap values = PTestWait::result(plugin.getAll());
        QCOMPARE(values.keys(), QStringList{"good"});
        QCOMPARE(values.value("good").toLongLong(), qint64(3));
    }

    void failedWriteIsReported()
    {
        // A plain file takes the name "not-a-folder", so no folder of that name can be made and
        // the write must fail with PGeneralException.
        QFile blocker(m_dir->filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PHostPreferencesPlugin plugin(m_dir->filePath(QStringLiteral("not-a-folder/preferences.ini")));
        QVERIFY(PTestWait::failureOf<PGeneralException>(plugin.setValue("a", 1)));
    }

    void encoding_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored");
        // Text that looks like an encoded int is stored with the "s:" tag, so decoding "s:i:5"
        // gives back the text "i:5" and not the number 5.
        QTest::newRow("text") << QVariant(QStringLiteral("i:5")) << "s:i:5";
        QTest::newRow("int") << QVariant(-12) << "i:-12";
        QTest::newRow("double") << QVariant(2.5) << "d:2.5";
        QTest::newRow("bool") << QVariant(false) << "b:false";
        // A list is stored as a quoted array after the "l:" tag, which keeps commas and empty
        // items apart.
        QTest::newRow("list") << QVariant(QStringList{"x"}) << "l:[\"x\"]";
    }

    void encoding()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        QCOMPARE(PHostPreferencesPlugin::encode(value), stored);
        // The round trip compares toString forms, so it checks the value, not its type; decode
        // returns an empty result on failure, and it is dereferenced here.
        QCOMPARE(PHostPreferencesPlugin::decode(stored)->toString(), value.toString());
        // A value without a type tag and a tag followed by a value that does not parse both decode
        // to an empty result; these two checks run again for every row.
        QVERIFY(!PHostPreferencesPlugin::decode(QStringLiteral("5")));
        QVERIFY(!PHostPreferencesPlugin::decode(QStringLiteral("i:five")));
    }
};

P_TEST_GUILESS_MAIN(TestPreferencesPlugin)
#include "test_preferences_plugin.moc"
