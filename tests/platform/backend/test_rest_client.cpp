/*
 * Runs PBackendClient's REST calls against a PScriptedHttpServer on loopback. Each test checks
 * both the recorded request (method, path, raw query, headers, body) and how each kind of reply
 * becomes a value or a typed exception. init starts a new server and calls makeClient, which
 * builds a PDeadlineHttpClient transport and a client aimed at that server; tests that need a
 * tighter deadline or a smaller response cap call makeClient again. Each test queues replies with
 * enqueue, setDefaultReply or route, waits through PTestWait::result, failureOf or settle, and
 * then reads lastRequest() or requests().
 */
#include "platform/backend/backend_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"
#include "tests/support/scripted_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The query builder against the scripted loopback server: what goes on the wire and how every
// kind of answer (good, failing, malformed, oversized, truncated, slow) comes back.
class TestRestClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PScriptedHttpServer> m_server;
    // The client gets this transport through Options::transport; the fixture keeps its own
    // reference so makeClient can swap it for one with other limits.
    std::shared_ptr<PDeadlineHttpClient> m_transport;
    std::unique_ptr<PBackendClient> m_client;

    PBackendClient &client() { return *m_client; }
    PScriptedHttpServer &server() { return *m_server; }

    // The old client is reset before a new transport is built, so it is gone before the transport
    // it used is replaced.
    void makeClient(std::chrono::milliseconds deadline = PDeadlineHttpClient::kDefaultDeadline,
                    qint64 maxResponseBytes = PDeadlineHttpClient::kDefaultMaxResponseBytes)
    {
        m_client.reset();
        m_transport = std::make_shared<PDeadlineHttpClient>(deadline, nullptr, maxResponseBytes);
        PBackendClient::Options options;
        options.url = m_server->url();
        // The expected headers show this key sent both as apikey and as the Bearer token.
        options.anonKey = QStringLiteral("anon.key.value");
        options.transport = m_transport;
        options.autoRefreshToken = false;
        m_client = std::make_unique<PBackendClient>(options);
    }

    // Trace: (\"a,b\",c) gives the inner text "a,b",c. The quote opens, so the comma inside is
    // kept. The quote closes, and the bare comma ends the item a,b. The final c is added after the
    // loop, giving [a,b | c].
    static QStringList parseInList(const QString &text)
    {
        // The items of an in.(...) list as the REST server reads them, quotes and escapes undone.
        QStringList items;
        // A text with no surrounding parentheses returns a marker list that can never equal the
        // expected list, so the comparison fails with a readable value.
        if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
            return {QStringLiteral("<not a list>")};
        const QString inner = text.mid(1, text.size() - 2);
        QString current;
        bool quoted = false;
        bool wasQuoted = false;
        for (int i = 0; i < inner.size(); ++i) {
            const QChar ch = inner.at(i);
            if (quoted) {
                // Inside quotes a backslash takes the next character literally; a backslash that
                // is the very last character is kept as is.
                if (ch == QLatin1Char('\\') && i + 1 < inner.size())
                    current.append(inner.at(++i));
                else if (ch == QLatin1Char('"'))
                    quoted = false;
                else
                    current.append(ch);
            } else if (ch == QLatin1Char('"')) {
                quoted = true;
                // wasQuoted records that the current item was quoted, so "" still counts as an
                // item even though it adds no characters.
                wasQuoted = true;
            } else if (ch == QLatin1Char(',')) {
                items.append(current);
                current.clear();
                wasQuoted = false;
            } else {
                current.append(ch);
            }
        }
        // The last item is added if it has text, was quoted, or follows a trailing comma; "()"
        // therefore gives an empty list.
        if (!current.isEmpty() || wasQuoted || inner.endsWith(QLatin1Char(',')))
            items.append(current);
        return items;
    }

