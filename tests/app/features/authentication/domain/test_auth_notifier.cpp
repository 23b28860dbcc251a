/*
 * Checks the authentication notifier three ways: its pure rules that map a current state, an auth
 * event and whether the session is usable to the next state and to whether language hydration
 * starts; its account operations against a dev backend started once for the whole case; and
 * hydration, refusal and timeouts against a scripted server whose replies can be held, delayed or
 * failed. Each test builds a fresh provider container through makeContainer, which records every
 * state the notifier publishes into m_states. listenAfterTheNotifier and notifierHasCaughtUp let a
 * test wait until the notifier has handled the queued auth events before it asserts.
 */
#include "app/features/authentication/data/authentication_repository.h"
#include "app/features/authentication/domain/auth_notifier.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/deadline_http_client.h"

#include "tests/app/features/authentication/auth_backends.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QJsonArray>

using namespace std::chrono_literals;
using Level = ParlivoLogger::Level;
using Event = PAuthChangeEvent;
using State = PAuthState;

// Registers PAuthChangeEvent with Qt's meta-type system so that it can serve as a QTest data
// column (read back with QFETCH in eventRules) and be compared inside a QList with QCOMPARE.
Q_DECLARE_METATYPE(PAuthChangeEvent)

namespace {
// The user the scripted server signs in as. Settings rows and token answers are built for it, and
// the repository's current user is compared against it.
const QString scriptedUser = QStringLiteral("0b7c6f1e-0000-4000-8000-000000000001");

// Compact JSON array in the shape a user_settings REST query returns. An empty array gives "[]",
// which the notifier sees as no row.
QByteArray rowsJson(const QJsonArray &rows)
{
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// One user_settings row for the given user. The language is stored verbatim, so a whitespace-only
// value can check the blank-row fallback.
QJsonObject settingsRow(const QString &userId, const QString &language)
{
    return QJsonObject{{"user_id", userId}, {"language", language}, {"updated_at", "2026-01-01T00:00:00Z"}};
}

// A token answer for the given user that is valid for an hour from now. expires_at is computed
// from the current clock, so the session counts as usable whenever the test runs.
QByteArray sessionJson(const QString &userId)
{
    const QJsonObject session{{"access_token", "late-token"}, {"token_type", "bearer"}, {"expires_in", 3600},
                              {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600}, {"refresh_token", "r"},
                              {"user", QJsonObject{{"id", userId}, {"email", "late@example.com"}}}};
    return QJsonDocument(session).toJson(QJsonDocument::Compact);
}

// The backend as usual, except that a sign-out cannot reach it.
class SignOutUnreachable : public PDeadlineHttpClient
{
public:
    using PHttpTransport::send;
    // The using-declaration above keeps the base class's other send overloads visible, which
    // overriding this one would otherwise hide. A request whose path ends in "/logout" throws a
    // socket exception before any I/O, as a refused connection would. Every other request passes
    // unchanged to the deadline client.
    QCoro::Task<PHttpResponse> send(PHttpRequest request, PHttpRequestOptions options) override
    {
        if (request.url.path().endsWith(QLatin1String("/logout")))
            throw PClientSocketException(QStringLiteral("Connection refused"), request.url);
        co_return co_await PDeadlineHttpClient::send(std::move(request), std::move(options));
    }
};
} // namespace

// The authentication state: its event rules, the account operations against the local backend,
// and the language hydration (timed against a scripted server).
class TestAuthNotifier : public QObject, private PAuthBackends
{
    Q_OBJECT

private:
    // Replaced by makeContainer for each test and reset in cleanup, after the subscription that
    // listens to it.
    std::unique_ptr<PTestContainer> m_container;
    // Optional so that makeContainer can emplace a new listener and cleanup can drop it before its
    // container is destroyed.
    std::optional<ProviderSubscription> m_subscription;
    // States the notifier publishes after the build, in order. Tests clear it right before an
    // operation to see only that operation's transitions.
    QList<State> m_states;
    // Context for the raw auth-event listener. Replacing it destroys the previous context, and Qt
    // then discards any queued append still bound to that context.
    std::unique_ptr<QObject> m_listener;
    // Event kinds heard by that listener, in the order they were delivered.
    QList<PAuthChangeEvent> m_heard;

