/*
 * Gives the insights repository answers the real backend never sends, through a scripted HTTP
 * server, and checks the failure each answer ends in and that the next good answer still reads.
 * The data function builds rows of operation, scripted reply, expected failure name and expected
 * value. The test routes the broken reply to the one request under test, with good answers for the
 * operation's other requests, and runs the operation. It then routes only good answers and runs
 * the operation again. run turns each operation's result into a short text, so success and failure
 * both compare as strings.
 */
#include "app/data/supabase_data_source.h"
#include "app/features/insights/data/ai_insights_repository.h"

#include "support/malformed_answers.h"
#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_log.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using PMalformedAnswers::Outcome;

namespace {

using PMalformedAnswers::list;
using PMalformedAnswers::userId;
using PMalformedAnswers::withColumn;

// The list reads and the delete both go to this path; the GET route tells the running week's read
// from the weekly one by its period_type query.
const QString summariesPath = u"/rest/v1/ai_summaries"_s;
const QString triggerPath = u"/functions/v1/summary-generate-weekly-trigger"_s;
// The week every list call asks for, and the period_start of every row summaryRow builds.
const QString weekStart = u"2026-03-02"_s;

// A sound summary row of restaurant r1 in which only id and period_type vary, so a good list reads
// as two summaries with the same text, "Guests liked the food.".
QByteArray summaryRow(const QString &id, const QString &periodType)
{
    return QJsonDocument(
               QJsonObject{{u"id"_s, id}, {u"restaurant_id"_s, u"r1"_s}, {u"period_type"_s, periodType},
                           {u"period_start"_s, weekStart}, {u"period_end"_s, u"2026-03-09"_s},
                           {u"summary_text"_s, u"Guests liked the food."_s},
                           {u"topics"_s, QJsonArray{QJsonObject{{u"label"_s, u"Pasta"_s}, {u"mention_count"_s, 3}}}},
                           {u"highlights"_s, QJsonArray{}}, {u"avg_rating"_s, 4.5}, {u"feedback_count"_s, 12},
                           {u"created_at"_s, u"2026-03-04T08:00:00Z"_s}})
        .toJson(QJsonDocument::Compact);
}

QByteArray currentRow()
{
    return summaryRow(u"s-now"_s, u"current_weekly"_s);
}

QByteArray weeklyRow()
{
    return summaryRow(u"s-w1"_s, u"weekly"_s);
}

// A row with one column replaced by `value`.
QByteArray rowWithValue(const QByteArray &row, const QString &key, const QJsonValue &value)
{
    QJsonObject object = QJsonDocument::fromJson(row).object();
    object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A trigger answer with nothing to do: zero counts and one already_generated result, which run
// writes as "generated 0, failed 0, up to date: yes, no feedback: no".
QByteArray goodTrigger()
{
    return R"({"success":true,"results":[{"reason":"already_generated"}],"generatedCount":0,"failedCount":0,"skippedCount":1})";
}

// The answer to a count: no body, the total in Content-Range.
PScriptedReply countAnswer(const QByteArray &contentRange)
{
    return PScriptedReply::json(200, {}, {{"Content-Range", contentRange}});
}

// Names s-w1, the id run deletes. An answer that names another id, such as s-w2, counts as nothing
// deleted and ends in a StateError.
QByteArray deletedRow()
{
    return QJsonDocument(QJsonObject{{u"id"_s, u"s-w1"_s}}).toJson(QJsonDocument::Compact);
}

} // namespace

// Answers the local backend never gives, through a scripted server: the insights list (its read of
// the running week's summary, then of the weekly ones), the request to summarise the running week,
// the count of a period's feedback and the deletion of a summary each end in a failure the insights
// page shows (never a list made of the rows that happened to read, never a result or a count made of
// half an answer, never "deleted" without the backend naming the row), and the next good answer is
// read as usual.
class TestAiInsightsRepositoryMalformed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One scripted backend and one repository serve every row. The repository gets the shared
    // deadline, so an answer whose headers never come ends in a timeout instead of hanging the
    // test.
    void initTestCase()
    {
        QVERIFY(m_backend.start(userId, m_log.logger));
        m_repository = std::make_unique<PAIInsightsRepository>(m_backend.supabase, m_log.logger, PMalformedAnswers::deadline);
    }

