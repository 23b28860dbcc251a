/*
 * Exercises the settings notifier against a scripted HTTP server reached through a recording
 * transport, checking which requests it sends, in which order, and what value, errors and pending
 * flag follow. One data source and server live for the whole case. Each test resets the server,
 * transport, log, table, prefs, time zone and locale, then builds a provider container with a
 * chosen auth state and timeouts and keeps the settings provider listened to. Timing is steered by
 * holding the table's read or write replies on the server and releasing them with releaseHeld, so
 * slow, late and failing answers can be produced on demand.
 */
#include "app/features/settings/domain/settings_notifier.h"

#include "settings_notifier_test_support.h"
#include "support/recording_transport.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace PSettingsTest;
using namespace std::chrono_literals;

// The settings notifier against a scripted backend: what it asks, in which order, and what it does
// with slow, late and failing answers.
class TestSettingsNotifierSessions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds what every test shares: the scripted server, and a data source pointed at its URL
    // that stores a session for userId before it is made, so it starts signed in, as the final
    // comparison checks.
    void initTestCase()
    {
        m_server = std::make_unique<PScriptedHttpServer>();
        PTestDataSourceSetup setup;
        setup.url = m_server->url();
        // The lambda captures the shared pointer by value, so every transport the data source asks
        // for is the same recording instance that init clears and tests query.
        setup.transportFactory = [transport = m_transport] { return transport; };
        // Expiry is the current time plus 3600 seconds, one hour ahead, so the stored session
        // stays valid for the run.
        PTestDataSource::storeSession(*setup.storage, setup.url, QString::fromLatin1(userId),
                                      QDateTime::currentSecsSinceEpoch() + 3600);
        m_supabase = PTestDataSource::make(setup, m_log.logger);
        QCOMPARE(m_supabase->currentUserId(), std::optional<QString>(QString::fromLatin1(userId)));
    }

    // Runs before each test, so no hold flag, status, answer override or request count leaks from
    // one test into the next.
    void init()
    {
        m_server->clear();
        m_transport->clear();
        m_log.entries.clear();
        // Assigning a fresh table resets its hold flags, write status and overrides before the
        // default row for userId is set and installed.
        m_table = ScriptedSettingsTable();
        m_table.row = settingsRow(QString::fromLatin1(userId));
        m_table.install(*m_server);
        m_prefs = PTestContainer::makePrefs(m_log.logger);
        // The installed zone and the preferred en-US locale are what the signed-in timezone checks
        // and the en-US defaults rely on.
        m_timeZone = installTimeZone(QStringLiteral("Europe/Vienna"));
        preferLocale(QStringLiteral("en-US"));
    }

    // Held replies are released first so requests still in flight can finish; subscriptions go
    // before the container that issued them, and QTRY_COMPARE runs the event loop until the server
    // holds nothing.
    void cleanup()
    {
        m_server->releaseHeld();
        m_subscriptions.clear();
        m_container.reset();
        QTRY_COMPARE(m_server->heldReplies(), 0);
    }

    // Disposes the data source and waits for that, then undoes the process-wide locale override
    // and time zone plugin so they do not outlive this case.
    void cleanupTestCase()
    {
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        m_server.reset();
        LocaleNotifier::setPreferredLocalesOverride({});
        PPluginRegistry::instance().unregisterPlugin(QString::fromLatin1(PTimeZonePlugin::pluginName));
    }

    // ---- bootstrap ----------------------------------------------------------------------------

    void signedOutGivesDefaultsWithoutRequests_data()
    {
        // The three states in which no user is signed in for settings purposes.
        QTest::addColumn<PAuthState>("state");
        QTest::newRow("unauthenticated") << PAuthState::unauthenticated;
        QTest::newRow("password recovery") << PAuthState::passwordRecovery;
        QTest::newRow("loading") << PAuthState::loading;
    }

    // In each of these states the value is the defaults: no user id, the preferred en-US language,
    // weekly summary on Monday at 540 minutes (9 × 60, i.e. 09:00), Etc/UTC, threshold 2. No
    // request reaches the server and the time zone plugin is never asked.
    void signedOutGivesDefaultsWithoutRequests()
    {
        QFETCH(PAuthState, state);
        start(state);
        const UserSettings value = settled();
        QCOMPARE(value.userId(), QString());
        QCOMPARE(value.language(), QStringLiteral("en-US"));
        QCOMPARE(value.newsletterSubscribed(), false);
        QCOMPARE(value.emailWeeklySummary(), true);
        QCOMPARE(value.emailCriticalAlerts(), true);
        QCOMPARE(value.weeklySummaryWeekday(), QStringLiteral("monday"));
        QCOMPARE(value.weeklySummaryTimeMinutes(), 540);
        QCOMPARE(value.timezone(), QStringLiteral("Etc/UTC"));
        QCOMPARE(value.criticalRatingThreshold(), 2);
        QCOMPARE(value.selectedRestaurantId(), std::optional<QString>());
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(m_timeZone->calls, 0);
    }

    // Each row makes one bootstrap step hang. "load": a row with a zone exists and reads are held.
    // "create": there is no row, so a create is needed, and writes are held. "seed": the row
    // exists with an empty zone, so the read answers and the schedule seed write is held.
    void slowBootstrapStepTimesOut_data()
    {
        QTest::addColumn<bool>("rowExists");
        QTest::addColumn<QString>("storedZone");
        QTest::addColumn<bool>("holdReads");
        QTest::addColumn<QString>("message");
        QTest::newRow("load") << true << "Europe/Berlin" << true << "Loading settings timed out";
        QTest::newRow("create") << false << "" << false << "Creating settings timed out";
        QTest::newRow("seed") << true << "" << false << "Seeding settings schedule timed out";
    }

    void slowBootstrapStepTimesOut()
    {
        QFETCH(bool, rowExists);
        QFETCH(QString, storedZone);
        QFETCH(bool, holdReads);
        QFETCH(QString, message);
        if (rowExists)
            m_table.row = settingsRow(QString::fromLatin1(userId), storedZone);
        else
            m_table.row.reset();
        m_table.holdReads = holdReads;
        // Writes are held exactly when reads are not, so only one kind of request hangs per row.
        m_table.holdWrites = !holdReads;

        // Long enough for the steps before the held one to answer on a busy machine.
        start(PAuthState::authenticated, 300ms);
        // The first settled result of the provider must carry a PTimeoutException naming the hung
        // step, with the 300 ms bootstrap limit as its duration; afterwards the provider holds the
        // error and no value.
        const auto first = PTestWait::settle(m_container->future(settingsNotifierProvider));
        const auto *timeout = PErrors::as<PTimeoutException>(first.error);
        QVERIFY2(timeout, qPrintable(text(first.error)));
        QCOMPARE(timeout->message(), message);
        QCOMPARE(timeout->durationMs(), 300);
        QVERIFY(m_container->read(settingsNotifierProvider).hasError());
        QVERIFY(!m_container->read(settingsNotifierProvider).hasValue());
    }

    void failedBuildFollowsTheContainersRetry()
    {
        int reads = 0;
        // The first GET is answered 503 and every later one 200 with the row, so the build fails
        // once and must be retried to succeed.
        m_server->route("GET", QStringLiteral("/rest/v1/user_settings"), [&reads, this](const PRecordedRequest &) {
            if (++reads == 1)
                return PScriptedReply::json(503, R"({"code": "PGRST000", "message": "unavailable"})");
            return PScriptedReply::json(200, QJsonDocument(QJsonArray{*m_table.row}).toJson());
        });
        ProviderContainerOptions options;
        // The default retry schedule with a 1 ms delay keeps the retry quick in the test.
        options.retry = Retry::defaultScheduleWithDelay(1ms);
        m_container = makeContainer(m_log, m_supabase, m_prefs, PAuthState::authenticated, 5000ms, 5000ms,
                                    options);
        // Listening keeps the provider alive, so the container rebuilds it after the failure; the
        // callback itself does nothing.
        m_subscriptions.push_back(m_container->listen(settingsNotifierProvider, [](const auto &) {}));
        QTRY_VERIFY(m_container->read(settingsNotifierProvider).hasValue());
        // Two reads show exactly one retry: the failed build and the successful one.
        QCOMPARE(reads, 2);
        QCOMPARE(m_container->read(settingsNotifierProvider).value()->userId(), QString::fromLatin1(userId));
    }

    // Signing out gives the defaults; signing back in loads again, so two GETs in total, one per
    // signed-in session.
    void signOutAndInFollowsTheAuthState()
    {
        start(PAuthState::authenticated);
        QCOMPARE(settled().userId(), QString::fromLatin1(userId));
        authNotifier().setState(PAuthState::unauthenticated);
        QTRY_COMPARE(currentValue().userId(), QString());
        QCOMPARE(currentValue().timezone(), QStringLiteral("Etc/UTC"));
        authNotifier().setState(PAuthState::authenticated);
        QTRY_COMPARE(currentValue().userId(), QString::fromLatin1(userId));
        QCOMPARE(requests("GET"), 2);
    }

    void defaultTimeoutsAreFifteenSeconds()
    {
        // A bare container with only the logger overridden shows the providers' own default
        // limits.
        ProviderContainer container({loggerProvider.overrideWithValue(m_log.logger)});
        QCOMPARE(container.read(settingsBootstrapTimeoutProvider), 15000ms);
        QCOMPARE(container.read(settingsMutationTimeoutProvider), 15000ms);
        QCOMPARE(SettingsNotifier::defaultBootstrapTimeout, 15000ms);
        QCOMPARE(SettingsNotifier::defaultMutationTimeout, 15000ms);
    }

    void zeroTimeoutsMeanTheDefault()
    {
        // A zero limit taken literally would expire before any answer arrives.
        start(PAuthState::authenticated, 0ms, 0ms);
        QCOMPARE(settled().userId(), QString::fromLatin1(userId));
        // The write must also succeed with a zero mutation limit, and the threshold must become 4.
        const auto written = PTestWait::settle(notifier().updateThreshold(4));
        QVERIFY2(!written.error, qPrintable(text(written.error)));
        QCOMPARE(currentValue().criticalRatingThreshold(), 4);
    }

    // ---- the write queue ----------------------------------------------------------------------

    void writesRunOneAtATime()
    {
        // Two writes are started back to back while writes are held; only one POST may be on the
        // wire at a time.
        start(PAuthState::authenticated);
        settled();
        QList<bool> pending;
        // The expected list {true, false} shows the pending flag turns on once when the first
        // write starts and off once after the second, with no dip between the two writes.
        m_subscriptions.push_back(
            m_container->listen(settingsMutationPendingProvider, [&pending](const bool &value) { pending.append(value); }));
        m_table.holdWrites = true;

        auto first = notifier().updateThreshold(3);
        auto second = notifier().updateThreshold(4);
        // The flag is already set right after the call, before any answer.
        QVERIFY(m_container->read(settingsMutationPendingProvider));
        QTRY_COMPARE(requests("POST"), 1);
        QTest::qWait(50); // a fixed wait: the second write does not start in it
        QCOMPARE(requests("POST"), 1); // the second waits for the first

        m_server->releaseHeld();
        const auto firstDone = PTestWait::settle(std::move(first));
        QVERIFY2(!firstDone.error, qPrintable(text(firstDone.error)));
        QCOMPARE(currentValue().criticalRatingThreshold(), 3);
        // After the first write finishes the queued one still counts as pending.
        QVERIFY(m_container->read(settingsMutationPendingProvider));

        QTRY_COMPARE(requests("POST"), 2);
        m_server->releaseHeld();
        const auto secondDone = PTestWait::settle(std::move(second));
        QVERIFY2(!secondDone.error, qPrintable(text(secondDone.error)));
        QCOMPARE(currentValue().criticalRatingThreshold(), 4);
        QCOMPARE(pending, (QList<bool>{true, false}));
        // The bodies show the writes reached the server in call order, 3 then 4.
        QCOMPARE(postedBody(0).value("critical_rating_threshold").toInt(), 3);
        QCOMPARE(postedBody(1).value("critical_rating_threshold").toInt(), 4);
    }

    // With a 30 ms write limit, a held write times out: the value stays as before, the pending
    // flag clears and no reload runs yet. Once the held reply is released, its late answer
    // triggers exactly one reload, which brings the server's threshold of 5.
    void writeTimeoutLeavesValueAndReloadsOnceAfterTheLateAnswer()
    {
        start(PAuthState::authenticated, 5000ms, 30ms);
        const UserSettings before = settled();
        m_table.holdWrites = true;

        const auto written = PTestWait::settle(notifier().updateThreshold(5));
        const auto *timeout = PErrors::as<PTimeoutException>(written.error);
        QVERIFY2(timeout, qPrintable(text(written.error)));
        QCOMPARE(timeout->message(), QStringLiteral("Settings update timed out"));
        QCOMPARE(timeout->durationMs(), 30);
        QCOMPARE(currentValue(), before);
        QVERIFY(!m_container->read(settingsMutationPendingProvider));
        QCOMPARE(requests("GET"), 1);

        // Writes are no longer held before the release, so only the timed-out reply is held when
        // releaseHeld runs.
        m_table.holdWrites = false;
        m_server->releaseHeld();
        // The late answer makes the notifier read the row again: the server's threshold arrives.
        QTRY_COMPARE(requests("GET"), 2);
        QTRY_COMPARE(currentValue().criticalRatingThreshold(), 5);
        QTest::qWait(50); // a fixed wait: no second load starts in it
        QCOMPARE(requests("GET"), 2);
    }

    void lateAnswersDuringARunningWriteCauseOneReloadAfterIt()
    {
        // Short enough for the first writes to time out; the write that is running when their late
        // answers arrive gets all the time it needs, as it is held until they were handled.
        std::chrono::milliseconds writeLimit = 200ms;
        // The override reads writeLimit by reference, so changing the local variable and
        // invalidating the provider changes the limit used by later writes; retries are off so
        // failed builds are not repeated.
        m_container = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = m_supabase,
                                  .prefs = m_prefs,
                                  .authState = PAuthState::authenticated,
                                  .overrides = {settingsMutationTimeoutProvider.overrideWith(
                                      [&writeLimit](Ref &) { return writeLimit; })},
                                  .retry = noRetry().retry},
            &m_log);
        m_subscriptions.push_back(m_container->listen(settingsNotifierProvider, [](const auto &) {}));
        settled();
        m_table.holdWrites = true;
        auto first = notifier().updateThreshold(3);
        auto second = notifier().updateThreshold(4);
        auto third = notifier().updateThreshold(5);
        // Each of the three writes times out at 200 ms while its reply stays held on the server,
        // hence three held replies.
        for (auto *task : {&first, &second, &third}) {
            const auto outcome = PTestWait::settle(std::move(*task));
            QVERIFY2(PErrors::as<PTimeoutException>(outcome.error), qPrintable(text(outcome.error)));
        }
        QCOMPARE(m_server->heldReplies(), 3);

        // A fourth write starts, and the three late answers are sent before the server has even
        // read it: its own answer is held until the next release, so it is still running when the
        // late answers arrive. They wait for it, and then cause a single load.
        writeLimit = 5000ms;
        // Invalidating makes the next read of the timeout provider run the lambda again and pick
        // up 5000 ms for the fourth write.
        m_container->invalidate(settingsMutationTimeoutProvider);
        auto running = notifier().updateThreshold(6);
        m_server->releaseHeld();
        // The transport has seen four answers: the initial load and the three late writes. The
        // server has received five requests, and only the fourth write's reply is still held.
        QTRY_COMPARE(m_transport->answered().count(QStringLiteral("/rest/v1/user_settings")), 4); // the load and three writes
        QVERIFY(m_server->waitForRequests(5)); // the load and four writes
        QTRY_COMPARE(m_server->heldReplies(), 1);
        // Processing pending events gives the late answers a chance to act; there must still be
        // one GET, since they wait for the running write.
        QCoreApplication::processEvents();
        QCOMPARE(requests("GET"), 1);

        m_server->releaseHeld();
        const auto done = PTestWait::settle(std::move(running));
        QVERIFY2(!done.error, qPrintable(text(done.error)));
        // Once the running write finishes, the late answers cause a single reload, and the value
        // ends at the threshold 6 that the last write stored.
        QTRY_COMPARE(requests("GET"), 2);
        QTRY_COMPARE(currentValue().criticalRatingThreshold(), 6);
        QTest::qWait(50); // a fixed wait: no second load starts in it
        QCOMPARE(requests("GET"), 2);
    }

    // One write is on the wire and held, the second is queued behind it; signing out then replaces
    // the settings session.
    void signOutWhileAWriteIsQueued()
    {
        start(PAuthState::authenticated);
        settled();
        m_table.holdWrites = true;

        auto running = notifier().updateThreshold(3);
        auto queued = notifier().updateThreshold(4);
        QTRY_COMPARE(requests("POST"), 1);
        QVERIFY(m_container->read(settingsMutationPendingProvider));

        authNotifier().setState(PAuthState::unauthenticated);
        // The flag drops with the new session, before the writes have finished.
        QTRY_VERIFY(!m_container->read(settingsMutationPendingProvider));
        // Only the first write reached the server; the queued one was never sent.
        QCOMPARE(m_server->heldReplies(), 1);

        m_server->releaseHeld();
        const auto queuedDone = PTestWait::settle(std::move(queued));
        // The queued write fails as superseded with this user-facing text, and so does the running
        // one even though its reply arrives after the release.
        QVERIFY2(isSuperseded(queuedDone.error), qPrintable(text(queuedDone.error)));
        QCOMPARE(PErrors::text(queuedDone.error),
                 QStringLiteral("The settings session changed before the update finished."));
        const auto runningDone = PTestWait::settle(std::move(running));
        QVERIFY2(isSuperseded(runningDone.error), qPrintable(text(runningDone.error)));
        QCOMPARE(requests("POST"), 1);
        // The value is the signed-out defaults, threshold 2, not either written threshold.
        QCOMPARE(currentValue().userId(), QString());
        QCOMPARE(currentValue().criticalRatingThreshold(), 2);
        QVERIFY(!m_container->read(settingsMutationPendingProvider));
        // A superseded write is never reported.
        QCOMPARE(m_log.count(ParlivoLogger::Level::Error, QStringLiteral("SettingsNotifier.updateThreshold failed")), 0);
    }

    void writesWhileSignedOutAreSuperseded()
    {
        // Signed out, both update kinds fail as superseded at once, send nothing and leave the
        // pending flag off.
        start(PAuthState::unauthenticated);
        settled();
        const auto threshold = PTestWait::settle(notifier().updateThreshold(3));
        QVERIFY2(isSuperseded(threshold.error), qPrintable(text(threshold.error)));
        PSettingsNotificationUpdate update;
        update.emailWeeklySummary = false;
        const auto notifications = PTestWait::settle(notifier().updateNotificationSettings(update));
        QVERIFY2(isSuperseded(notifications.error), qPrintable(text(notifications.error)));
        QVERIFY(!m_container->read(settingsMutationPendingProvider));
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(currentValue().criticalRatingThreshold(), 2);
    }

    // A 500 answer to the write surfaces as a PPostgrestException, leaves the value unchanged, is
    // logged once as an error and clears the pending flag.
    void failedWriteIsReportedAndRethrown()
    {
        start(PAuthState::authenticated);
        const UserSettings before = settled();
        m_table.writeStatus = 500;
        const auto outcome = PTestWait::settle(notifier().updateThreshold(4));
        QVERIFY2(PErrors::as<PPostgrestException>(outcome.error), qPrintable(text(outcome.error)));
        QCOMPARE(currentValue(), before);
        QCOMPARE(m_log.count(ParlivoLogger::Level::Error, QStringLiteral("SettingsNotifier.updateThreshold failed")), 1);
        // POST and PATCH are summed, so the assertion accepts either verb for the single write
        // request.
        QCOMPARE(requests("POST") + requests("PATCH"), 1);
        QVERIFY(!m_container->read(settingsMutationPendingProvider));

        // The queue goes on after a failure.
        m_table.writeStatus = 200;
        const auto next = PTestWait::settle(notifier().updateThreshold(5));
        QVERIFY2(!next.error, qPrintable(text(next.error)));
        QCOMPARE(currentValue().criticalRatingThreshold(), 5);
    }

    // ---- notification settings ----------------------------------------------------------------

    void emptyUpdateSendsNothing_data()
    {
        // Rows: an update with no field set, and one whose only field is a zone made of blanks.
        QTest::addColumn<bool>("blankZone");
        QTest::newRow("no fields") << false;
        QTest::newRow("only a blank zone") << true;
    }

    void emptyUpdateSendsNothing()
    {
        QFETCH(bool, blankZone);
        start(PAuthState::authenticated);
        const UserSettings before = settled();
        PSettingsNotificationUpdate update;
        if (blankZone)
            update.timezone = QStringLiteral("  \t ");
        // Either update resolves without error, sends no POST and leaves the value and pending
        // flag untouched.
        const auto outcome = PTestWait::settle(notifier().updateNotificationSettings(update));
        QVERIFY2(!outcome.error, qPrintable(text(outcome.error)));
        QCOMPARE(requests("POST"), 0);
        QCOMPARE(currentValue(), before);
        QVERIFY(!m_container->read(settingsMutationPendingProvider));
    }

    void scheduleFieldsAreNormalised_data()
    {
        // The weekday is trimmed and lowercased, and minutes from 0 to 1439 (the last minute of
        // the day) are kept. The rows with an unknown or empty day and a time of 1440 or -1 are
        // sent as monday and 540.
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("sentWeekday");
        QTest::addColumn<int>("sentMinutes");
        QTest::newRow("capitals and blanks") << " FRIDAY " << 600 << "friday" << 600;
        QTest::newRow("mixed case") << "Sunday" << 0 << "sunday" << 0;
        QTest::newRow("last minute") << "tuesday" << 1439 << "tuesday" << 1439;
        QTest::newRow("unknown day, past midnight") << "funday" << 1440 << "monday" << 540;
        QTest::newRow("empty day, negative time") << "" << -1 << "monday" << 540;
    }

    void scheduleFieldsAreNormalised()
    {
        QFETCH(QString, weekday);
        QFETCH(int, minutes);
        QFETCH(QString, sentWeekday);
        QFETCH(int, sentMinutes);
        start(PAuthState::authenticated);
        settled();
        PSettingsNotificationUpdate update;
        update.weeklySummaryWeekday = weekday;
        update.weeklySummaryTimeMinutes = minutes;
        const auto outcome = PTestWait::settle(notifier().updateNotificationSettings(update));
        QVERIFY2(!outcome.error, qPrintable(text(outcome.error)));
        // One POST carrying the normalised values; the value afterwards mirrors what was sent.
        QCOMPARE(requests("POST"), 1);
        const QJsonObject body = postedBody(0);
        QCOMPARE(body.value("weekly_summary_weekday").toString(), sentWeekday);
        QCOMPARE(body.value("weekly_summary_time_minutes").toInt(), sentMinutes);
        QVERIFY(!body.contains("timezone")); // a real zone is stored
        QCOMPARE(currentValue().weeklySummaryWeekday(), sentWeekday);
        QCOMPARE(currentValue().weeklySummaryTimeMinutes(), sentMinutes);
    }

    void weekdayWithoutStoredZoneAlsoSendsTheDeviceZone()
    {
        // A device without a zone name at start-up: nothing is seeded, the stored zone stays empty.
        m_table.row = settingsRow(QString::fromLatin1(userId), QString());
        // The plugin reports no zone at start-up, so the bootstrap seeds nothing.
        m_timeZone->zone = QString();
        start(PAuthState::authenticated);
        QCOMPARE(settled().timezone(), QString());
        QCOMPARE(requests("POST"), 0);

        // From here the device has a zone name, which a schedule write can send.
        m_timeZone->zone = QStringLiteral("Europe/Vienna");
        // Another client changed the threshold meanwhile; only the written keys are taken over.
        m_table.answerOverrides = QJsonObject{{"critical_rating_threshold", 4}};
        PSettingsNotificationUpdate update;
        update.weeklySummaryWeekday = QStringLiteral("FRIDAY ");
        // A weekday-only update with no stored zone also writes the device zone.
        const auto outcome = PTestWait::settle(notifier().updateNotificationSettings(update));
        QVERIFY2(!outcome.error, qPrintable(text(outcome.error)));

        QCOMPARE(requests("POST"), 1);
        QJsonObject body = postedBody(0);
        QCOMPARE(body.value("weekly_summary_weekday").toString(), QStringLiteral("friday"));
        QCOMPARE(body.value("timezone").toString(), QStringLiteral("Europe/Vienna"));
        // user_id and updated_at are removed so the check sees only the written fields.
        body.remove("user_id");
        body.remove("updated_at");
        // QJsonObject::keys returns the keys sorted, so this list states that the body holds
        // exactly these two fields.
        QCOMPARE(body.keys(), (QStringList{"timezone", "weekly_summary_weekday"}));

        const UserSettings value = currentValue();
        QCOMPARE(value.weeklySummaryWeekday(), QStringLiteral("friday"));
        QCOMPARE(value.timezone(), QStringLiteral("Europe/Vienna"));
        // The override's threshold of 4 is ignored: the value keeps 2 because only written keys
        // are merged from the answer.
        QCOMPARE(value.criticalRatingThreshold(), 2);
    }

    // Only schedule fields pull in the device zone: a newsletter-only update sends no timezone
    // even though the device now has one, and the stored zone stays empty.
    void newsletterAloneAddsNoZone()
    {
        m_table.row = settingsRow(QString::fromLatin1(userId), QString());
        m_timeZone->zone = QString();
        start(PAuthState::authenticated);
        settled();
        m_timeZone->zone = QStringLiteral("Europe/Vienna");
        PSettingsNotificationUpdate update;
        update.newsletterSubscribed = true;
        const auto outcome = PTestWait::settle(notifier().updateNotificationSettings(update));
        QVERIFY2(!outcome.error, qPrintable(text(outcome.error)));
        QCOMPARE(requests("POST"), 1);
        QVERIFY(!postedBody(0).contains("timezone"));
        QCOMPARE(currentValue().newsletterSubscribed(), true);
        QCOMPARE(currentValue().timezone(), QString());
    }

    void mergeKeepsTheLaterUpdatedAt_data()
    {
        // The server's answer carries an updated_at far before or far after the loaded one.
        QTest::addColumn<QString>("serverUpdatedAt");
        QTest::addColumn<bool>("serverIsLater");
        QTest::newRow("older answer") << "2020-01-01T00:00:00.000001Z" << false;
        QTest::newRow("newer answer") << "2099-01-01T00:00:00.000002Z" << true;
    }

    void mergeKeepsTheLaterUpdatedAt()
    {
        QFETCH(QString, serverUpdatedAt);
        QFETCH(bool, serverIsLater);
        start(PAuthState::authenticated);
        const UserSettings before = settled();
        m_table.answerOverrides = QJsonObject{{"updated_at", serverUpdatedAt}};
        PSettingsNotificationUpdate update;
        update.emailCriticalAlerts = false;
        const auto outcome = PTestWait::settle(notifier().updateNotificationSettings(update));
        QVERIFY2(!outcome.error, qPrintable(text(outcome.error)));
        const UserSettings value = currentValue();
        QCOMPARE(value.emailCriticalAlerts(), false);
        // The merged value keeps whichever updated_at is later: the loaded one for the old answer,
        // the parsed server timestamp for the new one.
        QCOMPARE(value.updatedAt(), serverIsLater ? *PUtcTimestamp::parse(serverUpdatedAt) : before.updatedAt());
    }

    // ---- language ---------------------------------------------------------------------------

    void languageWhileSignedOutStaysOnTheDevice()
    {
        // Signed out, a language change is kept on the device alone: no request; "de" is stored as
        // "de-DE" in the value, the locale notifier and the app_language preference, while user id
        // and zone stay at the defaults.
        start(PAuthState::unauthenticated);
        settled();
        const auto outcome = PTestWait::settle(notifier().updateLanguage(QStringLiteral("de")));
        QVERIFY2(!outcome.error, qPrintable(text(outcome.error)));
        QCOMPARE(m_server->requestCount(), 0);
        const UserSettings value = currentValue();
        QCOMPARE(value.language(), QStringLiteral("de-DE"));
        QCOMPARE(value.userId(), QString());
        QCOMPARE(value.timezone(), QStringLiteral("Etc/UTC"));
        QCOMPARE(PLocalization::localeTag(m_container->read(localeNotifierProvider)), QStringLiteral("de-DE"));
        QCOMPARE(m_prefs->getString(QStringLiteral("app_language")), std::optional<QString>(QStringLiteral("de-DE")));
    }

    void languageDuringPasswordRecoveryIsSuperseded()
    {
        // During password recovery a language change is superseded: no request, language and
        // locale stay en-US, the pending flag stays off and nothing is logged as an error.
        start(PAuthState::passwordRecovery);
        settled();
        const auto outcome = PTestWait::settle(notifier().updateLanguage(QStringLiteral("de")));
        QVERIFY2(isSuperseded(outcome.error), qPrintable(text(outcome.error)));
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(currentValue().language(), QStringLiteral("en-US"));
        QCOMPARE(PLocalization::localeTag(m_container->read(localeNotifierProvider)), QStringLiteral("en-US"));
        QVERIFY(!m_container->read(settingsMutationPendingProvider));
        QCOMPARE(m_log.count(ParlivoLogger::Level::Error, QStringLiteral("SettingsNotifier.updateLanguage failed")), 0);
    }

    void languageWriteFailureIsReported()
    {
        // A failed language write rethrows the PostgREST error, keeps the value, leaves the locale
        // at en-US and logs one error.
        start(PAuthState::authenticated);
        const UserSettings before = settled();
        m_table.writeStatus = 500;
        const auto outcome = PTestWait::settle(notifier().updateLanguage(QStringLiteral("fr")));
        QVERIFY2(PErrors::as<PPostgrestException>(outcome.error), qPrintable(text(outcome.error)));
        QCOMPARE(currentValue(), before);
        QCOMPARE(PLocalization::localeTag(m_container->read(localeNotifierProvider)), QStringLiteral("en-US"));
        QCOMPARE(m_log.count(ParlivoLogger::Level::Error, QStringLiteral("SettingsNotifier.updateLanguage failed")), 1);
    }