private Q_SLOTS:
    void init()
    {
        // A fresh server for every test function, so queued replies and recorded requests never
        // carry over.
        m_server = std::make_unique<PScriptedHttpServer>();
        makeClient();
    }

    void cleanup()
    {
        // Torn down in the reverse order of creation: client, then transport, then server.
        m_client.reset();
        m_transport.reset();
        m_server.reset();
    }

    void readsCarryKeyBearerAndQuery()
    {
        // One queued reply answers the single request; the query below is then read back from what
        // the server recorded.
        server().enqueue(PScriptedReply::json(200, R"([{"id":"t1","label":"Table 1"}])"));
        const QJsonArray rows = PTestWait::result(
            client().from("restaurant_tables").select("id, label").eq("restaurant_id", "r1").order("created_at", {.ascending = true}).list());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("label").toString(), QStringLiteral("Table 1"));

        const PRecordedRequest request = server().lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QStringLiteral("/rest/v1/restaurant_tables"));
        QCOMPARE(request.rawQuery, QByteArray("select=id,label&restaurant_id=eq.r1&order=created_at.asc.nullslast"));
        QCOMPARE(request.header("apikey"), QByteArray("anon.key.value"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer anon.key.value"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("Accept-Profile"), QByteArray("public"));
        // A plain read sends no Prefer header and no body.
        QVERIFY(!request.hasHeader("Prefer"));
        QVERIFY(request.body.isEmpty());
    }

    void singleAsksForOneObject()
    {
        // single() accepts the object media type even with a charset parameter, and it asks for
        // that type in its Accept header.
        server().enqueue(PScriptedReply::content(200, "application/vnd.pgrst.object+json; charset=utf-8", R"({"id":"r1"})"));
        const QJsonObject row = PTestWait::result(client().from("restaurants").select().eq("id", "r1").single());
        QCOMPARE(row.value("id").toString(), QStringLiteral("r1"));
        QCOMPARE(server().lastRequest().header("Accept"), QByteArray("application/vnd.pgrst.object+json"));
    }

    void singleWithoutExactlyOneRowIsPgrst116()
    {
        server().enqueue(PScriptedReply::json(
            406, R"({"code":"PGRST116","message":"Cannot coerce the result to a single JSON object","details":"The result contains 0 rows","hint":null})"));
        // The JSON error body is copied field by field into PPostgrestException; a JSON null hint
        // becomes a null QString.
        const auto error = PTestWait::failureOf<PPostgrestException>(client().from("restaurants").select().eq("id", "x").single());
        QVERIFY(error);
        QCOMPARE(error->code(), QStringLiteral("PGRST116"));
        QCOMPARE(error->statusCode(), 406);
        QCOMPARE(error->message(), QStringLiteral("Cannot coerce the result to a single JSON object"));
        QCOMPARE(error->details(), QStringLiteral("The result contains 0 rows"));
        QVERIFY(error->hint().isNull());
    }

    void maybeSingleReadChecksTheCountHere_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome"); // 0 none, 1 row, 2 PGRST116
        QTest::newRow("no row") << QByteArray("[]") << 0;
        QTest::newRow("one row") << QByteArray(R"([{"url_en":"x"}])") << 1;
        QTest::newRow("two rows") << QByteArray(R"([{"a":1},{"a":2}])") << 2;
    }

    // maybeSingle() on a read asks for a plain JSON array and counts the rows itself: [] gives no
    // row, one element gives that row, and two build a PGRST116 locally with status 406 and a
    // details text naming the count.
    void maybeSingleReadChecksTheCountHere()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        server().enqueue(PScriptedReply::json(200, body));
        auto builder = client().from("app_urls").select("url_en, url_de").eq("key", "privacy").eq("is_active", true);
        if (outcome == 2) {
            const auto error = PTestWait::failureOf<PPostgrestException>(builder.maybeSingle());
            QVERIFY(error);
            QCOMPARE(error->code(), QStringLiteral("PGRST116"));
            QCOMPARE(error->statusCode(), 406);
            QCOMPARE(error->details(), QStringLiteral("Results contain 2 rows, application/vnd.pgrst.object+json requires 1 row"));
        } else {
            const auto row = PTestWait::result(builder.maybeSingle());
            QCOMPARE(row.has_value(), outcome == 1);
            if (row)
                QCOMPARE(row->value("url_en").toString(), QStringLiteral("x"));
        }
        QCOMPARE(server().lastRequest().header("Accept"), QByteArray("application/json"));
    }

    void maybeSingleWriteTreatsNoRowAsNone()
    {
        server().enqueue(PScriptedReply::json(
            406, R"({"code":"PGRST116","message":"Cannot coerce the result to a single JSON object","details":"The result contains 0 rows","hint":null})"));
        // On a write, maybeSingle() asks for the object type with return=representation and a
        // Content-Profile header.
        const auto none = PTestWait::result(client().from("feedbacks").remove().eq("id", "f1").select("id").maybeSingle());
        // The first and third 406 replies differ only in details (0 rows against 2 rows); only the
        // 0-row one becomes an empty result.
        QVERIFY(!none);
        const PRecordedRequest request = server().lastRequest();
        QCOMPARE(request.method, QByteArray("DELETE"));
        QCOMPARE(request.rawQuery, QByteArray("id=eq.f1&select=id"));
        QCOMPARE(request.header("Accept"), QByteArray("application/vnd.pgrst.object+json"));
        QCOMPARE(request.header("Prefer"), QByteArray("return=representation"));
        QCOMPARE(request.header("Content-Profile"), QByteArray("public"));

        server().enqueue(PScriptedReply::content(200, "application/vnd.pgrst.object+json", R"({"id":"f1"})"));
        const auto row = PTestWait::result(client().from("feedbacks").remove().eq("id", "f1").select("id").maybeSingle());
        QVERIFY(row);
        QCOMPARE(row->value("id").toString(), QStringLiteral("f1"));

        server().enqueue(PScriptedReply::json(
            406, R"({"code":"PGRST116","message":"Cannot coerce the result to a single JSON object","details":"The result contains 2 rows","hint":null})"));
        QVERIFY(PTestWait::failureOf<PPostgrestException>(client().from("feedbacks").remove().eq("restaurant_id", "r").select("id").maybeSingle()));
    }

    void insertReturnsTheRow()
    {
        // A 201 with the object type is accepted by single().
        server().enqueue(PScriptedReply::content(201, "application/vnd.pgrst.object+json", R"J({"id":"r9","name":"Ana & Bo (Bistro)"})J"));
        const QJsonObject row = PTestWait::result(
            client().from("restaurants").insert(QJsonObject{{"owner_id", "u1"}, {"name", "Ana & Bo (Bistro)"}}).select().single());
        QCOMPARE(row.value("id").toString(), QStringLiteral("r9"));
        const PRecordedRequest request = server().lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.rawQuery, QByteArray("select=*"));
        QCOMPARE(request.header("Prefer"), QByteArray("return=representation"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The body carries '&' and parentheses unescaped, since it is JSON and not query text.
        QCOMPARE(request.json().object(), (QJsonObject{{"owner_id", "u1"}, {"name", "Ana & Bo (Bistro)"}}));
    }

    void upsertMergesOnConflict()
    {
        server().enqueue(PScriptedReply::content(200, "application/vnd.pgrst.object+json", R"({"user_id":"u1","language":"de-DE"})"));
        const QJsonObject row = PTestWait::result(client()
                                                   .from("user_settings")
                                                   .upsert(QJsonObject{{"user_id", "u1"}, {"language", "de-DE"}}, {.onConflict = "user_id"})
                                                   .select()
                                                   .single());
        QCOMPARE(row.value("language").toString(), QStringLiteral("de-DE"));
        const PRecordedRequest request = server().lastRequest();
        QCOMPARE(request.rawQuery, QByteArray("on_conflict=user_id&select=*"));
        // Both Prefer entries travel in one header, joined by a comma.
        QCOMPARE(request.header("Prefer"), QByteArray("resolution=merge-duplicates,return=representation"));
    }

    void updateAndDeleteWithoutRepresentation()
    {
        // A 204 with no content type and no body lets execute() succeed and list() return an empty
        // array, so return=minimal writes need no JSON.
        server().enqueue(PScriptedReply::content(204, "", ""));
        PTestWait::result(client().from("restaurant_tables").remove().eq("id", "t1").execute());
        QCOMPARE(server().lastRequest().method, QByteArray("DELETE"));
        QCOMPARE(server().lastRequest().header("Prefer"), QByteArray("return=minimal"));

        server().enqueue(PScriptedReply::content(204, "", ""));
        const QJsonArray none = PTestWait::result(client().from("restaurants").update(QJsonObject{{"name", "B"}}).eq("id", "r1").list());
        QVERIFY(none.isEmpty());
        QCOMPARE(server().lastRequest().method, QByteArray("PATCH"));
        QCOMPARE(server().lastRequest().json().object(), (QJsonObject{{"name", "B"}}));
    }

    // A function call marked as only reading travels like a read: over the kept connection, and once
    // more over a new one when that one closed before any byte of the answer. An unmarked call (one
    // that may create rows) goes over a new connection and is never sent twice.
    void rpcThatOnlyReadsIsSentAgainLikeARead_data()
    {
        QTest::addColumn<bool>("readsOnly");
        QTest::newRow("marked as only reading") << true;
        QTest::newRow("not marked") << false;
    }
    void rpcThatOnlyReadsIsSentAgainLikeARead()
    {
        QFETCH(bool, readsOnly);
        // The default reply answers the first read and anything that is not routed.
        server().setDefaultReply(PScriptedReply::json(200, "[]"));
        QVERIFY(PTestWait::result(client().from("restaurants").select().list()).isEmpty());
        // The first read leaves one open connection; its id comes from requests().first() and is
        // compared with the rpc attempt at index 1.
        QCOMPARE(server().openConnections(), 1); // kept
        int calls = 0;
        server().route({}, QStringLiteral("/rest/v1/rpc/feedback_feed_page"), [&calls](const PRecordedRequest &) {
            // calls counts the attempts that reach the server: the first attempt is dropped and a
            // second one is answered.
            return ++calls == 1 ? PScriptedReply::dropped() : PScriptedReply::json(200, R"([{"id":"f1"}])");
        });
        PFilterBuilder call = client().rpc("feedback_feed_page", QJsonObject{{"p_limit", 20}});
        // readsOnly() returns a new builder, so it must be assigned back.
        if (readsOnly)
            call = call.readsOnly();
        // settle() holds either the value or the error without throwing, so both branches below
        // can look at them.
        auto settled = PTestWait::settle(call.list());
        const int keptConnection = server().requests().first().connectionId;
        if (readsOnly) {
            QVERIFY2(settled.value, qPrintable(PErrors::text(settled.error)));
            QCOMPARE(settled.value->size(), 1);
            QCOMPARE(calls, 2);
            QCOMPARE(server().requests().at(1).connectionId, keptConnection);
        } else {
            // The unmarked call fails with the socket error after one attempt, sent over a
            // different connection from the kept one.
            QVERIFY(PErrors::as<PClientSocketException>(settled.error));
            QCOMPARE(calls, 1);
            QVERIFY(server().requests().at(1).connectionId != keptConnection);
        }
    }

    void rpcSendsNamedArguments()
    {
        server().enqueue(PScriptedReply::json(200, R"([{"id":"t1"},{"id":"t2"}])"));
        // rpc arguments, including the nested array, go as a JSON body, and the raw query stays
        // empty.
        const QJsonArray rows = PTestWait::result(client()
                                                   .rpc("create_restaurant_tables_bulk",
                                                        QJsonObject{{"p_restaurant_id", "r1"}, {"p_labels", QJsonArray{"Table 1", "Table 2"}}})
                                                   .list());
        QCOMPARE(rows.size(), 2);
        const PRecordedRequest request = server().lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/rest/v1/rpc/create_restaurant_tables_bulk"));
        QVERIFY(request.rawQuery.isEmpty());
        QCOMPARE(request.json().object().value("p_labels").toArray().size(), 2);

        server().enqueue(PScriptedReply::json(200, "42"));
        // value() returns the raw JSON, here the scalar 42.
        QCOMPARE(PTestWait::result(client().rpc("scalar_fn").value()).toInt(), 42);

        server().enqueue(PScriptedReply::content(204, "", ""));
        // A 204 with no body gives an undefined value rather than an error.
        QVERIFY(PTestWait::result(client().rpc("delete_restaurant_with_billing_reconcile", QJsonObject{{"p_restaurant_id", "r1"}}).value()).isUndefined());

        server().enqueue(PScriptedReply::json(404, R"({"code":"PGRST202","message":"Could not find the function","details":null,"hint":"Perhaps you meant"})"));
        // Error fields, including the hint, reach the exception even for execute().
        const auto error = PTestWait::failureOf<PPostgrestException>(client().rpc("missing").execute());
        QVERIFY(error);
        QCOMPARE(error->code(), QStringLiteral("PGRST202"));
        QCOMPARE(error->hint(), QStringLiteral("Perhaps you meant"));
    }

    // An answer holds at most the rows asked for: the limit sent, or the count the caller keeps of a
    // function's answer; its size may be only what so many rows need.
    void answersKeepAtMostTheRowsAsked()
    {
        const QByteArray rows = R"([{"id":"f1"},{"id":"f2"},{"id":"f3"},{"id":"f4"},{"id":"f5"}])";
        server().enqueue(PScriptedReply::json(200, rows));
        // The server sends five rows, but limit(2) keeps only the first two, f1 and f2.
        const QJsonArray limited = PTestWait::result(client().from("feedbacks").select("id").limit(2).list());
        QCOMPARE(limited.size(), 2);
        QCOMPARE(limited.last().toObject().value("id").toString(), QStringLiteral("f2"));
        QCOMPARE(server().lastRequest().rawQuery, QByteArray("select=id&limit=2"));

        server().enqueue(PScriptedReply::json(200, rows));
        // keepAtMost(3) trims the function's answer on this side and adds nothing to the request.
        const QJsonValue kept = PTestWait::result(client().rpc("feedback_feed_page", QJsonObject{{"p_limit", 3}}).keepAtMost(3).value());
        QCOMPARE(kept.toArray().size(), 3);
        QVERIFY(server().lastRequest().rawQuery.isEmpty()); // nothing more is sent

        server().enqueue(PScriptedReply::json(200, rows));
        // With no limit, all five rows are kept.
        QCOMPARE(PTestWait::result(client().from("feedbacks").select("id").list()).size(), 5);

        // One row may be large (a long comment), a hundred of them not in one answer of one row.
        QCOMPARE(PRestRequest::responseCapFor(0), qint64(1024 * 1024));
        QCOMPARE(PRestRequest::responseCapFor(1), qint64(3 * 1024 * 1024));
        QCOMPARE(PRestRequest::responseCapFor(20), PDeadlineHttpClient::kDefaultMaxResponseBytes);
        QCOMPARE(PRestRequest::responseCapFor(1000), PDeadlineHttpClient::kDefaultMaxResponseBytes);
        const QByteArray fourMiB = "[{\"comment\":\"" + QByteArray(4 * 1024 * 1024, 'x') + "\"}]";
        server().enqueue(PScriptedReply::json(200, fourMiB));
        QVERIFY(PTestWait::failureOf<PHttpResponseTooLargeException>(client().from("feedbacks").select("*").limit(1).list()));
        server().enqueue(PScriptedReply::json(200, fourMiB));
        QCOMPARE(PTestWait::result(client().from("feedbacks").select("*").limit(2).list()).size(), 1);
    }

    void exactCount()
    {
        server().enqueue(PScriptedReply::content(200, "application/json", "", {{"Content-Range", "0-24/3573"}}));
        QCOMPARE(PTestWait::result(client().from("feedbacks").select("id").eq("restaurant_id", "r1").count()), qint64(3573));
        QCOMPARE(server().lastRequest().method, QByteArray("HEAD"));
        QCOMPARE(server().lastRequest().header("Prefer"), QByteArray("count=exact"));

        server().enqueue(PScriptedReply::content(200, "application/json", "", {{"Content-Range", "*/0"}}));
        QCOMPARE(PTestWait::result(client().from("feedbacks").select("id").count()), qint64(0));

        // A HEAD answer announces the length of the body it leaves out; nobody waits for that body.
        makeClient(std::chrono::milliseconds(2000));
        server().enqueue(PScriptedReply::content(200, "application/json", R"([{"id":"f1"}])", {{"Content-Range", "0-0/1"}}));
        QCOMPARE(PTestWait::result(client().from("feedbacks").select("id").count()), qint64(1));
        QCOMPARE(server().lastRequest().method, QByteArray("HEAD"));

        server().enqueue(PScriptedReply::json(200, "[]", {{"Content-Range", "*/0"}}));
        // send() returns the raw PRestResponse, whose count field holds the parsed Content-Range
        // total.
        const PRestResponse response = PTestWait::result(client().from("feedbacks").select("id").exactCount().send());
        QCOMPARE(response.count, std::optional<qint64>(0));
    }

    // A JSON error body keeps its own code and message. A non-JSON body uses the status as the
    // code and the raw body as the message. An empty body uses the status and its reason phrase,
    // so 500 gives Internal Server Error.
    void backendErrorsKeepTheirFields_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("unique violation") << 409 << QByteArray("application/json")
                                          << QByteArray(R"({"code":"23505","message":"duplicate key value","details":"Key (id)=(1) already exists.","hint":null})")
                                          << "23505" << "duplicate key value";
        QTest::newRow("policy") << 403 << QByteArray("application/json")
                                << QByteArray(R"({"code":"42501","message":"new row violates row-level security policy","details":null,"hint":null})")
                                << "42501" << "new row violates row-level security policy";
        QTest::newRow("expired jwt") << 401 << QByteArray("application/json")
                                     << QByteArray(R"({"code":"PGRST303","message":"JWT expired","details":null,"hint":null})")
                                     << "PGRST303" << "JWT expired";
        QTest::newRow("gateway html") << 502 << QByteArray("text/html") << QByteArray("<html>Bad Gateway</html>")
                                      << "502" << "<html>Bad Gateway</html>";
        QTest::newRow("empty body") << 500 << QByteArray("") << QByteArray("") << "500" << "Internal Server Error";
    }

    void backendErrorsKeepTheirFields()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        server().enqueue(PScriptedReply::content(status, contentType, body));
        // A write reaches the same error mapping as the reads above.
        const auto error = PTestWait::failureOf<PPostgrestException>(client().from("restaurants").insert(QJsonObject{{"name", "x"}}).execute());
        QVERIFY(error);
        QCOMPARE(error->statusCode(), status);
        QCOMPARE(error->code(), code);
        QCOMPARE(error->message(), message);
    }

    // Run with a 300 ms deadline and a 2048-byte cap. The oversized body is 1 + 4000 + 1 bytes.
    // The streamed one has no declared length and passes 2048 at its second chunk (3001 bytes).
    // declaredLength 500 promises more than the 13 real bytes, so the connection ends early. Both
    // 3000 ms delays pass the deadline. An empty, object or scalar body for a list is a format
    // error, and HTML or a missing content type is rejected before parsing.
    void badAnswersAreTypedFailures_data()
    {
        QTest::addColumn<PScriptedReply>("reply");
        QTest::addColumn<QString>("type");
        QTest::newRow("malformed json") << PScriptedReply::json(200, R"([{"id": "t1",)") << "FormatException";
        QTest::newRow("html page") << PScriptedReply::content(200, "text/html", "<html></html>")
                                   << "PHttpContentTypeException";
        QTest::newRow("no content type") << PScriptedReply::content(200, "", "[]") << "PHttpContentTypeException";
        QTest::newRow("object for a list") << PScriptedReply::json(200, R"({"id":"t1"})") << "FormatException";
        QTest::newRow("scalar for a list") << PScriptedReply::json(200, "7") << "FormatException";
        QTest::newRow("empty read") << PScriptedReply::json(200, "") << "FormatException";
        PScriptedReply oversized = PScriptedReply::json(200, "[" + QByteArray(4000, ' ') + "]");
        QTest::newRow("oversized") << oversized << "PHttpResponseTooLargeException";
        PScriptedReply streamed = PScriptedReply::json(200, {});
        streamed.chunks = {"[", QByteArray(3000, ' '), QByteArray(3000, ' '), "]"};
        streamed.chunkedEncoding = true;
        QTest::newRow("oversized stream") << streamed << "PHttpResponseTooLargeException";
        PScriptedReply truncated = PScriptedReply::json(200, R"([{"id":"t1"}])");
        truncated.declaredLength = 500;
        QTest::newRow("truncated") << truncated << "ClientException with SocketException";
        QTest::newRow("dropped") << PScriptedReply::dropped() << "ClientException with SocketException";
        PScriptedReply slow = PScriptedReply::json(200, "[]");
        slow.headerDelayMs = 3000;
        QTest::newRow("slow headers") << slow << "TimeoutException";
        PScriptedReply trickle = PScriptedReply::json(200, {});
        trickle.chunks = {"[", "]"};
        trickle.chunkDelayMs = 3000;
        QTest::newRow("slow body") << trickle << "TimeoutException";
    }

    void badAnswersAreTypedFailures()
    {
        QFETCH(PScriptedReply, reply);
        QFETCH(QString, type);
        makeClient(std::chrono::milliseconds(300), 2048);
        server().enqueue(reply);
        if (reply.dropConnection)
            server().setDefaultReply(reply); // the network layer tries a dropped request again
        QString failure;
        try {
            PTestWait::result(client().from("restaurant_tables").select().list());
        } catch (const PException &error) {
            // typeName() also names a wrapped cause, as in "ClientException with SocketException",
            // so the comparison is made on that string.
            failure = error.typeName();
        }
        QCOMPARE(failure, type);
    }

    void byteOrderMarkBeforeJsonIsSkipped()
    {
        // A UTF-8 byte order mark in front of the JSON, and whitespace after it, are skipped for
        // both arrays and single objects.
        server().enqueue(PScriptedReply::json(200, "\xEF\xBB\xBF[{\"id\":\"t1\"}]"));
        const QJsonArray rows = PTestWait::result(client().from("restaurant_tables").select().list());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("id").toString(), QStringLiteral("t1"));

        server().enqueue(PScriptedReply::content(200, "application/vnd.pgrst.object+json", "\xEF\xBB\xBF {\"id\":\"r1\"}"));
        const QJsonObject row = PTestWait::result(client().from("restaurants").select().eq("id", "r1").single());
        QCOMPARE(row.value("id").toString(), QStringLiteral("r1"));
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("comma parentheses") << "a,b (c)";
        QTest::newRow("quotes") << "say \"hi\" 'there'";
        QTest::newRow("query syntax") << "x&select=secret&limit=1";
        QTest::newRow("percent") << "100% %41 %zz";
        QTest::newRow("plus and hash") << "a+b #c";
        QTest::newRow("backslash") << "C:\\path\\";
        QTest::newRow("unicode") << QString::fromUtf8("Τραπέζι 7 — Stůl");
    }

    // Instead of pinning an encoding, the test decodes the query as the server reads it and
    // compares it with the original. Exactly three items prove that no value split or added a
    // query item.
    void valuesRoundTrip()
    {
        QFETCH(QString, value);
        server().enqueue(PScriptedReply::json(200, "[]"));
        // The third item ends in ",)", so in() quoting must guard both the separator and the list
        // end; parseInList undoes that quoting.
        const QStringList list{value, QStringLiteral("plain"), value + QStringLiteral(",)")};
        PTestWait::result(client().from("restaurant_tables").select().eq("label", value).in("id", list).list());
        const PRecordedRequest request = server().lastRequest();
        QCOMPARE(request.query.queryItems().size(), 3);
        QCOMPARE(request.query.queryItemValue("select", QUrl::FullyDecoded), QStringLiteral("*"));
        QCOMPARE(request.query.queryItemValue("label", QUrl::FullyDecoded), QStringLiteral("eq.") + value);
        const QString in = request.query.queryItemValue("id", QUrl::FullyDecoded);
        QVERIFY(in.startsWith(QStringLiteral("in.")));
        QCOMPARE(parseInList(in.mid(3)), list);
    }

    void bodiesAreJson()
    {
        // A 201 with neither a content type nor a body is accepted by execute().
        server().enqueue(PScriptedReply::content(201, "", ""));
        // Quotes, braces, a backslash, non-ASCII text, a double and a JSON null must all arrive
        // unchanged in the recorded body.
        const QJsonObject row{{"label", "\"quoted\" & {braces} \\ ünïcode"}, {"n", 1.5}, {"none", QJsonValue::Null}};
        PTestWait::result(client().from("restaurant_tables").insert(row).execute());
        QCOMPARE(server().lastRequest().json().object(), row);
    }
};

P_TEST_GUILESS_MAIN(TestRestClient)
#include "test_rest_client.moc"
