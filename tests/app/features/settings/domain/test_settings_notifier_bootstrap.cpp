/*
 * Runs the settings notifier against the in-process fake backend. Each test signs up a fresh owner
 * with its own data source and may write the settings row as another client would. It then builds
 * the container and checks the settled settings, the stored row, and the exact row writes the
 * client sent. The order within a test is signUp, then writeRow, then start, because writeRow
 * clears the record of requests and start builds the container over the data source that signUp
 * made. cleanup drops the subscriptions, then the container, then the data source, so the notifier
 * is gone before its source is disposed.
 */
#include "app/features/settings/domain/settings_notifier.h"
#include "platform/backend/auth_client.h"

#include "settings_notifier_test_support.h"
#include "support/test_main.h"

#include <QTest>

using namespace PSettingsTest;
using namespace std::chrono_literals;

// The settings notifier against the fake backend: the row it creates, seeds and writes, and the
// interface language it takes from the row.
class TestSettingsNotifierBootstrap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // New owners are confirmed at once, so sign-up leaves a signed-in session.
    void initTestCase() { m_backend.setAutoConfirm(true); }

    void init()
    {
        m_log.clear();
        m_prefs = PTestContainer::makePrefs(m_log.logger);
        // Each test gets a new plug-in set to Vienna, so a zone changed by one test does not carry
        // into the next.
        m_timeZone = installTimeZone(QStringLiteral("Europe/Vienna"));
        preferLocale(QStringLiteral("en-US"));
    }

    void cleanup()
    {
        m_subscriptions.clear();
        m_container.reset();
        PTestDataSource::dispose(m_supabase);
    }

    void cleanupTestCase()
    {
        // The process-wide locale override and time-zone plug-in are reset after the last test.
        LocaleNotifier::setPreferredLocalesOverride({});
        PPluginRegistry::instance().unregisterPlugin(QString::fromLatin1(PTimeZonePlugin::pluginName));
    }

    void newUserGetsARow_data()
    {
        QTest::addColumn<QJsonValue>("consent");
        QTest::addColumn<bool>("subscribed");
        QTest::newRow("consent given") << QJsonValue(true) << true;
        QTest::newRow("consent refused") << QJsonValue(false) << false;
        // Only a JSON true counts as consent. The string "true" does not.
        QTest::newRow("consent as text") << QJsonValue(QStringLiteral("true")) << false;
        QTest::newRow("no consent") << QJsonValue(QJsonValue::Undefined) << false;
    }

    void newUserGetsARow()
    {
        QFETCH(QJsonValue, consent);
        QFETCH(bool, subscribed);
        preferLocale(QStringLiteral("fr-FR"));
        QJsonObject metadata;
        // In the no-consent row the key is left out entirely rather than set to a value.
        if (!consent.isUndefined())
            metadata.insert(QStringLiteral("newsletter_consent"), consent);
        const QString userId = signUp(metadata);
        QVERIFY(!userId.isEmpty());
        // The row does not exist before the notifier starts, so the notifier must create it.
        QVERIFY(!readRow(userId));

        start();
        const UserSettings value = settled();
        QCOMPARE(value.userId(), userId);
        QCOMPARE(value.language(), QStringLiteral("fr-FR"));
        QCOMPARE(value.newsletterSubscribed(), subscribed);
        QCOMPARE(value.timezone(), QStringLiteral("Europe/Vienna"));
        QCOMPARE(value.weeklySummaryWeekday(), QStringLiteral("monday"));
        QCOMPARE(value.weeklySummaryTimeMinutes(), 540);
        QCOMPARE(value.emailWeeklySummary(), true);
        QCOMPARE(value.emailCriticalAlerts(), true);
        QCOMPARE(value.criticalRatingThreshold(), 2);
        QCOMPARE(value.selectedRestaurantId(), std::optional<QString>());
        // The backend holds the same row.
        const std::optional<UserSettings> stored = readRow(userId);
        QVERIFY(stored);
        QCOMPARE(*stored, value);
        // A single write carries the new row. Its keys come out sorted, as QJsonObject keeps them,
        // and neither user_id nor selected_restaurant_id is included.
        QCOMPARE(writesLogged(), QStringList{QStringLiteral(
                     R"({"critical_rating_threshold":2,"email_critical_alerts":true,"email_weekly_summary":true,)"
                     R"("language":"fr-FR","newsletter_subscribed":%1,"timezone":"Europe/Vienna",)"
                     R"("weekly_summary_time_minutes":540,"weekly_summary_weekday":"monday"})")
                                       .arg(subscribed ? QStringLiteral("true") : QStringLiteral("false"))});
    }

    void missingZoneIsSeededFromTheDevice_data()
    {
        QTest::addColumn<QString>("storedZone");
        QTest::addColumn<QString>("deviceZone");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("zoneAfter");
        // An empty zone, or Etc/UTC once its blanks are trimmed, counts as missing and is replaced
        // by the device zone. Nothing is written when the device zone is the same, as with Etc/UTC
        // on a UTC device. A bare "UTC" is kept as a real zone.
        QTest::newRow("empty zone, device in Vienna") << "" << "Europe/Vienna" << true << "Europe/Vienna";
        QTest::newRow("UTC with blanks, device in Vienna") << "  Etc/UTC  " << "Europe/Vienna" << true << "Europe/Vienna";
        QTest::newRow("UTC on a UTC device") << "Etc/UTC" << "Etc/UTC" << false << "Etc/UTC";
        QTest::newRow("empty zone on a UTC device") << "" << "Etc/UTC" << true << "Etc/UTC";
        QTest::newRow("a real zone stays") << "America/New_York" << "Europe/Vienna" << false << "America/New_York";
        QTest::newRow("UTC is a real zone") << "UTC" << "Europe/Vienna" << false << "UTC";
    }

    void missingZoneIsSeededFromTheDevice()
    {
        QFETCH(QString, storedZone);
        QFETCH(QString, deviceZone);
        QFETCH(bool, written);
        QFETCH(QString, zoneAfter);
        const QString userId = signUp();
        writeRow(userId, QJsonObject{{"timezone", storedZone},
                                     {"weekly_summary_weekday", "friday"},
                                     {"weekly_summary_time_minutes", 1020}});
        // The device zone is set before start, because the notifier asks the plug-in while
        // loading.
        m_timeZone->zone = deviceZone;

        start();
        const UserSettings value = settled();
        QCOMPARE(value.timezone(), zoneAfter);
        QCOMPARE(value.weeklySummaryWeekday(), QStringLiteral("friday"));
        QCOMPARE(value.weeklySummaryTimeMinutes(), 1020);
        QCOMPARE(readRow(userId)->timezone(), zoneAfter);
        const QStringList writes = writesLogged();
        if (written) {
            // The seeding write sends the device zone together with the stored weekday and time.
            QCOMPARE(writes, QStringList{QStringLiteral(R"({"timezone":"%1","weekly_summary_time_minutes":1020,)"
                                                        R"("weekly_summary_weekday":"friday"})")
                                             .arg(deviceZone)});
        } else {
            QCOMPARE(writes, QStringList());
        }
    }

    void storedLanguageWins_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<int>("localeChanges");
        // localeChanges is the expected locale generation, meaning the number of times the shown
        // locale changed. Bare "pt" while pt-PT is shown counts as the same language, so nothing
        // changes.
        QTest::newRow("German stored, English shown") << "de-DE" << "en-US" << "de-DE" << 1;
        QTest::newRow("bare pt while pt-PT is shown") << "pt" << "pt-PT" << "pt-PT" << 0;
        QTest::newRow("the same language") << "it-IT" << "it-IT" << "it-IT" << 0;
        QTest::newRow("pt-BR stored, pt-PT shown") << "pt-BR" << "pt-PT" << "pt-BR" << 1;
    }

    void storedLanguageWins()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, shownAfter);
        QFETCH(int, localeChanges);
        preferLocale(shown);
        const QString userId = signUp();
        writeRow(userId, QJsonObject{{"language", stored}, {"timezone", "Europe/Berlin"}});

        start();
        const UserSettings value = settled();
        // The stored language is only brought into the app. The row is never rewritten, as the
        // empty write list confirms.
        QCOMPARE(value.language(), stored); // the row is unchanged
        QCOMPARE(PLocalization::localeTag(m_container->read(localeNotifierProvider)), shownAfter);
        QCOMPARE(m_container->notifier(localeNotifierProvider).generation(), localeChanges);
        QCOMPARE(writesLogged(), QStringList());
        QCOMPARE(readRow(userId)->language(), stored);
    }

    void writesReachTheBackend()
    {
        const QString userId = signUp();
        start();
        settled();
        auto &notifier = m_container->notifier(settingsNotifierProvider);

        // Each update is awaited before the next starts, so the three writes reach the backend one
        // after another.
        P_AWAIT_DONE(notifier.updateThreshold(4));
        PSettingsNotificationUpdate update;
        update.emailWeeklySummary = false;
        update.weeklySummaryWeekday = QStringLiteral("Sunday");
        update.weeklySummaryTimeMinutes = 480;
        // The weekday is stored in lower case, the zone trimmed, and the bare "de" widened to
        // "de-DE", as the checks below expect.
        update.timezone = QStringLiteral(" America/New_York ");
        P_AWAIT_DONE(notifier.updateNotificationSettings(update));
        P_AWAIT_DONE(notifier.updateLanguage(QStringLiteral("de")));

        const std::optional<UserSettings> stored = readRow(userId);
        QVERIFY(stored);
        QCOMPARE(stored->criticalRatingThreshold(), 4);
        QCOMPARE(stored->emailWeeklySummary(), false);
        QCOMPARE(stored->weeklySummaryWeekday(), QStringLiteral("sunday"));
        QCOMPARE(stored->weeklySummaryTimeMinutes(), 480);
        QCOMPARE(stored->timezone(), QStringLiteral("America/New_York"));
        QCOMPARE(stored->language(), QStringLiteral("de-DE"));
        const UserSettings value = *m_container->read(settingsNotifierProvider).value();
        QCOMPARE(value, *stored);
        // The interface follows the stored language.
        QCOMPARE(PLocalization::localeTag(m_container->read(localeNotifierProvider)), QStringLiteral("de-DE"));
        // Once every update has finished, no write is left pending.
        QVERIFY(!m_container->read(settingsMutationPendingProvider));
    }