private:
    // User id used for the stored session and for every scripted settings row.
    static constexpr const char *userId = "11111111-1111-4111-8111-111111111111";

    // Both limits default to 5000 ms unless a test passes shorter ones.
    void start(PAuthState state, std::chrono::milliseconds bootstrapTimeout = 5000ms,
               std::chrono::milliseconds mutationTimeout = 5000ms)
    {
        // Each call replaces the container, so a test that starts again works on a new provider
        // tree.
        m_container = makeContainer(m_log, m_supabase, m_prefs, state, bootstrapTimeout, mutationTimeout);
        // As a settings page does: the value is watched, so it follows the auth state at once.
        m_subscriptions.push_back(m_container->listen(settingsNotifierProvider, [](const auto &) {}));
    }

    UserSettings settled() { return PSettingsTest::settledSettings(*m_container); }

    UserSettings currentValue() const
    {
        const auto value = m_container->read(settingsNotifierProvider);
        // While the provider has no value (loading or failed) this falls back to defaults built
        // with a placeholder, so polling loops always get an object to compare.
        return value.value().value_or(SettingsNotifier::defaultSettings(QStringLiteral("<none>")));
    }

    SettingsNotifier &notifier() { return m_container->notifier(settingsNotifierProvider); }
    AuthNotifier &authNotifier() { return m_container->notifier(authNotifierProvider); }

    // Counts recorded requests with the given method to the settings table path only; requests to
    // other paths are ignored.
    int requests(const QByteArray &method) const
    {
        int count = 0;
        for (const PRecordedRequest &request : m_server->requests())
            count += request.method == method && request.path == QLatin1String("/rest/v1/user_settings") ? 1 : 0;
        return count;
    }

    // Returns the JSON body of the index-th POST in recorded order, counting POSTs to any path, or
    // an empty object if there are fewer.
    QJsonObject postedBody(int index) const
    {
        int seen = 0;
        for (const PRecordedRequest &request : m_server->requests()) {
            if (request.method != "POST")
                continue;
            if (seen++ == index)
                return request.json().object();
        }
        return {};
    }

    PTestLog m_log;
    std::unique_ptr<PScriptedHttpServer> m_server;
    // Made with the test object and shared with the transport factory, so it outlives each
    // container and init clears it in place.
    std::shared_ptr<PRecordingTransport> m_transport = std::make_shared<PRecordingTransport>();
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::shared_ptr<PTestTimeZonePlugin> m_timeZone;
    // Replaced and installed on the server in each init; tests change its fields before calling
    // start.
    ScriptedSettingsTable m_table;
    std::unique_ptr<PTestContainer> m_container;
    // Keeps listeners alive; cleared before the container is reset in cleanup.
    std::vector<ProviderSubscription> m_subscriptions;
};

P_TEST_MAIN(TestSettingsNotifierSessions)
#include "test_settings_notifier_sessions.moc"
