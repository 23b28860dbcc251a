/*
 * Checks the backend client's edge-function calls against a scripted loopback HTTP server: each
 * test queues canned replies, drives calls through the client, then inspects the request the
 * server recorded. A fresh server and client are built before every test and dropped after it,
 * client first. signIn queues a session reply and signs in, so calls made after it carry the
 * user's token rather than the anon key. The tests cover header choice, JSON POSTs, calls over a
 * caller's own transport, failing statuses and function-name checks.
 */
#include "platform/backend/backend_client.h"
#include "platform/backend/bounded_http_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_backend_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Edge-function calls: URL, headers (anon key or the user's token) and the status check.
class TestFunctionsClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PScriptedHttpServer> m_server;
    std::unique_ptr<PBackendClient> m_client;

    void signIn()
    {
        // expires_at is set an hour from now, matching expires_in.
        const QJsonObject session{{"access_token", "user-token"}, {"token_type", "bearer"}, {"expires_in", 3600},
                                  {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600}, {"refresh_token", "r"},
                                  {"user", QJsonObject{{"id", "u1"}}}};
        // The reply is queued before the sign-in call because the server answers requests from its
        // queue in order.
        m_server->enqueue(PScriptedReply::json(200, QJsonDocument(session).toJson(QJsonDocument::Compact)));
        PTestWait::result(m_client->auth().signInWithPassword("a@b.c", "secret"));
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<PScriptedHttpServer>();
        // The options point the client at the scripted server; the tests expect its anon key to be
        // "anon-key".
        m_client = std::make_unique<PBackendClient>(testBackendClientOptions(m_server->url(), std::make_shared<PDeadlineHttpClient>()));
    }

    void cleanup()
    {
        m_client.reset();
        m_server.reset();
    }

    void headersFollowTheSession()
    {
        using Headers = PFunctionsClient::Headers;
        QCOMPARE(PTestWait::result(m_client->functions().headers()),
                 (Headers{{"Content-Type", "application/json"}, {"apikey", "anon-key"}, {"Authorization", "Bearer anon-key"}}));
        // Before sign-in, the bearer token is the anon key itself, the same value the
        // Authorization header carries.
        QCOMPARE(PTestWait::result(m_client->bearerToken()), QStringLiteral("anon-key"));
        signIn();
        QCOMPARE(PTestWait::result(m_client->functions().headers()),
                 (Headers{{"Content-Type", "application/json"}, {"apikey", "anon-key"}, {"Authorization", "Bearer user-token"}}));
        // authHeaders holds the same authorisation as the function headers but no Content-Type.
        QCOMPARE(PTestWait::result(m_client->authHeaders()), (Headers{{"apikey", "anon-key"}, {"Authorization", "Bearer user-token"}}));
    }

    void invokePostsJson()
    {
        signIn();
        m_server->enqueue(PScriptedReply::json(200, R"({"generatedCount":1})"));
        const PHttpResponse response = PTestWait::result(
            m_client->functions().invoke("summary-generate-weekly-trigger", QJsonObject{{"restaurantId", "r1"}}));
        QCOMPARE(response.statusCode, 200);
        const PRecordedRequest request = m_server->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/functions/v1/summary-generate-weekly-trigger"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer user-token"));
        QCOMPARE(request.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The JSON payload is sent as the request body unchanged.
        QCOMPARE(request.json().object(), (QJsonObject{{"restaurantId", "r1"}}));
    }

    // Calls over another transport (a caller's own bounded client) keep the backend's authorisation;
    // closing that transport ends its calls, not the backend's.
    void callsOverAnotherTransport()
    {
        signIn();
        auto own = std::make_shared<PBoundedHttpClient>();
        // The functions client made here sends over `own` but takes its headers from m_client's
        // session.
        const PFunctionsClient functions = m_client->functionsOver(own);
        m_server->enqueue(PScriptedReply::json(200, R"({"ok":true})"));
        const PHttpResponse response =
            PTestWait::result(functions.invoke("dashboard-issue-theme", QJsonObject{{"restaurantId", "r1"}}));
        QCOMPARE(response.statusCode, 200);
        const PRecordedRequest request = m_server->lastRequest();
        QCOMPARE(request.path, QStringLiteral("/functions/v1/dashboard-issue-theme"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer user-token"));
        QCOMPARE(request.header("apikey"), QByteArray("anon-key"));

        // No reply is queued for the next call: it is expected to fail before reaching the server,
        // because its transport is closed.
        own->close();
        QVERIFY(PTestWait::anyFailureOf(functions.invoke("dashboard-issue-theme")).contains(QStringLiteral("HTTP client is closed")));
        m_server->enqueue(PScriptedReply::json(200, "{}"));
        // The backend's own transport stays open, so the same function still answers 200 through
        // m_client.
        QCOMPARE(PTestWait::result(m_client->functions().invoke("dashboard-issue-theme")).statusCode, 200);
    }

    void failingStatusIsAnError()
    {
        m_server->enqueue(PScriptedReply::json(409, R"({"error":"conflict"})"));
        // A 409 status becomes a PGeneralException whose message names the function and the
        // status.
        const auto error = PTestWait::failureOf<PGeneralException>(m_client->functions().invoke("account-verify-email-change", QJsonObject{}));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("account-verify-email-change failed (HTTP 409)"));
        // A 204 with an empty body and no content type counts as success, not as an error.
        m_server->enqueue(PScriptedReply::content(204, "", ""));
        QCOMPARE(PTestWait::result(m_client->functions().invoke("account-request-email-change", QJsonObject{})).statusCode, 204);
    }

    void functionNamesAreOneSegment()
    {
        // A name with a slash, or an empty name, throws PArgumentError at once, before any request
        // is made.
        QVERIFY_THROWS_EXCEPTION(PArgumentError, m_client->functions().functionUrl("a/b"));
        QVERIFY_THROWS_EXCEPTION(PArgumentError, m_client->functions().functionUrl(""));
        // A plain name maps to /functions/v1/<name> on the server's base URL.
        QCOMPARE(m_client->functions().functionUrl("fn").toString(), m_server->url("/functions/v1/fn").toString());
    }
};

P_TEST_GUILESS_MAIN(TestFunctionsClient)
#include "test_functions_client.moc"
