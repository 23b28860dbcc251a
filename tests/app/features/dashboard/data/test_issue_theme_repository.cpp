/*
 * Exercises PIssueThemeRepository::fetchTheme against a PScriptedHttpServer that answers a path
 * through a route or hands out queued replies, and records every request it receives. init builds
 * a fresh server, bounded client and never-finished cancel promise for each test. signIn then
 * builds a data source whose clock reads m_nowMs, and a repository over that data source and the
 * shared client. cleanup tears the pieces down with the repository first. Tests read the outcome
 * through the P_AWAIT macros, then inspect the recorded requests, using themeCalls to leave token
 * refreshes out.
 */
#include "app/data/supabase_data_source.h"
#include "app/features/dashboard/data/issue_theme_repository.h"
#include "platform/backend/bounded_http_client.h"
#include "platform/errors/exceptions.h"
#include "support/scripted_http_server.h"
#include "support/test_backend.h"
#include "support/test_log.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Route keys and the themeCalls filter both compare against this path, so requests to any other
// path stay out of the theme counts.
const QString themePath = u"/functions/v1/dashboard-issue-theme"_s;
// The token refresh endpoint; tests route it to sessionAnswer for a refresh that succeeds, or to
// an error body for one that is refused.
const QString tokenPath = u"/auth/v1/token"_s;

// Every test sends this request unchanged; the body check in aThemeIsAskedWithTheSessionsHeaders
// shows restaurant id, period name, category name and fingerprint written in that order.
const IssueThemeRequest themeRequest{u"r-1"_s, DashboardPeriod::weekly, FeedbackCategory::service, u"weekly|service|4|0"_s};

// Builds the body of a successful token refresh carrying the given access token, which later theme
// calls must present as their Bearer header.
QByteArray sessionAnswer(const QString &accessToken)
{
    // The expiry fields come from the real clock, not from m_nowMs.
    const QJsonObject session{{"access_token", accessToken}, {"token_type", "bearer"}, {"expires_in", 3600},
                              {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600}, {"refresh_token", "refresh-2"},
                              {"user", QJsonObject{{"id", "user-1"}, {"email", "owner@example.com"}}}};
    return QJsonDocument(session).toJson(QJsonDocument::Compact);
}

} // namespace

