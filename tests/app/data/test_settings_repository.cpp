/*
 * Tests the settings repository against a locally started development backend and an in-memory
 * preferences fake. initTestCase starts the server once, adds a logger sink that appends every
 * entry to m_entries, and builds one backend data source that all tests share. init then gives
 * each test fresh preferences, a preferences data source and a repository whose clock always
 * returns fixedNow, so every written updated_at is known in advance. Backend tests sign up a new
 * owner each time so their rows never meet, preference tests read the fake's values map directly,
 * and tests needing other preferences or the system clock rebuild the repository themselves.
 */
#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "app/data/settings_repository.h"
#include "app/data/user_settings_to_string.h"
#include "platform/backend/auth_client.h"
#include "platform/errors/exceptions.h"

#include "support/devserver_launcher.h"
#include "support/fake_plugins.h"
#include "support/test_backend.h"
#include "support/test_log.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QJsonDocument>
#include <QTest>

#include <ctime>
#include <memory>

// Registers ThemeMode as a metatype so the theme-mode data tables can hold it in a column and
// QFETCH can read it back.
Q_DECLARE_METATYPE(ThemeMode)

namespace {

// Shared by every owner signInNewOwner creates; only the generated email differs between owners.
const QString password = QStringLiteral("secret-123");
// Parsed once and dereferenced without a check, so the literal must stay parseable. Its
// microsecond fraction lets updatedAtIsSentInUtc show that precision survives the round trip to
// the backend.
const PUtcTimestamp fixedNow = *PUtcTimestamp::parse(u"2026-03-01T09:00:00.123456Z");

} // namespace

// QTest runs the private slots in declaration order and wraps each test slot in init and cleanup;
// the data slots feed rows to the slot of the same name without the suffix.
class TestSettingsRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // The row in the backend.
    void noRowReadsAsNothing();
    void updateCreatesRowWithDefaults();
    void updateMergesIntoExistingRow();
    void updatedAtIsSentInUtc();
    void defaultClockIsSystemTimeInUtc();
    void userIdAndUpdatedAtInFields();
    void backendFailuresPropagate();
    void otherUsersRowIsNotVisible();
    void logsEntryAndCompletion();

    // The device preferences.
    void storedLanguage();
    void storedLanguageOfAnotherType();
    void themeModeReads_data();
    void themeModeReads();
    void themeModeWrites_data();
    void themeModeWrites();
    void preferenceWriteFailurePropagates();

private:
    // Signs up a new owner and signs the backend client in as that owner; returns the user id.
    QString signInNewOwner();
    // Builds a repository over the shared backend and the current preferences; an empty Clock
    // makes the repository fall back to its own clock, which defaultClockIsSystemTimeInUtc checks
    // against PUtcTimestamp::now.
    std::unique_ptr<PSettingsRepository> makeRepository(PSettingsRepository::Clock clock);

    // Lives for the whole test case; started in initTestCase and stopped in cleanupTestCase.
    std::unique_ptr<PDevServerLauncher> m_server;
    // One backend data source for all tests; each signInNewOwner switches the signed-in user on
    // it, so the repository always acts as the most recent owner.
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
    // Every logger entry since the last clear, filled by the sink added in initTestCase; cleared
    // in init and again by tests that want only their own calls.
    QList<ParlivoLogger::Entry> m_entries;
    // The fake behind m_prefs; tests read its values map to see what was actually written and set
    // failWrites to make writes fail.
    std::shared_ptr<PFakePreferencesPlugin> m_preferences;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<PSettingsRepository> m_repository;
};

// Prepares what every test shares: the device time zone, the backend server, the logger and the
// backend data source.
void TestSettingsRepository::initTestCase()
{
    // A device far from UTC: a time written without its zone would be stored shifted.
    qputenv("TZ", "Asia/Kolkata");
    // tzset makes the C library re-read TZ in this already running process. Asia/Kolkata is five
    // and a half hours ahead of UTC, so a local time stored as if it were UTC would differ from
    // fixedNow by that amount.
    tzset();

    m_server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{false, true, {}});
    // A failing QVERIFY2 in initTestCase stops the whole run and reports the server's own error
    // string.
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));

    m_logger = std::make_shared<ParlivoLogger>(false);
    // The sink captures this, so it stays valid only while the test object exists, which holds for
    // the whole run.
    m_logger->addSink([this](const ParlivoLogger::Entry &entry) { m_entries.append(entry); });

    PTestDataSourceSetup setup;
    setup.url = m_server->url();
    setup.anonKey = m_server->anonKey();
    // Made once from the server's URL and anonymous key; cleanupTestCase hands it back through
    // PTestDataSource::dispose.
    m_supabase = PTestDataSource::make(setup, m_logger);
}

