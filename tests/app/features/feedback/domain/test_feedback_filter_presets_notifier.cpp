/*
 * Tests the notifier that keeps the current restaurant's saved filters, using a
 * PScriptedHttpServer whose GET, POST and DELETE routes read and write the in-memory m_rows. init
 * gives every test a fresh server, signed-in data source, prefs and routes. A test then calls
 * makeContainer with a restaurant and, if needed, a load time-out, and drives the notifier through
 * notifier() and currentList(). The member switches (failed reads, read delay, held inserts,
 * refused deletes) shape the next replies, and cleanup takes the pieces down in dependency order.
 */
#include "app/features/feedback/domain/feedback_providers.h"

#include "app/features/feedback/feedback_test_support.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"

#include <QTest>

using namespace PFeedbackTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

QJsonObject presetRow(const QString &id, const QString &restaurantId, const QString &name, int second)
{
    // The seconds field is zero-padded to two digits, so 3 gives "10:00:03" and 13 gives
    // "10:00:13"; each row's timestamps differ only by this value.
    const QString time = u"2026-02-01T10:00:%1.000001Z"_s.arg(second, 2, 10, QLatin1Char('0'));
    return QJsonObject{{"id", id}, {"restaurant_id", restaurantId}, {"name", name},
                       {"filters", FeedbackFiltersState().toPresetJson()}, {"created_at", time}, {"updated_at", time}};
}

QStringList namesOf(const QList<FeedbackFilterPreset> &presets)
{
    QStringList names;
    for (const FeedbackFilterPreset &preset : presets)
        names.append(preset.name());
    return names;
}

// The restaurant a request names in its restaurant_id filter ("eq.<id>").
QString restaurantOf(const PRecordedRequest &request)
{
    // "eq.r-1" gives "r-1"; a request without the item gives an empty string, which matches no
    // fixture row.
    return request.query.queryItemValue(u"restaurant_id"_s).mid(3);
}

} // namespace