// The issue-theme call against a scripted server: it goes through the backend's authorised
// transport over the bounded client it is given (headers, token refresh and the 401 answer come
// from there), and every failure becomes the theme error the card reads.
class TestIssueThemeRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Started and never finished while the test runs, so its future serves as a cancel signal
        // that stays quiet.
        m_keepGoing = std::make_unique<QPromise<void>>();
        m_keepGoing->start();
        m_server = std::make_unique<PScriptedHttpServer>();
        m_http = std::make_shared<PBoundedHttpClient>();
    }

    // Runs in reverse of construction: the repository was built from m_supabase and m_http, so it
    // goes before them, and the client goes before the server it talked to.
    void cleanup()
    {
        m_repository.reset();
        PTestDataSource::dispose(m_supabase);
        m_http.reset();
        m_server.reset();
        m_keepGoing.reset();
        // Without this, log entries would carry into the next test.
        m_log.clear();
    }

    void aThemeIsAskedWithTheSessionsHeaders()
    {
        signIn();
        m_server->route("POST", themePath, [](const PRecordedRequest &) {
            // The padding around headline and description checks that the repository trims both
            // before building the IssueTheme.
            return PScriptedReply::json(200, R"({"headline":"  Slow service at dinner ","description":" Waits ","cached":true})");
        });
        P_AWAIT(theme, m_repository->fetchTheme(themeRequest, notCancelled()));
        QCOMPARE(theme, (IssueTheme{u"Slow service at dinner"_s, u"Waits"_s, true}));

        // The session is an hour from expiry, so no refresh goes out and the theme call is the
        // only request.
        QCOMPARE(m_server->requestCount(), 1);
        const PRecordedRequest sent = m_server->lastRequest();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, themePath);
        // apikey and Authorization come from the data source: the key from the test setup and the
        // Bearer token from the stored session.
        QCOMPARE(sent.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer scripted-token"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        // Compared as exact bytes, so key order and the compact encoding matter; period and
        // category go out by name.
        QCOMPARE(sent.body, QByteArray(R"({"restaurantId":"r-1","period":"weekly","category":"service","fingerprint":"weekly|service|4|0"})"));
    }

    // A token the backend rejects is refreshed once (by the transport) and the call sent again
    // with the new one; a second rejection is the call's answer.
    void aRejectedTokenIsRefreshedOnce()
    {
        signIn();
        // Routed, so every refresh in this round returns fresh-token, while the unrouted theme
        // calls take the queued replies in turn.
        m_server->route("POST", tokenPath, [](const PRecordedRequest &) { return PScriptedReply::json(200, sessionAnswer(u"fresh-token"_s)); });
        m_server->enqueue(PScriptedReply::json(401, R"({"msg":"JWT expired"})"));
        // A headline alone is enough for a successful answer.
        m_server->enqueue(PScriptedReply::json(200, R"({"headline":"Cold food"})"));
        P_AWAIT(theme, m_repository->fetchTheme(themeRequest, notCancelled()));
        QCOMPARE(theme.headline, u"Cold food"_s);
        const QList<PRecordedRequest> calls = themeCalls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).header("Authorization"), QByteArray("Bearer scripted-token"));
        // The second call carries the refreshed token, so the transport refreshed between the
        // rejection and the resend.
        QCOMPARE(calls.at(1).header("Authorization"), QByteArray("Bearer fresh-token"));

        // Second round: rejected, refreshed to third-token, rejected again; only one refresh is
        // tried, so the 401 ends the call as a transport IssueThemeException.
        m_server->enqueue(PScriptedReply::json(401, R"({"msg":"JWT expired"})"));
        m_server->route("POST", tokenPath, [](const PRecordedRequest &) { return PScriptedReply::json(200, sessionAnswer(u"third-token"_s)); });
        m_server->enqueue(PScriptedReply::json(401, R"({"msg":"still not"})"));
        P_AWAIT_FAILURE(rejected, m_repository->fetchTheme(themeRequest, notCancelled()));
        const auto *failure = PErrors::as<IssueThemeException>(rejected);
        QVERIFY2(failure, PTestWait::describe(rejected).constData());
        QCOMPARE(failure->toText(), u"IssueThemeException(IssueThemeError.transport: status=401)"_s);
        // Each round made two theme calls, 2 + 2 = 4, so the second round made no third attempt.
        QCOMPARE(themeCalls().size(), 4);
    }

    // A token about to expire is refreshed before the call (by the transport, when it is asked for
    // it); a refresh the auth service refuses ends the call with that refusal, unwrapped, before
    // anything is sent.
    void anExpiringTokenIsRefreshedFirst()
    {
        signIn();
        m_server->route("POST", tokenPath, [](const PRecordedRequest &) { return PScriptedReply::json(200, sessionAnswer(u"fresh-token"_s)); });
        m_server->enqueue(PScriptedReply::json(200, R"({"headline":"Noise"})"));
        // signIn stored a session expiring 3600 s after m_nowMs; moving the clock 3590 s on leaves
        // 10 s, and the transport refreshes before it sends.
        m_nowMs += std::chrono::milliseconds(3590s).count();
        P_AWAIT_DONE(m_repository->fetchTheme(themeRequest, notCancelled()));
        QCOMPARE(themeCalls().size(), 1);
        QCOMPARE(themeCalls().first().header("Authorization"), QByteArray("Bearer fresh-token"));

        // A fresh server, client and clock for the second half, so earlier routes and requests do
        // not leak into its counts.
        cleanup();
        init();
        signIn();
        m_server->route("POST", tokenPath, [](const PRecordedRequest &) {
            return PScriptedReply::json(400, R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token: Refresh Token Not Found"})");
        });
        m_nowMs += std::chrono::milliseconds(3590s).count();
        P_AWAIT_FAILURE(refused, m_repository->fetchTheme(themeRequest, notCancelled()));
        QVERIFY2(PErrors::as<PAuthException>(refused), PTestWait::describe(refused).constData());
        // The refused refresh reaches the caller as PAuthException and is not wrapped in the theme
        // error.
        QVERIFY(!PErrors::as<IssueThemeException>(refused));
        QCOMPARE(themeCalls().size(), 0);
    }

    // signIn is skipped, so the storage holds no session.
    void withoutASessionNothingIsSent()
    {
        PTestDataSourceSetup setup;
        setup.url = m_server->url();
        m_supabase = PTestDataSource::make(setup, m_log.logger);
        m_repository = std::make_unique<PIssueThemeRepository>(m_supabase, m_log.logger, m_http);
        P_AWAIT_FAILURE(error, m_repository->fetchTheme(themeRequest, notCancelled()));
        const auto *failure = PErrors::as<IssueThemeException>(error);
        QVERIFY2(failure, PTestWait::describe(error).constData());
        QCOMPARE(failure->toText(), u"IssueThemeException(IssueThemeError.transport: No valid Supabase session)"_s);
        // Not even a token refresh went out: the missing session ends the call before the
        // transport sends anything.
        QCOMPARE(m_server->requestCount(), 0);
    }

    // Each row pairs a server reply with the expected start of the resulting exception's text.
    void answers_data()
    {
        QTest::addColumn<PScriptedReply>("reply");
        QTest::addColumn<QString>("expected");
        // Of these rows, only 422 maps to insufficientEvidence; the other statuses become
        // transport errors carrying status=N.
        QTest::newRow("422") << PScriptedReply::json(422, R"({"error":"not enough"})")
                             << u"IssueThemeException(IssueThemeError.insufficientEvidence)"_s;
        QTest::newRow("500") << PScriptedReply::json(500, R"({"error":"down"})")
                             << u"IssueThemeException(IssueThemeError.transport: status=500)"_s;
        // 204 is a success status, yet with no body it still fails with its status.
        QTest::newRow("204") << PScriptedReply::content(204, {}, {})
                             << u"IssueThemeException(IssueThemeError.transport: status=204)"_s;
        // A headline that trims to nothing is rejected after parsing.
        QTest::newRow("blank headline") << PScriptedReply::json(200, R"({"headline":"   "})")
                                        << u"IssueThemeException(IssueThemeError.transport: Empty headline)"_s;
        // The bounded client's default cap (1 MiB), with its own text.
        QTest::newRow("too large") << PScriptedReply::json(200, QByteArray(1048577, ' '))
                                   << u"IssueThemeException(IssueThemeError.transport: ClientException: "
                                      u"HTTP response exceeds the 1048576-byte limit"_s;
    }

    void answers()
    {
        QFETCH(PScriptedReply, reply);
        QFETCH(QString, expected);
        signIn();
        m_server->route("POST", themePath, [reply](const PRecordedRequest &) { return reply; });
        P_AWAIT_FAILURE(error, m_repository->fetchTheme(themeRequest, notCancelled()));
        const auto *failure = PErrors::as<IssueThemeException>(error);
        QVERIFY2(failure, PTestWait::describe(error).constData());
        // The check uses startsWith because the over-limit message may go on after the quoted
        // text.
        QVERIFY2(failure->toText().startsWith(expected), qPrintable(failure->toText()));
        // One call per row: the repository itself retries none of these answers.
        QCOMPARE(themeCalls().size(), 1);
    }

    // The call ends with the repository's time-out, with the cancel signal and with the bounded
    // client it was given, each with the shared client's text.
    void callsThatDoNotFinish()
    {
        signIn();
        // The fourth argument is the repository's own time-out, which timeout() reports back.
        m_repository = std::make_unique<PIssueThemeRepository>(m_supabase, m_log.logger, m_http, 300ms);
        QCOMPARE(m_repository->timeout(), 300ms);
        PScriptedReply held = PScriptedReply::json(200, R"({"headline":"Late"})");
        // The server keeps this reply back until releaseHeld, so each theme request here stays
        // open until the client side ends it.
        held.holdUntilReleased = true;
        m_server->route("POST", themePath, [held](const PRecordedRequest &) { return held; });

        // Ends after 300 ms through the repository's time-out, wrapped as a transport error.
        P_AWAIT_FAILURE(timedOut, m_repository->fetchTheme(themeRequest, notCancelled()));
        QVERIFY2(transportText(timedOut).contains(u"TimeoutException"_s), PTestWait::describe(timedOut).constData());
        QVERIFY2(transportText(timedOut).contains(u"timed out"_s), PTestWait::describe(timedOut).constData());

        // Rebuilt with the default time-out, so the next two calls end by cancel and by close, not
        // by time.
        m_repository = std::make_unique<PIssueThemeRepository>(m_supabase, m_log.logger, m_http);
        QPromise<void> cancel;
        cancel.start();
        auto cancelled = PTestWait::start(m_repository->fetchTheme(themeRequest, cancel.future()));
        // Waits until the server holds the second request (the first is the timed-out one), so the
        // cancel hits a request in flight.
        QVERIFY(m_server->waitForRequests(2));
        cancel.finish();
        const auto outcome = cancelled->wait();
        QVERIFY2(transportText(outcome.error).contains(u"HTTP request was cancelled"_s), PTestWait::describe(outcome.error).constData());

        auto closing = PTestWait::start(m_repository->fetchTheme(themeRequest, notCancelled()));
        QVERIFY(m_server->waitForRequests(3));
        // The repository sends through m_http, so closing that shared client ends the third, held
        // request.
        m_http->close();
        const auto closed = closing->wait();
        QVERIFY2(transportText(closed.error).contains(u"HTTP client is closed"_s), PTestWait::describe(closed.error).constData());
        m_server->releaseHeld();
    }