    // Passes the shared backend client and logger to the container, along with any provider
    // overrides, such as a shorter operation timeout. The listen callback records only later
    // changes: startsSignedOutWithoutSession expects no entries right after the build.
    void makeContainer(std::vector<ProviderOverride> extra = {})
    {
        m_container = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = m_supabase, .overrides = std::move(extra)}, m_log.get());
        m_states.clear();
        m_subscription.emplace(m_container->listen(authNotifierProvider, [this](const State &next) { m_states.append(next); }));
    }

    // With a stored session the notifier starts authenticated. With none it starts
    // unauthenticated.
    void useDevServer(const QJsonObject &storedSession = {}, std::vector<ProviderOverride> extra = {})
    {
        connectToLocalBackend(storedSession);
        makeContainer(std::move(extra));
    }

    // signedIn picks between a stored session for scriptedUser, expiring an hour ahead, and no
    // session at all (an empty id). The metadata becomes the user's metadata, which hydration
    // falls back to when no settings row has a language.
    void useScriptedServer(bool signedIn, const QJsonObject &metadata = {}, std::vector<ProviderOverride> extra = {})
    {
        connectToScriptedServer(signedIn ? scriptedUser : QString(), QDateTime::currentSecsSinceEpoch() + 3600, {},
                                metadata);
        makeContainer(std::move(extra));
    }

    // The states seen so far, in their text form (QCOMPARE cannot print PAuthState itself).
    QStringList stateTexts() const
    {
        QStringList texts;
        for (State seen : m_states)
            texts.append(toString(seen));
        return texts;
    }

    // Every accessor goes through the current container, so a test must call useDevServer or
    // useScriptedServer before using any of them.
    AuthNotifier &notifier() { return m_container->notifier(authNotifierProvider); }
    State state() { return m_container->read(authNotifierProvider); }
    LocaleNotifier &locale() { return m_container->notifier(localeNotifierProvider); }
    // Tag form of the current locale, such as "en-US" for the preferred-locale override that
    // initTestCase installs.
    QString localeTag() { return PLocalization::localeTag(m_container->read(localeNotifierProvider)); }
    std::shared_ptr<PAuthenticationRepository> repository() { return m_container->read(authenticationRepositoryProvider); }

    // From now on, the auth events as the notifier has handled them: a listener subscribed after
    // the notifier's, queued as the notifier queues its own, runs after the notifier's handler of
    // the same event.
    void listenAfterTheNotifier()
    {
        // Reading the state first makes the notifier exist and subscribe before this listener
        // does. That order is what puts this listener's queued append behind the notifier's
        // handler.
        state();
        // Earlier kinds are dropped so that a later wait on m_heard sees only events delivered to
        // this new listener.
        m_heard.clear();
        m_listener = std::make_unique<QObject>();
        QObject *context = m_listener.get();
        // event.event is captured by value because the event reference does not outlive this
        // handler. Re-queuing with Qt::QueuedConnection, rather than appending right away, is what
        // puts each kind behind the notifier's own queued handling.
        m_supabase->auth().subscribe(context, [this, context](const PAuthEvent &event) {
            QMetaObject::invokeMethod(context, [this, kind = event.event] { m_heard.append(kind); }, Qt::QueuedConnection);
        });
    }

    // Waits until the notifier has handled the auth events so far: a listener subscribed after it
    // hears the replayed latest event after the notifier did. False when that does not come in time.
    bool notifierHasCaughtUp()
    {
        listenAfterTheNotifier();
        // Depends on the auth client replaying the latest event to a new subscriber. qWaitFor
        // returns false once its default timeout passes without that replay.
        return QTest::qWaitFor([this] { return !m_heard.isEmpty(); });
    }

    // A fixed wait, for what must not happen in it (a late answer applied, a second change): queued
    // events and short network turns run meanwhile.
    static void settleEvents(int ms = 150) { QTest::qWait(ms); }

    // A confirmed owner; the backend's session for it.
    QJsonObject newOwner(QString *emailOut = nullptr, const QJsonObject &data = {})
    {
        // Each call uses a fresh address, so owners made in earlier tests never collide.
        const QString email = PDevServerLauncher::uniqueEmail();
        if (emailOut)
            *emailOut = email;
        // Without extra data the server helper creates and confirms the owner in one step. With
        // data, sign-up and verification are done here so the data ends up in the user's metadata.
        if (data.isEmpty())
            return m_server.createOwner(email, password);
        const auto signUp = m_server.auth("POST", "/signup", {{"email", email}, {"password", password}, {"data", data}});
        // A refused sign-up gives an empty object, which callers detect with isEmpty.
        if (signUp.status != 200)
            return {};
        const QString hash = m_server.lastMail(email, QStringLiteral("confirmation")).value("token_hash").toString();
        // The verify answer carries the session, including user and access_token, that the other
        // helpers read.
        return m_server.auth("POST", "/verify", {{"type", "signup"}, {"token_hash", hash}}).object();
    }

    // Writes the row directly through REST, authorised by the owner's access token. The user_id is
    // taken from the session's user. Only 201 Created counts as success.
    bool writeSettingsRow(const QJsonObject &session, const QString &language)
    {
        const QString userId = session.value("user").toObject().value("id").toString();
        const QJsonObject row{{"user_id", userId}, {"language", language}};
        const auto reply = m_server.rest("POST", "/rest/v1/user_settings", QJsonDocument(row).toJson(),
                                         session.value("access_token").toString());
        return reply.status == 201;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Pins the device's preferred locale to en-US, so every test starts from the same tag and
        // an unchanged tag shows that hydration applied nothing.
        LocaleNotifier::setPreferredLocalesOverride([] { return QList<PLocale>{PLocale(u"en", u"US")}; });
        // The dev server is started once for all tests. QVERIFY2 stops the run with the server's
        // own error text if it does not start.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    void init() { startTest(); }

    void cleanup()
    {
        // The subscription is dropped before the container it listens to is destroyed.
        m_subscription.reset();
        m_container.reset();
        endTest();
    }

    void cleanupTestCase()
    {
        // Restores the default preferred-locale lookup and stops the server started in
        // initTestCase.
        LocaleNotifier::setPreferredLocalesOverride({});
        m_server.stop();
    }

    // ---- rules ---------------------------------------------------------------------------------

    void eventRules_data()
    {
        QTest::addColumn<State>("current");
        QTest::addColumn<Event>("event");
        // usable says whether the event's session can be used. hydrates says whether the event,
        // together with the resulting state, starts a language hydration.
        QTest::addColumn<bool>("usable");
        QTest::addColumn<State>("expected");
        QTest::addColumn<bool>("hydrates");

        // PasswordRecovery enters recovery even without a usable session, and it starts no
        // hydration.
        QTest::newRow("recovery without session") << State::unauthenticated << Event::PasswordRecovery << false << State::passwordRecovery << false;
        QTest::newRow("recovery while signed in") << State::authenticated << Event::PasswordRecovery << true << State::passwordRecovery << false;
        // An initial session hydrates only when it yields authenticated, so the "none" row stays
        // unauthenticated with no hydration.
        QTest::newRow("initial session, none") << State::unauthenticated << Event::InitialSession << false << State::unauthenticated << false;
        QTest::newRow("initial session, valid") << State::authenticated << Event::InitialSession << true << State::authenticated << true;
        QTest::newRow("signed in") << State::loading << Event::SignedIn << true << State::authenticated << true;
        QTest::newRow("signed in, expired") << State::loading << Event::SignedIn << false << State::unauthenticated << false;
        QTest::newRow("signed out") << State::authenticated << Event::SignedOut << false << State::unauthenticated << false;
        QTest::newRow("signed out in recovery") << State::passwordRecovery << Event::SignedOut << false << State::unauthenticated << false;
        // A usable refresh signs in a signed-out owner, yet no refresh row hydrates, whatever the
        // state.
        QTest::newRow("refresh while signed out") << State::unauthenticated << Event::TokenRefreshed << true << State::authenticated << false;
        QTest::newRow("refresh while signed in") << State::authenticated << Event::TokenRefreshed << true << State::authenticated << false;
        // Inside recovery a usable refresh keeps recovery, while an unusable one ends it signed
        // out.
        QTest::newRow("refresh in recovery") << State::passwordRecovery << Event::TokenRefreshed << true << State::passwordRecovery << false;
        QTest::newRow("expired refresh in recovery") << State::passwordRecovery << Event::TokenRefreshed << false << State::unauthenticated << false;
        // UserUpdated leaves recovery for authenticated and hydrates, which is how a new password
        // ends the recovery flow.
        QTest::newRow("user updated in recovery") << State::passwordRecovery << Event::UserUpdated << true << State::authenticated << true;
        QTest::newRow("signed in during recovery") << State::passwordRecovery << Event::SignedIn << true << State::authenticated << true;
        QTest::newRow("user updated, expired") << State::authenticated << Event::UserUpdated << false << State::unauthenticated << false;
    }

    void eventRules()
    {
        QFETCH(State, current);
        QFETCH(Event, event);
        QFETCH(bool, usable);
        QFETCH(State, expected);
        QFETCH(bool, hydrates);
        // stateAfterEvent is static and pure, so these rows need no container or backend.
        const State next = AuthNotifier::stateAfterEvent(current, event, usable);
        QCOMPARE(toString(next), toString(expected));
        // The hydration decision takes the event and the computed next state, not the current one.
        // In "signed in, expired", for instance, the unusable SignedIn yields unauthenticated and
        // therefore no hydration.
        QCOMPARE(AuthNotifier::eventStartsHydration(event, next), hydrates);
    }

    void stateTextForm_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::newRow("authenticated") << State::authenticated << "PAuthState.authenticated" << 0;
        QTest::newRow("passwordRecovery") << State::passwordRecovery << "PAuthState.passwordRecovery" << 1;
        QTest::newRow("unauthenticated") << State::unauthenticated << "PAuthState.unauthenticated" << 2;
        QTest::newRow("loading") << State::loading << "PAuthState.loading" << 3;
    }

    void stateTextForm()
    {
        QFETCH(State, state);
        QFETCH(QString, text);
        QFETCH(int, position);
        QCOMPARE(toString(state), text);
        // Pins the enum order as well as the text: authenticated is 0 through loading at 3, so
        // reordering the enum fails this row.
        QCOMPARE(static_cast<int>(state), position);
    }

    void operationTimeoutDefaultsToFifteenSeconds()
    {
        // Checks both the class constant and what the provider yields in a plain container without
        // overrides.
        QCOMPARE(AuthNotifier::defaultOperationTimeout, std::chrono::milliseconds(15000));
        ProviderContainer container;
        QCOMPARE(container.read(authOperationTimeoutProvider), std::chrono::milliseconds(15000));
    }

    // ---- build and events ----------------------------------------------------------------------

    void startsSignedOutWithoutSession()
    {
        // No stored session, so the state right after the build is unauthenticated.
        useDevServer();
        QCOMPARE(toString(state()), toString(State::unauthenticated));
        listenAfterTheNotifier();
        // The only event replayed is InitialSession.
        QTRY_COMPARE(m_heard, QList<PAuthChangeEvent>{PAuthChangeEvent::InitialSession});
        QCOMPARE(toString(state()), toString(State::unauthenticated));
        // Zero means no hydration was started, neither at the build nor for the empty initial
        // session.
        QCOMPARE(notifier().hydrationGeneration(), 0);
        QCOMPARE(stateTexts(), QStringList{});
    }

    // A backend that refuses every token, a fresh one included: the owner is signed out (and the
    // router takes them to the sign-in page) after one refresh, not kept on a session that can do
    // nothing.
    void backendRefusingEveryTokenSignsOut()
    {
        int refreshes = 0;
        // Each token request is counted and answered with a fresh, valid session, so only the
        // settings endpoint refuses it.
        m_scripted->route("POST", QStringLiteral("/auth/v1/token"), [&refreshes](const PRecordedRequest &) {
            ++refreshes;
            return PScriptedReply::json(200, sessionJson(scriptedUser));
        });
        m_scripted->route("GET", QStringLiteral("/rest/v1/user_settings"), [](const PRecordedRequest &) {
            // A 401 carrying a signature error refuses every token, the fresh one as well.
            return PScriptedReply::json(401, R"({"code":"PGRST301","message":"JWSError JWSInvalidSignature"})");
        });
        useScriptedServer(true);
        QCOMPARE(toString(state()), toString(State::authenticated)); // its language is read now
        QTRY_COMPARE(toString(state()), toString(State::unauthenticated));
        // Exactly one token request: the refused fresh token ends in sign-out instead of a loop of
        // refreshes.
        QCOMPARE(refreshes, 1);
        QVERIFY(!repository()->hasCurrentSession());
    }

    void storedSessionStartsSignedInAndNewestHydrationApplies()
    {
        PScriptedReply row = PScriptedReply::json(200, rowsJson({settingsRow(scriptedUser, QStringLiteral("fr-FR"))}));
        // Both hydration requests are held, so their answers arrive only after both generations
        // have started.
        row.holdUntilReleased = true;
        m_scripted->route("GET", QStringLiteral("/rest/v1/user_settings"), [row](const PRecordedRequest &) { return row; });
        useScriptedServer(true);

        QCOMPARE(toString(state()), toString(State::authenticated));
        // The build starts the first hydration, so the generation is already 1 on the first read.
        QCOMPARE(notifier().hydrationGeneration(), 1);
        // The replayed initial-session event starts a second hydration.
        QTRY_COMPARE(notifier().hydrationGeneration(), 2);
        // Releases only after both held requests have reached the server, so both answers come
        // back late.
        QVERIFY(m_scripted->waitForRequests(2));
        m_scripted->releaseHeld();

        QTRY_COMPARE(localeTag(), QStringLiteral("fr-FR"));
        settleEvents();
        // Applied once: one change of the locale.
        QCOMPARE(locale().generation(), 1);
        // Hydration never changes the auth state, so no state is recorded after the build.
        QCOMPARE(stateTexts(), QStringList{});
    }

    void languageChosenDuringHydrationStays()
    {
        PScriptedReply row = PScriptedReply::json(200, rowsJson({settingsRow(scriptedUser, QStringLiteral("de-DE"))}));
        row.holdUntilReleased = true;
        m_scripted->route("GET", QStringLiteral("/rest/v1/user_settings"), [row](const PRecordedRequest &) { return row; });
        useScriptedServer(true);
        QCOMPARE(toString(state()), toString(State::authenticated));
        QTRY_COMPARE(notifier().hydrationGeneration(), 2);
        QVERIFY(m_scripted->waitForRequests(2));

        // Choosing a language while both hydration answers are held. The tag becomes "it-IT"
        // below, as the notifier normalises it.
        P_AWAIT(applied, locale().setLocale(QStringLiteral("it")));
        QVERIFY(applied);
        m_scripted->releaseHeld();
        // Allows time for both released answers to arrive. Neither may overwrite the owner's
        // choice with the stored de-DE.
        settleEvents(300);
        QCOMPARE(localeTag(), QStringLiteral("it-IT"));
        QCOMPARE(locale().generation(), 1); // the owner's choice only
    }

    void signOutDuringHydrationAppliesNothing()
    {
        PScriptedReply row = PScriptedReply::json(200, rowsJson({settingsRow(scriptedUser, QStringLiteral("de-DE"))}));
        row.holdUntilReleased = true;
        m_scripted->route("GET", QStringLiteral("/rest/v1/user_settings"), [row](const PRecordedRequest &) { return row; });
        // Lets the sign-out's logout request succeed, so the sign-out completes while hydration is
        // still held.
        m_scripted->route("POST", QStringLiteral("/auth/v1/logout"),
                          [](const PRecordedRequest &) { return PScriptedReply::content(204, {}, {}); });
        useScriptedServer(true);
        QTRY_COMPARE(notifier().hydrationGeneration(), 2);
        QVERIFY(m_scripted->waitForRequests(2));

        // Sign-out finishes while both hydration answers are still held.
        P_AWAIT_DONE(notifier().signOut());
        QCOMPARE(toString(state()), toString(State::unauthenticated));
        m_scripted->releaseHeld();
        settleEvents(300);
        // After the release the locale is still the preferred en-US, and generation 0 shows no
        // change was ever applied.
        QCOMPARE(localeTag(), QStringLiteral("en-US"));
        QCOMPARE(locale().generation(), 0);
        QCOMPARE(toString(state()), toString(State::unauthenticated));
    }

    void hydrationLanguageSource_data()
    {
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<QJsonObject>("metadata");
        // Order of precedence, as the rows check it: a non-blank row language first, then a string
        // metadata "language", then metadata "locale".
        QTest::addColumn<QString>("expected"); // empty: nothing applied

        QTest::newRow("settings row") << QJsonArray{settingsRow(scriptedUser, "it-IT")}
                                      << QJsonObject{{"language", "pt-BR"}} << "it-IT";
        // A whitespace-only row language counts as absent, and metadata "language" is preferred
        // over "locale".
        QTest::newRow("blank row falls back to metadata language")
            << QJsonArray{settingsRow(scriptedUser, "   ")} << QJsonObject{{"language", "pt-BR"}, {"locale", "sv-SE"}} << "pt-BR";
        QTest::newRow("no row, metadata locale") << QJsonArray{} << QJsonObject{{"locale", "sv-SE"}} << "sv-SE";
        // A null language counts as absent, so "locale" is used.
        QTest::newRow("no row, null language, locale") << QJsonArray{} << QJsonObject{{"language", QJsonValue::Null}, {"locale", "sv-SE"}} << "sv-SE";
        // A language that is present but not a string stops the lookup: nothing is applied, even
        // though "locale" exists.
        QTest::newRow("no row, number language") << QJsonArray{} << QJsonObject{{"language", 5}, {"locale", "sv-SE"}} << "";
        // A blank metadata language with no "locale" applies nothing.
        QTest::newRow("no row, blank language") << QJsonArray{} << QJsonObject{{"language", "  "}} << "";
        QTest::newRow("no row, no metadata") << QJsonArray{} << QJsonObject{} << "";
    }

    void hydrationLanguageSource()
    {
        QFETCH(QJsonArray, rows);
        QFETCH(QJsonObject, metadata);
        QFETCH(QString, expected);
        const QByteArray body = rowsJson(rows);
        m_scripted->route("GET", QStringLiteral("/rest/v1/user_settings"),
                          [body](const PRecordedRequest &) { return PScriptedReply::json(200, body); });
        useScriptedServer(true, metadata);
        QCOMPARE(toString(state()), toString(State::authenticated));
        QTRY_COMPARE(notifier().hydrationGeneration(), 2);
        // When a language is expected it is enough to wait until the tag matches.
        if (!expected.isEmpty()) {
            QTRY_COMPARE(localeTag(), expected);
        } else {
            // When nothing is expected, both hydration requests must have been answered before the
            // fixed wait, so the unchanged locale really reflects their results.
            QVERIFY(m_scripted->waitForRequests(2));
            settleEvents();
            QCOMPARE(localeTag(), QStringLiteral("en-US"));
            QCOMPARE(locale().generation(), 0);
        }
        // A missing or unusable language is not an error, so nothing starting with AuthNotifier is
        // logged at Error level.
        QVERIFY(!m_log->containsStart(Level::Error, QStringLiteral("AuthNotifier")));
    }

    void failedHydrationIsReportedAndSwallowed()
    {
        m_scripted->route("GET", QStringLiteral("/rest/v1/user_settings"), [](const PRecordedRequest &) {
            // A server error rather than a refused token, unlike
            // backendRefusingEveryTokenSignsOut.
            return PScriptedReply::json(500, R"({"code":"XX000","message":"boom","details":null,"hint":null})");
        });
        useScriptedServer(true);
        QCOMPARE(toString(state()), toString(State::authenticated));
        // The build's hydration and the replayed event's hydration each log their own failure.
        QTRY_VERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.build language hydration failed")));
        QTRY_VERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier._onAuthStateChanged language hydration failed")));
        // A failed hydration is swallowed: the owner stays signed in.
        QCOMPARE(toString(state()), toString(State::authenticated));
    }

    // ---- sign-in -------------------------------------------------------------------------------

    void signInAuthenticatesAndAppliesStoredLanguage()
    {
        const QJsonObject session = newOwner();
        QVERIFY(!session.isEmpty());
        // The stored language is written before the notifier exists, so sign-in must fetch it from
        // the backend.
        QVERIFY(writeSettingsRow(session, QStringLiteral("de-DE")));
        const QString email = session.value("user").toObject().value("email").toString();
        useDevServer();
        QCOMPARE(toString(state()), toString(State::unauthenticated));

        P_AWAIT_DONE(notifier().signIn(email, password));
        QCOMPARE(toString(state()), toString(State::authenticated));
        // The first recorded state is loading and the last is authenticated. Any hydration in
        // between does not change the state.
        QCOMPARE(toString(m_states.value(0)), toString(State::loading));
        QCOMPARE(toString(m_states.last()), toString(State::authenticated));
        QTRY_COMPARE(localeTag(), QStringLiteral("de-DE"));
        // At least one change, since the SignedIn event and the sign-in itself may both apply the
        // same language.
        QVERIFY(locale().generation() >= 1);
        QVERIFY(!m_log->mentions(password));
    }

    void wrongCredentialsEndSignedOut()
    {
        QString email;
        QVERIFY(!newOwner(&email).isEmpty());
        useDevServer();
        // The startup InitialSession is handled before the recorded states are cleared, so its
        // handling cannot mix into the sign-in's transitions.
        QVERIFY(notifierHasCaughtUp());
        m_states.clear();

        const auto settled = PTestWait::settle(notifier().signIn(email, QStringLiteral("wrong-password")));
        const auto *failure = PErrors::as<PAuthApiException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        // The backend's error code reaches the caller unchanged.
        QCOMPARE(failure->code(), QStringLiteral("invalid_credentials"));
        // Exactly loading and then unauthenticated: a failed sign-in returns to signed out.
        QCOMPARE(stateTexts(), (QStringList{toString(State::loading), toString(State::unauthenticated)}));
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.signIn failed")));
        QVERIFY(!repository()->hasCurrentSession());
        QVERIFY(!m_log->mentions(QStringLiteral("wrong-password")));
    }

    // A token is usable for as long as it is valid, however short-lived; one that is already
    // expired when it arrives is not.
    void signInKeepsATokenThatIsValid_data()
    {
        // Merged into the answer below. The answer has no expiry members of its own, so nothing is
        // overwritten.
        QTest::addColumn<QJsonObject>("expiry"); // members of the answer
        QTest::addColumn<bool>("usable");
        QTest::newRow("lives 20 s") << QJsonObject{{"expires_in", 20}} << true;
        QTest::newRow("lives 10 s") << QJsonObject{{"expires_in", 10}} << true;
        QTest::newRow("lives an hour") << QJsonObject{{"expires_in", 3600}} << true;
        // An absolute expiry one minute in the past, so the session is unusable on arrival.
        QTest::newRow("expired on arrival")
            << QJsonObject{{"expires_at", QDateTime::currentSecsSinceEpoch() - 60}} << false;
    }

    void signInKeepsATokenThatIsValid()
    {
        QFETCH(QJsonObject, expiry);
        QFETCH(bool, usable);
        // No stored session. The token and settings routes are then added to the running scripted
        // server.
        useScriptedServer(false);
        QJsonObject answer{{"access_token", "short-lived"}, {"token_type", "bearer"}, {"refresh_token", "r"},
                           {"user", QJsonObject{{"id", scriptedUser}, {"email", "owner@example.com"}}}};
        for (auto member = expiry.begin(); member != expiry.end(); ++member)
            answer.insert(member.key(), member.value());
        m_scripted->route("POST", QStringLiteral("/auth/v1/token"), [answer](const PRecordedRequest &) {
            return PScriptedReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
        });
        m_scripted->route("GET", QStringLiteral("/rest/v1/user_settings"),
                          [](const PRecordedRequest &) { return PScriptedReply::json(200, "[]"); });
        QVERIFY(notifierHasCaughtUp());
        m_states.clear();

        const auto settled = PTestWait::settle(notifier().signIn(QStringLiteral("owner@example.com"), password));
        if (usable) {
            QVERIFY2(!settled.error, PTestWait::describe(settled.error).constData());
            // Even a 10 s token ends authenticated, so the notifier applies no minimum lifetime
            // beyond validity.
            QCOMPARE(stateTexts(), (QStringList{toString(State::loading), toString(State::authenticated)}));
            QVERIFY(repository()->hasCurrentSession());
        } else {
            // The already expired answer is rejected as an error, not taken as a sign-in.
            QVERIFY2(settled.error, "the sign-in reported success");
            QCOMPARE(stateTexts(), (QStringList{toString(State::loading), toString(State::unauthenticated)}));
            QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.signIn failed")));
        }
    }

    void signInTimesOutAndFollowsLateAnswer()
    {
        PScriptedReply late = PScriptedReply::json(200, sessionJson(scriptedUser));
        late.holdUntilReleased = true;
        // The token answer is held past the 100 ms timeout set below.
        m_scripted->route("POST", QStringLiteral("/auth/v1/token"), [late](const PRecordedRequest &) { return late; });
        m_scripted->route("GET", QStringLiteral("/rest/v1/user_settings"),
                          [](const PRecordedRequest &) { return PScriptedReply::json(200, "[]"); });
        useScriptedServer(false, {}, {authOperationTimeoutProvider.overrideWithValue(100ms)});
        QCOMPARE(toString(state()), toString(State::unauthenticated));

        const auto settled = PTestWait::settle(notifier().signIn(QStringLiteral("a@example.com"), password));
        const auto *failure = PErrors::as<PTimeoutException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        // The timeout reports its operation and duration in milliseconds, here the overridden 100.
        QCOMPARE(failure->message(), QStringLiteral("Sign in timed out"));
        QCOMPARE(failure->durationMs(), 100);
        QCOMPARE(toString(state()), toString(State::unauthenticated));
        // At the timeout no session exists yet, because the answer is still held.
        QVERIFY(!repository()->hasCurrentSession());
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.signIn failed")));

        // The abandoned request was not cancelled: its session still arrives and is followed.
        m_scripted->releaseHeld();
        // Once released, the late session produces an auth event, and the notifier follows it to
        // authenticated.
        QTRY_COMPARE(toString(state()), toString(State::authenticated));
        QCOMPARE(repository()->getCurrentUser()->id, scriptedUser);
    }

    void nonPositiveTimeoutMeansFifteenSeconds()
    {
        PScriptedReply answer = PScriptedReply::json(200, sessionJson(scriptedUser));
        // The answer's headers come 100 ms late. If a 0 ms timeout were taken literally, the
        // sign-in would time out.
        answer.headerDelayMs = 100;
        m_scripted->route("POST", QStringLiteral("/auth/v1/token"), [answer](const PRecordedRequest &) { return answer; });
        m_scripted->route("GET", QStringLiteral("/rest/v1/user_settings"),
                          [](const PRecordedRequest &) { return PScriptedReply::json(200, "[]"); });
        useScriptedServer(false, {}, {authOperationTimeoutProvider.overrideWithValue(0ms)});
        // Success shows the non-positive override was replaced by the 15 s default.
        P_AWAIT_DONE(notifier().signIn(QStringLiteral("a@example.com"), password));
        QCOMPARE(toString(state()), toString(State::authenticated));
    }

    // ---- sign-up -------------------------------------------------------------------------------

    void signUpNeedingConfirmationWritesNothing()
    {
        useDevServer();
        QVERIFY(notifierHasCaughtUp());
        m_states.clear();
        const QString email = PDevServerLauncher::uniqueEmail();
        P_AWAIT_DONE(notifier().signUp(email, password, QStringLiteral("Ada"), QStringLiteral("de"), true));
        // No session exists until the address is confirmed, so sign-up goes from loading back to
        // unauthenticated.
        QCOMPARE(stateTexts(), (QStringList{toString(State::loading), toString(State::unauthenticated)}));
        QCOMPARE(localeTag(), QStringLiteral("en-US"));
        // Sign-up does not apply the chosen language locally.
        QCOMPARE(locale().generation(), 0);

        // The sign-up carried the normalised tag; no settings row exists after confirming.
        const QString hash = m_server.lastMail(email, QStringLiteral("confirmation")).value("token_hash").toString();
        const QJsonObject session = m_server.auth("POST", "/verify", {{"type", "signup"}, {"token_hash", hash}}).object();
        // The bare "de" was normalised to "de-DE" before it reached the user's metadata.
        QCOMPARE(session.value("user").toObject().value("user_metadata").toObject().value("language").toString(),
                 QStringLiteral("de-DE"));
        const auto rows = m_server.rest("GET", "/rest/v1/user_settings?select=*", {}, session.value("access_token").toString());
        QCOMPARE(rows.status, 200);
        // Queried with the confirmed owner's token, and no settings row is found.
        QCOMPARE(rows.array().size(), 0);
    }

    // (A known address is no failure where sign-ups are confirmed by mail; an address the backend cannot
    // validate is.)
    void failedSignUpIsReported()
    {
        useDevServer();
        const auto settled = PTestWait::settle(
            notifier().signUp(QStringLiteral("ada@localhost"), password, QStringLiteral("Ada"), QStringLiteral("en"), false));
        // The backend refuses the address, and its API error reaches the caller.
        QVERIFY2(PErrors::as<PAuthApiException>(settled.error), PTestWait::describe(settled.error).constData());
        QCOMPARE(toString(state()), toString(State::unauthenticated));
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.signUp failed")));
    }

    // ---- sign-out ------------------------------------------------------------------------------

    void signOutEndsSignedOut()
    {
        const QJsonObject session = newOwner();
        useDevServer(session);
        QCOMPARE(toString(state()), toString(State::authenticated));
        QVERIFY(notifierHasCaughtUp());
        m_states.clear();
        P_AWAIT_DONE(notifier().signOut());
        // loading is published before unauthenticated.
        QCOMPARE(toString(m_states.value(0)), toString(State::loading));
        QCOMPARE(toString(state()), toString(State::unauthenticated));
        QVERIFY(!repository()->hasCurrentSession());
    }

    void failedSignOutStillEndsSignedOut()
    {
        const QJsonObject session = newOwner();
        useDevServer(session);
        QCOMPARE(toString(state()), toString(State::authenticated));
        // Closing the client's transport makes the logout request fail at the network.
        m_supabase->ownedTransport()->close();
        const auto settled = PTestWait::settle(notifier().signOut());
        QVERIFY2(settled.error, "the network failure did not reach the caller");
        // The owner still ends signed out locally, even though the error reaches the caller.
        QCOMPARE(toString(state()), toString(State::unauthenticated));
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.signOut failed")));
    }

    // ---- password recovery ---------------------------------------------------------------------

    void passwordRecoveryFlow()
    {
        QString email;
        QVERIFY(!newOwner(&email).isEmpty());
        useDevServer();
        // Asking for a reset mail does not change the state.
        P_AWAIT_DONE(notifier().resetPassword(email));
        QCOMPARE(toString(state()), toString(State::unauthenticated));
        const QString hash = m_server.lastMail(email, QStringLiteral("recovery")).value("token_hash").toString();

        P_AWAIT_DONE(notifier().verifyPasswordRecoveryToken(hash));
        QCOMPARE(toString(state()), toString(State::passwordRecovery));
        // The replayed event after verification does not undo recovery.
        QVERIFY(notifierHasCaughtUp());
        QCOMPARE(toString(state()), toString(State::passwordRecovery));
        // Recorded so the UserUpdated hydration can be seen as a later generation.
        const int generation = notifier().hydrationGeneration();
        // Listens afresh, so that TokenRefreshed and UserUpdated are each heard only after the
        // notifier has handled them.
        listenAfterTheNotifier();
        QTRY_VERIFY(!m_heard.isEmpty()); // the replayed latest event

        // A token refresh does not end the recovery.
        P_AWAIT_DONE(m_supabase->auth().refreshSession());
        QTRY_VERIFY(m_heard.contains(PAuthChangeEvent::TokenRefreshed));
        QCOMPARE(toString(state()), toString(State::passwordRecovery));

        // The new password does.
        P_AWAIT_DONE(notifier().updatePassword(QStringLiteral("another-pass-789")));
        QCOMPARE(toString(state()), toString(State::authenticated));
        QTRY_VERIFY(m_heard.contains(PAuthChangeEvent::UserUpdated));
        QCOMPARE(toString(state()), toString(State::authenticated));
        // UserUpdated started a new hydration, as the rule table expects.
        QVERIFY(notifier().hydrationGeneration() > generation);
        // Neither the recovery hash nor the new password appears in the log.
        QVERIFY(!m_log->mentions(hash));
        QVERIFY(!m_log->mentions(QStringLiteral("another-pass-789")));
    }

    void signOutEventEndsRecovery()
    {
        QString email;
        QVERIFY(!newOwner(&email).isEmpty());
        useDevServer();
        P_AWAIT_DONE(notifier().resetPassword(email));
        const QString hash = m_server.lastMail(email, QStringLiteral("recovery")).value("token_hash").toString();
        P_AWAIT_DONE(notifier().verifyPasswordRecoveryToken(hash));
        QCOMPARE(toString(state()), toString(State::passwordRecovery));

        // Signed out through the auth client, not the notifier, so only the SignedOut event can
        // end recovery. QTRY waits for its queued handling.
        P_AWAIT_DONE(m_supabase->auth().signOut());
        QTRY_COMPARE(toString(state()), toString(State::unauthenticated));
    }

    void failedTokenVerificationIsReported()
    {
        useDevServer();
        // A hash the backend cannot verify is refused with an API error, and the state stays
        // unauthenticated.
        const auto settled = PTestWait::settle(notifier().verifyPasswordRecoveryToken(QStringLiteral("bogus-hash")));
        QVERIFY2(PErrors::as<PAuthApiException>(settled.error), PTestWait::describe(settled.error).constData());
        QCOMPARE(toString(state()), toString(State::unauthenticated));
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.verifyPasswordRecoveryToken failed")));
    }

    // ---- e-mail change and deletion ------------------------------------------------------------

    void emailChangeThroughTheNotifier()
    {
        QString email;
        const QJsonObject session = newOwner(&email);
        useDevServer(session);
        QCOMPARE(toString(state()), toString(State::authenticated));
        // The first step mails a token to the current address.
        P_AWAIT_DONE(notifier().requestEmailChange(QStringLiteral("en-US")));
        const QString token = m_server.lastMail(email, QStringLiteral("email_change_request")).value("token").toString();
        const QString newEmail = PDevServerLauncher::uniqueEmail(QStringLiteral("moved"));
        // The second step takes that token and the new address, and mails a confirmation token to
        // the new address.
        P_AWAIT_DONE(notifier().requestEmailChangeVerification(token, newEmail, QStringLiteral("en-US")));
        const QString confirm = m_server.lastMail(newEmail, QStringLiteral("email_change_confirm")).value("token").toString();
        P_AWAIT_DONE(notifier().completeEmailChange(confirm, QStringLiteral("en-US")));
        QCOMPARE(toString(state()), toString(State::authenticated));

        // A confirmation token is accepted only once, and the second attempt is reported and
        // logged.
        const auto reused = PTestWait::settle(notifier().completeEmailChange(confirm, QStringLiteral("en-US")));
        QVERIFY(reused.error);
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.completeEmailChange failed")));
    }

    void requestsWithoutSessionAreReported()
    {
        useDevServer();
        const auto change = PTestWait::settle(notifier().requestEmailChange(QStringLiteral("en-US")));
        // Without a session the request fails before reaching the backend, with "Not
        // authenticated" in the error's text.
        QCOMPARE(PErrors::text(change.error).contains(QStringLiteral("Not authenticated")), true);
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.requestEmailChange failed")));
        const auto deletion = PTestWait::settle(notifier().requestAccountDeletion(QStringLiteral("en-US")));
        QVERIFY(deletion.error);
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.requestAccountDeletion failed")));
        // Failed requests do not move the state out of unauthenticated.
        QCOMPARE(toString(state()), toString(State::unauthenticated));
    }

    void deletingOwnAccountSignsOutEvenWhenSignOutFails()
    {
        QString email;
        const QJsonObject session = newOwner(&email);
        // Set before useDevServer so that the backend client it builds uses the transport whose
        // logout is unreachable.
        m_transportFactory = [] { return std::make_shared<SignOutUnreachable>(); };
        useDevServer(session);
        QCOMPARE(toString(state()), toString(State::authenticated));
        P_AWAIT_DONE(notifier().requestAccountDeletion(QStringLiteral("en-US")));
        const QString token = m_server.lastMail(email, QStringLiteral("account_deletion")).value("token").toString();

        P_AWAIT_DONE(notifier().completeAccountDeletion(token));
        // The failed sign-out is logged only as a warning naming the exception kinds, and deletion
        // still completes.
        QVERIFY(m_log->contains(Level::Warning, QStringLiteral("AuthNotifier.completeAccountDeletion sign-out ignored "
                                                               "(ClientException with SocketException)")));
        // The session is cleared locally even though the logout never reached the backend.
        QCOMPARE(toString(state()), toString(State::unauthenticated));
        QVERIFY(!repository()->hasCurrentSession());
    }

    void deletingAnotherAccountKeepsTheSession()
    {
        const QJsonObject session = newOwner();
        QString otherEmail;
        const QJsonObject other = newOwner(&otherEmail);
        QVERIFY(!other.isEmpty());
        // Deletion is requested for the other owner with that owner's own token, so the mailed
        // token belongs to that account.
        const auto requested = m_server.function(QStringLiteral("account-request-account-deletion"), {{"language", "en-US"}},
                                                 other.value("access_token").toString());
        QCOMPARE(requested.status, 200);
        const QString token = m_server.lastMail(otherEmail, QStringLiteral("account_deletion")).value("token").toString();

        useDevServer(session);
        QCOMPARE(toString(state()), toString(State::authenticated));
        P_AWAIT_DONE(notifier().completeAccountDeletion(token));
        // Completing a deletion token for another account leaves the signed-in owner's session and
        // state as they were.
        QCOMPARE(toString(state()), toString(State::authenticated));
        QVERIFY(repository()->hasCurrentSession());
    }

    void failedDeletionIsReported()
    {
        useDevServer();
        const auto settled = PTestWait::settle(notifier().completeAccountDeletion(QStringLiteral("no-such-token")));
        const auto *failure = PErrors::as<PGeneralException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        // The function's failure is reported with its name and HTTP status, here 400 for an
        // unknown token.
        QCOMPARE(failure->message(), QStringLiteral("account-complete-account-deletion failed (HTTP 400)"));
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("AuthNotifier.completeAccountDeletion failed")));
        QCOMPARE(toString(state()), toString(State::unauthenticated));
    }
};

P_TEST_MAIN(TestAuthNotifier)
#include "test_auth_notifier.moc"