// The saved filters of the current restaurant against a scripted backend that keeps rows in memory:
// loading with its time-out, saving and deleting, writes that find the owner in another restaurant,
// and writes after a failed load (which reload rather than show a partial list).
class TestFeedbackFilterPresetsNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // serveTable must run after m_server is built, because its routes are registered on that
    // server.
    void init()
    {
        m_log.entries.clear();
        m_rows.clear();
        m_nextId = 1;
        m_readDelayMs = 0;
        m_insertHeld = false;
        m_server = std::make_unique<PScriptedHttpServer>();
        m_supabase = makeSignedInDataSource(m_server->url(), u"user-1"_s, m_log.logger);
        m_prefs = makePrefs(m_log.logger);
        serveTable();
    }

    // The subscription goes before the container it listens to, and the data source is disposed
    // and settled while the server it talks to still exists.
    void cleanup()
    {
        m_subscription.reset();
        m_container.reset();
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        m_server.reset();
    }

    void providerDefaults()
    {
        QVERIFY(feedbackFilterPresetsNotifierProvider.retry().usesContainerDefault());
        QVERIFY(!feedbackFilterPresetsNotifierProvider.isAutoDispose());
        ProviderContainer container;
        // This default matches makeContainer's default time-out.
        QCOMPARE(container.read(feedbackFilterPresetLoadTimeoutProvider), 10000ms);
    }

    void savesTrimmedNamesAndDeletes()
    {
        // Row p-x belongs to r-2, so the r-1 load filters it out and only Lunch is listed.
        m_rows << presetRow(u"p-0"_s, u"r-1"_s, u"Lunch"_s, 0) << presetRow(u"p-x"_s, u"r-2"_s, u"Other"_s, 1);
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(loaded, m_container->future(feedbackFilterPresetsNotifierProvider));
        QCOMPARE(namesOf(loaded), QStringList{u"Lunch"_s});

        // A name that is only white space yields an empty optional rather than a preset.
        FB_AWAIT(blank, notifier().savePreset(u" \t "_s, {}));
        QVERIFY(!blank);
        const FeedbackFiltersState issues{.polarity = FeedbackPolarityScope::issueEvidence};
        FB_AWAIT(saved, notifier().savePreset(u"  Issues  "_s, issues));
        QVERIFY(saved);
        QCOMPARE(saved->name(), u"Issues"_s);
        QCOMPARE(saved->filters(), issues);
        // The POST body holds exactly the restaurant, the trimmed name and the filters' preset
        // object; the server adds id and timestamps.
        QCOMPARE(m_server->lastRequest().json().object(),
                 (QJsonObject{{"restaurant_id", "r-1"}, {"name", "Issues"}, {"filters", issues.toPresetJson()}}));
        QCOMPARE(namesOf(currentList()), (QStringList{u"Lunch"_s, u"Issues"_s}));

        FB_AWAIT_DONE(notifier().deletePreset(currentList().first()));
        QCOMPARE(namesOf(currentList()), QStringList{u"Issues"_s});
        // Two fixture rows, plus Issues, minus Lunch: Other (r-2) and Issues remain.
        QCOMPARE(m_rows.size(), 2);
        // Appended and removed locally: one load only.
        const QList<PRecordedRequest> all = m_server->requests();
        QCOMPARE(std::count_if(all.begin(), all.end(),
                               [](const PRecordedRequest &request) { return request.method == "GET" && request.path == presetsPath; }),
                 1);
    }

    void deletingAPresetTheServerNoLongerHasRemovesIt()
    {
        m_rows << presetRow(u"p-0"_s, u"r-1"_s, u"Lunch"_s, 0);
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(loaded, m_container->future(feedbackFilterPresetsNotifierProvider));
        // DELETE now finds no row and answers with an empty array, yet the notifier still drops
        // the preset from its list.
        m_rows.clear();
        FB_AWAIT_DONE(notifier().deletePreset(loaded.first()));
        QVERIFY(currentList().isEmpty());
    }

    void aRefusedDeleteIsReportedAndKeepsTheList()
    {
        m_rows << presetRow(u"p-0"_s, u"r-1"_s, u"Locked"_s, 0);
        // DELETE again answers with an empty array; unlike the previous test the row is still in
        // m_rows, which the GET route can report through its id filter.
        m_refuseDelete = true;
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(loaded, m_container->future(feedbackFilterPresetsNotifierProvider));
        const auto settled = PTestWait::settle(notifier().deletePreset(loaded.first()));
        m_refuseDelete = false;
        QVERIFY2(PErrors::as<PGeneralException>(settled.error), describe(settled.error).constData());
        QCOMPARE(currentList(), loaded);
        // Exactly one error line is logged for the failed delete.
        QCOMPARE(m_log.countStartingWith(ParlivoLogger::Level::Error,
                                         u"FeedbackFilterPresetsNotifier.deletePreset failed"_s),
                 1);
    }

    void aPresetOfAnotherRestaurantIsNotSent()
    {
        m_rows << presetRow(u"p-0"_s, u"r-1"_s, u"Lunch"_s, 0);
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(loaded, m_container->future(feedbackFilterPresetsNotifierProvider));
        // The delete of a preset owned by r-2 must send no request at all and still finish without
        // error.
        const int requests = m_server->requestCount();
        const FeedbackFilterPreset foreign = FeedbackFilterPreset::fromJson(presetRow(u"p-x"_s, u"r-2"_s, u"X"_s, 3));
        FB_AWAIT_DONE(notifier().deletePreset(foreign));
        QCOMPARE(m_server->requestCount(), requests);
        QCOMPARE(currentList(), loaded);
    }

    void aSaveFinishingInAnotherRestaurantLeavesItsListAlone()
    {
        m_rows << presetRow(u"p-b"_s, u"r-2"_s, u"Bar"_s, 0);
        // The POST reply is held until releaseHeld, so the save is still running when the
        // restaurant changes.
        m_insertHeld = true;
        makeContainer(restaurant(u"r-1"_s));
        FB_AWAIT(loaded, m_container->future(feedbackFilterPresetsNotifierProvider));
        QCoro::Task<std::optional<FeedbackFilterPreset>> saving = notifier().savePreset(u"Late"_s, {});
        // Two requests: the initial GET and the held POST.
        QVERIFY(m_server->waitForRequests(2));
        setRestaurant(restaurant(u"r-2"_s));
        FB_AWAIT(second, m_container->future(feedbackFilterPresetsNotifierProvider));
        QCOMPARE(namesOf(second), QStringList{u"Bar"_s});
        m_server->releaseHeld();
        // The save itself succeeds and reports the preset of r-1, where it was made.
        FB_AWAIT(saved, std::move(saving));
        QVERIFY(saved);
        QCOMPARE(saved->restaurantId(), u"r-1"_s);
        QTest::qWait(50); // a fixed wait: the late save changes no list in it
        QCOMPARE(namesOf(currentList()), QStringList{u"Bar"_s});
    }

    void aZeroTimeOutFailsAtOnce()
    {
        // With a zero time-out the loader must never be called; qFail marks the test as failed if
        // it runs.
        const auto settled = PTestWait::settle(loadFeedbackFilterPresetsWithTimeout(
            []() -> QCoro::Task<QList<FeedbackFilterPreset>> {
                QTest::qFail("the load must not start", __FILE__, __LINE__);
                co_return QList<FeedbackFilterPreset>();
            },
            0ms));
        const PTimeoutException *timeout = PErrors::as<PTimeoutException>(settled.error);
        QVERIFY2(timeout, describe(settled.error).constData());
        QCOMPARE(timeout->message(), u"Saved filter loading timed out"_s);
    }

    void aSaveAfterATimedOutLoadReloadsTheWholeList()
    {
        m_rows << presetRow(u"p-0"_s, u"r-1"_s, u"Lunch"_s, 0) << presetRow(u"p-1"_s, u"r-1"_s, u"Dinner"_s, 1);
        // The route resets the delay after one reply, so only the first GET is slow; 1000 ms
        // outlasts the 200 ms time-out.
        m_readDelayMs = 1000; // the first load outlasts the time-out; later ones answer at once
        makeContainer(restaurant(u"r-1"_s), 200ms);
        const auto failed = PTestWait::settle(m_container->future(feedbackFilterPresetsNotifierProvider));
        QVERIFY2(PErrors::as<PTimeoutException>(failed.error), describe(failed.error).constData());
        m_readDelayMs = 0;

        FB_AWAIT(saved, notifier().savePreset(u"Brunch"_s, {}));
        QVERIFY(saved);
        // Not [Brunch] alone: the list is read again and holds every saved filter.
        QTRY_COMPARE(namesOf(currentList()), (QStringList{u"Lunch"_s, u"Dinner"_s, u"Brunch"_s}));
    }

    void aDeleteAfterAFailedLoadReloadsTheWholeList()
    {
        m_rows << presetRow(u"p-0"_s, u"r-1"_s, u"Lunch"_s, 0) << presetRow(u"p-1"_s, u"r-1"_s, u"Dinner"_s, 1);
        // The first GET answers 503, so the load fails; the route counts this down to zero.
        m_failReads = 1;
        makeContainer(restaurant(u"r-1"_s));
        const auto failed = PTestWait::settle(m_container->future(feedbackFilterPresetsNotifierProvider));
        QVERIFY(failed.error);
        // The preset is built from the stored Lunch row, since the failed load gave no list to
        // take it from.
        FB_AWAIT_DONE(notifier().deletePreset(FeedbackFilterPreset::fromJson(m_rows.first())));
        QTRY_COMPARE(namesOf(currentList()), QStringList{u"Dinner"_s});
    }

    void savingAfterAnotherLoadFailureFailsWithIt()
    {
        // The 503 reply surfaces as a PPostgrestException, a failure of another kind than the
        // time-out.
        m_failReads = 1;
        makeContainer(restaurant(u"r-1"_s));
        const auto failed = PTestWait::settle(m_container->future(feedbackFilterPresetsNotifierProvider));
        QVERIFY(failed.error);
        const auto saving = PTestWait::settle(notifier().savePreset(u"Brunch"_s, {}));
        QVERIFY2(PErrors::as<PPostgrestException>(saving.error), describe(saving.error).constData());
        // No POST reached the route, since the route would have appended a row.
        QVERIFY(m_rows.isEmpty());
        QCOMPARE(m_log.countStartingWith(ParlivoLogger::Level::Error, u"FeedbackFilterPresetsNotifier.savePreset failed"_s),
                 1);
    }

