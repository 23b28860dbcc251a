/*
 * Drives an auth client against a local scripted HTTP server and a fake secure-storage plugin,
 * with a clock that only the test moves. init() builds a fresh server, storage and client before
 * each test function. makeClient() rebuilds the client with other refresh timings, and the
 * client's authStateChanged events are collected in m_events. Each test queues replies with
 * enqueue() or answers a path with route(). It then checks the requests sent, the session in
 * memory and in storage, and the events emitted. m_now is in milliseconds while session expiries
 * are in seconds, hence nowSecs().
 */
#include "platform/backend/backend_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/backend/pkce.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_backend_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// Lets QTest data columns hold std::optional<qint64>, as expiryMargin_data does.
Q_DECLARE_METATYPE(std::optional<qint64>)

using namespace std::chrono_literals;

// The auth client against a scripted auth service: session restore, refresh, persistence in the
// secure storage, the event stream, PKCE and deep links, sign-out order and failure mapping.
class TestAuthClient : public QObject
{
    Q_OBJECT

private:
    // Starting value of the client's clock; refreshedAt measures seconds from it.
    static constexpr qint64 kStart = 1'750'000'000'000; // ms
    // Storage key the client writes the session JSON under. defaults() checks that the client's
    // storageKey equals it, which lets tests plant and read sessions directly.
    const QString sessionKey = QStringLiteral("sb-127-auth-token");
    // Storage key of the PKCE code verifier; defaults() checks it equals the default
    // codeVerifierKey.
    const QString verifierKey = QStringLiteral("supabase.auth.token-code-verifier");

    std::unique_ptr<PScriptedHttpServer> m_server;
    std::shared_ptr<PFakeSecureStoragePlugin> m_storage;
    std::unique_ptr<PBackendClient> m_client;
    // The only clock the client sees. Refresh decisions follow the test's steps of m_now, while
    // the real timer still drives the ticks.
    qint64 m_now = kStart;
    // Tests wait for this to grow after stepping m_now, to know that a tick has seen the new time.
    int m_clockReads = 0; // how often the client read its clock
    QList<PAuthEvent> m_events;

    PScriptedHttpServer &server() { return *m_server; }
    PAuthClient &auth() { return m_client->auth(); }
    qint64 nowSecs() const { return m_now / 1000; }

    // Destroys the current client before building the next, so only one client uses the shared
    // server and storage at a time. The HTTP client gets a 2000 ms deadline.
    void makeClient(bool autoRefresh = false, std::chrono::milliseconds tick = 10s,
                    std::chrono::milliseconds retryDelay = 1s, std::chrono::milliseconds retryMaxDelay = 120s)
    {
        m_client.reset();
        PBackendClient::Options options = testBackendClientOptions(m_server->url(), std::make_shared<PDeadlineHttpClient>(2000ms));
        options.sessionStorage = m_storage;
        options.autoRefreshToken = autoRefresh;
        options.refreshTickInterval = tick;
        options.refreshRetryDelay = retryDelay;
        options.refreshRetryMaxDelay = retryMaxDelay;
        // Each read of the clock is counted, and the current test time is returned.
        options.clock = [this] {
            ++m_clockReads;
            return m_now;
        };
        m_client = std::make_unique<PBackendClient>(options);
        m_events.clear();
        // The event log is cleared above before connecting, so m_events holds only this client's
        // events.
        connect(&m_client->auth(), &PAuthClient::authStateChanged, this, [this](const PAuthEvent &state) { m_events.append(state); });
    }

