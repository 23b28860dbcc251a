/*
 * Drives the feedback repository's feed page, single read and delete through a scripted server
 * with answers the local backend never sends, and checks that each one settles with the expected
 * failure type or value. The data function builds the cases from one good row and its variants.
 * The test routes a case's reply for its operation and runs it. It then routes a good answer and
 * runs again, to show the repository still reads normally. route and run share the operation names
 * page, read and delete, and the server's routes are cleared before each case. A separate test
 * checks that a page the backend over-fills is cut to the requested limit.
 */
#include "app/data/supabase_data_source.h"
#include "app/features/feedback/data/feedback_repository.h"

#include "app/features/feedback/feedback_test_support.h"
#include "support/malformed_answers.h"
#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_log.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using PMalformedAnswers::Outcome;

namespace {

using PFeedbackTest::feedPath;
using PMalformedAnswers::list;
using PMalformedAnswers::userId;

// Fixed id used by every seeded row, by the read and by the delete, so a delete counts only when
// the answer names this id, in either letter case as the capitals case shows.
const QString feedbackId = u"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"_s;
// REST path of the feedbacks table; route sends reads to it as GET and deletes as DELETE, while
// pages go to the feed function path instead.
const QString tablePath = u"/rest/v1/feedbacks"_s;

QByteArray feedbackRow()
{
    // A complete row that reads without error, with a microsecond created_at; other cases swap one
    // column of it through feedbackWith or repeat it in a list.
    return QJsonDocument(QJsonObject{{u"id"_s, feedbackId}, {u"restaurant_id"_s, u"r1"_s}, {u"table_id"_s, u"t1"_s},
                                     {u"rating"_s, 4}, {u"comment"_s, u"Lovely"_s},
                                     {u"tags"_s, QJsonArray{u"food"_s}}, {u"negative_tags"_s, QJsonArray{}},
                                     {u"ai_analysis"_s, QJsonValue::Null},
                                     {u"created_at"_s, u"2026-03-01T09:00:00.123456Z"_s}})
        .toJson(QJsonDocument::Compact);
}

// What the backend answers to a delete that names the deleted row.
QByteArray deletedRow()
{
    // Only the id column, since a delete is judged by the id the answer names.
    return QJsonDocument(QJsonObject{{u"id"_s, feedbackId}}).toJson(QJsonDocument::Compact);
}

// A good row with one column replaced by `json` (a JSON text).
QByteArray feedbackWith(const QString &key, const QByteArray &json)
{
    return PMalformedAnswers::withColumn(feedbackRow(), key, json);
}

} // namespace