private:
    // A table of saved filters in memory behind GET, POST and DELETE, with switches for failures.
    void serveTable()
    {
        // Rows are returned only for the request's restaurant and, when an id filter is present,
        // only for that id.
        m_server->route("GET", presetsPath, [this](const PRecordedRequest &request) {
            if (m_failReads > 0) {
                --m_failReads;
                // While m_failReads is positive each GET fails once with a PostgREST-shaped error
                // body.
                return PScriptedReply::json(503, R"({"code":"57P01","message":"terminating","details":null,"hint":null})");
            }
            QJsonArray rows;
            for (const QJsonObject &row : std::as_const(m_rows)) {
                if (row.value("restaurant_id").toString() == restaurantOf(request)
                    && (!request.query.hasQueryItem(u"id"_s)
                        || u"eq."_s + row.value("id").toString() == request.query.queryItemValue(u"id"_s)))
                    rows.append(row);
            }
            PScriptedReply reply = PScriptedReply::json(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
            // The delay applies to this reply only; later reads answer at once.
            reply.headerDelayMs = m_readDelayMs;
            m_readDelayMs = 0;
            return reply;
        });
        m_server->route("POST", presetsPath, [this](const PRecordedRequest &request) {
            const QJsonObject body = request.json().object();
            // New rows get ids p-new-1, p-new-2, ... and seconds 11, 12, ..., after the fixture
            // rows' 0 to 3.
            QJsonObject row = presetRow(u"p-new-%1"_s.arg(m_nextId), body.value("restaurant_id").toString(),
                                        body.value("name").toString(), 10 + m_nextId);
            ++m_nextId;
            // presetRow puts default filters in; the stored row keeps the filters that were sent.
            row["filters"] = body.value("filters");
            m_rows.append(row);
            PScriptedReply reply = PScriptedReply::json(201, QJsonDocument(row).toJson(QJsonDocument::Compact));
            reply.holdUntilReleased = m_insertHeld;
            return reply;
        });
        m_server->route("DELETE", presetsPath, [this](const PRecordedRequest &request) {
            QJsonArray deleted;
            if (!m_refuseDelete) {
                const QString id = request.query.queryItemValue(u"id"_s).mid(3);
                // The loop runs backwards so removeAt does not shift rows that have not been
                // checked yet.
                for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
                    if (m_rows.at(i).value("id").toString() == id && m_rows.at(i).value("restaurant_id").toString() == restaurantOf(request)) {
                        deleted.append(QJsonObject{{"id", id}});
                        m_rows.removeAt(i);
                    }
                }
            }
            // The reply lists the ids removed; it is empty when deletes are refused or nothing
            // matched.
            return PScriptedReply::json(200, QJsonDocument(deleted).toJson(QJsonDocument::Compact));
        });
    }

    void makeContainer(const std::optional<RestaurantModel> &current, std::chrono::milliseconds timeout = 10000ms)
    {
        std::vector<ProviderOverride> overrides = settableRestaurantOverrides(m_log.logger, m_supabase, m_prefs, current);
        overrides.push_back(feedbackFilterPresetLoadTimeoutProvider.overrideWithValue(timeout));
        ProviderContainerOptions options;
        // The retry callback always answers no delay, so a failed load stays failed instead of
        // being retried.
        options.retry = [](int, const std::exception_ptr &) { return std::optional<std::chrono::milliseconds>(); };
        m_container = std::make_unique<ProviderContainer>(std::move(overrides), options);
        // The listener keeps a subscription on the notifier for the whole test; its callback
        // ignores updates.
        m_subscription = std::make_unique<ProviderSubscription>(m_container->listen(
            feedbackFilterPresetsNotifierProvider, [](const AsyncValue<QList<FeedbackFilterPreset>> &) {}));
    }

    void setRestaurant(const std::optional<RestaurantModel> &current)
    {
        // Replacing the restaurant state makes the notifier load the new restaurant's list, as the
        // restaurant-switch test shows.
        m_container->notifier(restaurantNotifierProvider)
            .setState(AsyncValue<std::optional<RestaurantModel>>::data(current));
    }

    FeedbackFilterPresetsNotifier &notifier() { return m_container->notifier(feedbackFilterPresetsNotifierProvider); }

    QList<FeedbackFilterPreset> currentList()
    {
        const auto state = m_container->read(feedbackFilterPresetsNotifierProvider);
        // Loading and error states read as an empty list, so QTRY_COMPARE keeps polling through a
        // reload.
        return state.hasValue() && !state.isLoading() && !state.hasError() ? *state.value()
                                                                             : QList<FeedbackFilterPreset>();
    }

    LogCapture m_log;
    // Stored preset rows for every restaurant, read and changed by the routes.
    QList<QJsonObject> m_rows;
    int m_nextId = 1;
    int m_readDelayMs = 0;
    int m_failReads = 0;
    bool m_insertHeld = false;
    bool m_refuseDelete = false;
    std::unique_ptr<PScriptedHttpServer> m_server;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<ProviderSubscription> m_subscription;
    std::unique_ptr<ProviderContainer> m_container;
};

P_TEST_GUILESS_MAIN(TestFeedbackFilterPresetsNotifier)
#include "test_feedback_filter_presets_notifier.moc"