void TestSettingsRepository::init()
{
    // Cleared here so each test sees only the log entries of its own calls.
    m_entries.clear();
    m_preferences = std::make_shared<PFakePreferencesPlugin>();
    m_prefs = std::make_shared<PSharedPrefsDataSource>(m_preferences);
    // The preferences are loaded during initialize, so the repository must not read them before
    // this wait ends.
    P_AWAIT_DONE(m_prefs->initialize(m_logger));
    // The fixed clock makes updated_at equal fixedNow in every write, so tests can compare whole
    // settings values.
    m_repository = makeRepository([] { return fixedNow; });
}

// Drops the per-test objects in the reverse order init made them, the repository first since it
// holds m_prefs.
void TestSettingsRepository::cleanup()
{
    m_repository.reset();
    m_prefs.reset();
    m_preferences.reset();
}

// Releases the shared data source before stopping the server it talks to; the check skips stopping
// when no server was made.
void TestSettingsRepository::cleanupTestCase()
{
    PTestDataSource::dispose(m_supabase);
    if (m_server)
        m_server->stop();
}

QString TestSettingsRepository::signInNewOwner()
{
    const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("settings"));
    const QJsonObject session = m_server->createOwner(email, password);
    // An empty id on any failure lets callers stop at their QVERIFY(!userId.isEmpty()) instead of
    // running signed out.
    if (session.isEmpty())
        return {};
    const auto signedIn = PTestWait::settle(m_supabase->auth().signInWithPassword(email, password));
    if (signedIn.error)
        return {};
    // The id comes from the data source after sign-in, not from the server's answer, so it is the
    // user the repository will act as.
    return m_supabase->currentUserId().value_or(QString());
}

std::unique_ptr<PSettingsRepository> TestSettingsRepository::makeRepository(PSettingsRepository::Clock clock)
{
    return std::make_unique<PSettingsRepository>(m_supabase, m_prefs, m_logger, std::move(clock));
}

void TestSettingsRepository::noRowReadsAsNothing()
{
    const QString userId = signInNewOwner();
    QVERIFY(!userId.isEmpty());
    // A new owner has no settings row, so the read resolves to nullopt instead of failing.
    P_AWAIT(read, m_repository->getUserSettings(userId));
    QCOMPARE(read, std::nullopt);
}

void TestSettingsRepository::updateCreatesRowWithDefaults()
{
    const QString userId = signInNewOwner();
    QVERIFY(!userId.isEmpty());

    // An empty field object still creates the row, filled only with userId and the clock's
    // timestamp.
    P_AWAIT(created, m_repository->updateSettings(userId, {}));
    // UserSettings(userId, fixedNow) stands for every other column at its default, which must
    // match what the table supplied.
    QCOMPARE(created, UserSettings(userId, fixedNow)); // the columns' defaults; no zone chosen yet

    // Reading back proves the row was stored and not only returned by the write.
    P_AWAIT(read, m_repository->getUserSettings(userId));
    QVERIFY(read);
    QCOMPARE(*read, created);
}

