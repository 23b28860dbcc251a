/*
 * Runs Qt Test cases for the authentication repository against two backends: the local dev server
 * for whole sign-up, sign-in, reset, e-mail change and deletion flows, and a scripted HTTP server
 * for exact statuses, headers, bodies, refreshes and timeouts. Each test slot first calls
 * useDevServer or useScriptedServer, which builds a data source through PAuthBackends and then a
 * repository over it through makeRepository. Mail contents such as token hashes, tokens and
 * redirects are read back from the local server's recorded outbox. The repository's auth-state
 * events are collected in m_events so tests can check their order. After a flow,
 * verifyNoSecretsLogged checks that no password or token reached the captured log.
 */
#include "app/features/authentication/data/authentication_repository.h"
#include "app/features/authentication/domain/password_reset_rules.h"
#include "app/utils/app_error.h"
#include "platform/backend/auth_client.h"

#include "tests/app/features/authentication/auth_backends.h"
#include "support/manual_clock.h"
#include "support/test_backend.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QJsonArray>
#include <QUrlQuery>


// Registers the action type with Qt's meta-type system, which QTest::addColumn and QFETCH need for
// the "action" column of backendDownReadsAsOffline.
Q_DECLARE_METATYPE(std::function<QCoro::Task<void>(PAuthenticationRepository &)>)
using namespace std::chrono_literals;
using Level = ParlivoLogger::Level;

namespace {
const QString portal = QStringLiteral("http://127.0.0.1:4999/portal/home");

// Reads the token_hash field of a mail the local server recorded. A missing field yields an empty
// QString, so callers check isEmpty rather than presence.
QString hashOf(const QJsonObject &mail)
{
    return mail.value(QStringLiteral("token_hash")).toString();
}
} // namespace

// The repository against the local backend (sign-up, sign-in, reset, e-mail change, deletion) and
// against a scripted server (edge-function statuses, headers, bodies and answers).
class TestAuthenticationRepository : public QObject, private PAuthBackends
{
    Q_OBJECT

private:
    // Reset in cleanup before endTest disposes the data source, so the repository goes first.
    std::unique_ptr<PAuthenticationRepository> m_repository;
    // Every event the repository's auth-state listener has delivered since the last
    // makeRepository, in arrival order; eventKinds and last() read it.
    QList<PAuthEvent> m_events;

    // A repository over the local backend with its own, signed-out data source.
    void useDevServer()
    {
        // No stored session is passed, so the data source starts signed out.
        connectToLocalBackend();
        makeRepository({});
    }

    // A repository over the scripted server; with a user id, signed in through a stored session.
    void useScriptedServer(const QString &userId = {}, PAuthenticationRepository::Options options = {},
                           std::function<qint64()> clock = {}, std::optional<qint64> expiresAt = std::nullopt)
    {
        // Only the user id, expiry and clock are forwarded; user metadata stays empty.
        connectToScriptedServer(userId, expiresAt, std::move(clock));
        makeRepository(options);
    }

    // Shared by both set-ups and by backendDownReadsAsOffline, which builds its own data source
    // first. The portal URL is filled in only when the options leave it empty, so tests can pass
    // in other options without restating it.
    void makeRepository(PAuthenticationRepository::Options options)
    {
        if (options.webPortalUrl.isEmpty())
            options.webPortalUrl = portal;
        m_repository = std::make_unique<PAuthenticationRepository>(m_supabase, m_log->logger, options);
        // The list is cleared before the new listener is registered, so it holds only events from
        // this repository and none from an earlier one in the same test.
        m_events.clear();
        m_repository->onAuthStateChange(this, [this](const PAuthEvent &event) { m_events.append(event); });
    }

    // Strips each event down to its kind so tests can use contains() and last() against
    // PAuthChangeEvent values.
    QList<PAuthChangeEvent> eventKinds() const
    {
        QList<PAuthChangeEvent> kinds;
        for (const PAuthEvent &event : m_events)
            kinds.append(event.event);
        return kinds;
    }

    // An owner with a confirmed address, signed in through the repository.
    QString signInNewOwner(QString *emailOut = nullptr)
    {
        const QString email = PDevServerLauncher::uniqueEmail();
        const QJsonObject session = m_server.createOwner(email, password);
        if (session.isEmpty())
            return {};
        // settle hands back the error instead of failing inside the helper, so a failed sign-in
        // shows up as an empty id at the caller.
        const auto settled = PTestWait::settle(m_repository->signIn(email, password));
        if (settled.error || !m_supabase->currentUserId())
            return {};
        if (emailOut)
            *emailOut = email;
        return *m_supabase->currentUserId();
    }

    // Fails the test if the captured log mentions any given secret. Empty entries are skipped,
    // since an empty string identifies nothing.
    void verifyNoSecretsLogged(const QStringList &secrets)
    {
        for (const QString &secret : secrets) {
            if (!secret.isEmpty())
                QVERIFY2(!m_log->mentions(secret), qPrintable(QStringLiteral("logged: ") + secret));
        }
    }

private Q_SLOTS:
    // The local backend starts once for the whole class; if it cannot start, every test is
    // abandoned with the launcher's error text.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    // Each test gets a fresh log and scripted server and a cleared transport factory from the base
    // class.
    void init() { startTest(); }

    // Order matters: the repository is released before endTest disposes the data source it holds.
    void cleanup()
    {
        m_repository.reset();
        endTest();
    }

    void cleanupTestCase() { m_server.stop(); }

