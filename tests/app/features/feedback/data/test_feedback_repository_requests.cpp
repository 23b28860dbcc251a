/*
 * Checks what the feed repository sends to the feed function and how it reads the reply. Each test
 * runs against a fresh scripted server and a data source signed in as one user. Requests are
 * inspected through the server's recorded last body and request count, and replies are scripted
 * per test. Also covered are the offset guard that fails before any request, backend errors passed
 * on as Postgrest exceptions, and the repository's ISO time text.
 */
#include "app/features/feedback/data/feedback_repository.h"

#include "app/features/feedback/feedback_test_support.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"

#include <QTest>

using namespace PFeedbackTest;
using namespace Qt::Literals::StringLiterals;


// What the feed repository sends and how it reads the answers, against a scripted server: the
// function's arguments (times in UTC with their microseconds, absent filters as null), the offset
// guard, and answers that are not a page of rows.
class TestFeedbackRepositoryRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds a new server, data source and repository for every test, so request counts and the
    // last request belong to the current test alone.
    void init()
    {
        m_server = std::make_unique<PScriptedHttpServer>();
        m_supabase = makeSignedInDataSource(m_server->url(), u"user-1"_s, m_log.logger);
        m_repository = std::make_unique<PFeedbackRepository>(m_supabase, m_log.logger);
    }

    // Tears down in reverse of init; the data source's dispose is awaited before it, and then the
    // server, are released.
    void cleanup()
    {
        m_repository.reset();
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        m_server.reset();
    }

    // With only a restaurant given, every filter and both cursor parts go out as JSON null, the
    // polarity scope as all and the limit as 20; the body is compared whole, so an extra key fails
    // too.
    void firstPageSendsNullsAndAll()
    {
        m_server->route("POST", feedPath, [](const PRecordedRequest &) { return PScriptedReply::json(200, "[]"); });
        // An empty array answer yields an empty page, not an error.
        FB_AWAIT(page, m_repository->getFeedbacks({.restaurantId = u"r-1"_s}));
        QVERIFY(page.isEmpty());
        QCOMPARE(m_server->requestCount(), 1);
        const QJsonObject body = m_server->lastRequest().json().object();
        QCOMPARE(body, (QJsonObject{{"p_restaurant_id", "r-1"},
                                    {"p_category", QJsonValue::Null},
                                    {"p_polarity_scope", "all"},
                                    {"p_rating", QJsonValue::Null},
                                    {"p_table_id", QJsonValue::Null},
                                    {"p_since", QJsonValue::Null},
                                    {"p_cursor_created_at", QJsonValue::Null},
                                    {"p_cursor_id", QJsonValue::Null},
                                    {"p_limit", 20}}));
    }

    // A later page with every filter set: each filter goes out as text or number, and the cursor
    // takes the place of the offset.
    void laterPageSendsTheCursorToTheMicrosecond()
    {
        m_server->route("POST", feedPath, [](const PRecordedRequest &) { return PScriptedReply::json(200, "[]"); });
        const FeedbackFeedRequest request{
            .restaurantId = u"r-1"_s,
            .filterCategory = FeedbackCategory::atmosphere,
            .offset = 40,
            .polarityScope = FeedbackPolarityScope::issueEvidence,
            .rating = 2,
            // Given in another zone: sent as the same instant in UTC.
            .since = PUtcTimestamp::parse(u"2026-03-01T11:00:00.250+02:00"),
            .tableId = u"t-1"_s,
            .cursor = FeedbackPageCursor{PUtcTimestamp::parse(u"2026-03-02T10:00:00.123456Z").value(), u"f-40"_s}};
        FB_AWAIT(page, m_repository->getFeedbacks(request));
        const QJsonObject body = m_server->lastRequest().json().object();
        QCOMPARE(body.value("p_category").toString(), u"atmosphere"_s);
        QCOMPARE(body.value("p_polarity_scope").toString(), u"issueEvidence"_s);
        QCOMPARE(body.value("p_rating").toInt(), 2);
        QCOMPARE(body.value("p_table_id").toString(), u"t-1"_s);
        // The since time, given as 11:00:00.250 at +02:00, is sent as the same instant,
        // 09:00:00.250 in UTC, keeping its milliseconds.
        QCOMPARE(body.value("p_since").toString(), u"2026-03-01T09:00:00.250Z"_s);
        // The cursor time keeps all six fractional digits, so the page boundary is not rounded to
        // milliseconds.
        QCOMPARE(body.value("p_cursor_created_at").toString(), u"2026-03-02T10:00:00.123456Z"_s);
        QCOMPARE(body.value("p_cursor_id").toString(), u"f-40"_s);
        // The offset of 40 is sent under no name; with a cursor it plays no part in the request.
        QVERIFY(!body.contains("offset") && !body.contains("p_offset"));
    }

    // An offset above zero with no cursor fails with an argument error and never reaches the
    // server.
    void offsetWithoutCursorSendsNothing()
    {
        const auto settled = PTestWait::settle(m_repository->getFeedbacks({.restaurantId = u"r-1"_s, .offset = 20}));
        QVERIFY2(PErrors::as<PArgumentError>(settled.error), describe(settled.error).constData());
        QCOMPARE(m_server->requestCount(), 0);
    }

    // Rows keep the order the function returned them in; the three ids f-0 to f-2 are not
    // re-sorted.
    void pageIsReadInTheFunctionsOrder()
    {
        m_server->route("POST", feedPath,
                        [](const PRecordedRequest &) { return PScriptedReply::json(200, feedPage(u"f-"_s, u"r-1"_s, 3)); });
        FB_AWAIT(page, m_repository->getFeedbacks({.restaurantId = u"r-1"_s}));
        QCOMPARE(page.size(), 3);
        QCOMPARE(page.at(0).id(), u"f-0"_s);
        QCOMPARE(page.at(2).id(), u"f-2"_s);
    }

    // Each case pairs a body with the start of the error text it must produce; one bad row among
    // good ones fails the whole page, with the column named in the text.
    void answersThatAreNoPageFail_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::newRow("an object") << QByteArray(R"({"id":"f-1"})")
                                   << u"TypeError: feedback_feed_page: expected an array, got object"_s;
        QTest::newRow("a row that is no object") << QByteArray(R"([1])")
                                                 << u"TypeError: feedback_feed_page: expected a row object, got number"_s;
        // A minimal row that reads, so the failure in the next two cases comes from the second row
        // alone.
        const QByteArray good = R"({"id":"f-1","restaurant_id":"r-1","rating":5,"created_at":"2026-01-01T00:00:00Z"})";
        QTest::newRow("one row with a text rating fails the page")
            << QByteArray("[" + good + R"(,{"id":"f-2","restaurant_id":"r-1","rating":"5","created_at":"2026-01-01T00:00:00Z"}])")
            << u"TypeError: feedbacks.rating: expected a number, got text"_s;
        QTest::newRow("one row with a bad time fails the page")
            << QByteArray("[" + good + R"(,{"id":"f-2","restaurant_id":"r-1","rating":5,"created_at":"later"}])")
            << u"FormatException: feedbacks.created_at: invalid date format"_s;
    }

    void answersThatAreNoPageFail()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        m_server->route("POST", feedPath, [body](const PRecordedRequest &) { return PScriptedReply::json(200, body); });
        const auto settled = PTestWait::settle(m_repository->getFeedbacks({.restaurantId = u"r-1"_s}));
        QVERIFY(settled.error);
        // Compared by prefix, so only the error type, the place and the reason are fixed.
        QVERIFY2(PErrors::text(settled.error).startsWith(failure), describe(settled.error).constData());
    }

    // A 400 with a Postgres error body reaches the caller as a Postgrest exception carrying the
    // backend's code.
    void backendErrorsReachTheCaller()
    {
        m_server->route("POST", feedPath, [](const PRecordedRequest &) {
            return PScriptedReply::json(400, R"({"code":"22023","message":"unknown category","details":null,"hint":null})");
        });
        const auto settled = PTestWait::settle(m_repository->getFeedbacks({.restaurantId = u"r-1"_s}));
        const PPostgrestException *error = PErrors::as<PPostgrestException>(settled.error);
        QVERIFY2(error, describe(settled.error).constData());
        QCOMPARE(error->code(), u"22023"_s);
    }

    // A value with only milliseconds keeps three digits, one with sub-millisecond digits keeps
    // six, and a whole second is written with .000; so the microsecond digits are dropped only
    // when they are zero, and milliseconds never.
    void isoTextDropsOnlyZeroMicroseconds()
    {
        QCOMPARE(PFeedbackRepository::isoText(PUtcTimestamp::parse(u"2025-03-01T09:05:07.123Z").value()),
                 u"2025-03-01T09:05:07.123Z"_s);
        QCOMPARE(PFeedbackRepository::isoText(PUtcTimestamp::parse(u"2025-03-01T09:05:07.123456Z").value()),
                 u"2025-03-01T09:05:07.123456Z"_s);
        QCOMPARE(PFeedbackRepository::isoText(PUtcTimestamp::parse(u"2025-03-01T09:05:07.000001Z").value()),
                 u"2025-03-01T09:05:07.000001Z"_s);
        QCOMPARE(PFeedbackRepository::isoText(PUtcTimestamp::parse(u"2025-03-01T09:05:07Z").value()),
                 u"2025-03-01T09:05:07.000Z"_s);
    }

private:
    LogCapture m_log;
    std::unique_ptr<PScriptedHttpServer> m_server;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PFeedbackRepository> m_repository;
};

P_TEST_GUILESS_MAIN(TestFeedbackRepositoryRequests)
#include "test_feedback_repository_requests.moc"
