#include "platform/backend/authorized_transport.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_backend_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <vector>

using namespace std::chrono_literals;

// The one place that answers a refused token: a 401 to a request made with the user's token
// refreshes the session once and sends the request once more, for REST and edge functions alike.
class TestAuthorizedTransport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PScriptedHttpServer> m_server;
    std::unique_ptr<PBackendClient> m_client;
    QList<PAuthEvent> m_events;
    int m_refreshes = 0;

    PScriptedHttpServer &server() { return *m_server; }
    PAuthClient &auth() { return m_client->auth(); }

    static QByteArray sessionBody(const QString &access, const QString &refresh)
    {
        const QJsonObject session{{"access_token", access}, {"token_type", "bearer"}, {"expires_in", 3600},
                                  {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600},
                                  {"refresh_token", refresh}, {"user", QJsonObject{{"id", "u1"}}}};
        return QJsonDocument(session).toJson(QJsonDocument::Compact);
    }

    void signIn()
    {
        server().enqueue(PScriptedReply::json(200, sessionBody("access-1", "refresh-1")));
        PTestWait::result(auth().signInWithPassword("ana@example.com", "secret"));
        QCOMPARE(auth().currentSession()->accessToken, QStringLiteral("access-1"));
    }

    // The auth service: refreshes refresh-1 into access-2, or refuses as a dead refresh token.
    void serveRefresh(bool refuse)
    {
        server().route("POST", "/auth/v1/token", [this, refuse](const PRecordedRequest &request) {
            ++m_refreshes;
            if (refuse || request.json().object().value("refresh_token").toString() != QLatin1String("refresh-1"))
                return PScriptedReply::json(400, R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token: Refresh Token Not Found"})");
            return PScriptedReply::json(200, sessionBody("access-2", "refresh-2"));
        });
    }

    // The backend: refuses access-1 as expired, accepts access-2 (and, when anonOk, the anon key).
    static PScriptedReply backendAnswer(const PRecordedRequest &request, bool anonOk)
    {
        const QByteArray bearer = request.header("Authorization");
        if (bearer == "Bearer access-2" || (anonOk && bearer == "Bearer anon-key"))
            return PScriptedReply::json(200, R"([{"id":"r1"}])");
        return PScriptedReply::json(401, R"({"code":"PGRST303","message":"JWT expired","details":null,"hint":null})",
                                    {{"WWW-Authenticate", R"(Bearer error="invalid_token")"}});
    }

    void serveBackend(bool anonOk = false)
    {
        for (const QString &path : {QStringLiteral("/rest/v1/restaurants"), QStringLiteral("/functions/v1/fn")}) {
            server().route({}, path, [anonOk](const PRecordedRequest &request) { return backendAnswer(request, anonOk); });
        }
    }

    // Calls the backend the way the row names; the REST rows read or write the restaurants table.
    QCoro::Task<QJsonValue> call(const QString &kind)
    {
        if (kind == QLatin1String("rest read")) {
            auto rows = m_client->from("restaurants").select().list();
            co_return QJsonValue(co_await std::move(rows));
        }
        if (kind == QLatin1String("rest write")) {
            auto rows = m_client->from("restaurants").insert(QJsonObject{{"name", "Zoë"}}).select().list();
            co_return QJsonValue(co_await std::move(rows));
        }
        PFunctionsClient::Request request;
        request.body = QJsonObject{{"language", "de-DE"}};
        request.authorization = PBackendAuthorization::Session;
        auto response = m_client->functions().invoke("fn", request);
        const PHttpResponse answer = co_await std::move(response);
        co_return QJsonDocument::fromJson(answer.body).array();
    }

    QList<QByteArray> backendBearers() const
    {
        QList<QByteArray> bearers;
        for (const PRecordedRequest &request : m_server->requests()) {
            if (!request.path.startsWith(QLatin1String("/auth/")))
                bearers.append(request.header("Authorization"));
        }
        return bearers;
    }

    static void addKinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("rest read") << "rest read";
        QTest::newRow("rest write") << "rest write";
        QTest::newRow("function") << "function";
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<PScriptedHttpServer>();
        m_client = std::make_unique<PBackendClient>(testBackendClientOptions(m_server->url(), std::make_shared<PDeadlineHttpClient>(3000ms)));
        m_events.clear();
        m_refreshes = 0;
        connect(&m_client->auth(), &PAuthClient::authStateChanged, this,
                [this](const PAuthEvent &event) { m_events.append(event); });
    }

    void cleanup()
    {
        m_client.reset();
        m_server.reset();
    }

    void refusedTokenIsRefreshedOnceAndTheRequestRetried_data() { addKinds(); }

    void refusedTokenIsRefreshedOnceAndTheRequestRetried()
    {
        QFETCH(QString, kind);
        signIn();
        serveRefresh(false);
        serveBackend();

        const QJsonValue answer = PTestWait::result(call(kind));
        QCOMPARE(answer.toArray().first().toObject().value("id").toString(), QStringLiteral("r1"));
        QCOMPARE(m_refreshes, 1);
        QCOMPARE(backendBearers(), (QList<QByteArray>{"Bearer access-1", "Bearer access-2"}));
        // The retry is the same request: method, path and body.
        const QList<PRecordedRequest> requests = m_server->requests();
        QCOMPARE(requests.last().method, requests[requests.size() - 3].method);
        QCOMPARE(requests.last().body, requests[requests.size() - 3].body);
        QCOMPARE(auth().currentSession()->accessToken, QStringLiteral("access-2"));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::TokenRefreshed);
    }

    void refusedRefreshSignsOut_data() { addKinds(); }

    void refusedRefreshSignsOut()
    {
        QFETCH(QString, kind);
        signIn();
        serveRefresh(true);
        serveBackend();

        auto settled = PTestWait::settle(call(kind));
        QVERIFY(settled.error);
        if (kind == QLatin1String("function")) {
            const auto *failure = PErrors::as<PFunctionException>(settled.error);
            QVERIFY2(failure, qPrintable(PErrors::text(settled.error)));
            QCOMPARE(failure->statusCode(), 401);
        } else {
            const auto *failure = PErrors::as<PPostgrestException>(settled.error);
            QVERIFY2(failure, qPrintable(PErrors::text(settled.error)));
            QCOMPARE(failure->statusCode(), 401);
            QCOMPARE(failure->code(), QStringLiteral("PGRST303"));
            QCOMPARE(failure->isReadFailure(), kind == QLatin1String("rest read"));
        }
        QCOMPARE(m_refreshes, 1);
        QCOMPARE(backendBearers(), (QList<QByteArray>{"Bearer access-1"})); // no retry without a new token
        QVERIFY(!auth().currentSession());
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedOut);
    }

    void refreshThatCannotBeMadeKeepsTheSession()
    {
        signIn();
        server().route("POST", "/auth/v1/token", [this](const PRecordedRequest &) {
            ++m_refreshes;
            return PScriptedReply::json(503, R"({"message":"upstream unavailable"})");
        });
        serveBackend();

        auto settled = PTestWait::settle(call(QStringLiteral("rest read")));
        QCOMPARE(PErrors::as<PPostgrestException>(settled.error)->statusCode(), 401);
        QCOMPARE(m_refreshes, 1);
        QCOMPARE(backendBearers().size(), 1);
        QCOMPARE(auth().currentSession()->accessToken, QStringLiteral("access-1"));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedIn);
    }

    void secondRefusalIsTheAnswer()
    {
        // A backend that refuses the new token too: one refresh and one retry, never a loop; the
        // session, which can do nothing, ends as if its refresh had been refused.
        signIn();
        serveRefresh(false);
        server().route("GET", "/rest/v1/restaurants", [](const PRecordedRequest &) {
            return PScriptedReply::json(401, R"({"code":"PGRST301","message":"JWSError JWSInvalidSignature"})");
        });

        auto settled = PTestWait::settle(call(QStringLiteral("rest read")));
        const auto *failure = PErrors::as<PPostgrestException>(settled.error);
        QVERIFY2(failure, qPrintable(PErrors::text(settled.error)));
        QCOMPARE(failure->code(), QStringLiteral("PGRST301"));
        QCOMPARE(m_refreshes, 1);
        QCOMPARE(backendBearers(), (QList<QByteArray>{"Bearer access-1", "Bearer access-2"}));
        QVERIFY(!auth().currentSession());
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedOut);
    }

    // A backend that answers 401 to every call, whatever the token, while the auth service renews
    // every refresh token it gets: the first refusal of a renewed token ends the session, so many
    // reads make one refresh, one after another or side by side.
    void backendRefusingEveryTokenEndsTheSessionAfterOneRefresh_data()
    {
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("one after another") << false;
        QTest::newRow("side by side") << true;
    }

    void backendRefusingEveryTokenEndsTheSessionAfterOneRefresh()
    {
        QFETCH(bool, sideBySide);
        signIn();
        server().route("POST", "/auth/v1/token", [this](const PRecordedRequest &) {
            ++m_refreshes;
            const QString n = QString::number(m_refreshes + 1);
            return PScriptedReply::json(200, sessionBody("access-" + n, "refresh-" + n));
        });
        server().route({}, "/rest/v1/restaurants", [](const PRecordedRequest &) {
            return PScriptedReply::json(401, R"({"code":"PGRST301","message":"JWSError JWSInvalidSignature"})");
        });
        constexpr int reads = 20;
        // Each read ends (not just runs out of time) with a failure.
        const auto failed = [](QCoro::Task<QJsonValue> read) {
            const auto settled = PTestWait::settle(std::move(read));
            return settled.done && settled.error;
        };
        if (sideBySide) {
            std::vector<QCoro::Task<QJsonValue>> calls;
            for (int read = 0; read < reads; ++read)
                calls.push_back(call(QStringLiteral("rest read")));
            for (QCoro::Task<QJsonValue> &read : calls)
                QVERIFY(failed(std::move(read)));
        } else {
            for (int read = 0; read < reads; ++read)
                QVERIFY(failed(call(QStringLiteral("rest read"))));
        }
        QCOMPARE(m_refreshes, 1);
        QVERIFY(!auth().currentSession());
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedOut);
        if (sideBySide) {
            // Each read tried once more with the renewed token, unless the session had ended when
            // its refusal came.
            QCOMPARE(backendBearers().count("Bearer access-1"), reads);
            QVERIFY(backendBearers().count("Bearer access-2") >= 1);
            QCOMPARE(backendBearers().count("Bearer access-1") + backendBearers().count("Bearer access-2"),
                     backendBearers().size());
        } else {
            // After the session ended, the reads go with the anon key, and its refusal is the answer.
            QCOMPARE(backendBearers().mid(0, 3), (QList<QByteArray>{"Bearer access-1", "Bearer access-2", "Bearer anon-key"}));
            QCOMPARE(backendBearers().size(), reads + 1);
        }
    }

    void requestsWithTheAnonKeyAreNotRetried()
    {
        // Signed out, a 401 is the backend's answer to the anon key (a row policy); nothing to refresh.
        serveBackend(false);
        auto settled = PTestWait::settle(call(QStringLiteral("rest read")));
        QCOMPARE(PErrors::as<PPostgrestException>(settled.error)->statusCode(), 401);
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(backendBearers(), (QList<QByteArray>{"Bearer anon-key"}));

        // Signed in, a function called with the anon key on purpose is not retried either.
        m_server->clear();
        signIn();
        serveRefresh(false);
        serveBackend(false);
        PFunctionsClient::Request request;
        request.authorization = PBackendAuthorization::AnonKey;
        auto anon = PTestWait::settle(m_client->functions().invoke("fn", request));
        QCOMPARE(PErrors::as<PFunctionException>(anon.error)->statusCode(), 401);
        QCOMPARE(m_refreshes, 0);
        QCOMPARE(auth().currentSession()->accessToken, QStringLiteral("access-1"));
    }

    void concurrentRefusalsShareOneRefresh()
    {
        signIn();
        serveRefresh(false);
        serveBackend();
        auto first = call(QStringLiteral("rest read"));
        auto second = call(QStringLiteral("function"));
        QCOMPARE(PTestWait::result(std::move(first)).toArray().size(), 1);
        QCOMPARE(PTestWait::result(std::move(second)).toArray().size(), 1);
        QCOMPARE(m_refreshes, 1);
        QCOMPARE(backendBearers().count("Bearer access-2"), 2);
    }

    // The auth service fails every refresh (a gateway's 503) while the backend refuses the token:
    // refusals that come together share one refresh, and those after it ask for none until the
    // back-off has passed, as the automatic refresh waits; the session stays.
    void failingRefreshBacksOffForEveryRefusal_data()
    {
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("one after another") << false;
        QTest::newRow("side by side") << true;
    }

    void failingRefreshBacksOffForEveryRefusal()
    {
        QFETCH(bool, sideBySide);
        PManualClock clock;
        PBackendClient::Options options = testBackendClientOptions(m_server->url(), std::make_shared<PDeadlineHttpClient>(3000ms));
        options.clock = clock.function();
        m_client = std::make_unique<PBackendClient>(options);
        signIn();
        server().route("POST", "/auth/v1/token", [this](const PRecordedRequest &) {
            ++m_refreshes;
            return PScriptedReply::json(503, R"({"message":"upstream unavailable"})");
        });
        serveBackend();

        constexpr int reads = 20;
        const auto refused = [](QCoro::Task<QJsonValue> read) {
            const auto settled = PTestWait::settle(std::move(read));
            const auto *failure = PErrors::as<PPostgrestException>(settled.error);
            return failure && failure->statusCode() == 401;
        };
        if (sideBySide) {
            std::vector<QCoro::Task<QJsonValue>> calls;
            for (int read = 0; read < reads; ++read)
                calls.push_back(call(QStringLiteral("rest read")));
            for (QCoro::Task<QJsonValue> &read : calls)
                QVERIFY(refused(std::move(read)));
        } else {
            for (int read = 0; read < reads; ++read)
                QVERIFY(refused(call(QStringLiteral("rest read"))));
        }
        QCOMPARE(m_refreshes, 1);
        QCOMPARE(backendBearers().count("Bearer access-1"), reads);
        QCOMPARE(auth().currentSession()->accessToken, QStringLiteral("access-1"));

        // The back-off (a second, the automatic refresh's first pause) has passed: the next refusal asks again.
        clock.set(clock.nowMs->load() + 1000);
        QVERIFY(refused(call(QStringLiteral("rest read"))));
        QCOMPARE(m_refreshes, 2);
    }

    void sessionRequestWithoutSessionSendsNothing()
    {
        PFunctionsClient::Request request;
        request.authorization = PBackendAuthorization::Session;
        QVERIFY(PTestWait::failureOf<PAuthSessionMissingException>(m_client->functions().invoke("fn", request)));
        QCOMPARE(m_server->requestCount(), 0);
    }
};

P_TEST_GUILESS_MAIN(TestAuthorizedTransport)
#include "test_authorized_transport.moc"