    void cleanupTestCase()
    {
        m_repository.reset();
        m_backend.stop();
    }

    void malformedAnswerFailsAndTheNextOneReads_data()
    {
        PMalformedAnswers::addOperationColumns();

        const auto json = [](const QByteArray &body) { return PScriptedReply::json(200, body); };
        const QString typeError = u"TypeError"_s;
        const QString formatError = u"FormatException"_s;
        const QString notDeleted = u"StateError"_s;
        const QString refused = u"Exception"_s;

        // The shared list of broken answers is added for the two list reads and the delete, each
        // built around that operation's good body.
        for (const QString &operation : {u"current"_s, u"weekly"_s, u"delete"_s}) {
            const QByteArray good = operation == u"current"_s  ? list(currentRow())
                                    : operation == u"weekly"_s ? list(weeklyRow())
                                                               : deletedRow();
            PMalformedAnswers::addBrokenRows(operation, good);
        }
        // The function's answer is read by the repository itself; an error status fails with its body.
        for (PMalformedAnswer answer : PMalformedAnswers::broken(goodTrigger())) {
            // The shared list expects other failures for these two answers; here a truncated body
            // fails as a TypeError and the proxy page as a plain refusal. The value stays empty
            // because each answer fails.
            if (answer.name == "truncated JSON")
                answer.failure = typeError;
            if (answer.name == "HTML from a proxy")
                answer.failure = refused;
            QTest::addRow("trigger: %s", answer.name.constData()) << u"trigger"_s << answer.reply << answer.failure
                                                                  << QString();
        }

        // The running week's summary: a list of at most one row.
        const QByteArray current = currentRow();
        // A fenced JSON text that stops inside a topic label, stored as the row's summary_text.
        const QString cutOffAnswer = u"```json\n{\"summary_text\":\"Busy week.\",\"topics\":[{\"label\":\"Wait"_s;
        // Each row holds a name, a reply, the failure name, and the value on success ({} when it
        // fails). Two rows fail as a PostgrestException because this read takes at most one row. A
        // column of the wrong kind is a TypeError, and a text that does not parse as a date
        // ("soon") is a FormatException.
        PMalformedAnswers::addRows(u"current"_s, {
            {"null", json("null"), formatError, {}},
            {"a bare text", json(R"("s-now")"), formatError, {}},
            {"an empty body", json(""), formatError, {}},
            {"the row without a list", json(current), formatError, {}},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), formatError, {}},
            {"two rows", json(list(current + "," + current)), u"PostgrestException"_s, {}},
            {"id a number", json(list(withColumn(current, u"id"_s, "5"))), typeError, {}},
            {"period_start unreadable", json(list(withColumn(current, u"period_start"_s, R"("soon")"))), formatError, {}},
            {"avg_rating a text", json(list(withColumn(current, u"avg_rating"_s, R"("4.5")"))), typeError, {}},
            {"a topic label a number", json(list(withColumn(current, u"topics"_s, R"([{"label":5}])"))), typeError, {}},
            // The generator's cut-off answer is read as far as it goes; the row itself is sound.
            {"summary_text a cut-off answer",
             json(list(rowWithValue(current, u"summary_text"_s, cutOffAnswer))),
             PMalformedAnswers::noError, u"2 summaries: s-now (Busy week.), s-w1 (Guests liked the food.)"_s},
        });

        // The weekly summaries: one row that does not read fails the whole list.
        const QByteArray weekly = weeklyRow();
        // Each row fails, and none has a value. A bad second row after a good one shows that the
        // good row is not kept.
        PMalformedAnswers::addRows(u"weekly"_s, {
            {"null", json("null"), formatError},
            {"a bare text", json(R"("s-w1")"), formatError},
            {"an empty body", json(""), formatError},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), formatError},
            {"null in place of a row", json(list(weekly + ",null")), typeError},
            {"feedback_count a text", json(list(weekly + "," + withColumn(weekly, u"feedback_count"_s, R"("12")"))),
             typeError},
            {"created_at missing", json(list(withColumn(weekly, u"created_at"_s, "null"))), typeError},
            {"highlights of the wrong kind",
             json(list(withColumn(weekly, u"highlights"_s, R"([{"summary":"Slow","severity":3}])"))), typeError},
        });

        // The request to summarise the running week: a result only from a JSON object whose members
        // have their kinds; one that says nothing counts as nothing done (the page says the week could
        // not be analysed).
        const QString nothingDone = u"generated 0, failed 0, up to date: no, no feedback: no"_s;
        // A body that is no object, or a member of the wrong kind, is a TypeError; 1e300 is a
        // FormatException. Any status but 200 is refused, even with a good result. A 200 object
        // that carries only an error reads as nothing done rather than as a failure.
        PMalformedAnswers::addRows(u"trigger"_s, {
            {"null", json("null"), typeError, {}},
            {"a list", json("[]"), typeError, {}},
            {"a bare text", json(R"("ok")"), typeError, {}},
            {"an empty body", json(""), typeError, {}},
            {"generatedCount a text", json(R"({"generatedCount":"1","failedCount":0})"), typeError, {}},
            {"generatedCount beyond any integer", json(R"({"generatedCount":1e300,"failedCount":0})"), formatError, {}},
            {"results an object", json(R"({"generatedCount":0,"results":{"reason":"already_generated"}})"), typeError,
             {}},
            {"a result that is no object", json(R"({"generatedCount":0,"results":["already_generated"]})"), typeError,
             {}},
            {"a reason a number", json(R"({"generatedCount":0,"results":[{"reason":1}]})"), typeError, {}},
            {"500 with an error body", PScriptedReply::json(500, R"({"error":"model overloaded"})"), refused, {}},
            {"202 with a result", PScriptedReply::json(202, goodTrigger()), refused, {}},
            {"200 with an error body", json(R"({"error":"model overloaded"})"), PMalformedAnswers::noError,
             nothingDone},
            {"200 with the backend's error object", PMalformedAnswers::okWithErrorBody(), PMalformedAnswers::noError,
             nothingDone},
        });

        // The count of a period's feedback is the total of the answer's Content-Range.
        PScriptedReply headersNever = countAnswer("*/7");
        // The headers are held back for 60 s, longer than the repository's deadline, so the call
        // ends in a TimeoutException.
        headersNever.headerDelayMs = 60000;
        // A missing header, a total that is no number, a negative total or "*" as the total is a
        // FormatException. A proxy page is a PostgrestException, and a dropped connection fails as
        // the shared socket failure.
        PMalformedAnswers::addRows(u"count"_s, {
            {"no Content-Range", PScriptedReply::json(200, {}), formatError},
            {"a total that is no number", countAnswer("0-6/many"), formatError},
            {"a negative total", countAnswer("*/-7"), formatError},
            {"an unknown total", countAnswer("0-6/*"), formatError},
            {"HTML from a proxy", PMalformedAnswers::proxyErrorPage(), u"PostgrestException"_s},
            {"headers that never come", headersNever, u"TimeoutException"_s},
            {"a dropped connection", PScriptedReply::dropped(), PMalformedAnswers::socketFailure},
        });

        // A delete counts only when the backend names the deleted row.
        PMalformedAnswers::addRows(u"delete"_s, {
            {"null", json("null"), notDeleted, {}},
            {"an empty body", json(""), notDeleted, {}},
            {"no row", json("[]"), notDeleted, {}},
            {"a bare text", json(R"("deleted")"), formatError, {}},
            {"two rows", json(list(deletedRow() + "," + deletedRow())), u"PostgrestException"_s, {}},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), typeError, {}},
            {"id a number", json(R"({"id":5})"), typeError, {}},
            {"another row's id", json(R"({"id":"s-w2"})"), notDeleted, {}},
            {"the deleted row in a list", json(list(deletedRow())), PMalformedAnswers::noError, u"deleted"_s},
        });
    }

    void malformedAnswerFailsAndTheNextOneReads()
    {
        QFETCH(QString, operation);
        QFETCH(PScriptedReply, reply);
        QFETCH(QString, failure);
        QFETCH(QString, value);
        // The previous row's routes are cleared, so only this operation's routes answer.
        m_backend.scripted->clear();
        route(operation, reply);

        // done stays false only if the call never ended, with neither a value nor an error.
        const Outcome outcome = run(operation);
        QVERIFY2(outcome.done, "the call never ended");
        // The failure is compared by its name, such as "TypeError"; the value is empty for failing
        // rows and holds the formatted result otherwise.
        QVERIFY2(outcome.failure() == failure, outcome.describe().constData());
        QCOMPARE(outcome.value, value);

        // The application goes on: the next good answer reads as usual.
        route(operation, std::nullopt);
        const Outcome next = run(operation);
        QVERIFY2(next.done && !next.error, next.describe().constData());
        QCOMPARE(next.value, operation == u"trigger"_s  ? u"generated 0, failed 0, up to date: yes, no feedback: no"_s
                             : operation == u"count"_s  ? u"7 feedback"_s
                             : operation == u"delete"_s ? u"deleted"_s
                                                        : u"2 summaries: s-now (Guests liked the food.), s-w1 (Guests liked the food.)"_s);
    }

    // The list holds at most the ten weekly summaries asked for, however many the backend sends
    // (several summaries of the running week fail, as "two rows" above).
    void theListKeepsNoMoreSummariesThanAsked()
    {
        m_backend.scripted->clear();
        QByteArrayList weekly;
        // Thirty weekly rows, s-w0 to s-w29, sent whatever limit the request asks for.
        for (int i = 0; i < 30; ++i)
            weekly.append(summaryRow(u"s-w%1"_s.arg(i), u"weekly"_s));
        const QByteArray currentBody = list(currentRow());
        const QByteArray weeklyBody = list(weekly.join(','));
        // One GET route answers both reads, told apart by their period_type query.
        m_backend.scripted->route("GET", summariesPath, [currentBody, weeklyBody](const PRecordedRequest &request) {
            const bool isCurrent = request.query.queryItemValue(u"period_type"_s) == u"eq.current_weekly"_s;
            return PScriptedReply::json(200, isCurrent ? currentBody : weeklyBody);
        });
        const Outcome outcome = run(u"list"_s);
        QVERIFY2(outcome.done && !outcome.error, outcome.describe().constData());
        // 11 is the running week's s-now plus the first ten weekly rows as they were sent, s-w0 to
        // s-w9.
        QVERIFY2(outcome.value.startsWith(u"11 summaries: s-now "_s), qPrintable(outcome.value));
        QVERIFY(outcome.value.contains(u"s-w9 "_s));
        // The trailing space matches the "id (" format, so only the exact id counts; s-w10 and
        // every later row are dropped.
        QVERIFY(!outcome.value.contains(u"s-w10 "_s));
    }

