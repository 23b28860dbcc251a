/*
 * Tests PSupabaseDataSource with fakes for secure storage, preferences and deep links, and a
 * scripted HTTP server standing in for the backend. options() wires these fakes into every data
 * source and records each transport the data source makes in m_transports, so tests can count and
 * inspect them. cleanup disposes the process-wide backend client after each test, so every test
 * initializes it afresh. Sessions are seeded as JSON under sessionKey, and the code verifier under
 * verifierKey decides whether a code link may complete a sign-in.
 */
#include "app/data/supabase_data_source.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/deadline_http_client.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/scripted_http_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The backend data source: one process-wide backend client, its transport, the session restored
// from the secure storage (moved there from the preferences once), and sessions from deep links.
class TestSupabaseDataSource : public QObject
{
    Q_OBJECT

private:
    // The keys under which the session and the code verifier are kept; tests seed and inspect both
    // stores under them directly.
    const QString sessionKey = QStringLiteral("sb-127-auth-token");
    const QString verifierKey = QStringLiteral("supabase.auth.token-code-verifier");

    std::unique_ptr<PScriptedHttpServer> m_server;
    std::shared_ptr<PFakeSecureStoragePlugin> m_secure;
    std::shared_ptr<PFakePreferencesPlugin> m_preferences;
    std::shared_ptr<PFakeDeepLinkPlugin> m_links;
    // One entry per transport the factory made, in order of creation; cleared in init and cleanup.
    QList<std::shared_ptr<PDeadlineHttpClient>> m_transports;
    ParlivoLoggerPtr m_logger;
    // The text of every log message since init, checked for leaked tokens and codes.
    QStringList m_log;

    PSupabaseDataSource::Options options()
    {
        PSupabaseDataSource::Options options;
        options.backendUrl = m_server->url();
        options.anonKey = QStringLiteral("anon-key");
        // The factory captures this; each transport it makes is also kept here so tests can check
        // isClosed after dispose.
        options.transportFactory = [this] {
            auto transport = std::make_shared<PDeadlineHttpClient>();
            m_transports.append(transport);
            return transport;
        };
        options.secureStorage = m_secure;
        options.preferences = m_preferences;
        options.deepLinks = m_links;
        return options;
    }