    // ---- auth operations against the local backend ---------------------------------------------

    void signUpMailsConfirmationWithPortalRedirect()
    {
        useDevServer();
        const QString email = PDevServerLauncher::uniqueEmail();
        // The last three arguments are the display name, a language tag and newsletter consent.
        // Because sign-ups are confirmed by mail, no session follows, as the next checks show.
        P_AWAIT_DONE(m_repository->signUp(email, password, QStringLiteral("Ada Lovelace"), QStringLiteral("de-DE"), true));

        QVERIFY(!m_repository->hasCurrentSession());
        QCOMPARE(m_repository->getCurrentUser(), std::nullopt);
        // Takes the newest recorded mail of kind "confirmation" for this address.
        const QJsonObject mail = m_server.lastMail(email, QStringLiteral("confirmation"));
        QVERIFY(!hashOf(mail).isEmpty());
        // The confirmation link leads to the portal's verify-email page with tryApp=true.
        QCOMPARE(mail.value(QStringLiteral("redirect_to")).toString(),
                 QStringLiteral("http://127.0.0.1:4999/verify-email?tryApp=true"));

        // Confirming the address gives the user the data the sign-up sent.
        P_AWAIT(confirmed, m_supabase->auth().verifyOtp(QStringLiteral("signup"), hashOf(mail)));
        // Confirming goes straight through the data source's auth client with type "signup". The
        // repository sees the resulting session because it shares that data source.
        QVERIFY(confirmed.session);
        const QJsonObject metadata = m_repository->getCurrentUser()->userMetadata;
        QCOMPARE(metadata.value(QStringLiteral("name")).toString(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(metadata.value(QStringLiteral("language")).toString(), QStringLiteral("de-DE"));
        // newsletter_consent is stored as a JSON boolean, not a string.
        QCOMPARE(metadata.value(QStringLiteral("newsletter_consent")), QJsonValue(true));
        QVERIFY(m_repository->hasCurrentSession());
        // The password, the mailed hash and the access token must all stay out of the log.
        verifyNoSecretsLogged({password, hashOf(mail), confirmed.session->accessToken});
    }

    void signUpWithoutNewsletterSendsFalse()
    {
        useDevServer();
        const QString email = PDevServerLauncher::uniqueEmail();
        P_AWAIT_DONE(m_repository->signUp(email, password, QStringLiteral("Bo"), QStringLiteral("en-US"), false));
        const QString hash = hashOf(m_server.lastMail(email, QStringLiteral("confirmation")));
        P_AWAIT_DONE(m_supabase->auth().verifyOtp(QStringLiteral("signup"), hash));
        // A declined newsletter is sent as an explicit false, not left out of the metadata.
        QCOMPARE(m_repository->getCurrentUser()->userMetadata.value(QStringLiteral("newsletter_consent")), QJsonValue(false));
    }

    // Where sign-ups are confirmed by mail, the backend answers a sign-up of an address that has an account as
    // it answers a new one (so nobody learns which addresses have accounts): no failure, no session, no mail.
    void signUpOfExistingAddressLooksLikeANewOne()
    {
        useDevServer();
        const QString email = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_server.createOwner(email, password).isEmpty());
        // Counts the mails already sent to the address, including the one from createOwner, so the
        // repeat sign-up can be shown to add none.
        const int mails = m_server.outbox(email).size();
        P_AWAIT_DONE(m_repository->signUp(email, password, QStringLiteral("Again"), QStringLiteral("en-US"), false));
        QVERIFY(!m_repository->hasCurrentSession());
        QCOMPARE(m_repository->getCurrentUser(), std::nullopt);
        QCOMPARE(m_server.outbox(email).size(), mails);
        // No SignedIn event either, so nothing in the app reacts as if an account had been opened.
        QVERIFY(!eventKinds().contains(PAuthChangeEvent::SignedIn));
    }

    void confirmedOwnerSignsIn()
    {
        useDevServer();
        const QString email = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_server.createOwner(email, password).isEmpty());
        QVERIFY(!m_repository->hasCurrentSession());

        // A direct sign-in needs no mail step, because createOwner confirms the address.
        P_AWAIT_DONE(m_repository->signIn(email, password));
        QVERIFY(m_repository->hasCurrentSession());
        const std::optional<PAuthUser> user = m_repository->getCurrentUser();
        QVERIFY(user);
        QCOMPARE(user->email, email);
        QVERIFY(eventKinds().contains(PAuthChangeEvent::SignedIn));
        // The tokens are read from the data source's live session, so the check covers the exact
        // values that were issued.
        verifyNoSecretsLogged({password, m_supabase->auth().currentSession()->accessToken,
                               m_supabase->auth().currentSession()->refreshToken});

        P_AWAIT_DONE(m_repository->signOut());
        QVERIFY(!m_repository->hasCurrentSession());
        QCOMPARE(m_repository->getCurrentUser(), std::nullopt);
        // Sign-out clears the user as well as the session and ends the event list with SignedOut.
        QCOMPARE(eventKinds().last(), PAuthChangeEvent::SignedOut);
    }