void TestSettingsRepository::updateMergesIntoExistingRow()
{
    const QString userId = signInNewOwner();
    QVERIFY(!userId.isEmpty());

    // The first write sets four columns, among them a summary time of 1110 minutes, so the second
    // write has values it must leave alone.
    const QJsonObject first{{QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")},
                            {QStringLiteral("weekly_summary_weekday"), QStringLiteral("friday")},
                            {QStringLiteral("weekly_summary_time_minutes"), 1110},
                            {QStringLiteral("language"), QStringLiteral("de-DE")}};
    P_AWAIT(written, m_repository->updateSettings(userId, first));
    QCOMPARE(written.timezone(), QStringLiteral("Europe/Berlin"));
    QCOMPARE(written.weeklySummaryWeekday(), QStringLiteral("friday"));
    QCOMPARE(written.weeklySummaryTimeMinutes(), 1110);

    const QJsonObject second{{QStringLiteral("critical_rating_threshold"), 4},
                             {QStringLiteral("newsletter_subscribed"), true}};
    // The second write names only two other columns, so the update must merge rather than replace
    // the row.
    P_AWAIT(merged, m_repository->updateSettings(userId, second));
    // Columns the second write does not name keep their values.
    QCOMPARE(merged.withUpdatedAt(written.updatedAt()),
             written.withCriticalRatingThreshold(4).withNewsletterSubscribed(true));
    // With the fixed clock both writes stamp fixedNow, so this holds with equality; the comparison
    // also allows a later stamp.
    QVERIFY(merged.updatedAt() >= written.updatedAt());

    P_AWAIT(read, m_repository->getUserSettings(userId));
    QVERIFY(read);
    // The read must match the merged result, so the merge happened in the stored row.
    QCOMPARE(*read, merged);
}

void TestSettingsRepository::updatedAtIsSentInUtc()
{
    const QString userId = signInNewOwner();
    QVERIFY(!userId.isEmpty());
    P_AWAIT(created, m_repository->updateSettings(userId, {}));
    // The stored instant is the one written, to the microsecond, whatever the device's zone.
    QCOMPARE(created.updatedAt().microsecondsSinceEpoch(), fixedNow.microsecondsSinceEpoch());
    // Reads the raw column over REST with the owner's access token, bypassing the repository, so a
    // wrong zone cannot be hidden by a matching mistake on parsing back.
    const auto raw = m_server->rest("GET", "/rest/v1/user_settings?select=updated_at&user_id=eq." + userId.toLatin1(),
                                    {}, m_supabase->auth().currentSession()->accessToken);
    QCOMPARE(raw.status, 200);
    const QString stored = raw.array().at(0).toObject().value("updated_at").toString();
    // Both sides are normalised through PUtcTimestamp before comparing; an unparseable value
    // becomes a default timestamp, which fails the comparison rather than crashing.
    QCOMPARE(PUtcTimestamp::parse(stored).value_or(PUtcTimestamp()).toIsoString(), fixedNow.toIsoString());
}

void TestSettingsRepository::defaultClockIsSystemTimeInUtc()
{
    const QString userId = signInNewOwner();
    QVERIFY(!userId.isEmpty());
    // Rebuilt after sign-in with an empty clock so this one test uses the repository's default
    // clock.
    m_repository = makeRepository({});
    const PUtcTimestamp before = PUtcTimestamp::now();
    P_AWAIT(created, m_repository->updateSettings(userId, {}));
    const PUtcTimestamp after = PUtcTimestamp::now();
    // before and after bracket the write, so the stored instant must fall inside that window, both
    // ends included.
    QVERIFY2(before <= created.updatedAt() && created.updatedAt() <= after,
             qPrintable(created.updatedAt().toIsoString() + QStringLiteral(" not in ") + before.toIsoString()
                        + QStringLiteral(" .. ") + after.toIsoString()));
}

void TestSettingsRepository::userIdAndUpdatedAtInFields()
{
    const QString userId = signInNewOwner();
    QVERIFY(!userId.isEmpty());
    // A "user_id" among the fields replaces the given id; an "updated_at" among them gives way to now.
    const QJsonObject fields{{QStringLiteral("user_id"), userId},
                             {QStringLiteral("updated_at"), QStringLiteral("2000-01-01T00:00:00Z")},
                             {QStringLiteral("selected_restaurant_id"), QJsonValue::Null}};
    // The id argument differs from the signed-in user; because the fields' user_id wins, the write
    // lands on the owner's own row and the row policy accepts it.
    P_AWAIT(created, m_repository->updateSettings(QStringLiteral("00000000-0000-4000-8000-00000000dead"), fields));
    QCOMPARE(created.userId(), userId);
    QCOMPARE(created.updatedAt().toIsoString(), fixedNow.toIsoString());
    // A JSON null in the fields is stored as a null column and reads back as nullopt.
    QCOMPARE(created.selectedRestaurantId(), std::nullopt);
}

void TestSettingsRepository::backendFailuresPropagate()
{
    const QString userId = signInNewOwner();
    QVERIFY(!userId.isEmpty());

    // Another user's id: the row policy refuses the write.
    const auto foreign = PTestWait::settle(
        m_repository->updateSettings(QStringLiteral("00000000-0000-4000-8000-000000000001"), {}));
    // typeNameOf reduces the error to its exception class name, here the backend query failure.
    QCOMPARE(PTestWait::typeNameOf(foreign.error), QStringLiteral("PostgrestException"));

    // A column the table does not have.
    const auto unknownColumn =
        PTestWait::settle(m_repository->updateSettings(userId, {{QStringLiteral("no_such_column"), 1}}));
    QCOMPARE(PTestWait::typeNameOf(unknownColumn.error), QStringLiteral("PostgrestException"));

    // An id that is not a uuid.
    const auto badId = PTestWait::settle(m_repository->getUserSettings(QStringLiteral("not-a-uuid")));
    QCOMPARE(PTestWait::typeNameOf(badId.error), QStringLiteral("PostgrestException"));

    // Nothing is logged as an error: the caller decides.
    for (const ParlivoLogger::Entry &entry : std::as_const(m_entries)) {
        // Only the repository's own entries are checked; each must be Debug even though all three
        // calls above failed.
        if (entry.message.startsWith(QLatin1String("PSettingsRepository.")))
            QCOMPARE(entry.level, ParlivoLogger::Level::Debug);
    }
}

void TestSettingsRepository::otherUsersRowIsNotVisible()
{
    const QString first = signInNewOwner();
    QVERIFY(!first.isEmpty());
    // The first owner writes a row while signed in, so the row exists before the second sign-in.
    P_AWAIT_DONE(m_repository->updateSettings(first, {}));
    const QString second = signInNewOwner();
    QVERIFY(!second.isEmpty());
    // The data source now acts as the second owner, so the first owner's row is filtered out and
    // the read resolves to nullopt, not to an error.
    P_AWAIT(read, m_repository->getUserSettings(first));
    QCOMPARE(read, std::nullopt);
}

void TestSettingsRepository::logsEntryAndCompletion()
{
    const QString userId = signInNewOwner();
    QVERIFY(!userId.isEmpty());
    // Cleared after sign-in so only the repository calls below are compared.
    m_entries.clear();
    P_AWAIT_DONE(m_repository->getUserSettings(userId));
    P_AWAIT_DONE(m_repository->updateSettings(userId, {{QStringLiteral("language"), QStringLiteral("fr-FR")}}));
    P_AWAIT_DONE(m_repository->setLanguage(QStringLiteral("fr-FR")));
    // The two getters are synchronous; their results are unused here, they are called only for
    // their log lines.
    m_repository->getStoredLanguage();
    P_AWAIT_DONE(m_repository->setThemeMode(ThemeMode::Dark));
    m_repository->getThemeMode();

    QStringList lines;
    for (const ParlivoLogger::Entry &entry : std::as_const(m_entries)) {
        if (entry.message.startsWith(QLatin1String("PSettingsRepository."))) {
            QCOMPARE(entry.level, ParlivoLogger::Level::Debug);
            lines << entry.message;
        }
    }
    // Each asynchronous call logs a start line and a done line, the synchronous getters one line
    // each. The read runs before the update, so no row exists yet and it logs found=false; fields
    // are logged as compact JSON.
    const QStringList expected{
        QStringLiteral("PSettingsRepository.getUserSettings: userId=") + userId,
        QStringLiteral("PSettingsRepository.getUserSettings: done userId=%1 found=false").arg(userId),
        QStringLiteral("PSettingsRepository.updateSettings: userId=%1 fields={\"language\":\"fr-FR\"}").arg(userId),
        QStringLiteral("PSettingsRepository.updateSettings: done userId=") + userId,
        QStringLiteral("PSettingsRepository.setLanguage: fr-FR"),
        QStringLiteral("PSettingsRepository.setLanguage: done fr-FR"),
        QStringLiteral("PSettingsRepository.getStoredLanguage: fr-FR"),
        QStringLiteral("PSettingsRepository.setThemeMode: dark"),
        QStringLiteral("PSettingsRepository.setThemeMode: done dark"),
        QStringLiteral("PSettingsRepository.getThemeMode: dark"),
    };
    // Comparing whole lists checks order and that no other repository line was logged.
    QCOMPARE(lines, expected);
}

void TestSettingsRepository::storedLanguage()
{
    // An empty fake has no app_language, so the stored language reads as nullopt.
    QCOMPARE(m_repository->getStoredLanguage(), std::nullopt);
    P_AWAIT_DONE(m_repository->setLanguage(QStringLiteral("pt-BR")));
    // The language is kept under app_language as a plain string.
    QCOMPARE(m_preferences->values.value(QStringLiteral("app_language")), QVariant(QStringLiteral("pt-BR")));
    QCOMPARE(m_repository->getStoredLanguage(), std::optional<QString>(QStringLiteral("pt-BR")));
}

void TestSettingsRepository::storedLanguageOfAnotherType()
{
    // Replaces the fake before building the data source, because values are loaded once during
    // initialize and later changes to the fake would not be seen.
    m_preferences = std::make_shared<PFakePreferencesPlugin>();
    m_preferences->values.insert(QStringLiteral("app_language"), qint64(7));
    m_prefs = std::make_shared<PSharedPrefsDataSource>(m_preferences);
    P_AWAIT_DONE(m_prefs->initialize(m_logger));
    m_repository = makeRepository({});
    // A stored integer makes the getter throw PTypeError synchronously instead of returning
    // nullopt.
    QVERIFY_THROWS_EXCEPTION(PTypeError, m_repository->getStoredLanguage());
}

void TestSettingsRepository::themeModeReads_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<ThemeMode>("expected");
    // Only the three exact lowercase names map to a mode; a missing value, other case, a leading
    // blank or an empty string all read as System.
    QTest::newRow("nothing") << QVariant() << ThemeMode::System;
    QTest::newRow("system") << QVariant(QStringLiteral("system")) << ThemeMode::System;
    QTest::newRow("light") << QVariant(QStringLiteral("light")) << ThemeMode::Light;
    QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << ThemeMode::Dark;
    QTest::newRow("Dark (case-sensitive)") << QVariant(QStringLiteral("Dark")) << ThemeMode::System;
    QTest::newRow("dark with blanks") << QVariant(QStringLiteral(" dark")) << ThemeMode::System;
    QTest::newRow("empty") << QVariant(QString()) << ThemeMode::System;
}