    // Builds a token-shaped string. Header and payload are compact JSON, base64url-encoded without
    // padding, joined by dots and followed by a literal "signature" part. sessionModel relies on
    // its exp claim.
    static QString jwt(const QString &subject, qint64 exp)
    {
        const auto encode = [](const QJsonObject &object) {
            return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Compact)
                                           .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        };
        return encode({{"alg", "HS256"}, {"typ", "JWT"}}) + QLatin1Char('.')
               + encode({{"sub", subject}, {"exp", exp}, {"role", "authenticated"}}) + QStringLiteral(".signature");
    }

    // A user object the client can parse; "user without id" shows that the id is required.
    static QJsonObject user(const QString &id = QStringLiteral("u1"), const QString &email = QStringLiteral("ana@example.com"))
    {
        return {{"id", id}, {"aud", "authenticated"}, {"role", "authenticated"}, {"email", email},
                {"user_metadata", QJsonObject{{"name", "Ana"}}}, {"created_at", "2025-01-01T00:00:00Z"}};
    }

    // expires_in agrees with expires_at by this test's clock, unless the token's lifetime is given
    // (an hour-long token of which little is left).
    QJsonObject session(const QString &access, const QString &refresh, qint64 expiresAt,
                        std::optional<qint64> lifetime = std::nullopt) const
    {
        // Without `lifetime`, expires_in is the seconds left until expiresAt, at least 1, so the
        // two agree: expiresAt = nowSecs() + 60 gives expires_in 60. A given lifetime breaks that
        // agreement on purpose.
        return {{"access_token", access}, {"token_type", "bearer"},
                {"expires_in", lifetime.value_or(std::max<qint64>(1, expiresAt - nowSecs()))},
                {"expires_at", expiresAt}, {"refresh_token", refresh}, {"user", user()}};
    }

    QByteArray sessionBody(const QString &access, const QString &refresh, qint64 expiresAt) const
    {
        return QJsonDocument(session(access, refresh, expiresAt)).toJson(QJsonDocument::Compact);
    }

    // A stored hour-long session that expires at `expiresAt`.
    void storeSession(const QString &access, const QString &refresh, qint64 expiresAt)
    {
        // Stored with lifetime 3600, so a session 60 s from expiry still carries expires_in 3600
        // while its expires_at is 60 s away.
        const QJsonObject stored = session(access, refresh, expiresAt, 3600);
        m_storage->set(sessionKey, QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    }

    void signIn(const QString &access = QStringLiteral("access-1"), const QString &refresh = QStringLiteral("refresh-1"),
                qint64 expiresIn = 3600)
    {
        // Queues a 200 session reply that expires expiresIn seconds from now, then waits for the
        // password sign-in to finish.
        server().enqueue(PScriptedReply::json(200, sessionBody(access, refresh, nowSecs() + expiresIn)));
        PTestWait::result(auth().signInWithPassword("ana@example.com", "secret"));
    }

    QJsonObject storedSession() const
    {
        // A missing entry becomes an empty string, which parses to an empty object, so callers'
        // value() lookups yield undefined values instead of failing.
        return QJsonDocument::fromJson(m_storage->value(sessionKey).value_or(QString()).toUtf8()).object();
    }

    // Answers of the token endpoint that carry a success status and no session the client can go
    // on with: each is a failed refresh, like a rate limit.
    void addUnusableSessionRows() const
    {
        // Starts from a valid session reply and lets `change` break one field. Each row then
        // differs from a usable answer in just that field.
        const auto answer = [this](const std::function<void(QJsonObject &)> &change) {
            QJsonObject body = session(QStringLiteral("access-2"), QStringLiteral("refresh-2"), nowSecs() + 3600);
            change(body);
            return PScriptedReply::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
        };
        // The first three rows break the body itself; "201 {}" below checks that another success
        // status is handled the same way.
        QTest::newRow("200 {}") << PScriptedReply::json(200, "{}");
        QTest::newRow("200 without body") << PScriptedReply::json(200, "");
        QTest::newRow("200 not JSON") << PScriptedReply::json(200, "{\"access_token\":");
        QTest::newRow("no access token") << answer([](QJsonObject &body) { body.remove("access_token"); });
        QTest::newRow("no refresh token") << answer([](QJsonObject &body) { body.remove("refresh_token"); });
        QTest::newRow("empty refresh token") << answer([](QJsonObject &body) { body.insert("refresh_token", ""); });
        QTest::newRow("access token a number") << answer([](QJsonObject &body) { body.insert("access_token", 42); });
        QTest::newRow("refresh token a number") << answer([](QJsonObject &body) { body.insert("refresh_token", 42); });
        QTest::newRow("user a text") << answer([](QJsonObject &body) { body.insert("user", "u1"); });
        QTest::newRow("user without id") << answer([](QJsonObject &body) { body.insert("user", QJsonObject{{"email", "ana@example.com"}}); });
        QTest::newRow("201 {}") << PScriptedReply::json(201, "{}");
    }

    // Just the kinds of the collected events, in order, for compact comparisons.
    QList<PAuthChangeEvent> eventKinds() const
    {
        QList<PAuthChangeEvent> kinds;
        for (const PAuthEvent &state : m_events)
            kinds.append(state.event);
        return kinds;
    }

private Q_SLOTS:
    // Clock back at kStart and a client without auto-refresh, so nothing is sent in the background
    // unless a test asks for it with makeClient(true).
    void init()
    {
        m_now = kStart;
        m_server = std::make_unique<PScriptedHttpServer>();
        m_storage = std::make_shared<PFakeSecureStoragePlugin>();
        makeClient();
    }

    // The client goes first, before the server it sends to and the storage it shares.
    void cleanup()
    {
        m_client.reset();
        m_server.reset();
        m_storage.reset();
    }

    void defaults()
    {
        // Default timings: 10 s tick, 30 s expiry margin, 1 s retry pause doubling up to 120 s,
        // and at least 5 s between refreshes. PBackendClient::Options must carry the same values.
        const PAuthClient::Options options;
        QCOMPARE(options.refreshTickInterval, std::chrono::milliseconds(10000));
        QCOMPARE(options.expiryMargin, std::chrono::milliseconds(30000));
        QCOMPARE(options.refreshRetryDelay, std::chrono::milliseconds(1000));
        QCOMPARE(options.refreshRetryMaxDelay, std::chrono::milliseconds(120000));
        QCOMPARE(options.minRefreshInterval, std::chrono::milliseconds(5000));
        QCOMPARE(options.codeVerifierKey, QStringLiteral("supabase.auth.token-code-verifier"));
        QVERIFY(options.autoRefreshToken);
        const PBackendClient::Options backend;
        QCOMPARE(backend.refreshTickInterval, std::chrono::milliseconds(10000));
        QCOMPARE(backend.expiryMargin, std::chrono::milliseconds(30000));
        QCOMPARE(backend.refreshRetryDelay, options.refreshRetryDelay);
        QCOMPARE(backend.refreshRetryMaxDelay, options.refreshRetryMaxDelay);
        QCOMPARE(backend.minRefreshInterval, options.minRefreshInterval);
        QCOMPARE(auth().options().storageKey, sessionKey);
    }

    void pkceVerifierAndChallenge()
    {
        // A fresh verifier has 75 characters from the base64url alphabet, and two calls give
        // different verifiers.
        const QString verifier = PPkce::generateVerifier();
        QCOMPARE(verifier.size(), 75);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(verifier).hasMatch());
        QVERIFY(verifier != PPkce::generateVerifier());
        // The example pair of the PKCE standard.
        QCOMPARE(PPkce::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void sessionModel()
    {
        // fromJson's second argument is the receipt time in seconds. With expires_at present, 1000
        // is kept even though expires_in 3600 from receipt 0 would give 3600. toJson and fromJson
        // round-trip to an equal session.
        QJsonObject json = session("a", "r", 1000);
        json["expires_in"] = 3600;
        const PAuthSession parsed = PAuthSession::fromJson(json, 0);
        QCOMPARE(parsed.expiresAt, std::optional<qint64>(1000));
        QCOMPARE(parsed.user.userMetadata.value("name").toString(), QStringLiteral("Ana"));
        QCOMPARE(PAuthSession::fromJson(parsed.toJson(), 0), parsed);

        // Without expires_at, the expiry comes from the token's exp claim: 5000, not 0 + 3600 from
        // expires_in.
        QJsonObject fromToken = json;
        fromToken.remove("expires_at");
        fromToken["access_token"] = jwt("u1", 5000);
        QCOMPARE(PAuthSession::fromJson(fromToken, 0).expiresAt, std::optional<qint64>(5000));
        QJsonObject fromDuration = json;
        fromDuration.remove("expires_at");
        // With neither expires_at nor a readable token ("a"), the expiry is receipt plus
        // expires_in: 100 + 3600 = 3700.
        QCOMPARE(PAuthSession::fromJson(fromDuration, 100).expiresAt, std::optional<qint64>(3700));

        // A session lacking an access token, or lacking a user, is rejected with PFormatException.
        QVERIFY_THROWS_EXCEPTION(PFormatException, PAuthSession::fromJson(QJsonObject{{"user", user()}}, 0));
        QVERIFY_THROWS_EXCEPTION(PFormatException, PAuthSession::fromJson(QJsonObject{{"access_token", "a"}}, 0));
    }

    void expiryMargin_data()
    {
        QTest::addColumn<std::optional<qint64>>("secondsAhead");
        QTest::addColumn<bool>("expired");
        // With the 30 s default margin: 20 s ahead counts as expired, 40 s ahead does not, a past
        // expiry is expired, and a session without expiresAt is not.
        QTest::newRow("20 s ahead") << std::optional<qint64>(20) << true;
        QTest::newRow("40 s ahead") << std::optional<qint64>(40) << false;
        QTest::newRow("past") << std::optional<qint64>(-5) << true;
        QTest::newRow("no expiry") << std::optional<qint64>() << false;
    }

    void expiryMargin()
    {
        QFETCH(std::optional<qint64>, secondsAhead);
        QFETCH(bool, expired);
        PAuthSession session;
        session.accessToken = "a";
        if (secondsAhead)
            session.expiresAt = nowSecs() + *secondsAhead;
        // isExpired is given the clock in ms while expiresAt is in seconds, which is why expiresAt
        // is set from nowSecs().
        QCOMPARE(session.isExpired(m_now), expired);
    }

    void startsWithoutSession()
    {
        // Empty storage: initialize emits a single InitialSession with no session and sends no
        // request.
        PTestWait::result(auth().initialize());
        QCOMPARE(eventKinds(), QList<PAuthChangeEvent>{PAuthChangeEvent::InitialSession});
        QVERIFY(!m_events.first().session);
        QVERIFY(!auth().currentUser());
        QCOMPARE(server().requestCount(), 0);

        // A listener that comes later gets the latest event at once.
        QList<PAuthEvent> late;
        // subscribe replays the latest event to the new listener at once.
        auth().subscribe(this, [&late](const PAuthEvent &state) { late.append(state); });
        QCOMPARE(late.size(), 1);
        QCOMPARE(late.first().event, PAuthChangeEvent::InitialSession);
    }

    void restoresStoredSession()
    {
        // A stored session an hour from expiry is restored as it is, without contacting the
        // server.
        storeSession("stored-access", "stored-refresh", nowSecs() + 3600);
        PTestWait::result(auth().initialize());
        QCOMPARE(eventKinds(), QList<PAuthChangeEvent>{PAuthChangeEvent::InitialSession});
        QVERIFY(m_events.first().session);
        QCOMPARE(m_events.first().session->accessToken, QStringLiteral("stored-access"));
        QCOMPARE(auth().currentUser()->id, QStringLiteral("u1"));
        QCOMPARE(server().requestCount(), 0);

        // Requests now go out under the user's token.
        server().enqueue(PScriptedReply::json(200, "[]"));
        PTestWait::result(m_client->from("restaurants").select().list());
        // The user's access token goes in Authorization, while the apikey header keeps the
        // client's key.
        QCOMPARE(server().lastRequest().header("Authorization"), QByteArray("Bearer stored-access"));
        QCOMPARE(server().lastRequest().header("apikey"), QByteArray("anon-key"));
    }

    void unreadableStoredSessionIsDropped()
    {
        // The stored value is not JSON. The client warns, treats it as no session and deletes the
        // entry.
        m_storage->set(sessionKey, QStringLiteral("{not json"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stored session is unreadable")));
        PTestWait::result(auth().initialize());
        QVERIFY(!m_events.first().session);
        QVERIFY(!m_storage->contains(sessionKey));
    }

    void expiredStoredSessionIsRefreshedInTheBackground()
    {
        makeClient(/*autoRefresh*/ true);
        // Stored session 10 s in the past. Its reply is held, so the test sees the refresh request
        // before the answer arrives.
        storeSession("old-access", "old-refresh", nowSecs() - 10);
        PScriptedReply held = PScriptedReply::json(200, sessionBody("new-access", "new-refresh", nowSecs() + 3600));
        held.holdUntilReleased = true;
        server().enqueue(held);

        PTestWait::result(auth().initialize()); // does not wait for the refresh
        // The initial event still carries the stale stored session.
        QCOMPARE(eventKinds(), QList<PAuthChangeEvent>{PAuthChangeEvent::InitialSession});
        QCOMPARE(m_events.first().session->accessToken, QStringLiteral("old-access"));

        QVERIFY(server().waitForRequests(1));
        const PRecordedRequest request = server().lastRequest();
        QCOMPARE(request.path, QStringLiteral("/auth/v1/token"));
        QCOMPARE(request.rawQuery, QByteArray("grant_type=refresh_token"));
        QCOMPARE(request.json().object(), (QJsonObject{{"refresh_token", "old-refresh"}}));
        // The refresh request authenticates with the client's key, not the expired access token,
        // and sends only the refresh token as its body.
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer anon-key"));
        QCOMPARE(request.header("X-Supabase-Api-Version"), QByteArray("2024-01-01"));

        server().releaseHeld();
        // After release, TokenRefreshed follows InitialSession, and the new refresh token is
        // persisted.
        QTRY_COMPARE_WITH_TIMEOUT(eventKinds().size(), 2, 2000);
        QCOMPARE(m_events.last().event, PAuthChangeEvent::TokenRefreshed);
        QCOMPARE(auth().currentSession()->accessToken, QStringLiteral("new-access"));
        QCOMPARE(storedSession().value("refresh_token").toString(), QStringLiteral("new-refresh"));
    }

    void refreshesBeforeExpiry()
    {
        // 20 ms tick; the session ends 60 s from now, outside the 30 s margin.
        makeClient(/*autoRefresh*/ true, 20ms);
        storeSession("access-1", "refresh-1", nowSecs() + 60);
        // Answers every refresh with an hour-long session, so after one refresh nothing is due
        // again.
        server().route("POST", "/auth/v1/token", [this](const PRecordedRequest &) {
            return PScriptedReply::json(200, sessionBody("access-2", "refresh-2", nowSecs() + 3600));
        });
        PTestWait::result(auth().initialize());
        QTest::qWait(100); // a fixed wait of several ticks: 60 s ahead is not yet due, nothing is sent
        QCOMPARE(server().requestCount(), 0);

        m_now += 35'000; // now 25 s ahead: inside the 30 s margin
        QTRY_COMPARE_WITH_TIMEOUT(server().requestCount(), 1, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(auth().currentSession()->accessToken, QStringLiteral("access-2"), 2000);
        QCOMPARE(m_events.last().event, PAuthChangeEvent::TokenRefreshed);
        QTest::qWait(60); // a fixed wait of a few ticks: no second refresh
        QCOMPARE(server().requestCount(), 1);
    }

    // Tokens shorter-lived than the margin: valid on arrival, renewed half-way through their life,
    // and never more often than minRefreshInterval (5 s), however often the client ticks.
    void shortLivedTokensAreRenewedHalfWay_data()
    {
        QTest::addColumn<int>("lifetime");     // seconds
        QTest::addColumn<int>("renewedEvery"); // seconds between two refreshes, by the client's clock
        // By the client's whole-second clock: 10 s tokens are renewed 6 s apart and 20 s tokens 11
        // s apart, one second past half their life. 2 s tokens are held to the 5 s minimum.
        QTest::newRow("10 s") << 10 << 6;
        QTest::newRow("20 s") << 20 << 11;
        QTest::newRow("2 s: every 5 s at most") << 2 << 5;
    }

    void shortLivedTokensAreRenewedHalfWay()
    {
        QFETCH(int, lifetime);
        QFETCH(int, renewedEvery);
        // 1 ms tick, so ticks come far more often than the clock steps below.
        makeClient(/*autoRefresh*/ true, 1ms);
        QList<qint64> refreshedAt; // seconds since the start
        // The password sign-in is not counted. Each refresh records its second since kStart and
        // returns a token numbered by the count, valid for `lifetime` seconds.
        server().route("POST", "/auth/v1/token", [this, &refreshedAt, lifetime](const PRecordedRequest &request) {
            if (request.rawQuery != "grant_type=password")
                refreshedAt.append((m_now - kStart) / 1000);
            const QString n = QString::number(refreshedAt.size() + 1);
            return PScriptedReply::json(200, sessionBody("access-" + n, "refresh-" + n, nowSecs() + lifetime));
        });
        PTestWait::result(auth().initialize());
        PTestWait::result(auth().signInWithPassword("ana@example.com", "secret"));
        QVERIFY(!auth().isSessionExpired()); // valid as it came: nothing to renew yet

        // The client's clock runs on a second at a time; every step sees ticks of the client (its
        // tick is long overdue when the wait starts).
        for (int second = 1; second <= 60; ++second) {
            // Reads are sampled before the step, so the wait below needs a tick that read the
            // clock after it.
            const int reads = m_clockReads;
            m_now += 1000;
            QTRY_VERIFY(m_clockReads > reads); // a tick has seen the new second
            // Waits out any refresh in flight, so the next step starts from a settled state.
            QTRY_VERIFY(!auth().isRefreshing());
            // Tokens of 10 s or more must not expire even for a moment (zero margin). A 2 s token
            // renewed every 5 s is expired for 3 s of each cycle, so it is not checked.
            if (lifetime >= 10)
                QVERIFY2(!auth().currentSession()->isExpired(m_now, 0ms), qPrintable(QString::number(second)));
        }
        // At least 60 / renewedEvery - 1 refreshes with integer division: 9 for 10 s tokens, 4 for
        // 20 s, 11 for 2 s.
        QVERIFY2(refreshedAt.size() >= 60 / renewedEvery - 1, qPrintable(QString::number(refreshedAt.size())));
        // Every gap between two refreshes must equal renewedEvery exactly.
        for (qsizetype index = 1; index < refreshedAt.size(); ++index)
            QCOMPARE(refreshedAt.at(index) - refreshedAt.at(index - 1), renewedEvery);
        QVERIFY(!eventKinds().contains(PAuthChangeEvent::SignedOut));
    }

    void concurrentRefreshesAreMerged()
    {
        signIn("access-1", "refresh-1");
        // The refresh reply is held so that the second refreshSession call arrives while the first
        // is still in flight.
        PScriptedReply held = PScriptedReply::json(200, sessionBody("access-2", "refresh-2", nowSecs() + 3600));
        held.holdUntilReleased = true;
        server().enqueue(held);

        QCoro::Task<PAuthSession> first = auth().refreshSession();
        QCoro::Task<PAuthSession> second = auth().refreshSession();
        // Two requests means the sign-in plus one refresh; the requestCount check below confirms
        // no second refresh went out.
        QVERIFY(server().waitForRequests(2));
        server().releaseHeld();
        QCOMPARE(PTestWait::result(std::move(first)).accessToken, QStringLiteral("access-2"));
        QCOMPARE(PTestWait::result(std::move(second)).accessToken, QStringLiteral("access-2"));
        QCOMPARE(server().requestCount(), 2); // the sign-in and one refresh
        // One shared refresh yields one TokenRefreshed event, and both callers get access-2.
        QCOMPARE(eventKinds().count(PAuthChangeEvent::TokenRefreshed), 1);
    }

    void refreshRejectedSignsOut()
    {
        signIn();
        // The service rejects the refresh token: a typed error carrying code and status, followed
        // by local sign-out.
        server().enqueue(PScriptedReply::json(400, R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token: Refresh Token Not Found"})"));
        const auto error = PTestWait::failureOf<PAuthApiException>(auth().refreshSession());
        QVERIFY(error);
        QCOMPARE(error->code(), QStringLiteral("refresh_token_not_found"));
        QCOMPARE(error->statusCode(), 400);
        QVERIFY(!auth().currentSession());
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedOut);
        // The session is gone from memory and storage, and SignedOut is the last event.
        QVERIFY(!m_storage->contains(sessionKey));
    }

    void refreshAnsweredByAnythingElseKeepsTheSession_data()
    {
        QTest::addColumn<PScriptedReply>("reply");
        // Pages, rate limits, other error codes, gateway errors and unusable 200 bodies are not a
        // rejection of the refresh token.
        QTest::newRow("captive portal page") << PScriptedReply::content(200, "text/html", "<html><body>Log in to the Wi-Fi</body></html>");
        QTest::newRow("rate limit") << PScriptedReply::json(429, R"({"code":"over_request_rate_limit","message":"Request rate limit reached"})");
        QTest::newRow("proxy refusal page") << PScriptedReply::content(403, "text/html", "<html><body>Forbidden</body></html>");
        QTest::newRow("bad request page") << PScriptedReply::content(400, "text/html", "<html><body>Bad Request</body></html>");
        QTest::newRow("json of another kind") << PScriptedReply::json(400, R"({"code":"validation_failed","message":"Bad JSON"})");
        QTest::newRow("gateway error") << PScriptedReply::json(502, R"({"message":"bad gateway"})");
        addUnusableSessionRows();
    }

    void refreshAnsweredByAnythingElseKeepsTheSession()
    {
        QFETCH(PScriptedReply, reply);
        signIn();
        server().enqueue(reply);
        // The refresh fails with a PAuthException, yet the session with refresh-1 stays in memory
        // and storage. The last event is still the sign-in's.
        QVERIFY(PTestWait::failureOf<PAuthException>(auth().refreshSession()));
        QVERIFY(auth().currentSession());
        QCOMPARE(auth().currentSession()->refreshToken, QStringLiteral("refresh-1"));
        QVERIFY(m_storage->contains(sessionKey));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedIn);
    }

    // An automatic refresh answered by a rate limit, a server failure or a page keeps the session
    // and is tried again after a pause that doubles up to its cap, not at every tick; a new
    // session starts from the first pause. The pauses run by the client's clock.
    void transientRefreshFailuresBackOff_data()
    {
        QTest::addColumn<PScriptedReply>("reply");
        QTest::newRow("rate limit") << PScriptedReply::json(429, R"({"code":"over_request_rate_limit","message":"Request rate limit reached"})");
        QTest::newRow("unavailable") << PScriptedReply::json(503, R"({"message":"upstream unavailable"})");
        QTest::newRow("html page") << PScriptedReply::content(200, "text/html", "<html><body>Log in to the Wi-Fi</body></html>");
        addUnusableSessionRows();
    }

    void transientRefreshFailuresBackOff()
    {
        QFETCH(PScriptedReply, reply);
        // 2 ms tick, 1 s first retry pause and a 4 s cap. The stored session ends in 10 s, inside
        // the 30 s margin, so a refresh is due as soon as initialize runs.
        makeClient(/*autoRefresh*/ true, 2ms, 1000ms, 4000ms);
        storeSession("access-1", "refresh-1", nowSecs() + 10); // inside the margin: due now
        bool succeed = false;
        // Returns the scripted failure unless `succeed` is set; std::exchange clears it, so only
        // one request succeeds per setting.
        server().route("POST", "/auth/v1/token", [this, &reply, &succeed](const PRecordedRequest &) {
            if (!std::exchange(succeed, false))
                return reply;
            return PScriptedReply::json(200, sessionBody("access-2", "refresh-2", nowSecs() + 10));
        });
        // Done when the server has seen exactly `requests` requests and no refresh is running.
        const auto settled = [this](int requests) {
            return server().requestCount() == requests && !auth().isRefreshing();
        };
        PTestWait::result(auth().initialize());
        QTRY_VERIFY(settled(1));
        QTest::qWait(60); // a fixed wait of many ticks, all within the pause: nothing is sent
        QCOMPARE(server().requestCount(), 1);

        int requests = 1;
        // Pauses double from 1 s up to the 4 s cap. Each round moves the clock 1 ms short of the
        // pause and checks that nothing is sent, then the last millisecond lets exactly one more
        // request out.
        for (const qint64 pause : {1000, 2000, 4000, 4000}) {
            m_now += pause - 1;
            QTest::qWait(30); // a fixed wait of many ticks, all within the pause: nothing is sent
            QCOMPARE(server().requestCount(), requests);
            m_now += 1;
            ++requests;
            QTRY_VERIFY(settled(requests));
            QVERIFY(auth().currentSession());
            QCOMPARE(auth().currentSession()->refreshToken, QStringLiteral("refresh-1"));
        }
        QVERIFY(!eventKinds().contains(PAuthChangeEvent::SignedOut));

        // A refresh that succeeds brings a new session, whose first failure waits the first pause.
        succeed = true;
        // 4 s is the current pause, so the next tick retries, and this one succeeds with a session
        // that lives 10 s.
        m_now += 4000;
        QTRY_COMPARE(auth().currentSession()->refreshToken, QStringLiteral("refresh-2"));
        ++requests;
        QTRY_VERIFY(settled(requests));
        m_now += 6000; // the new token, alive for 10 s, is renewed half-way through its life
        ++requests;
        QTRY_VERIFY(settled(requests)); // and that fails
        // The pause starts again from 1 s for the new session: nothing at 999 ms, one request at
        // 1000 ms.
        m_now += 999;
        QTest::qWait(30); // a fixed wait of many ticks, all within the pause: nothing is sent
        QCOMPARE(server().requestCount(), requests);
        m_now += 1;
        ++requests;
        QTRY_VERIFY(settled(requests));
    }

    void deadRefreshTokenSignsOut_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("session gone") << QByteArray(R"({"code":"session_not_found","message":"Invalid Refresh Token: Session Not Found"})");
        // The same dead token reported in the older error form also signs out.
        QTest::newRow("older service") << QByteArray(R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Refresh Token Not Found"})");
    }

    void deadRefreshTokenSignsOut()
    {
        QFETCH(QByteArray, body);
        signIn();
        server().enqueue(PScriptedReply::json(400, body));
        QVERIFY(PTestWait::failureOf<PAuthException>(auth().refreshSession()));
        QVERIFY(!auth().currentSession());
        QVERIFY(!m_storage->contains(sessionKey));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedOut);
    }

    void expiryIsCountedFromReceipt()
    {
        // The server's clock is an hour behind this machine's: its expires_at lies in our past, but
        // the token still lives expires_in seconds from now.
        QJsonObject answer = session(QStringLiteral("access-1"), QStringLiteral("refresh-1"), nowSecs() + 3600);
        // expires_at now, expires_in 3600. The stored expiry becomes receipt plus expires_in, not
        // the server's expires_at.
        answer.insert(QStringLiteral("expires_at"), nowSecs());
        server().enqueue(PScriptedReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        PTestWait::result(auth().signInWithPassword("ana@example.com", "secret"));
        QCOMPARE(auth().currentSession()->expiresAt, std::optional<qint64>(nowSecs() + 3600));
        QVERIFY(!auth().currentSession()->isExpired(m_now, 30s));
        QCOMPARE(storedSession().value("expires_at").toInteger(), nowSecs() + 3600);

        // No read needs a refresh first.
        server().enqueue(PScriptedReply::json(200, "[]"));
        PTestWait::result(m_client->from("restaurants").select().list());
        // Only the sign-in and the read were sent: the session is not treated as due for refresh.
        QCOMPARE(server().requestCount(), 2);
        QCOMPARE(server().lastRequest().path, QStringLiteral("/rest/v1/restaurants"));
    }

    void refreshAlreadyUsedKeepsAValidSession()
    {
        signIn();
        // The refresh token was already used: refreshSession resolves with the current session
        // instead of failing, and no new event follows.
        server().enqueue(PScriptedReply::json(400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})"));
        const PAuthSession kept = PTestWait::result(auth().refreshSession());
        QCOMPARE(kept.accessToken, QStringLiteral("access-1"));
        QCOMPARE(auth().currentSession()->accessToken, QStringLiteral("access-1"));
        QCOMPARE(auth().currentSession()->refreshToken, QStringLiteral("refresh-1"));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedIn);
    }

    void refreshWhileOfflineKeepsTheSession()
    {
        signIn();
        // A 503 becomes PAuthRetryableFetchException with its status, and the session is kept.
        server().enqueue(PScriptedReply::json(503, "upstream unavailable"));
        const auto error = PTestWait::failureOf<PAuthRetryableFetchException>(auth().refreshSession());
        QVERIFY(error);
        QCOMPARE(error->statusCode(), 503);
        QVERIFY(auth().currentSession());
        QVERIFY(m_storage->contains(sessionKey));

        // Set as the default so that retried attempts are dropped too. The socket failure reaches
        // the caller unwrapped, and the session stays.
        server().setDefaultReply(PScriptedReply::dropped());
        QVERIFY(PTestWait::failureOf<PClientSocketException>(auth().refreshSession()));
        QVERIFY(auth().currentSession());
        QVERIFY(m_storage->contains(sessionKey));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedIn);
    }

    void requestsRefreshAnExpiringTokenFirst()
    {
        signIn("access-1", "refresh-1", 3600);
        // 20 s of the hour left, inside the 30 s margin, so the read must refresh first.
        m_now += (3600 - 20) * 1000; // 20 s of its hour left: within the margin
        server().route("POST", "/auth/v1/token", [this](const PRecordedRequest &) {
            return PScriptedReply::json(200, sessionBody("access-2", "refresh-2", nowSecs() + 3600));
        });
        server().route("GET", "/rest/v1/restaurants", [](const PRecordedRequest &) { return PScriptedReply::json(200, "[]"); });
        PTestWait::result(m_client->from("restaurants").select().list());
        const QList<PRecordedRequest> requests = server().requests();
        // Three requests: sign-in, refresh, then the read, which carries the new access token.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[1].path, QStringLiteral("/auth/v1/token"));
        QCOMPARE(requests[2].header("Authorization"), QByteArray("Bearer access-2"));
    }

    void signInStoresTheSession()
    {
        PTestWait::result(auth().initialize());
        signIn();
        const PRecordedRequest request = server().lastRequest();
        QCOMPARE(request.path, QStringLiteral("/auth/v1/token"));
        // Password sign-in uses the token endpoint with grant_type=password and a JSON body of
        // email and password.
        QCOMPARE(request.rawQuery, QByteArray("grant_type=password"));
        QCOMPARE(request.json().object(), (QJsonObject{{"email", "ana@example.com"}, {"password", "secret"}}));
        QCOMPARE(request.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(eventKinds(), (QList<PAuthChangeEvent>{PAuthChangeEvent::InitialSession, PAuthChangeEvent::SignedIn}));
        QCOMPARE(m_events.last().session->user.email, QStringLiteral("ana@example.com"));
        QCOMPARE(storedSession().value("access_token").toString(), QStringLiteral("access-1"));
        // latestEvent holds the same event that was last emitted.
        QCOMPARE(auth().latestEvent()->event, PAuthChangeEvent::SignedIn);
    }

    void authFailuresAreTyped_data()
    {
        QTest::addColumn<PScriptedReply>("reply");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong password")
            << PScriptedReply::json(400, R"({"code":"invalid_credentials","message":"Invalid login credentials"})")
            << "AuthApiException" << "AuthApiException(message: Invalid login credentials, statusCode: 400, code: invalid_credentials)";
        QTest::newRow("not confirmed")
            << PScriptedReply::json(400, R"({"code":"email_not_confirmed","message":"Email not confirmed"})")
            << "AuthApiException" << "AuthApiException(message: Email not confirmed, statusCode: 400, code: email_not_confirmed)";
        QTest::newRow("older error form")
            << PScriptedReply::json(400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})")
            << "AuthApiException" << "AuthApiException(message: Invalid login credentials, statusCode: 400, code: null)";
        QTest::newRow("weak password")
            << PScriptedReply::json(422, R"({"code":"weak_password","message":"Password should be at least 6 characters.","weak_password":{"reasons":["length"]}})")
            << "AuthWeakPasswordException"
            << "AuthWeakPasswordException(message: Password should be at least 6 characters., statusCode: 422, code: weak_password)";
        // A 500 becomes retryable, with the raw body as its message.
        QTest::newRow("server error") << PScriptedReply::json(500, R"({"message":"boom"})") << "AuthRetryableFetchException"
                                      << "AuthRetryableFetchException(message: {\"message\":\"boom\"}, statusCode: 500, code: null)";
        // A non-JSON error page becomes AuthUnknownException, as do malformed or session-less 200
        // bodies.
        QTest::newRow("html error") << PScriptedReply::content(400, "text/html", "<html>no</html>") << "AuthUnknownException"
                                    << "AuthUnknownException(message: <html>no</html>, statusCode: 400, code: null)";
        QTest::newRow("malformed success") << PScriptedReply::json(200, R"({"access_token":)") << "AuthUnknownException" << "";
        QTest::newRow("no session") << PScriptedReply::json(200, R"({"user":{"id":"u1"}})") << "AuthUnknownException" << "";
        // Transport failures are those of every other client, not wrapped.
        QTest::newRow("dropped") << PScriptedReply::dropped() << "ClientException with SocketException" << "";
        PScriptedReply slow = PScriptedReply::json(200, "{}");
        // Headers delayed 3000 ms, well past the 300 ms deadline the test function sets, so the
        // request times out.
        slow.headerDelayMs = 3000;
        QTest::newRow("slow") << slow << "TimeoutException" << "";
    }

    void authFailuresAreTyped()
    {
        QFETCH(PScriptedReply, reply);
        QFETCH(QString, type);
        QFETCH(QString, text);
        m_client.reset();
        // Rebuilt with a 300 ms deadline so that the slow row fails quickly.
        PBackendClient::Options options = testBackendClientOptions(m_server->url(), std::make_shared<PDeadlineHttpClient>(300ms));
        options.sessionStorage = m_storage;
        m_client = std::make_unique<PBackendClient>(options);
        server().enqueue(reply);
        if (reply.dropConnection)
            server().setDefaultReply(reply); // the network layer tries a dropped request again
        QString failureType;
        QString failureText;
        try {
            PTestWait::result(auth().signInWithPassword("ana@example.com", "x"));
        } catch (const PException &error) {
            failureType = error.typeName();
            failureText = error.toText();
        }
        QCOMPARE(failureType, type);
        if (!text.isEmpty())
            QCOMPARE(failureText, text);
        QVERIFY(!auth().currentSession());
        // The slow row has no exact text to compare, so its text is checked case-insensitively for
        // the timeout type.
        if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("slow"))
            QVERIFY(failureText.toLower().contains(QStringLiteral("timeoutexception")));
    }

    void weakPasswordKeepsReasons()
    {
        server().enqueue(PScriptedReply::json(422, R"({"code":"weak_password","message":"weak","weak_password":{"reasons":["length","characters"]}})"));
        try {
            PTestWait::result(auth().signUp("a@b.c", "1", {}, {}));
            QFAIL("no failure");
        } catch (const PAuthWeakPasswordException &error) {
            // The reasons from the weak_password object are kept in order on the typed exception.
            QCOMPARE(error.reasons(), (QStringList{"length", "characters"}));
        }
    }

    void signUpSendsDataRedirectAndChallenge()
    {
        PTestWait::result(auth().initialize());
        // The reply carries a user and no session: signUp returns the user, sets no session and
        // emits no event.
        server().enqueue(PScriptedReply::json(200, QJsonDocument(QJsonObject{{"id", "u2"}, {"email", "new@example.com"},
                                                                              {"confirmation_sent_at", "2025-01-01T00:00:00Z"}})
                                                       .toJson(QJsonDocument::Compact)));
        const QJsonObject data{{"name", "Ana & Bo"}, {"language", "de-DE"}, {"newsletter_consent", true}};
        const auto response = PTestWait::result(
            auth().signUp("new@example.com", "secret1", data, "https://portal.example.com/verify-email?tryApp=true"));
        QVERIFY(!response.session);
        QCOMPARE(response.user->id, QStringLiteral("u2"));
        QCOMPARE(eventKinds(), QList<PAuthChangeEvent>{PAuthChangeEvent::InitialSession}); // no session, no event

        const PRecordedRequest request = server().lastRequest();
        QCOMPARE(request.path, QStringLiteral("/auth/v1/signup"));
        // The redirect goes in the query, with ':' left as is and '/', '?' and '='
        // percent-encoded; decoding gives back the original link.
        QCOMPARE(request.rawQuery, QByteArray("redirect_to=https:%2F%2Fportal.example.com%2Fverify-email%3FtryApp%3Dtrue"));
        QCOMPARE(request.query.queryItemValue("redirect_to", QUrl::FullyDecoded),
                 QStringLiteral("https://portal.example.com/verify-email?tryApp=true"));
        const QJsonObject body = request.json().object();
        QCOMPARE(body.value("data").toObject(), data);
        // Sign-up uses PKCE. The stored verifier holds no '/', unlike the password-reset verifier,
        // which gets a "/passwordRecovery" suffix after a slash.
        QCOMPARE(body.value("code_challenge_method").toString(), QStringLiteral("s256"));
        const QString verifier = m_storage->value(verifierKey).value_or(QString());
        QVERIFY(!verifier.isEmpty());
        QVERIFY(!verifier.contains('/'));
        QCOMPARE(body.value("code_challenge").toString(), PPkce::challengeFor(verifier));

        // A sign-up reply with a session signs in; without a redirect, the query stays empty.
        server().enqueue(PScriptedReply::json(200, sessionBody("a", "r", nowSecs() + 3600)));
        const auto signedIn = PTestWait::result(auth().signUp("x@example.com", "secret1", {}, {}));
        QVERIFY(signedIn.session);
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedIn);
        QVERIFY(server().lastRequest().rawQuery.isEmpty());
    }

    void signOutClearsLocallyFirst()
    {
        PTestWait::result(auth().initialize());
        signIn("access-1", "refresh-1");
        m_storage->set(verifierKey, QStringLiteral("v"));
        bool clearedBeforeRequest = false;
        server().route("POST", "/auth/v1/logout", [this, &clearedBeforeRequest](const PRecordedRequest &) {
            // Evaluated when the logout request arrives. Session and verifier must already be out
            // of storage, SignedOut emitted and no session current.
            clearedBeforeRequest = !m_storage->contains(sessionKey) && !m_storage->contains(verifierKey)
                                   && !m_events.isEmpty() && m_events.last().event == PAuthChangeEvent::SignedOut
                                   && !auth().currentSession();
            // A 401 from logout is ignored; signOut still succeeds.
            return PScriptedReply::json(401, R"({"code":"no_authorization","message":"This endpoint requires a Bearer token"})");
        });
        PTestWait::result(auth().signOut());
        QVERIFY(clearedBeforeRequest);
        const PRecordedRequest request = server().lastRequest();
        // Logout is sent with scope=local and the access token that was just cleared locally.
        QCOMPARE(request.rawQuery, QByteArray("scope=local"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer access-1"));
        QVERIFY(!m_events.last().session);
    }

    void signOutIgnoresOnly401403404_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fails");
        // 204, 401, 403 and 404 count as success; 400 and 500 fail the call. In every row the
        // local session is gone.
        QTest::newRow("204") << 204 << false;
        QTest::newRow("401") << 401 << false;
        QTest::newRow("403") << 403 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("400") << 400 << true;
        QTest::newRow("500") << 500 << true;
    }

    void signOutIgnoresOnly401403404()
    {
        QFETCH(int, status);
        QFETCH(bool, fails);
        signIn();
        server().enqueue(status == 204 ? PScriptedReply::content(204, "", "") : PScriptedReply::json(status, R"({"message":"x"})"));
        QCOMPARE(bool(PTestWait::failureOf<PAuthException>(auth().signOut())), fails);
        QVERIFY(!auth().currentSession());
    }

    void signOutOfflineStillSignsOutLocally()
    {
        signIn();
        server().setDefaultReply(PScriptedReply::dropped());
        // An unreachable server fails the call with a socket error, but the local sign-out has
        // already happened.
        QVERIFY(PTestWait::failureOf<PClientSocketException>(auth().signOut()));
        QVERIFY(!auth().currentSession());
        QVERIFY(!m_storage->contains(sessionKey));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedOut);
    }

    void passwordResetExchangesTheCodeFromTheLink()
    {
        PTestWait::result(auth().initialize());
        server().enqueue(PScriptedReply::json(200, "{}"));
        PTestWait::result(auth().resetPasswordForEmail("ana@example.com", "https://portal.example.com/password-reset/update?tryApp=true"));
        const PRecordedRequest recover = server().lastRequest();
        QCOMPARE(recover.path, QStringLiteral("/auth/v1/recover"));
        const QString stored = m_storage->value(verifierKey).value_or(QString());
        // The stored verifier carries a "/passwordRecovery" suffix; the part before the slash is
        // what the challenge was made from.
        QVERIFY(stored.endsWith(QStringLiteral("/passwordRecovery")));
        const QString verifier = stored.section('/', 0, 0);
        QCOMPARE(recover.json().object().value("code_challenge").toString(), PPkce::challengeFor(verifier));

        const QUrl link(QStringLiteral("parlivo://password-reset/update?code=auth-code-1"));
        // A deep link with a code counts as an auth callback.
        QVERIFY(PAuthClient::isAuthCallback(link));
        server().enqueue(PScriptedReply::json(200, sessionBody("recovery-access", "recovery-refresh", nowSecs() + 3600)));
        const PAuthSession session = PTestWait::result(auth().getSessionFromUrl(link));
        QCOMPARE(session.accessToken, QStringLiteral("recovery-access"));
        const PRecordedRequest exchange = server().lastRequest();
        QCOMPARE(exchange.rawQuery, QByteArray("grant_type=pkce"));
        // The code is exchanged with grant_type=pkce and the bare verifier. The suffix turns the
        // event into PasswordRecovery, and the verifier is deleted after success.
        QCOMPARE(exchange.json().object(), (QJsonObject{{"auth_code", "auth-code-1"}, {"code_verifier", verifier}}));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::PasswordRecovery);
        QVERIFY(!m_storage->contains(verifierKey));
        QCOMPARE(storedSession().value("access_token").toString(), QStringLiteral("recovery-access"));
    }

    void signUpCodeExchangeSignsIn()
    {
        m_storage->set(verifierKey, QStringLiteral("plain-verifier"));
        server().enqueue(PScriptedReply::json(200, sessionBody("a", "r", nowSecs() + 3600)));
        // A verifier without the recovery suffix leads to SignedIn.
        PTestWait::result(auth().exchangeCodeForSession("c"));
        QCOMPARE(server().lastRequest().json().object().value("code_verifier").toString(), QStringLiteral("plain-verifier"));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedIn);
    }

    void exchangeWithoutVerifierFails()
    {
        // Without a stored verifier, the exchange fails with a fixed message before any request is
        // sent.
        const auto error = PTestWait::failureOf<PAuthPKCEGrantCodeExchangeError>(auth().exchangeCodeForSession("c"));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("Code verifier could not be found in local storage."));
        QCOMPARE(server().requestCount(), 0);
    }

    void failedExchangeKeepsTheVerifier()
    {
        m_storage->set(verifierKey, QStringLiteral("v/passwordRecovery"));
        server().enqueue(PScriptedReply::json(422, R"({"code":"flow_state_expired","message":"Flow state has expired"})"));
        const auto error = PTestWait::failureOf<PAuthApiException>(auth().exchangeCodeForSession("c"));
        QVERIFY(error);
        QCOMPARE(error->code(), QStringLiteral("flow_state_expired"));
        // After a failed exchange the verifier is still stored and no session exists.
        QVERIFY(m_storage->contains(verifierKey));
        QVERIFY(!auth().currentSession());
    }

    void authCallbackLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("callback");
        // Codes, fragment tokens and error fields make a callback; token_hash and token links and
        // plain app pages do not.
        QTest::newRow("code") << "parlivo://verify-email?code=x" << true;
        QTest::newRow("fragment tokens") << "parlivo://x#access_token=a&refresh_token=r" << true;
        QTest::newRow("error in fragment") << "https://portal/x#error=access_denied" << true;
        QTest::newRow("error code") << "parlivo://x?error_code=otp_expired" << true;
        QTest::newRow("description") << "parlivo://x?error_description=bad" << true;
        QTest::newRow("reset link") << "parlivo://password-reset/update?type=recovery&token_hash=abc" << false;
        QTest::newRow("email change") << "parlivo://email-change?token=abc" << false;
        QTest::newRow("shell page") << "parlivo://settings/account" << false;
    }

    void authCallbackLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, callback);
        QCOMPARE(PAuthClient::isAuthCallback(QUrl(link)), callback);
    }

    void linkErrorsFailWithTheirDescription()
    {
        // Error fields in both query and fragment. The code comes from error_code in the fragment,
        // and '+' in the description is read as a space.
        const QUrl link(QStringLiteral("parlivo://password-reset/update?error=access_denied"
                                       "#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired"));
        const auto error = PTestWait::failureOf<PAuthException>(auth().getSessionFromUrl(link));
        QVERIFY(error);
        QCOMPARE(error->code(), QStringLiteral("otp_expired"));
        QVERIFY(error->message().startsWith(QStringLiteral("Email")));
        // A link error fails without any request to the server.
        QCOMPARE(server().requestCount(), 0);
    }

    void implicitTokensFromALink()
    {
        // Fragment tokens need the user: the client fetches it with a GET on the user endpoint,
        // using the link's access token.
        server().enqueue(PScriptedReply::json(200, QJsonDocument(user("u7")).toJson(QJsonDocument::Compact)));
        const QUrl link(QStringLiteral("parlivo://x#access_token=tok&refresh_token=ref&expires_in=3600&token_type=bearer&type=recovery"));
        const PAuthSession session = PTestWait::result(auth().getSessionFromUrl(link));
        QCOMPARE(session.user.id, QStringLiteral("u7"));
        // Expiry is receipt plus expires_in, and type=recovery makes the event PasswordRecovery.
        QCOMPARE(session.expiresAt, std::optional<qint64>(nowSecs() + 3600));
        QCOMPARE(server().lastRequest().method, QByteArray("GET"));
        QCOMPARE(server().lastRequest().path, QStringLiteral("/auth/v1/user"));
        QCOMPARE(server().lastRequest().header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::PasswordRecovery);

        const auto missing = PTestWait::failureOf<PAuthException>(auth().getSessionFromUrl(QUrl("parlivo://x#access_token=tok")));
        QVERIFY(missing);
        // A fragment token without expires_in is rejected with a fixed message.
        QCOMPARE(missing->message(), QStringLiteral("No expires_in detected."));
    }

    void verifyRecoveryToken()
    {
        server().enqueue(PScriptedReply::json(200, sessionBody("ra", "rr", nowSecs() + 3600)));
        PTestWait::result(auth().verifyOtp("recovery", "hash-1"));
        // The token hash is verified with its type. A recovery type yields PasswordRecovery and a
        // stored session.
        QCOMPARE(server().lastRequest().json().object(), (QJsonObject{{"type", "recovery"}, {"token_hash", "hash-1"}}));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::PasswordRecovery);
        QCOMPARE(storedSession().value("access_token").toString(), QStringLiteral("ra"));

        server().enqueue(PScriptedReply::json(403, R"({"code":"otp_expired","message":"Token has expired or is invalid"})"));
        const auto error = PTestWait::failureOf<PAuthApiException>(auth().verifyOtp("recovery", "old"));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), 403);
    }

    void updateUser()
    {
        // Without a session, updateUser fails before any request.
        QVERIFY(PTestWait::failureOf<PAuthSessionMissingException>(auth().updateUser({.password = QStringLiteral("n")})));
        QCOMPARE(server().requestCount(), 0);

        signIn("access-1", "refresh-1");
        QJsonObject updated = user();
        updated["updated_at"] = "2025-02-02T00:00:00Z";
        server().enqueue(PScriptedReply::json(200, QJsonDocument(updated).toJson(QJsonDocument::Compact)));
        const PAuthUser result = PTestWait::result(auth().updateUser({.password = QStringLiteral("new-secret")}));
        QCOMPARE(result.updatedAt, QStringLiteral("2025-02-02T00:00:00Z"));
        const PRecordedRequest request = server().lastRequest();
        // Updates go out as PUT with the user's token. The returned user replaces the stored one,
        // and UserUpdated is emitted.
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.path, QStringLiteral("/auth/v1/user"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer access-1"));
        QCOMPARE(request.json().object(), (QJsonObject{{"password", "new-secret"}}));
        QCOMPARE(m_events.last().event, PAuthChangeEvent::UserUpdated);
        QCOMPARE(storedSession().value("user").toObject().value("updated_at").toString(), QStringLiteral("2025-02-02T00:00:00Z"));
    }

    void resendSignupMail()
    {
        server().enqueue(PScriptedReply::json(200, "{}"));
        PTestWait::result(auth().resend("ana@example.com", "signup", "https://portal.example.com/verify-email?tryApp=true"));
        const QJsonObject body = server().lastRequest().json().object();
        QCOMPARE(body.value("type").toString(), QStringLiteral("signup"));
        // Resend stores a new verifier and sends its challenge.
        QCOMPARE(body.value("code_challenge").toString(), PPkce::challengeFor(*m_storage->value(verifierKey)));

        server().enqueue(PScriptedReply::json(429, R"({"code":"over_email_send_rate_limit","message":"Email rate limit exceeded"})"));
        // A 429 surfaces as PAuthApiException with that status.
        const auto error = PTestWait::failureOf<PAuthApiException>(auth().resend("ana@example.com"));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), 429);
    }

    void withoutStorageTheSessionLivesInMemory()
    {
        m_client.reset();
        // No sessionStorage option: the session lives only in memory, and the fake storage stays
        // empty.
        m_client = std::make_unique<PBackendClient>(testBackendClientOptions(m_server->url(), std::make_shared<PDeadlineHttpClient>()));
        PTestWait::result(auth().initialize());
        signIn();
        QVERIFY(auth().currentSession());
        QVERIFY(m_storage->values.isEmpty());
    }

    void storageFailuresDoNotLoseTheSignIn()
    {
        // Storage writes fail: a warning is logged, but the sign-in still succeeds and is
        // announced.
        m_storage->failWrites = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not update the secure storage")));
        signIn();
        QVERIFY(auth().currentSession());
        QCOMPARE(m_events.last().event, PAuthChangeEvent::SignedIn);
    }
};

P_TEST_GUILESS_MAIN(TestAuthClient)
#include "test_auth_client.moc"