// Answers the local backend never gives, through a scripted server: a feed page, the read of one
// feedback and its deletion each end in a failure the feed or the detail page shows (never a page
// made of the rows that happened to read, never "deleted" without the backend naming the deleted
// row), and the next good answer is read as usual.
class TestFeedbackRepositoryMalformed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Starts the backend signed in as the shared user id before building the repository on its
    // data source; a failed start stops the whole test case.
    void initTestCase()
    {
        QVERIFY(m_backend.start(userId, m_log.logger));
        m_repository = std::make_unique<PFeedbackRepository>(m_backend.supabase, m_log.logger);
    }

    // Releases the repository before stopping the backend it reads through.
    void cleanupTestCase()
    {
        m_repository.reset();
        m_backend.stop();
    }

    void malformedAnswerFailsAndTheNextOneReads_data()
    {
        // Declares the operation, reply, failure and value columns the test fetches; failure holds
        // an exception type name, or noError with the expected summary in value.
        PMalformedAnswers::addOperationColumns();

        const QByteArray row = feedbackRow();
        // Wraps a body as a 200 JSON reply, so each such case differs from a good answer only in
        // its body.
        const auto json = [](const QByteArray &body) { return PScriptedReply::json(200, body); };
        const QString typeError = u"TypeError"_s;
        const QString formatError = u"FormatException"_s;
        // Expected failure when a delete's answer does not name the deleted row.
        const QString notDeleted = u"StateError"_s;

        // Adds the broken-row cases shared by all three operations, each built around that
        // operation's good answer: the bare deleted id for a delete, a one-row list otherwise.
        for (const QString &operation : {u"page"_s, u"read"_s, u"delete"_s}) {
            const QByteArray good = operation == u"delete"_s ? deletedRow() : list(row);
            PMalformedAnswers::addBrokenRows(operation, good);
        }

        // A page is an array of row objects; one row that does not read fails the whole page.
        PMalformedAnswers::addRows(u"page"_s, {
            {"null", json("null"), typeError},
            {"a bare text", json(R"("f-1")"), typeError},
            {"an empty body", json(""), typeError},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), typeError},
            {"null in place of a row", json("[null]"), typeError},
            {"id missing", json(list(R"({"restaurant_id":"r1","rating":4,"created_at":"2026-03-01T09:00:00Z"})")),
             typeError},
            {"rating beyond any integer", json(list(row + "," + feedbackWith(u"rating"_s, "1e300"))), formatError},
            {"tags a text", json(list(row + "," + feedbackWith(u"tags"_s, R"("food")"))), typeError},
            {"an analysis confidence as text",
             json(list(feedbackWith(u"ai_analysis"_s,
                               R"({"summary":"ok","categories":{"food":{"mentioned":true,"confidence":"high"}}})"))),
             typeError},
            {"an analysis summary as a number", json(list(feedbackWith(u"ai_analysis"_s, R"({"summary":5})"))), typeError},
        });

        // One feedback is read as a list of at most one row.
        PMalformedAnswers::addRows(u"read"_s, {
            {"null", json("null"), formatError, {}},
            {"a bare text", json(R"("f-1")"), formatError, {}},
            {"an empty body", json(""), formatError, {}},
            {"the row without a list", json(row), formatError, {}},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), formatError, {}},
            {"two rows", json(list(row + "," + row)), u"PostgrestException"_s, {}},
            {"a number in place of the row", json("[5]"), formatError, {}},
            {"rating a text", json(list(feedbackWith(u"rating"_s, R"("four")"))), typeError, {}},
            {"created_at unreadable", json(list(feedbackWith(u"created_at"_s, R"("2026-02-30T09:00:00Z")"))), formatError,
             {}},
            {"no row", json("[]"), PMalformedAnswers::noError, u"none"_s},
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
            {"another row's id", json(R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})"), notDeleted, {}},
            {"the deleted row in a list", json(list(deletedRow())), PMalformedAnswers::noError, u"deleted"_s},
            {"the id in capitals", json(QJsonDocument(QJsonObject{{u"id"_s, feedbackId.toUpper()}}).toJson()), PMalformedAnswers::noError,
             u"deleted"_s},
        });
    }

    // Runs a case's reply once, expecting the fetched failure and value, then routes a good answer
    // for the same operation to show the repository is not left broken by the bad one.
    void malformedAnswerFailsAndTheNextOneReads()
    {
        QFETCH(QString, operation);
        QFETCH(PScriptedReply, reply);
        QFETCH(QString, failure);
        QFETCH(QString, value);
        // Clears the earlier case's routes so only this case's reply answers.
        m_backend.scripted->clear();
        route(operation, [reply](const PRecordedRequest &) { return reply; });

        // outcome.done stays false when the returned future never settled.
        const Outcome outcome = run(operation);
        QVERIFY2(outcome.done, "the call never ended");
        // On a mismatch the message carries the outcome's own description.
        QVERIFY2(outcome.failure() == failure, outcome.describe().constData());
        QCOMPARE(outcome.value, value);

        // The application goes on: the next good answer reads as usual.
        route(operation, [operation](const PRecordedRequest &) {
            return PScriptedReply::json(200, operation == u"delete"_s ? deletedRow() : list(feedbackRow()));
        });
        const Outcome next = run(operation);
        QVERIFY2(next.done && !next.error, next.describe().constData());
        // Expected summaries follow run: one row with the good id for a page, found with the id
        // for a read, deleted for a delete.
        QCOMPARE(next.value, operation == u"page"_s   ? u"1 rows: "_s + feedbackId
                             : operation == u"read"_s ? u"found "_s + feedbackId
                                                      : u"deleted"_s);
    }

    // A page holds at most the rows the feed asked for, however many the backend sends.
    void aPageKeepsNoMoreRowsThanAsked()
    {
        // Seeds 100 copies of the good row, five times the page size of 20 the repository asks
        // for.
        m_backend.scripted->clear();
        QByteArrayList rows;
        for (int i = 0; i < 100; ++i)
            rows.append(feedbackRow());
        const QByteArray body = list(rows.join(','));
        route(u"page"_s, [body](const PRecordedRequest &) { return PScriptedReply::json(200, body); });
        const Outcome outcome = run(u"page"_s);
        QVERIFY2(outcome.done && !outcome.error, outcome.describe().constData());
        // Only 20 rows are kept although 100 arrived, and the request's p_limit shows 20 was the
        // number asked.
        QVERIFY2(outcome.value.startsWith(u"20 rows: "_s), qPrintable(outcome.value));
        QCOMPARE(m_backend.scripted->lastRequest().json().object().value(u"p_limit"_s).toInt(), 20);
    }

private:
    // Maps an operation to its route: page to a POST on the feed function path, read to a GET and
    // delete to a DELETE on the table path.
    void route(const QString &operation, PScriptedHttpServer::Handler handler)
    {
        if (operation == u"page"_s)
            m_backend.scripted->route("POST", feedPath, std::move(handler));
        else
            m_backend.scripted->route(operation == u"read"_s ? "GET" : "DELETE", tablePath, std::move(handler));
    }

    // Runs one operation through the repository and reduces its result to a short text, so all
    // three compare as plain strings: "N rows: id,id" for a page, "found id" or "none" for a read,
    // "deleted" for a delete.
    Outcome run(const QString &operation)
    {
        if (operation == u"page"_s) {
            // Only the restaurant is set, so this is a first page with no filters.
            FeedbackFeedRequest request;
            request.restaurantId = u"r1"_s;
            return PMalformedAnswers::outcomeOf(m_repository->getFeedbacks(request), [](const QList<FeedbackModel> &page) {
                QStringList ids;
                for (const FeedbackModel &feedback : page)
                    ids.append(feedback.id());
                return u"%1 rows: %2"_s.arg(page.size()).arg(ids.join(u','));
            });
        }
        if (operation == u"read"_s) {
            return PMalformedAnswers::outcomeOf(m_repository->getFeedbackById(feedbackId),
                                                [](const std::optional<FeedbackModel> &feedback) {
                                                    return feedback ? u"found "_s + feedback->id() : u"none"_s;
                                                });
        }
        // Any delete that does not fail reads as deleted; the bool it yields is not looked at.
        return PMalformedAnswers::outcomeOf(m_repository->deleteFeedback(feedbackId), [](bool) { return u"deleted"_s; });
    }

    // Declared before the backend, which starts with its logger; members are destroyed in reverse
    // order, so the repository goes first.
    PTestLog m_log;
    PMalformedBackend m_backend;
    std::unique_ptr<PFeedbackRepository> m_repository;
};

P_TEST_MAIN(TestFeedbackRepositoryMalformed)
#include "test_feedback_repository_malformed.moc"
