/*
 * Runs PRestaurantRepository against a scripted HTTP server that returns chosen answers, one
 * operation per data row. Each row routes its reply to that operation's method and path, runs the
 * operation, and compares the failure's type name and a short text of the result; then the same
 * path is routed a good answer and the next run must succeed with the expected text. route picks
 * method and path for an operation and run turns its result into that text, so both must agree
 * with the rows in malformedAnswerFailsAndTheNextOneReads_data.
 */
#include "app/data/supabase_data_source.h"
#include "app/features/restaurant/data/restaurant_repository.h"

#include "support/malformed_answers.h"
#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_log.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using PMalformedAnswers::Outcome;

namespace {

using PMalformedAnswers::list;
using PMalformedAnswers::userId;

// Listing, creating and renaming all use the restaurants table; deleting goes through a remote
// procedure call on its own path.
const QString tablePath = u"/rest/v1/restaurants"_s;
const QString deletePath = u"/rest/v1/rpc/delete_restaurant_with_billing_reconcile"_s;

// One complete row as compact JSON; list() wraps it in an array for the list, and the broken cases
// embed it as well.
QByteArray goodRow()
{
    return QJsonDocument(QJsonObject{{u"id"_s, u"r1"_s}, {u"owner_id"_s, userId}, {u"name"_s, u"Bistro"_s},
                                     {u"logo_url"_s, QJsonValue::Null}, {u"settings"_s, QJsonObject{}},
                                     {u"created_at"_s, u"2026-03-01T09:00:00Z"_s},
                                     {u"updated_at"_s, u"2026-03-01T09:00:00Z"_s}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Answers the local backend never gives, through a scripted server: listing, creating, renaming and
// deleting restaurants each end in the backend client's failure or the row's parse failure (never in
// a list or a restaurant made of half a row), and the next good answer is read as usual.
class TestRestaurantRepositoryMalformed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_backend.start(userId, m_log.logger));
        m_repository = std::make_unique<PRestaurantRepository>(m_backend.supabase, m_log.logger);
    }

    void cleanupTestCase()
    {
        m_repository.reset();
        m_backend.stop();
    }

    void malformedAnswerFailsAndTheNextOneReads_data()
    {
        // Adds the operation, reply, failure and value columns fetched by the test function.
        PMalformedAnswers::addOperationColumns();

        const QByteArray row = goodRow();
        const auto json = [](const QByteArray &body) { return PScriptedReply::json(200, body); };
        const QString typeError = u"TypeError"_s;
        const QString formatError = u"FormatException"_s;

        // Broken rows for each operation, given the good answer in that operation's shape: an
        // array for the list, a single row for the others.
        for (const QString &operation : {u"list"_s, u"create"_s, u"update"_s, u"delete"_s})
            PMalformedAnswers::addBrokenRows(operation, operation == u"list"_s ? list(row) : row);

        // The list wants an array of rows; one row it cannot read fails the whole list.
        PMalformedAnswers::addRows(u"list"_s, {
            {"null", json("null"), formatError},
            {"a bare text", json(R"("r1")"), formatError},
            {"an empty body", json(""), formatError},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), formatError},
            {"null in place of a row", json("[null]"), typeError},
            {"a good row and a number", json("[" + row + ",5]"), typeError},
            {"id a number", json(list(R"({"id":5,"owner_id":"user-1","name":"Bistro","created_at":"2026-03-01T09:00:00Z","updated_at":"2026-03-01T09:00:00Z"})")),
             typeError},
            {"name missing", json(list(R"({"id":"r1","owner_id":"user-1","created_at":"2026-03-01T09:00:00Z","updated_at":"2026-03-01T09:00:00Z"})")),
             typeError},
            {"settings a text", json(list(R"({"id":"r1","owner_id":"user-1","name":"Bistro","settings":"{}","created_at":"2026-03-01T09:00:00Z","updated_at":"2026-03-01T09:00:00Z"})")),
             typeError},
            {"created_at unreadable", json(list(R"({"id":"r1","owner_id":"user-1","name":"Bistro","created_at":"yesterday","updated_at":"2026-03-01T09:00:00Z"})")),
             formatError},
        });

        // Creating and renaming want the one stored row back.
        const QList<PMalformedAnswers::OperationCase> rowCases = {
            {"null", json("null"), formatError},
            {"a bare text", json(R"("r1")"), formatError},
            {"an empty body", json(""), formatError},
            {"the row in a list", json(list(row)), formatError},
            {"two rows", json(list(row + "," + row)), formatError},
            {"200 with an error body", PMalformedAnswers::okWithErrorBody(), typeError},
            {"owner_id null", json(R"({"id":"r1","owner_id":null,"name":"Bistro","created_at":"2026-03-01T09:00:00Z","updated_at":"2026-03-01T09:00:00Z"})"),
             typeError},
            {"updated_at a number", json(R"({"id":"r1","owner_id":"user-1","name":"Bistro","created_at":"2026-03-01T09:00:00Z","updated_at":1})"),
             typeError},
            {"created_at unreadable", json(R"({"id":"r1","owner_id":"user-1","name":"Bistro","created_at":"2026-13-45T09:00:00Z","updated_at":"2026-03-01T09:00:00Z"})"),
             formatError},
        };
        PMalformedAnswers::addRows(u"create"_s, rowCases);
        PMalformedAnswers::addRows(u"update"_s, rowCases);