void TestSettingsRepository::themeModeReads()
{
    QFETCH(QVariant, stored);
    QFETCH(ThemeMode, expected);
    m_preferences = std::make_shared<PFakePreferencesPlugin>();
    // An invalid QVariant in the row means the key is left out of the fake altogether.
    if (stored.isValid())
        m_preferences->values.insert(QStringLiteral("app_theme_mode"), stored);
    m_prefs = std::make_shared<PSharedPrefsDataSource>(m_preferences);
    P_AWAIT_DONE(m_prefs->initialize(m_logger));
    m_repository = makeRepository({});
    QCOMPARE(m_repository->getThemeMode(), expected);
}

void TestSettingsRepository::themeModeWrites_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<QString>("stored");
    // Each mode is written as its lowercase name, the same text the reads accept.
    QTest::newRow("system") << ThemeMode::System << "system";
    QTest::newRow("light") << ThemeMode::Light << "light";
    QTest::newRow("dark") << ThemeMode::Dark << "dark";
}

void TestSettingsRepository::themeModeWrites()
{
    QFETCH(ThemeMode, mode);
    QFETCH(QString, stored);
    P_AWAIT_DONE(m_repository->setThemeMode(mode));
    QCOMPARE(m_preferences->values.value(QStringLiteral("app_theme_mode")), QVariant(stored));
    // Reading back the mode just written proves the getter sees the data source's memory after the
    // write.
    QCOMPARE(m_repository->getThemeMode(), mode);
}

void TestSettingsRepository::preferenceWriteFailurePropagates()
{
    // With failWrites set, both setters settle with the base Exception type rather than
    // succeeding.
    m_preferences->failWrites = true;
    QCOMPARE(PTestWait::typeNameOf(PTestWait::settle(m_repository->setThemeMode(ThemeMode::Dark)).error), QStringLiteral("Exception"));
    QCOMPARE(PTestWait::typeNameOf(PTestWait::settle(m_repository->setLanguage(QStringLiteral("de-DE"))).error),
             QStringLiteral("Exception"));
    // The failed write leaves no app_theme_mode in the fake's stored values.
    QVERIFY(!m_preferences->values.contains(QStringLiteral("app_theme_mode")));
}

P_TEST_GUILESS_MAIN(TestSettingsRepository)
#include "test_settings_repository.moc"