private:
    // A cancel signal that never fires while the test runs (a default QFuture counts as finished).
    QFuture<void> notCancelled() const { return m_keepGoing->future(); }

    // Signed in with a session valid for an hour by the data source's clock (m_nowMs).
    void signIn()
    {
        // The clock starts at real time and moves only when a test changes m_nowMs, because the
        // lambda below reads the member on each call.
        m_nowMs = QDateTime::currentMSecsSinceEpoch();
        PTestDataSourceSetup setup;
        setup.url = m_server->url();
        setup.clock = [this] { return m_nowMs; };
        // The session is stored before the data source is made, with an expiry in seconds one hour
        // past the clock.
        PTestDataSource::storeSession(*setup.storage, setup.url, u"user-1"_s, m_nowMs / 1000 + 3600);
        m_supabase = PTestDataSource::make(setup, m_log.logger);
        m_repository = std::make_unique<PIssueThemeRepository>(m_supabase, m_log.logger, m_http);
    }

    // Keeps only theme requests, in arrival order, so token refreshes stay out of the counts.
    QList<PRecordedRequest> themeCalls() const
    {
        QList<PRecordedRequest> calls;
        for (const PRecordedRequest &request : m_server->requests())
            if (request.path == themePath)
                calls.append(request);
        return calls;
    }

    // The message of a transport IssueThemeException (empty for anything else).
    static QString transportText(const std::exception_ptr &error)
    {
        const auto *failure = PErrors::as<IssueThemeException>(error);
        if (!failure || failure->kind() != IssueThemeError::transport)
            return {};
        return failure->toText();
    }

    PTestLog m_log;
    // Milliseconds since the epoch as the data source sees them; signIn sets the value and tests
    // move it forward.
    qint64 m_nowMs = 0;
    std::unique_ptr<QPromise<void>> m_keepGoing;
    std::unique_ptr<PScriptedHttpServer> m_server;
    // Shared with every repository a test builds, so closing it ends all their calls.
    std::shared_ptr<PBoundedHttpClient> m_http;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::unique_ptr<PIssueThemeRepository> m_repository;
};

P_TEST_GUILESS_MAIN(TestIssueThemeRepository)
#include "test_issue_theme_repository.moc"