        // The delete function's result is ignored: once it answered 200, whatever JSON it sends, the
        // restaurant is gone; an answer that is not JSON still fails (above).
        QTest::addRow("delete: 200 with an error body")
            << u"delete"_s << PMalformedAnswers::okWithErrorBody() << PMalformedAnswers::noError << u"deleted"_s;
        // Any JSON after a 200 ends the delete with its value "deleted".
        QTest::addRow("delete: a bare text") << u"delete"_s << json(R"("done")") << PMalformedAnswers::noError
                                             << u"deleted"_s;
        // HTML fails on its content type, and no value is expected.
        QTest::addRow("delete: HTML with status 200")
            << u"delete"_s << PScriptedReply::content(200, "text/html", "<html>OK</html>")
            << u"PHttpContentTypeException"_s << QString();
    }

    void malformedAnswerFailsAndTheNextOneReads()
    {
        QFETCH(QString, operation);
        QFETCH(PScriptedReply, reply);
        QFETCH(QString, failure);
        QFETCH(QString, value);
        // Clears the scripted server before this row sets its route.
        m_backend.scripted->clear();
        // The reply is captured by value and returned to every request on the operation's path.
        route(operation, [reply](const PRecordedRequest &) { return reply; });

        const Outcome outcome = run(operation);
        // Not done means the returned future never settled.
        QVERIFY2(outcome.done, "the call never ended");
        QVERIFY2(outcome.failure() == failure, outcome.describe().constData());
        QCOMPARE(outcome.value, value);

        // The application goes on: the next good answer reads as usual.
        route(operation, [operation](const PRecordedRequest &) {
            return PScriptedReply::json(200, operation == u"list"_s     ? list(goodRow())
                                             : operation == u"delete"_s ? QByteArray()
                                                                        : goodRow());
        });
        const Outcome next = run(operation);
        QVERIFY2(next.done && !next.error, next.describe().constData());
        // Texts built by run, e.g. the listed row gives "1 restaurants: r1" and a created or
        // renamed one "r1 Bistro".
        QCOMPARE(next.value, operation == u"list"_s ? u"1 restaurants: r1"_s
                             : operation == u"delete"_s ? u"deleted"_s
                                                        : u"r1 Bistro"_s);
    }

private:
    // Delete posts to the procedure path; list, create and update use GET, POST and PATCH on the
    // table path.
    void route(const QString &operation, PScriptedHttpServer::Handler handler)
    {
        if (operation == u"delete"_s)
            m_backend.scripted->route("POST", deletePath, std::move(handler));
        else
            m_backend.scripted->route(operation == u"list"_s ? "GET" : operation == u"create"_s ? "POST" : "PATCH", tablePath,
                              std::move(handler));
    }

    // Runs one operation and turns its result into text: a list as its count and ids, a restaurant
    // as id and name, a delete as "deleted".
    Outcome run(const QString &operation)
    {
        const auto restaurant = [](const RestaurantModel &model) { return model.id() + u" "_s + model.name(); };
        if (operation == u"list"_s) {
            return PMalformedAnswers::outcomeOf(m_repository->listRestaurants(), [](const QList<RestaurantModel> &rows) {
                QStringList ids;
                for (const RestaurantModel &model : rows)
                    ids.append(model.id());
                return u"%1 restaurants: %2"_s.arg(rows.size()).arg(ids.join(u','));
            });
        }
        if (operation == u"create"_s)
            return PMalformedAnswers::outcomeOf(m_repository->createRestaurant(u"Bistro"_s), restaurant);
        if (operation == u"update"_s)
            return PMalformedAnswers::outcomeOf(m_repository->updateRestaurant(u"r1"_s, QJsonObject{{u"name"_s, u"Bistro"_s}}),
                                                restaurant);
        // The delete's bool result is ignored; only success or failure counts.
        return PMalformedAnswers::outcomeOf(m_repository->deleteRestaurant(u"r1"_s), [](bool) { return u"deleted"_s; });
    }

    PTestLog m_log;
    // Started in initTestCase with the log's logger, so it is declared after m_log.
    PMalformedBackend m_backend;
    std::unique_ptr<PRestaurantRepository> m_repository;
};

P_TEST_MAIN(TestRestaurantRepositoryMalformed)
#include "test_restaurant_repository_malformed.moc"