private:
    // The operation's requests answered well, except the one `reply` is given for.
    void route(const QString &operation, const std::optional<PScriptedReply> &reply)
    {
        const auto good = [](const QByteArray &body) { return PScriptedReply::json(200, body); };
        // Each branch routes the method and path the operation sends. The handler ignores the
        // request and returns a copy of the chosen reply every time.
        if (operation == u"trigger"_s) {
            const PScriptedReply answer = reply.value_or(good(goodTrigger()));
            m_backend.scripted->route("POST", triggerPath, [answer](const PRecordedRequest &) { return answer; });
        } else if (operation == u"count"_s) {
            const PScriptedReply answer = reply.value_or(countAnswer("*/7"));
            m_backend.scripted->route("HEAD", u"/rest/v1/feedbacks"_s, [answer](const PRecordedRequest &) { return answer; });
        } else if (operation == u"delete"_s) {
            const PScriptedReply answer = reply.value_or(good(deletedRow()));
            m_backend.scripted->route("DELETE", summariesPath, [answer](const PRecordedRequest &) { return answer; });
        } else {
            // Both list reads share one GET route, and only the read named by operation gets
            // reply. current and weekly can therefore break one at a time, while list and the
            // rerun get good answers for both reads.
            const PScriptedReply current =
                operation == u"current"_s ? reply.value_or(good(list(currentRow()))) : good(list(currentRow()));
            const PScriptedReply weekly =
                operation == u"weekly"_s ? reply.value_or(good(list(weeklyRow()))) : good(list(weeklyRow()));
            m_backend.scripted->route("GET", summariesPath, [current, weekly](const PRecordedRequest &request) {
                return request.query.queryItemValue(u"period_type"_s) == u"eq.current_weekly"_s ? current : weekly;
            });
        }
    }

    Outcome run(const QString &operation)
    {
        // Every operation runs for restaurant r1. Each result becomes text: the trigger's counts
        // and two flags, a count as "N feedback", a delete as "deleted", and any other operation
        // as the listed ids with their summary texts.
        if (operation == u"trigger"_s) {
            return PMalformedAnswers::outcomeOf(
                m_repository->triggerWeeklySummaryGeneration(u"r1"_s), [](const WeeklySummaryGenerationResult &result) {
                    return u"generated %1, failed %2, up to date: %3, no feedback: %4"_s.arg(result.generatedCount)
                        .arg(result.failedCount)
                        .arg(result.isAlreadyUpToDate() ? u"yes"_s : u"no"_s)
                        .arg(result.hadNoEligibleFeedback() ? u"yes"_s : u"no"_s);
                });
        }
        if (operation == u"count"_s) {
            // A three-day period from 2026-03-02 09:00 UTC; the scripted count route answers the
            // same whatever period is sent.
            const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
            return PMalformedAnswers::outcomeOf(m_repository->getFeedbackCountInPeriod(u"r1"_s, start, start.addDays(3)),
                                                [](qint64 count) { return u"%1 feedback"_s.arg(count); });
        }
        // Deletes s-w1, the id deletedRow names.
        if (operation == u"delete"_s)
            return PMalformedAnswers::outcomeOf(m_repository->deleteSummary(u"r1"_s, u"s-w1"_s), [](bool) { return u"deleted"_s; });
        return PMalformedAnswers::outcomeOf(m_repository->getInsightSummaries(u"r1"_s, weekStart),
                                            [](const QList<AISummaryModel> &summaries) {
                                                QStringList entries;
                                                for (const AISummaryModel &summary : summaries)
                                                    entries.append(u"%1 (%2)"_s.arg(summary.id(), summary.summaryText()));
                                                return u"%1 summaries: %2"_s.arg(summaries.size()).arg(entries.join(u", "_s));
                                            });
    }

    // m_log is declared before m_backend, so it is built before the backend that is given its
    // logger and destroyed after it.
    PTestLog m_log;
    PMalformedBackend m_backend;
    // Shared by every row; created in initTestCase and released before the backend stops.
    std::unique_ptr<PAIInsightsRepository> m_repository;
};

P_TEST_MAIN(TestAiInsightsRepositoryMalformed)
#include "test_ai_insights_repository_malformed.moc"