    QString sessionJson(const QString &access, qint64 expiresAt) const
    {
        // A session for the given access token and expiry, always for user-1, the id tests read
        // back through currentUserId.
        const QJsonObject session{{"access_token", access}, {"token_type", "bearer"}, {"expires_in", 3600},
                                  {"expires_at", expiresAt}, {"refresh_token", "refresh"},
                                  {"user", QJsonObject{{"id", "user-1"}, {"email", "ana@example.com"}}}};
        return QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact));
    }

    // An expiry one hour ahead of now, in seconds since the epoch, as the session's expires_at
    // field expects.
    qint64 inAnHour() const { return QDateTime::currentSecsSinceEpoch() + 3600; }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<PScriptedHttpServer>();
        m_secure = std::make_shared<PFakeSecureStoragePlugin>();
        m_preferences = std::make_shared<PFakePreferencesPlugin>();
        m_links = std::make_shared<PFakeDeepLinkPlugin>();
        m_transports.clear();
        m_log.clear();
        m_logger = std::make_shared<ParlivoLogger>(false);
        m_logger->addSink([this](const ParlivoLogger::Entry &entry) { m_log.append(entry.message); });
    }

    void cleanup()
    {
        // The shared client outlives any one data source, so it must be disposed here or the next
        // test would reuse it.
        PTestWait::result(PBackendClient::disposeInstance());
        m_transports.clear();
        m_server.reset();
    }

    void startsWithoutSession()
    {
        PSupabaseDataSource source(options());
        // client() throws PStateError until initialize has finished.
        QVERIFY_THROWS_EXCEPTION(PStateError, source.client());
        PTestWait::result(source.initialize(m_logger));

        QVERIFY(source.ownsBackend());
        QCOMPARE(m_transports.size(), 1);
        // The owned transport is the one the factory made, and the client sends through it.
        QCOMPARE(source.ownedTransport(), std::static_pointer_cast<PHttpTransport>(m_transports.first()));
        QCOMPARE(source.client().transport(), source.ownedTransport());
        QCOMPARE(source.client().url(), m_server->url());
        QVERIFY(!source.currentUser());
        QVERIFY(!source.currentUserId());
        QVERIFY(PBackendClient::isInstanceInitialized());

        QList<PAuthEvent> events;
        // Subscribing replays the current state at once: an InitialSession event with no session.
        source.onAuthStateChange(this, [&events](const PAuthEvent &state) { events.append(state); });
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().event, PAuthChangeEvent::InitialSession);
        QVERIFY(!events.first().session);
        // Starting without a stored session sends no request.
        QCOMPARE(m_server->requestCount(), 0);
    }

    void restoresStoredSession()
    {
        // A session seeded in secure storage before initialize is restored without asking the
        // server.
        m_secure->set(sessionKey, sessionJson("stored", inAnHour()));
        PSupabaseDataSource source(options());
        PTestWait::result(source.initialize(m_logger));
        QCOMPARE(source.currentUserId(), std::optional<QString>(QStringLiteral("user-1")));
        QCOMPARE(source.currentUser()->email, QStringLiteral("ana@example.com"));
        QCOMPARE(source.auth().latestEvent()->session->accessToken, QStringLiteral("stored"));

        m_server->enqueue(PScriptedReply::json(200, "[]"));
        PTestWait::result(source.client().from("restaurants").select().list());
        // The restored access token is sent as the bearer token on the next query.
        QCOMPARE(m_server->lastRequest().header("Authorization"), QByteArray("Bearer stored"));
    }

    void secondDataSourceReusesTheClient()
    {
        PSupabaseDataSource first(options());
        PTestWait::result(first.initialize(m_logger));
        PSupabaseDataSource second(options());
        PTestWait::result(second.initialize(m_logger));

        // The second data source finds the client already set up, so it makes no transport and
        // owns nothing.
        QCOMPARE(m_transports.size(), 1); // no second transport
        QVERIFY(!second.ownsBackend());
        QVERIFY(!second.ownedTransport());
        QCOMPARE(&second.client(), &first.client());

        // Disposing the non-owner leaves the shared client and its transport running; only the
        // owner's dispose closes them.
        PTestWait::result(second.dispose());
        QVERIFY(PBackendClient::isInstanceInitialized());
        QVERIFY(!m_transports.first()->isClosed());

        PTestWait::result(first.dispose());
        QVERIFY(!PBackendClient::isInstanceInitialized());
        QVERIFY(m_transports.first()->isClosed());
        QVERIFY(!first.ownsBackend());
        QVERIFY(!first.ownedTransport());
    }

    void failedInitializationClosesItsTransport()
    {
        auto broken = options();
        // An unparseable URL makes initialize fail with PArgumentError after the transport was
        // already made.
        broken.backendUrl = QUrl(QStringLiteral("not a url"));
        PSupabaseDataSource source(broken);
        QVERIFY(PTestWait::failureOf<PArgumentError>(source.initialize(m_logger)));
        QCOMPARE(m_transports.size(), 1);
        // The transport made before the failure is closed, and no client is left registered or
        // owned.
        QVERIFY(m_transports.first()->isClosed());
        QVERIFY(!source.ownedTransport());
        QVERIFY(!source.ownsBackend());
        QVERIFY(!PBackendClient::isInstanceInitialized());
        QVERIFY_THROWS_EXCEPTION(PStateError, source.client());
    }

    void movesSecretsOutOfThePreferences()
    {
        // Two auth entries and one ordinary preference; only the two auth entries are moved to
        // secure storage.
        m_preferences->values = {{sessionKey, sessionJson("legacy", inAnHour())},
                                 {verifierKey, QStringLiteral("old-verifier/passwordRecovery")},
                                 {"app_language", QStringLiteral("de-DE")}};
        PSupabaseDataSource source(options());
        PTestWait::result(source.initialize(m_logger));

        QVERIFY(!m_preferences->values.contains(sessionKey));
        QVERIFY(!m_preferences->values.contains(verifierKey));
        QVERIFY(m_preferences->values.contains("app_language"));
        QCOMPARE(m_secure->value(verifierKey), std::optional<QString>(QStringLiteral("old-verifier/passwordRecovery")));
        QCOMPARE(source.currentUserId(), std::optional<QString>(QStringLiteral("user-1")));
        // The moved session is used at once, so the user is signed in after this start.
        QCOMPARE(source.auth().currentSession()->accessToken, QStringLiteral("legacy"));
        for (const QString &line : std::as_const(m_log))
            QVERIFY2(!line.contains(QStringLiteral("legacy")), qPrintable(line)); // no secret in the log
    }

    void secureStoreWinsOverAnOlderCopy()
    {
        m_secure->set(sessionKey, sessionJson("current", inAnHour()));
        // Both stores hold a session; the secure one is used and the preferences copy is removed
        // anyway.
        m_preferences->values = {{sessionKey, sessionJson("older", inAnHour())}};
        PSupabaseDataSource source(options());
        PTestWait::result(source.initialize(m_logger));
        QVERIFY(m_preferences->values.isEmpty());
        QCOMPARE(source.auth().currentSession()->accessToken, QStringLiteral("current"));
    }

    void unmovableSecretsDoNotStopTheStart()
    {
        m_preferences->values = {{sessionKey, sessionJson("legacy", inAnHour())}};
        // Secure storage refuses writes, so the session cannot be moved out of the preferences.
        m_secure->failWrites = true;
        PSupabaseDataSource source(options());
        PTestWait::result(source.initialize(m_logger));
        QVERIFY(m_preferences->values.contains(sessionKey)); // kept for the next start
        // The session left in the preferences is not used, so the start ends signed out with a log
        // line saying so.
        QVERIFY(!source.currentUser());
        QVERIFY(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &line) {
            return line.startsWith(QStringLiteral("PSupabaseDataSource.initialize: could not move"));
        }));
    }

    void completesSessionsFromDeepLinks()
    {
        m_secure->set(verifierKey, QStringLiteral("the-verifier"));
        // A code link present at start together with a stored verifier makes the data source
        // exchange the code for a session.
        m_links->setInitialLink(QStringLiteral("parlivo://verify-email?code=initial-code"));
        m_server->route("POST", "/auth/v1/token", [this](const PRecordedRequest &) {
            return PScriptedReply::json(200, sessionJson("from-link", inAnHour()).toUtf8());
        });
        PSupabaseDataSource source(options());
        PTestWait::result(source.initialize(m_logger));
        // The exchange runs after initialize returns, so the check polls for up to 2000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(source.currentUser().has_value(), 2000);
        // The code from the link is sent as auth_code in the token request body.
        QCOMPARE(m_server->lastRequest().json().object().value("auth_code").toString(), QStringLiteral("initial-code"));
        QCOMPARE(source.auth().latestEvent()->event, PAuthChangeEvent::SignedIn);

        // A later link that is not an auth callback is left to the router.
        m_links->handleLink(QStringLiteral("parlivo://settings/account"));
        QTest::qWait(20); // a fixed wait: nothing is sent in it
        // Still only the token request from the initial link.
        QCOMPARE(m_server->requestCount(), 1);

        // A failing callback link is logged, not thrown.
        m_links->handleLink(QStringLiteral("parlivo://password-reset/update#error=access_denied&error_code=otp_expired"));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &line) {
                                     return line.contains(QStringLiteral("could not be completed"));
                                 }),
                                 2000);
        QVERIFY(source.currentUser().has_value());
    }

    void linksDoNotSignInUninvited_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("signedIn");
        // Query text that would hand over a ready session if links were trusted to carry tokens.
        const QString tokens = QStringLiteral("access_token=evil&refresh_token=evil-r&expires_in=3600&token_type=bearer");
        QTest::newRow("tokens in the fragment") << "parlivo://login#" + tokens << false;
        QTest::newRow("tokens in a route's query") << "parlivo://feedback?" + tokens << false;
        // BACKEND is replaced by the server's URL in the test, so this row uses the backend's own
        // origin.
        QTest::newRow("tokens on the backend's origin") << "BACKEND/login#" + tokens << false;
        QTest::newRow("code from another origin") << "https://evil.example/verify-email?code=c1" << false;
        // The only row seeding a session: a code link arriving while signed in is ignored.
        QTest::newRow("code, signed in") << "parlivo://verify-email?code=c1" << true;
        // The data tag is checked below to leave the verifier out, so a code without its verifier
        // is not exchanged.
        QTest::newRow("code, no verifier") << "parlivo://verify-email?code=c1" << false;
    }

    void linksDoNotSignInUninvited()
    {
        QFETCH(QString, link);
        QFETCH(bool, signedIn);
        link.replace(QStringLiteral("BACKEND"), m_server->url().toString(QUrl::StripTrailingSlash));
        if (signedIn)
            m_secure->set(sessionKey, sessionJson("mine", inAnHour()));
        if (QByteArray(QTest::currentDataTag()) != "code, no verifier")
            m_secure->set(verifierKey, QStringLiteral("the-verifier"));
        // Any request sent would get a session, so a wrongly accepted link would show in
        // requestCount and in the stored session.
        m_server->setDefaultReply(PScriptedReply::json(200, sessionJson("theirs", inAnHour()).toUtf8()));
        PSupabaseDataSource source(options());
        PTestWait::result(source.initialize(m_logger));

        m_links->handleLink(link);
        QTest::qWait(100); // a fixed wait: nothing is sent in it
        // No row may send a request, whatever the link carries.
        QCOMPARE(m_server->requestCount(), 0);
        if (signedIn)
            QCOMPARE(source.auth().currentSession()->accessToken, QStringLiteral("mine"));
        else
            QVERIFY(!source.auth().currentSession());
        const QString stored = m_secure->values.value(sessionKey);
        // Neither the link's tokens nor the default reply's session may reach the stored session.
        QVERIFY(!stored.contains(QStringLiteral("evil")) && !stored.contains(QStringLiteral("theirs")));
        for (const QString &line : std::as_const(m_log))
            QVERIFY2(!line.contains(QStringLiteral("evil")) && !line.contains(QStringLiteral("c1")), qPrintable(line));
    }

    void invitedCodeLinkFromThePortalSignsIn()
    {
        m_secure->set(verifierKey, QStringLiteral("the-verifier"));
        m_server->route("POST", "/auth/v1/token", [this](const PRecordedRequest &) {
            return PScriptedReply::json(200, sessionJson("from-link", inAnHour()).toUtf8());
        });
        PSupabaseDataSource source(options());
        PTestWait::result(source.initialize(m_logger));
        // A code link on the backend's own origin, with a stored verifier and no session, is
        // exchanged as a sign-in, unlike the same code from another origin in the rows above.
        m_links->handleLink(m_server->url().toString(QUrl::StripTrailingSlash) + QStringLiteral("/verify-email?code=c2"));
        QTRY_VERIFY_WITH_TIMEOUT(source.currentUser().has_value(), 2000);
        // The session comes from the token answer, not from anything in the link.
        QCOMPARE(source.auth().currentSession()->accessToken, QStringLiteral("from-link"));
    }
};

P_TEST_GUILESS_MAIN(TestSupabaseDataSource)
#include "test_supabase_data_source.moc"
