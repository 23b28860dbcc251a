/*
 * Tests the AI insights repository against a running local backend: listing a week's summaries,
 * reading one by id, counting a period's feedback, deleting a summary and triggering weekly
 * generation through a scripted edge function. The backend is started once and shared by every
 * test. Each test makes its own owner and restaurant, so rows seeded by earlier tests never show
 * up in its reads. Rows are seeded through the backend helpers and read back only through the
 * repository. Failures are checked by their error type and their exact message.
 */
#include "app/features/insights/insights_local_backend.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimeZone>

using namespace PInsightsTest;
using namespace Qt::Literals::StringLiterals;
using Level = ParlivoLogger::Level;

// The summaries, the period's feedback count and the trigger of the AI insights against the local
// backend's PostgreSQL and its scripted edge function.
class TestAIInsightsRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // If the backend cannot start, the server's error text is printed and, since this is
    // initTestCase, no test of the class runs.
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.server->errorString()));
    }

    // Runs before every test: the log is emptied so a warning checked later was written by that
    // test, and a new repository is made on the shared client.
    void init()
    {
        m_backend.log.entries.clear();
        m_repository = std::make_unique<PAIInsightsRepository>(m_backend.supabase, m_backend.log.logger);
    }

    // The repository is released before the backend whose client it was made with is stopped.
    void cleanupTestCase()
    {
        m_repository.reset();
        m_backend.stop();
    }

    void listsTheRunningWeekFirstThenTenWeeklyOnes()
    {
        // An empty id means the backend refused the new owner or restaurant, and every later check
        // would then test nothing.
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const QDate running(2026, 12, 14);
        QJsonArray rows;
        // Twelve weekly summaries, from 2026-12-07 back to 2026-09-21, which is two more than the
        // list keeps.
        for (int week = 1; week <= 12; ++week)
            rows.append(summaryRow(restaurantId, u"weekly"_s, running.addDays(-7 * week)));
        const QStringList weeklyIds = m_backend.insertSummaries(rows);
        QCOMPARE(weeklyIds.size(), 12);
        // Two running-week summaries for 2026-12-14 that differ only in created_at, plus one for
        // the week before, which must not take the running week's place.
        const QStringList currentIds = m_backend.insertSummaries(
            {summaryRow(restaurantId, u"current_weekly"_s, running, u"2026-12-15T08:00:00Z"_s),
             summaryRow(restaurantId, u"current_weekly"_s, running, u"2026-12-15T09:00:00Z"_s),
             summaryRow(restaurantId, u"current_weekly"_s, running.addDays(-7), u"2026-12-08T09:00:00Z"_s)});
        QCOMPARE(currentIds.size(), 3);

        QR_AWAIT(listed, m_repository->getInsightSummaries(restaurantId, u"2026-12-14"_s));
        // The newest running-week summary, then the latest ten weeks.
        QCOMPARE(listed.size(), 11);
        // The 09:00 row wins over the 08:00 one, so the latest creation decides among summaries of
        // the same running week.
        QCOMPARE(listed.first().id(), currentIds.at(1));
        // Entry i starts i weeks before the running week, newest first; weeks 11 and 12 are left
        // out.
        for (qsizetype i = 1; i < listed.size(); ++i) {
            QCOMPARE(listed.at(i).periodType(), u"weekly"_s);
            QCOMPARE(listed.at(i).periodStart(), running.addDays(-7 * i));
        }
        // An earlier running-week summary is never listed, but found by its id.
        QVERIFY(!idsOf(listed).contains(currentIds.at(2)));
        QR_AWAIT(earlier, m_repository->getWeeklySummaryById(restaurantId, currentIds.at(2)));
        QVERIFY(earlier);
        QCOMPARE(earlier->periodStart(), running.addDays(-7));
        // No summary exists for the week of 2026-12-21, and that reads as an empty result, not as
        // a failure.
        QR_AWAIT(none, m_repository->getCurrentWeeklySummary(restaurantId, u"2026-12-21"_s));
        QVERIFY(!none);
        // An id that names no row also reads as empty.
        QR_AWAIT(unknown, m_repository->getWeeklySummaryById(restaurantId, u"00000000-0000-4000-8000-000000000000"_s));
        QVERIFY(!unknown);
    }

    void feedbackOfAPeriodIsCountedExactly()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        QJsonArray rows;
        // Seven rows placed around the period's ends in microsecond steps: five fall inside (both
        // exact ends, one microsecond after the start, a midday, one microsecond before the end)
        // and two lie one microsecond outside.
        for (const QString &time : {u"2026-12-14T09:00:00Z"_s, u"2026-12-14T09:00:00.000001Z"_s, u"2026-12-15T12:00:00Z"_s,
                                    u"2026-12-16T11:59:59.999999Z"_s, u"2026-12-16T12:00:00Z"_s,
                                    u"2026-12-14T08:59:59.999999Z"_s, u"2026-12-16T12:00:00.000001Z"_s})
            rows.append(QJsonObject{{u"restaurant_id"_s, restaurantId}, {u"rating"_s, 4}, {u"created_at"_s, time}});
        QCOMPARE(m_backend.server->insertFeedback(rows).status, 201);
        // More rows than one answer of the backend holds (1 000): counting returned rows would cut them.
        const QJsonObject generate{{u"restaurantId"_s, restaurantId}, {u"count"_s, 1000},
                                   {u"since"_s, u"2026-12-14T10:00:00Z"_s}, {u"until"_s, u"2026-12-16T10:00:00Z"_s}};
        QCOMPARE(m_backend.server->generateFeedback(generate).status, 201);
        // The start and the end are given in different zones, so the count has to compare instants
        // rather than wall-clock times.
        const QDateTime start(QDate(2026, 12, 14), QTime(10, 0), QTimeZone(3600)); // 09:00 UTC
        const QDateTime end(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());
        QR_AWAIT(count, m_repository->getFeedbackCountInPeriod(restaurantId, start, end));
        // The 1000 generated rows all lie inside the period, and 5 of the 7 hand-made rows do as
        // well.
        QCOMPARE(count, qint64(1005)); // both ends inclusive
    }

    void deletingASummary()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const QStringList ids = m_backend.insertSummaries({summaryRow(restaurantId, u"weekly"_s, QDate(2026, 12, 7))});
        QCOMPARE(ids.size(), 1);
        // Deleting the only summary succeeds, and afterwards its id reads as absent.
        QR_AWAIT_DONE(m_repository->deleteSummary(restaurantId, ids.first()));
        QR_AWAIT(gone, m_repository->getWeeklySummaryById(restaurantId, ids.first()));
        QVERIFY(!gone);

        // Already deleted, or another owner's: nothing went, and that is a failure.
        const QString otherRestaurant = m_backend.newOwnerWithRestaurant();
        // The repository now acts for the owner just made. This row belongs to the first
        // restaurant, so deleting it below is another owner's attempt.
        const QStringList others =
            m_backend.insertSummaries({summaryRow(restaurantId, u"weekly"_s, QDate(2026, 11, 30))});
        QCOMPARE(others.size(), 1);
        // Three deletes that must fail: an id already gone, the first restaurant's row asked for
        // under the other owner, and a gone id under the other restaurant.
        for (const auto &[restaurant, id] : {std::pair{restaurantId, ids.first()}, std::pair{restaurantId, others.first()},
                                             std::pair{otherRestaurant, ids.first()}}) {
            // Emptied for each case, so the warning found belongs to that one delete.
            m_backend.log.entries.clear();
            const auto again = PTestWait::settle(m_repository->deleteSummary(restaurant, id));
            QVERIFY2(PErrors::as<PStateError>(again.error), describe(again.error).constData());
            QCOMPARE(PErrors::as<PStateError>(again.error)->message(), u"Summary could not be deleted."_s);
            QVERIFY(m_backend.log.contains(Level::Warning,
                                           u"PAIInsightsRepository.deleteSummary: no rows deleted for summaryId="_s + id));
        }
        // The other owner's attempt left the row alone.
        QCOMPARE(m_backend.server->superuserSql(u"do $$ begin if (select count(*) from public.ai_summaries where id = '%1') "
                                                u"<> 1 then raise exception 'summary gone'; end if; end $$"_s.arg(others.first())),
                 QString());
    }

    // A scripted answer without a status is read as a 200. Counts that are missing read as 0, a
    // result with no reason is passed over, and a generatedCount of 1.9 is cut to 1.
    void triggerAnswers_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("upToDate");
        QTest::addColumn<bool>("noFeedback");
        QTest::addColumn<int>("generated");
        // Up to date only when nothing was generated or failed and a result says
        // already_generated; the next row shows that one failure is enough to deny it.
        QTest::newRow("already generated")
            << QJsonObject{{u"body"_s, QJsonObject{{u"generatedCount"_s, 0}, {u"failedCount"_s, 0},
                                                   {u"results"_s, QJsonArray{QJsonObject{{u"reason"_s, u"already_generated"_s}}}}}}}
            << true << false << 0;
        QTest::newRow("a failure is not up to date")
            << QJsonObject{{u"body"_s, QJsonObject{{u"generatedCount"_s, 0}, {u"failedCount"_s, 1},
                                                   {u"results"_s, QJsonArray{QJsonObject{{u"reason"_s, u"already_generated"_s}}}}}}}
            << false << false << 0;
        QTest::newRow("no feedback, results without reasons")
            << QJsonObject{{u"body"_s, QJsonObject{{u"results"_s, QJsonArray{QJsonObject{}, QJsonObject{{u"reason"_s, u"no_feedback_in_period"_s}}}}}}}
            << false << true << 0;
        QTest::newRow("generated, results missing")
            << QJsonObject{{u"body"_s, QJsonObject{{u"generatedCount"_s, 1.9}, {u"success"_s, true}}}} << false << false << 1;
    }
    void triggerAnswers()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, upToDate);
        QFETCH(bool, noFeedback);
        QFETCH(int, generated);
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        // Scripting answers 201 once the answer is stored, and the next call to the function uses
        // it up.
        QCOMPARE(m_backend.server->scriptFunction(u"summary-generate-weekly-trigger"_s, answer).status, 201);
        QR_AWAIT(result, m_repository->triggerWeeklySummaryGeneration(restaurantId));
        QCOMPARE(result.isAlreadyUpToDate(), upToDate);
        QCOMPARE(result.hadNoEligibleFeedback(), noFeedback);
        QCOMPARE(result.generatedCount, generated);
    }

    // A status other than 200 fails with the body as text after the fixed prefix: an empty body
    // leaves the prefix alone and an object body is written out as {}. A 200 whose body is no
    // object, or whose reason has the wrong kind, fails with a message naming the function and the
    // field.
    void triggerFailures_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("500 with a text") << QJsonObject{{u"status"_s, 500}, {u"body"_s, u"generator down"_s}}
                                         << u"Failed to trigger weekly summary generation: generator down"_s;
        QTest::newRow("503 with an empty body") << QJsonObject{{u"status"_s, 503}, {u"body"_s, u""_s}}
                                                << u"Failed to trigger weekly summary generation: "_s;
        QTest::newRow("202 is not 200") << QJsonObject{{u"status"_s, 202}, {u"body"_s, QJsonObject{}}}
                                        << u"Failed to trigger weekly summary generation: {}"_s;
        QTest::newRow("200 with a list") << QJsonObject{{u"body"_s, QJsonArray{}}}
                                         << u"summary-generate-weekly-trigger: the answer is not a JSON object"_s;
        QTest::newRow("200 with a reason of another type")
            << QJsonObject{{u"body"_s, QJsonObject{{u"results"_s, QJsonArray{QJsonObject{{u"reason"_s, 3}}}}}}}
            << u"summary-generate-weekly-trigger.results.reason: expected text or null, got number"_s;
    }
    void triggerFailures()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, message);
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        QCOMPARE(m_backend.server->scriptFunction(u"summary-generate-weekly-trigger"_s, answer).status, 201);
        const auto settled = PTestWait::settle(m_repository->triggerWeeklySummaryGeneration(restaurantId));
        const auto *failure = PErrors::as<PException>(settled.error);
        QVERIFY2(failure, describe(settled.error).constData());
        QCOMPARE(failure->message(), message);
    }

    void triggerWithoutASessionSendsNothing()
    {
        const QString restaurantId = m_backend.newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        // Signing out first leaves the repository with no session when the trigger is called.
        QR_AWAIT_DONE(m_backend.supabase->auth().signOut());
        // A scripted answer would be used up by a request that went out.
        QCOMPARE(m_backend.server->scriptFunction(u"summary-generate-weekly-trigger"_s,
                                                  QJsonObject{{u"status"_s, 500}, {u"body"_s, u"sent"_s}})
                     .status,
                 201);
        // The session is checked before anything is sent, so the call fails with a state error and
        // the scripted 500 stays unused.
        const auto settled = PTestWait::settle(m_repository->triggerWeeklySummaryGeneration(restaurantId));
        QVERIFY2(PErrors::as<PStateError>(settled.error), describe(settled.error).constData());
        QCOMPARE(PErrors::as<PStateError>(settled.error)->message(),
                 u"No valid Supabase session available for AI backfill trigger"_s);
        // The scripted answer is still waiting: the next signed-in call gets it.
        QVERIFY(!m_backend.newOwnerWithRestaurant().isEmpty());
        // A new owner is now signed in. The call still goes out for the earlier restaurant's id,
        // and it receives the waiting 500, which shows the first call sent nothing.
        const auto next = PTestWait::settle(m_repository->triggerWeeklySummaryGeneration(restaurantId));
        QVERIFY(PErrors::as<PException>(next.error));
        QCOMPARE(PErrors::as<PException>(next.error)->message(), u"Failed to trigger weekly summary generation: sent"_s);
    }

private:
    // Started in initTestCase, shared by all tests and stopped in cleanupTestCase.
    Backend m_backend;
    // Made again before each test in init.
    std::unique_ptr<PAIInsightsRepository> m_repository;
};

P_TEST_GUILESS_MAIN(TestAIInsightsRepository)
#include "test_ai_insights_repository.moc"