private:
    // Signs up a new owner (confirmed at once) with a data source of its own; returns the id.
    QString signUp(const QJsonObject &metadata = {})
    {
        // A new data source per sign-up gives each owner a session of its own.
        PTestDataSourceSetup setup;
        setup.url = m_backend.url();
        m_supabase = PTestDataSource::make(setup, m_log.logger);
        const auto signedUp = PTestWait::settle(
            m_supabase->auth().signUp(PFakeBackend::uniqueEmail(), QStringLiteral("secret-123"), metadata));
        if (signedUp.error)
            qWarning("sign-up failed: %s", qPrintable(text(signedUp.error)));
        // An empty id is returned when sign-up failed. The failure has already been logged as a
        // warning.
        return m_supabase->currentUserId().value_or(QString());
    }

    // Writes the row as another client would, before the notifier starts.
    void writeRow(const QString &userId, const QJsonObject &fields)
    {
        // The log and the record of requests are cleared afterwards, so this seeding write never
        // shows up in writesLogged.
        m_backend.writeSettings(userId, fields);
        m_log.clear();
        m_backend.clearRequests();
    }

    std::optional<UserSettings> readRow(const QString &userId)
    {
        const std::optional<QJsonObject> row = m_backend.settingsRow(userId);
        return row ? std::optional<UserSettings>(UserSettings::fromJson(*row)) : std::nullopt;
    }

    void start()
    {
        // Clearing the requests here leaves only the notifier's own traffic to inspect.
        m_backend.clearRequests();
        m_container = makeContainer(m_log, m_supabase, m_prefs, PAuthState::authenticated);
        // A no-op listener subscribes to the notifier. The subscription is kept until cleanup.
        m_subscriptions.push_back(m_container->listen(settingsNotifierProvider, [](const auto &) {}));
    }

    UserSettings settled() { return PSettingsTest::settledSettings(*m_container); }

    // The columns of every row write the client sent since the notifier started, as compact JSON.
    QStringList writesLogged() const
    {
        QStringList writes;
        // Only writes to user_settings are counted, each one's columns rendered as compact JSON.
        for (const QJsonObject &fields : m_backend.writes(QStringLiteral("user_settings")))
            writes << QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
        return writes;
    }

    PTestLog m_log;
    PFakeBackend m_backend;
    // Replaced by each signUp and disposed in cleanup.
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    // Held so a test can change the zone the device reports.
    std::shared_ptr<PTestTimeZonePlugin> m_timeZone;
    std::unique_ptr<PTestContainer> m_container;
    // Cleared in cleanup before the container is reset.
    std::vector<ProviderSubscription> m_subscriptions;
};

P_TEST_MAIN(TestSettingsNotifierBootstrap)
#include "test_settings_notifier_bootstrap.moc"