    void wrongPasswordFailsWithTheBackendError()
    {
        useDevServer();
        const QString email = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_server.createOwner(email, password).isEmpty());
        const QString wrong = QStringLiteral("not-the-password");
        // PErrors::as returns null when the error is not of that type; describe then supplies
        // readable failure text.
        const auto settled = PTestWait::settle(m_repository->signIn(email, wrong));
        const auto *failure = PErrors::as<PAuthApiException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        // The backend's code and message come through unchanged; the app decides what to show
        // based on them.
        QCOMPARE(failure->code(), QStringLiteral("invalid_credentials"));
        QCOMPARE(failure->message(), QStringLiteral("Invalid login credentials"));
        QVERIFY(!m_repository->hasCurrentSession());
        // The rejected password must not be logged either.
        verifyNoSecretsLogged({wrong});
    }

    void unconfirmedAddressCannotSignIn()
    {
        useDevServer();
        const QString email = PDevServerLauncher::uniqueEmail();
        P_AWAIT_DONE(m_repository->signUp(email, password, QStringLiteral("New"), QStringLiteral("en-US"), false));
        const auto settled = PTestWait::settle(m_repository->signIn(email, password));
        const auto *failure = PErrors::as<PAuthApiException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        // An address that was never confirmed is refused with its own code, not
        // invalid_credentials.
        QCOMPARE(failure->code(), QStringLiteral("email_not_confirmed"));
    }

    void passwordResetThroughTheMailedToken()
    {
        useDevServer();
        const QString email = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_server.createOwner(email, password).isEmpty());

        // A recovery mail is sent for an existing, confirmed address.
        P_AWAIT_DONE(m_repository->resetPassword(email));
        const QJsonObject mail = m_server.lastMail(email, QStringLiteral("recovery"));
        // The reset link leads to the portal's password-reset/update page with tryApp=true.
        QCOMPARE(mail.value(QStringLiteral("redirect_to")).toString(),
                 QStringLiteral("http://127.0.0.1:4999/password-reset/update?tryApp=true"));
        // The link leads to the reset page, which reads the token hash from it.
        const QUrl link(mail.value(QStringLiteral("link")).toString());
        QCOMPARE(link.path(), QStringLiteral("/password-reset/update"));
        // Takes the token hash out of the link as the reset page would, and yields nullopt when
        // the link has none.
        const std::optional<QString> tokenHash = passwordRecoveryTokenHashFromUri(link);
        QVERIFY(tokenHash);

        // Verifying the hash signs the owner in with a recovery session and reports
        // PasswordRecovery as the latest event.
        P_AWAIT_DONE(m_repository->verifyPasswordRecoveryToken(*tokenHash));
        QVERIFY(m_repository->hasCurrentSession());
        QCOMPARE(eventKinds().last(), PAuthChangeEvent::PasswordRecovery);

        // Choosing the old password again is refused as a reused password.
        const auto same = PTestWait::settle(m_repository->updatePassword(password));
        // The backend refuses the current password as the new one, and isReusedPasswordUpdateError
        // must recognise that refusal.
        QVERIFY2(same.error, "the old password was accepted again");
        QVERIFY2(isReusedPasswordUpdateError(same.error), PTestWait::describe(same.error).constData());

        const QString newPassword = QStringLiteral("brand-new-pass-456");
        P_AWAIT_DONE(m_repository->updatePassword(newPassword));
        // A successful change is reported as UserUpdated.
        QCOMPARE(eventKinds().last(), PAuthChangeEvent::UserUpdated);

        P_AWAIT_DONE(m_repository->signOut());
        // The old password no longer works after the change; only the new one signs in.
        QVERIFY(PTestWait::settle(m_repository->signIn(email, password)).error);
        P_AWAIT_DONE(m_repository->signIn(email, newPassword));
        QVERIFY(m_repository->hasCurrentSession());
        verifyNoSecretsLogged({password, newPassword, *tokenHash});
    }

    void usedRecoveryTokenFails()
    {
        // A recovery token hash works once. Signing out after the first use means the second
        // attempt starts without a session, so any session afterwards would have to come from the
        // reused token.
        useDevServer();
        const QString email = PDevServerLauncher::uniqueEmail();
        QVERIFY(!m_server.createOwner(email, password).isEmpty());
        P_AWAIT_DONE(m_repository->resetPassword(email));
        const QString tokenHash = hashOf(m_server.lastMail(email, QStringLiteral("recovery")));
        P_AWAIT_DONE(m_repository->verifyPasswordRecoveryToken(tokenHash));
        P_AWAIT_DONE(m_repository->signOut());

        const auto again = PTestWait::settle(m_repository->verifyPasswordRecoveryToken(tokenHash));
        const auto *failure = PErrors::as<PAuthApiException>(again.error);
        QVERIFY2(failure, PTestWait::describe(again.error).constData());
        // The backend reports a reused hash as otp_expired, and no session appears.
        QCOMPARE(failure->code(), QStringLiteral("otp_expired"));
        QVERIFY(!m_repository->hasCurrentSession());
    }

    void updatePasswordWithoutSessionFails()
    {
        useDevServer();
        // A signed-out repository cannot set a password; the failure is
        // PAuthSessionMissingException.
        const auto settled = PTestWait::settle(m_repository->updatePassword(QStringLiteral("whatever-123")));
        QVERIFY2(PErrors::as<PAuthSessionMissingException>(settled.error), PTestWait::describe(settled.error).constData());
    }

    // ---- edge functions against the local backend ----------------------------------------------

    void emailChangeInThreeSteps()
    {
        // The three steps are: a request that mails a token to the old address, a verification
        // that takes that token and the new address and mails a confirm token to the new address,
        // and a completion with the confirm token.
        useDevServer();
        QString oldEmail;
        const QString userId = signInNewOwner(&oldEmail);
        QVERIFY(!userId.isEmpty());

        // The language tag picks the mail's language, and the recorded mail echoes it.
        P_AWAIT_DONE(m_repository->requestEmailChange(QStringLiteral("de-DE")));
        const QJsonObject request = m_server.lastMail(oldEmail, QStringLiteral("email_change_request"));
        QCOMPARE(request.value(QStringLiteral("language")).toString(), QStringLiteral("de-DE"));
        const QString requestToken = request.value(QStringLiteral("token")).toString();
        QVERIFY(!requestToken.isEmpty());

        // The next two steps come from links; they need no session.
        P_AWAIT_DONE(m_repository->signOut());
        // A unique address with the "changed" prefix, so it collides with no other test's owners.
        const QString newEmail = PDevServerLauncher::uniqueEmail(QStringLiteral("changed"));
        P_AWAIT_DONE(m_repository->requestEmailChangeVerification(requestToken, newEmail, QStringLiteral("fr-FR")));
        const QJsonObject confirm = m_server.lastMail(newEmail, QStringLiteral("email_change_confirm"));
        QCOMPARE(confirm.value(QStringLiteral("language")).toString(), QStringLiteral("fr-FR"));
        const QString confirmToken = confirm.value(QStringLiteral("token")).toString();
        QVERIFY(!confirmToken.isEmpty());

        // The last step also runs without a session; after it, the same user id signs in under the
        // new address and the old address fails.
        P_AWAIT_DONE(m_repository->completeEmailChange(confirmToken, QStringLiteral("fr-FR")));
        P_AWAIT_DONE(m_repository->signIn(newEmail, password));
        QCOMPARE(m_repository->getCurrentUser()->id, userId);
        QVERIFY(PTestWait::settle(m_repository->signIn(oldEmail, password)).error);
        // Both one-time tokens and the password must stay out of the log.
        verifyNoSecretsLogged({requestToken, confirmToken, password});
    }

    void emailChangeToAnAddressInUseFails()
    {
        // The target address already belongs to another owner, created below.
        useDevServer();
        QString email;
        QVERIFY(!signInNewOwner(&email).isEmpty());
        const QString taken = PDevServerLauncher::uniqueEmail(QStringLiteral("taken"));
        QVERIFY(!m_server.createOwner(taken, password).isEmpty());
        P_AWAIT_DONE(m_repository->requestEmailChange(QStringLiteral("en-US")));
        const QString token = m_server.lastMail(email, QStringLiteral("email_change_request")).value(QStringLiteral("token")).toString();

        const auto settled = PTestWait::settle(
            m_repository->requestEmailChangeVerification(token, taken, QStringLiteral("en-US")));
        const auto *failure = PErrors::as<PGeneralException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        // The backend's 409 reaches the caller as a PGeneralException naming the function and
        // status, and the same text is logged at error level.
        QCOMPARE(failure->message(), QStringLiteral("account-verify-email-change failed (HTTP 409)"));
        QVERIFY(m_log->contains(Level::Error, QStringLiteral("account-verify-email-change failed (HTTP 409)")));
    }

    void accountDeletionInTwoSteps()
    {
        useDevServer();
        QString email;
        const QString userId = signInNewOwner(&email);
        QVERIFY(!userId.isEmpty());

        // The deletion request mails a token to the owner's address in the requested language.
        P_AWAIT_DONE(m_repository->requestAccountDeletion(QStringLiteral("it-IT")));
        const QJsonObject mail = m_server.lastMail(email, QStringLiteral("account_deletion"));
        QCOMPARE(mail.value(QStringLiteral("language")).toString(), QStringLiteral("it-IT"));
        const QString token = mail.value(QStringLiteral("token")).toString();

        // Completion returns the id of the deleted user, which must be the signed-in owner's.
        P_AWAIT(deletedId, m_repository->completeAccountDeletion(token));
        QCOMPARE(deletedId, userId);
        // The local session is dropped by an explicit sign-out; signing in again then fails
        // because the account no longer exists.
        P_AWAIT_DONE(m_repository->signOut());
        const auto again = PTestWait::settle(m_repository->signIn(email, password));
        QVERIFY2(PErrors::as<PAuthApiException>(again.error), PTestWait::describe(again.error).constData());

        // The token is used up.
        const auto reused = PTestWait::settle(m_repository->completeAccountDeletion(token));
        const auto *failure = PErrors::as<PGeneralException>(reused.error);
        QVERIFY2(failure, PTestWait::describe(reused.error).constData());
        QCOMPARE(failure->message(), QStringLiteral("account-complete-account-deletion failed (HTTP 400)"));
        verifyNoSecretsLogged({token});
    }

    // ---- session checks ------------------------------------------------------------------------

    void sessionValidityUsesThirtySecondMargin_data()
    {
        // Rows give seconds left before expiry when the check runs, with -1 meaning the stored
        // session has no expiry time. 29 seconds reads as expired and 31 as valid, which brackets
        // the margin.
        QTest::addColumn<int>("secondsLeft"); // -1: no expiry time
        QTest::addColumn<bool>("expected");
        QTest::newRow("20 s left") << 20 << false;
        QTest::newRow("29 s left") << 29 << false;
        QTest::newRow("31 s left") << 31 << true;
        QTest::newRow("40 s left") << 40 << true;
        QTest::newRow("already past") << -60 << false;
        QTest::newRow("no expiry time") << -1 << true;
    }

    void sessionValidityUsesThirtySecondMargin()
    {
        QFETCH(int, secondsLeft);
        QFETCH(bool, expected);
        PManualClock clock;
        const qint64 start = clock.seconds();
        // The session expires one hour after the clock's start, or never for the -1 row.
        const std::optional<qint64> expiresAt = secondsLeft == -1 ? std::nullopt : std::optional<qint64>(start + 3600);
        useScriptedServer(QStringLiteral("user-1"), {}, clock.function(), expiresAt);
        QVERIFY(m_repository->hasCurrentSession());

        if (secondsLeft != -1)
            clock.set((start + 3600 - secondsLeft) * 1000);
        else
            clock.set((start + 1000000) * 1000);
        QCOMPARE(m_repository->hasCurrentSession(), expected);
        // isSessionExpired on the same session must always give the opposite answer to
        // hasCurrentSession.
        QCOMPARE(m_repository->isSessionExpired(*m_supabase->auth().currentSession()), !expected);
    }

    void hasCurrentSessionFallsBackWithoutBackendClient()
    {
        // The data source is built from default options and never initialised, so the repository
        // has no backend client behind it.
        auto uninitialised = std::make_shared<PSupabaseDataSource>(PSupabaseDataSource::Options{});
        PAuthenticationRepository repository(uninitialised, m_log->logger);
        // Instead of throwing, hasCurrentSession answers false and logs a warning naming
        // StateError.
        QCOMPARE(repository.hasCurrentSession(), false);
        QVERIFY(m_log->contains(Level::Warning, QStringLiteral("PAuthenticationRepository.hasCurrentSession fallback (StateError)")));
    }

    void clearLocalSessionWithNetworkDown()
    {
        useDevServer();
        QVERIFY(!signInNewOwner().isEmpty());
        QVERIFY(m_repository->hasCurrentSession());
        // Closing the data source's own transport makes every later request fail as if the network
        // were down.
        m_supabase->ownedTransport()->close();

        // clearLocalSession still succeeds: the session and user are cleared locally, SignedOut is
        // reported, and the network failure is only logged. The warning is matched by its start,
        // since the error text in brackets varies.
        P_AWAIT_DONE(m_repository->clearLocalSession());
        QVERIFY(!m_repository->hasCurrentSession());
        QCOMPARE(m_repository->getCurrentUser(), std::nullopt);
        QCOMPARE(eventKinds().last(), PAuthChangeEvent::SignedOut);
        QVERIFY(m_log->containsStart(Level::Warning, QStringLiteral("PAuthenticationRepository.clearLocalSession ignored (")));
    }

    void signOutWithNetworkDownFailsButSignsOutLocally()
    {
        useDevServer();
        QVERIFY(!signInNewOwner().isEmpty());
        m_supabase->ownedTransport()->close();
        // Unlike clearLocalSession, signOut reports the network failure to the caller, yet the
        // local session is gone all the same.
        const auto settled = PTestWait::settle(m_repository->signOut());
        QVERIFY2(settled.error, "the sign-out did not report the network failure");
        QVERIFY(!m_repository->hasCurrentSession());
    }

    // With the backend down every account action reads as the connection, never as the password or
    // the e-mail address the transport's text happens to name in its URL.
    void backendDownReadsAsOffline_data()
    {
        using Action = std::function<QCoro::Task<void>(PAuthenticationRepository &)>;
        // Each row's action is one repository call. The signedIn column decides whether a stored
        // session is set up, so that calls needing a user get past the session check and reach the
        // network.
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("sign-in") << Action([](auto &r) { return r.signIn(QStringLiteral("ana@example.com"), password); })
                                 << false;
        QTest::newRow("sign-up") << Action([](auto &r) {
            return r.signUp(QStringLiteral("ana@example.com"), password, QStringLiteral("Ana"), QStringLiteral("en-US"), false);
        }) << false;
        QTest::newRow("reset mail") << Action([](auto &r) { return r.resetPassword(QStringLiteral("ana@example.com")); })
                                    << false;
        QTest::newRow("recovery token") << Action([](auto &r) { return r.verifyPasswordRecoveryToken(QStringLiteral("pkce_1")); })
                                        << false;
        QTest::newRow("new password") << Action([](auto &r) { return r.updatePassword(password); }) << true;
        QTest::newRow("e-mail change") << Action([](auto &r) { return r.requestEmailChange(QStringLiteral("en-US")); })
                                       << true;
        QTest::newRow("account deletion") << Action([](auto &r) { return r.requestAccountDeletion(QStringLiteral("en-US")); })
                                          << true;
        // completeAccountDeletion returns a value, so it is wrapped in a coroutine that awaits it
        // and discards the result, which makes it fit the void Action type.
        QTest::newRow("deletion link") << Action([](auto &r) -> QCoro::Task<void> {
            co_await r.completeAccountDeletion(QStringLiteral("token-1"));
        }) << false;
    }

    void backendDownReadsAsOffline()
    {
        using Action = std::function<QCoro::Task<void>(PAuthenticationRepository &)>;
        QFETCH(Action, action);
        QFETCH(bool, signedIn);
        // The scripted server lives only inside this block, so its URL ends up pointing at a port
        // with no listener.
        QUrl down;
        {
            PScriptedHttpServer closed; // its port answers nobody once it is gone
            down = closed.url();
        }
        PTestDataSourceSetup setup;
        setup.url = down;
        if (signedIn)
            PTestDataSource::storeSession(*setup.storage, setup.url, QStringLiteral("user-1"),
                                          QDateTime::currentSecsSinceEpoch() + 3600);
        m_supabase = PTestDataSource::make(setup, m_log->logger);
        makeRepository({});
        const auto settled = PTestWait::settle(action(*m_repository));
        QVERIFY2(settled.error, "the action did not fail");
        // writeMessage turns the error into user text and uses the fallback only for errors it
        // does not recognise. Every row must produce the offline message.
        QCOMPARE(PAppError::writeMessage(settled.error, QStringLiteral("fallback")),
                 QStringLiteral("No internet connection. Please check your connection and try again."));
    }

    void clearLocalSessionWithoutBackendClientNeverFails()
    {
        auto uninitialised = std::make_shared<PSupabaseDataSource>(PSupabaseDataSource::Options{});
        PAuthenticationRepository repository(uninitialised, m_log->logger);
        // clearLocalSession completes without error even with no backend client, and logs a
        // warning naming StateError.
        P_AWAIT_DONE(repository.clearLocalSession());
        QVERIFY(m_log->contains(Level::Warning, QStringLiteral("PAuthenticationRepository.clearLocalSession ignored (StateError)")));
    }

    // ---- edge functions against the scripted server --------------------------------------------

    void functionRequestsCarryHeadersAndBody_data()
    {
        // Each row names an operation, the function path it must POST to, the exact expected body
        // bytes, and whether the Authorization header carries the user's token rather than the
        // anon key.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("userToken");

        QTest::newRow("request e-mail change") << "requestEmailChange" << "account-request-email-change"
                                               << QByteArray(R"({"language":"de-DE"})") << true;
        // The token tok"1 contains a quote, so the expected body shows it JSON-escaped as
        // "tok\"1". The key order is fixed by the byte comparison.
        QTest::newRow("verify e-mail change") << "requestEmailChangeVerification" << "account-verify-email-change"
                                              << QByteArray("{\"token\":\"tok\\\"1\",\"newEmail\":\"new@example.com\",\"language\":\"de-DE\"}") << false;
        QTest::newRow("complete e-mail change") << "completeEmailChange" << "account-complete-email-change"
                                                << QByteArray("{\"token\":\"tok\\\"1\",\"language\":\"de-DE\"}") << false;
        QTest::newRow("request deletion") << "requestAccountDeletion" << "account-request-account-deletion"
                                          << QByteArray(R"({"language":"de-DE"})") << true;
        QTest::newRow("complete deletion") << "completeAccountDeletion" << "account-complete-account-deletion"
                                           << QByteArray("{\"token\":\"tok\\\"1\"}") << false;
    }

    void functionRequestsCarryHeadersAndBody()
    {
        QFETCH(QString, operation);
        QFETCH(QString, function);
        QFETCH(QByteArray, body);
        QFETCH(bool, userToken);
        // Signed in with the scripted access token, valid for an hour, so the operations that need
        // a user have one.
        useScriptedServer(QStringLiteral("user-1"), {}, {}, QDateTime::currentSecsSinceEpoch() + 3600);
        // One reply serves every operation; its deletedUserId lets the completeAccountDeletion row
        // pass the deletion answer check.
        m_scripted->setDefaultReply(PScriptedReply::json(200, R"({"deletedUserId":"user-1"})"));

        const QString token = QStringLiteral("tok\"1");
        const QString tag = QStringLiteral("de-DE");
        std::exception_ptr error;
        if (operation == QLatin1String("requestEmailChange"))
            error = PTestWait::settle(m_repository->requestEmailChange(tag)).error;
        else if (operation == QLatin1String("requestEmailChangeVerification"))
            error = PTestWait::settle(m_repository->requestEmailChangeVerification(token, QStringLiteral("new@example.com"), tag)).error;
        else if (operation == QLatin1String("completeEmailChange"))
            error = PTestWait::settle(m_repository->completeEmailChange(token, tag)).error;
        else if (operation == QLatin1String("requestAccountDeletion"))
            error = PTestWait::settle(m_repository->requestAccountDeletion(tag)).error;
        else
            error = PTestWait::settle(m_repository->completeAccountDeletion(token)).error;
        QVERIFY2(!error, PTestWait::describe(error).constData());

        // Exactly one request, so no operation makes an extra call first.
        QCOMPARE(m_scripted->requestCount(), 1);
        const PRecordedRequest request = m_scripted->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/functions/v1/") + function);
        QCOMPARE(request.body, body);
        // Collects the three headers the repository sets, in the order they were sent. The
        // comparison below then requires each to appear once and in this order.
        QByteArrayList ownHeaders;
        for (const auto &[name, value] : request.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "content-type" || lower == "apikey" || lower == "authorization")
                ownHeaders.append(lower);
        }
        QCOMPARE(ownHeaders, (QByteArrayList{"content-type", "apikey", "authorization"}));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The data source's anon key, which the scripted set-up leaves at its default.
        QCOMPARE(request.header("apikey"), QByteArray("anon-key"));
        // Operations reached from links send the anon key as the bearer token; the others send the
        // stored session's token.
        QCOMPARE(request.header("Authorization"), userToken ? QByteArray("Bearer scripted-token") : QByteArray("Bearer anon-key"));
        verifyNoSecretsLogged({token, QStringLiteral("scripted-token")});
    }

    void functionStatusDecides_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("succeeds");
        // Rows cover the edges of the 2xx range: 200 to 299 succeed, and 300 and above fail.
        QTest::newRow("200") << 200 << true;
        QTest::newRow("204 no body") << 204 << true;
        QTest::newRow("299") << 299 << true;
        QTest::newRow("300") << 300 << false;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("401") << 401 << false;
        QTest::newRow("409") << 409 << false;
        QTest::newRow("503") << 503 << false;
    }

    void functionStatusDecides()
    {
        QFETCH(int, status);
        QFETCH(bool, succeeds);
        useScriptedServer();
        // A 204 is sent with no body at all; every other status gets a JSON error body.
        PScriptedReply reply = status == 204 ? PScriptedReply::content(204, {}, {})
                                             : PScriptedReply::json(status, R"({"error":"Something"})");
        m_scripted->setDefaultReply(reply);

        const auto settled = PTestWait::settle(m_repository->requestEmailChangeVerification(
            QStringLiteral("t"), QStringLiteral("n@example.com"), QStringLiteral("en-US")));
        // The message is the same for every failing status. For example, 409 gives
        // "account-verify-email-change failed (HTTP 409)".
        const QString text = QStringLiteral("account-verify-email-change failed (HTTP %1)").arg(status);
        if (succeeds) {
            QVERIFY2(!settled.error, PTestWait::describe(settled.error).constData());
            QVERIFY(!m_log->contains(Level::Error, text));
        } else {
            const auto *failure = PErrors::as<PGeneralException>(settled.error);
            QVERIFY2(failure, PTestWait::describe(settled.error).constData());
            QCOMPARE(failure->message(), text);
            // The failure is logged exactly once at error level.
            QCOMPARE(m_log->count(Level::Error, text), 1);
            // Nothing is retried, not even a 503.
            QCOMPARE(m_scripted->requestCount(), 1);
        }
    }

    void requestsWithoutSessionSendNothing()
    {
        // Signed out, because no user id is given.
        useScriptedServer();
        m_scripted->setDefaultReply(PScriptedReply::json(200, "{}"));
        // Both user-token operations fail with "Not authenticated"; the request count below shows
        // neither reached the server.
        for (int i = 0; i < 2; ++i) {
            const auto settled = PTestWait::settle(i == 0 ? m_repository->requestEmailChange(QStringLiteral("en-US"))
                                                            : m_repository->requestAccountDeletion(QStringLiteral("en-US")));
            const auto *failure = PErrors::as<PGeneralException>(settled.error);
            QVERIFY2(failure, PTestWait::describe(settled.error).constData());
            QCOMPARE(failure->message(), QStringLiteral("Not authenticated"));
        }
        QCOMPARE(m_scripted->requestCount(), 0);
    }

    void expiredSessionIsRefreshedBeforeTheCall()
    {
        PManualClock clock;
        const qint64 start = clock.seconds();
        // The stored session expires one hour after the manual clock's start.
        useScriptedServer(QStringLiteral("user-1"), {}, clock.function(), start + 3600);
        // The clock moves to 60 seconds past expiry, so the session already reads as invalid
        // before any call.
        clock.set((start + 3600 + 60) * 1000);
        QVERIFY(!m_repository->hasCurrentSession());
        // The refreshed session's expires_at is two hours after the old expiry, which is start +
        // 10800, so it stays valid under the moved clock.
        const qint64 later = start + 3600 + 7200;
        m_scripted->route("POST", QStringLiteral("/auth/v1/token"), [later](const PRecordedRequest &) {
            const QJsonObject session{{"access_token", "fresh-token"}, {"token_type", "bearer"}, {"expires_in", 3600},
                                      {"expires_at", later}, {"refresh_token", "refresh-2"},
                                      {"user", QJsonObject{{"id", "user-1"}}}};
            return PScriptedReply::json(200, QJsonDocument(session).toJson(QJsonDocument::Compact));
        });
        m_scripted->setDefaultReply(PScriptedReply::json(200, "{}"));
        // The token endpoint answers the refresh, and the default reply answers the function call.
        P_AWAIT_DONE(m_repository->requestAccountDeletion(QStringLiteral("en-US")));
        const PRecordedRequest call = m_scripted->lastRequest();
        QCOMPARE(call.path, QStringLiteral("/functions/v1/account-request-account-deletion"));
        // The function call carries the refreshed access token, which shows the refresh happened
        // before it.
        QCOMPARE(call.header("Authorization"), QByteArray("Bearer fresh-token"));
        QVERIFY(m_repository->hasCurrentSession());
        verifyNoSecretsLogged({QStringLiteral("fresh-token"), QStringLiteral("refresh-2")});
    }

    // The session is valid by the clock, but the function rejects its token with 401. A refresh
    // and one more call must follow.
    void refusedTokenIsRefreshedAndTheFunctionCalledAgain()
    {
        useScriptedServer(QStringLiteral("user-1"), {}, {}, QDateTime::currentSecsSinceEpoch() + 3600);
        m_scripted->route("POST", QStringLiteral("/auth/v1/token"), [](const PRecordedRequest &) {
            const QJsonObject session{{"access_token", "fresh-token"}, {"token_type", "bearer"}, {"expires_in", 3600},
                                      {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600},
                                      {"refresh_token", "refresh-2"}, {"user", QJsonObject{{"id", "user-1"}}}};
            return PScriptedReply::json(200, QJsonDocument(session).toJson(QJsonDocument::Compact));
        });
        const QString function = QStringLiteral("/functions/v1/account-request-account-deletion");
        // The scripted function accepts only the refreshed token and answers 401 to anything else.
        m_scripted->route("POST", function, [](const PRecordedRequest &request) {
            if (request.header("Authorization") == "Bearer fresh-token")
                return PScriptedReply::json(200, "{}");
            return PScriptedReply::json(401, R"({"code":401,"message":"Invalid JWT"})");
        });

        P_AWAIT_DONE(m_repository->requestAccountDeletion(QStringLiteral("en-US")));
        const QList<PRecordedRequest> requests = m_scripted->requests();
        // Three requests in order: the refused call, the token refresh, and the repeated call. The
        // repeat sends the same body with the new token.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer scripted-token"));
        QCOMPARE(requests[1].path, QStringLiteral("/auth/v1/token"));
        QCOMPARE(requests[2].path, function);
        QCOMPARE(requests[2].header("Authorization"), QByteArray("Bearer fresh-token"));
        QCOMPARE(requests[2].body, requests[0].body);
        // A 401 that is recovered by a refresh is not logged as a failure.
        QVERIFY(!m_log->contains(Level::Error, QStringLiteral("account-request-account-deletion failed (HTTP 401)")));
    }

    void deletionAnswerIsChecked_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // An empty expectedId means the answer must be rejected; expectedError then names the type
        // PErrors::typeName reports.
        QTest::addColumn<QString>("expectedId");    // empty: fails
        QTest::addColumn<QString>("expectedError"); // type name of the failure
        QTest::newRow("id") << QByteArray(R"({"success":true,"deletedUserId":"u-42"})") << "u-42" << "";
        // A deletedUserId that is empty, a number, null or missing is rejected as "Invalid account
        // deletion response". A body that is not JSON and an array each fail with their own error
        // type.
        QTest::newRow("empty id") << QByteArray(R"({"deletedUserId":""})") << "" << "Exception";
        QTest::newRow("number") << QByteArray(R"({"deletedUserId":42})") << "" << "Exception";
        QTest::newRow("null") << QByteArray(R"({"deletedUserId":null})") << "" << "Exception";
        QTest::newRow("missing") << QByteArray(R"({"success":true})") << "" << "Exception";
        QTest::newRow("not JSON") << QByteArray("deleted") << "" << "FormatException";
        QTest::newRow("array") << QByteArray(R"(["u-42"])") << "" << "TypeError";
    }

    void deletionAnswerIsChecked()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expectedId);
        QFETCH(QString, expectedError);
        useScriptedServer();
        m_scripted->setDefaultReply(PScriptedReply::json(200, answer));
        const auto settled = PTestWait::settle(m_repository->completeAccountDeletion(QStringLiteral("t")));
        if (!expectedId.isEmpty()) {
            QVERIFY2(!settled.error, PTestWait::describe(settled.error).constData());
            // On success the task's value is the deleted user id taken from the answer.
            QCOMPARE(*settled.value, expectedId);
            return;
        }
        QCOMPARE(PErrors::typeName(settled.error), expectedError);
        // The message is checked only for the generic Exception rows.
        if (expectedError == QLatin1String("Exception"))
            QCOMPARE(PErrors::as<PException>(settled.error)->message(), QStringLiteral("Invalid account deletion response"));
    }

    void functionTimeOutFails()
    {
        PAuthenticationRepository::Options options;
        // A short timeout keeps the test fast; the held reply below never arrives on its own.
        options.functionTimeout = 150ms;
        useScriptedServer({}, options);
        PScriptedReply slow = PScriptedReply::json(200, "{}");
        // The server takes the request but withholds the answer until releaseHeld is called.
        slow.holdUntilReleased = true;
        m_scripted->setDefaultReply(slow);
        const auto settled = PTestWait::settle(m_repository->completeEmailChange(QStringLiteral("t"), QStringLiteral("en-US")));
        const auto *failure = PErrors::as<PTimeoutException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        // The timeout error reports the configured 150 ms, and the single request shows there was
        // no retry.
        QCOMPARE(failure->durationMs(), 150);
        QCOMPARE(m_scripted->requestCount(), 1);
        // Releasing the held reply lets the scripted server finish before cleanup resets it.
        m_scripted->releaseHeld();
    }

    void functionTimeOutDefaultsToTwentySeconds()
    {
        // The class constant and a default-built Options both give 20 seconds.
        QCOMPARE(PAuthenticationRepository::defaultFunctionTimeout, std::chrono::milliseconds(20000));
        QCOMPARE(PAuthenticationRepository::Options{}.functionTimeout, std::chrono::milliseconds(20000));
    }

    void closedHttpClientFailsUnchanged()
    {
        useScriptedServer();
        // The transport is closed before the call, so the request never leaves the client.
        m_supabase->ownedTransport()->close();
        const auto settled = PTestWait::settle(m_repository->completeEmailChange(QStringLiteral("t"), QStringLiteral("en-US")));
        const auto *failure = PErrors::as<PClientException>(settled.error);
        QVERIFY2(failure, PTestWait::describe(settled.error).constData());
        // The client's closed-transport error comes through as PClientException with its own
        // message, not rewrapped, and no request reaches the server.
        QCOMPARE(failure->message(), QStringLiteral("HTTP client is closed"));
        QCOMPARE(m_scripted->requestCount(), 0);
    }
};

// Test entry point from support/test_main.h. The .moc include after it is needed because this
// Q_OBJECT class is declared inside this .cpp file.
P_TEST_GUILESS_MAIN(TestAuthenticationRepository)
#include "test_authentication_repository.moc"
