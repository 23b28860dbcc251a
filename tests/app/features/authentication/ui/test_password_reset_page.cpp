/*
 * Drives the password reset page through its request and update modes against the fake auth
 * backend in a shared fixture. It checks the page's texts, its view, the recorded navigation
 * calls, the auth state and the log. Each test builds the page through open(), which replaces any
 * earlier page, and reads widgets by object name through child(). Request mode covers the form,
 * address validation and the mailed link. Update mode covers the token taken from the opened
 * location, the signed-in shortcut, the password rules and leaving during a recovery.
 */
#include "auth_page_fixture.h"

#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/features/authentication/ui/login_page.h"
#include "app/features/authentication/ui/password_reset_page.h"
#include "support/test_main.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace PAuthUiTest;

using View = PPasswordResetPage::View;
using Query = QList<QPair<QString, QString>>;

// Qt Test runs every private slot as a test function. The four bracketing slots forward to the
// fixture, which owns the backend, container, navigation recorder and log that every test reads.
class TestPasswordResetPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_fx.initTestCase(); }
    void init() { m_fx.init(); }

    // The pages are destroyed before the fixture's cleanup, so they go away while the container
    // and navigation they were built with still exist.
    void cleanup()
    {
        m_login.reset();
        m_page.reset();
        m_fx.cleanup();
    }

    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    // ---- request mode

    void requestFormTexts()
    {
        // With no location given, the page opens straight on the request form.
        open(PPasswordResetMode::request);
        QCOMPARE(m_page->view(), View::requestForm);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Reset password"));
        QCOMPARE(m_page->frame()->subtitle(),
                 QStringLiteral("Enter the email linked to your owner account and we will send a reset link."));
        QCOMPARE(m_page->frame()->badge(), std::optional<QString>(QStringLiteral("Password recovery")));
        QVERIFY(m_page->frame()->isBackButtonShown());
        QCOMPARE(child<QLabel>("passwordResetSecurityNote")->text(),
                 QStringLiteral("For security, the link expires automatically. Request a new one any time if needed."));
        QCOMPARE(child<PBusyButton>("passwordResetSendButton")->label(),
                 QStringLiteral("Send Reset Link"));
        // Back from the request form replaces the route with the login page ("go:"), rather than
        // pushing or popping.
        m_page->frame()->backButton()->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/login")});
    }

    void requestValidatesTheAddress()
    {
        open(PPasswordResetMode::request);
        // The address has no "@", so Return on the field submits and fails validation. The error
        // shows under the field, and the view stays on the form.
        typeInto(m_page.get(), QStringLiteral("passwordResetEmailField"), QStringLiteral("owner.example.com"));
        QTest::keyClick(child<QLineEdit>("passwordResetEmailField"), Qt::Key_Return);
        QCOMPARE(child<QLabel>("passwordResetEmailFieldError")->text(), QStringLiteral("Enter a valid email"));
        QCOMPARE(m_page->view(), View::requestForm);
    }

    // The whole reset: the mail, the link, the new password; afterwards the new password works and
    // the old one does not.
    void resetThroughTheMailedLink()
    {
        // A unique address keeps this test's account and outbox apart from those of other tests in
        // the same fake backend.
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("reset"));
        m_fx.fake().createOwner(email, QStringLiteral("old-secret"));

        // The login page leads to the request page.
        m_login = std::make_unique<PLoginPage>(m_fx.container(), m_fx.navigation);
        findRequired<QPushButton>(m_login.get(), "loginForgotPasswordButton")->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("push:/password-reset")});

        open(PPasswordResetMode::request);
        // The padded text is what the sent message quotes, while the outbox lookup below uses the
        // bare address, so only the trimmed address is sent.
        const QString typed = QStringLiteral("  ") + email + QStringLiteral(" ");
        typeInto(m_page.get(), QStringLiteral("passwordResetEmailField"), typed);
        // Enter twice: one mail.
        QTest::keyClick(child<QLineEdit>("passwordResetEmailField"), Qt::Key_Return);
        // The second Return comes while the first request is still running. The single mail
        // counted below shows it sends nothing more.
        QTest::keyClick(child<QLineEdit>("passwordResetEmailField"), Qt::Key_Return);
        // The button is busy at once, before the fake answers. The view change comes later, hence
        // QTRY.
        QVERIFY(child<PBusyButton>("passwordResetSendButton")->isBusy());
        QTRY_COMPARE(m_page->view(), View::requestSent);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Check your email"));
        QCOMPARE(m_page->frame()->subtitle(), QStringLiteral("Your reset link is on its way."));
        // The sent state quotes the field as typed.
        QCOMPARE(child<QLabel>("passwordResetSentMessage")->text(),
                 QStringLiteral("We sent a password reset link to %1.").arg(typed));
        const QJsonArray mails = m_fx.fake().outbox(email, QStringLiteral("recovery"));
        QCOMPARE(mails.size(), 1);
        // The first mail's token_hash becomes the token of the link opened below.
        const QString tokenHash = mails.at(0).toObject().value(QStringLiteral("token_hash")).toString();
        QVERIFY(!tokenHash.isEmpty());
        // Cleared so the next compare sees only the call made by the back-to-sign-in button.
        m_fx.navigation.calls.clear();
        child<QPushButton>("passwordResetBackToSignInButton")->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/login")});

        // The link: blanks around the token do not matter.
        open(PPasswordResetMode::update,
             location(QStringLiteral("/password-reset/update"),
                      {{QStringLiteral("type"), QStringLiteral("recovery")},
                       {QStringLiteral("token_hash"), QStringLiteral(" ") + tokenHash + QStringLiteral(" ")}}));
        // The page starts verifying as it is built, so the view is already updateVerifying without
        // waiting. The result arrives asynchronously.
        QCOMPARE(m_page->view(), View::updateVerifying);
        QVERIFY(child<QWidget>("passwordResetVerifyingProgress")->isVisibleTo(m_page.get()));
        QTRY_COMPARE(m_page->view(), View::updateForm);
        // A verified recovery token puts the auth state into passwordRecovery, not authenticated.
        QCOMPARE_STATE(m_fx.state(), PAuthState::passwordRecovery);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Choose a new password"));

        typeInto(m_page.get(), QStringLiteral("passwordResetNewPasswordField"), QStringLiteral("new-secret"));
        // Enter in the first field moves on.
        QTest::keyClick(child<QLineEdit>("passwordResetNewPasswordField"), Qt::Key_Return);
        // Return in the first field submits nothing: the view is still the form.
        QCOMPARE(m_page->view(), View::updateForm);
        typeInto(m_page.get(), QStringLiteral("passwordResetConfirmPasswordField"), QStringLiteral("new-secret"));
        QTest::keyClick(child<QLineEdit>("passwordResetConfirmPasswordField"), Qt::Key_Return);
        QTRY_COMPARE(m_page->view(), View::updateDone);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Password updated"));
        QCOMPARE(child<QLabel>("passwordResetDoneMessage")->text(), QStringLiteral("You can continue to your Parlivo workspace."));
        // A successful update turns the recovery session into an authenticated one.
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        m_fx.navigation.calls.clear();
        child<QPushButton>("passwordResetContinueButton")->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/")});
        // Back after the update, signed in: towards the account settings.
        m_fx.navigation.calls.clear();
        // Once signed in after the update, Back leads to the account settings, not to the login
        // page as in request mode.
        m_page->frame()->backButton()->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/settings/account")});

        m_fx.backend->signOut();
        // The fake now accepts only the new password, and the log never contained it.
        QVERIFY(m_fx.fake().acceptsPassword(email, QStringLiteral("new-secret")));
        QVERIFY(!m_fx.fake().acceptsPassword(email, QStringLiteral("old-secret")));
        QVERIFY(!m_fx.log.mentions(QStringLiteral("new-secret")));
    }

    // ---- update mode without a usable link

    void linkStates_data()
    {
        // Each row gives the query of the update location, the expected title and whether Retry
        // shows; no row carries a usable token. A missing or blank token, or a type other than the
        // exact lowercase "recovery", gives "required". Any error key, even with an empty value,
        // gives "expired". Only a token the backend actually rejected ("unknown token") offers a
        // retry.
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("retry");
        QTest::newRow("no token") << Query{} << "Reset link required" << false;
        QTest::newRow("error parameter") << Query{{"error", ""}} << "Reset link expired" << false;
        QTest::newRow("error_code") << Query{{"error_code", "otp_expired"}} << "Reset link expired" << false;
        QTest::newRow("error_description") << Query{{"error_description", "gone"}} << "Reset link expired" << false;
        QTest::newRow("other type") << Query{{"type", "signup"}, {"token_hash", "abc"}} << "Reset link required" << false;
        QTest::newRow("type in other case") << Query{{"type", "Recovery"}, {"token_hash", "abc"}} << "Reset link required"
                                            << false;
        QTest::newRow("blank token") << Query{{"type", "recovery"}, {"token_hash", "  "}} << "Reset link required" << false;
        QTest::newRow("unknown token") << Query{{"type", "recovery"}, {"token_hash", "not-a-token"}} << "Reset link expired"
                                       << true;
    }

    void linkStates()
    {
        QFETCH(Query, query);
        QFETCH(QString, title);
        QFETCH(bool, retry);
        // Without a usable token the page still ends on updateLinkError. QTRY covers the row whose
        // token is first sent for verification.
        open(PPasswordResetMode::update, location(QStringLiteral("/password-reset/update"), query));
        QTRY_COMPARE(m_page->view(), View::updateLinkError);
        QCOMPARE(m_page->frame()->title(), title);
        QCOMPARE(child<QPushButton>("passwordResetRetryButton")->isVisibleTo(m_page.get()),
                 retry);
        QCOMPARE(child<QPushButton>("passwordResetRequestLinkButton")->text(),
                 QStringLiteral("Send Reset Link"));
        // None of these link states is reported through the fixture's error list.
        QVERIFY(m_fx.errors().isEmpty());
        // The request-link button replaces the route with the request page.
        child<QPushButton>("passwordResetRequestLinkButton")->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/password-reset")});
    }

    // Retry verifies the same token again; pressed while it runs, it does nothing.
    void retryVerifiesAgain()
    {
        // The unknown token is verified once on opening, and that failure is logged once at error
        // level.
        open(PPasswordResetMode::update, location(QStringLiteral("/password-reset/update"),
                                                  {{QStringLiteral("type"), QStringLiteral("recovery")},
                                                   {QStringLiteral("token_hash"), QStringLiteral("not-a-token")}}));
        QTRY_COMPARE(m_page->view(), View::updateLinkError);
        const int failures = m_fx.log.count(PTestLog::Level::Error,
                                         QStringLiteral("AuthNotifier.verifyPasswordRecoveryToken failed"));
        QCOMPARE(failures, 1);
        auto *retry = child<QPushButton>("passwordResetRetryButton");
        // Retry switches back to verifying synchronously. The second click lands while it runs and
        // is ignored, so the failure count ends at 2, not 3.
        retry->click();
        QCOMPARE(m_page->view(), View::updateVerifying);
        retry->click();
        QTRY_COMPARE(m_page->view(), View::updateLinkError);
        QCOMPARE(m_fx.log.count(PTestLog::Level::Error, QStringLiteral("AuthNotifier.verifyPasswordRecoveryToken failed")),
                 2);
    }

    // Signed in without a token: the form at once.
    void signedInShowsTheFormAtOnce()
    {
        // Signed in with no token, nothing needs verifying, so the form shows at once without
        // QTRY.
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("signedin"));
        m_fx.fake().createOwner(email);
        QVERIFY(m_fx.backend->signIn(email, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        open(PPasswordResetMode::update, location(QStringLiteral("/password-reset/update")));
        QCOMPARE(m_page->view(), View::updateForm);
    }

    // A reset link that reaches a signed-in owner (anyone can send one for their own account) does
    // not swap the session: the owner gets the password form of the account they are in.
    void signedInKeepsTheirAccountOverALink()
    {
        // A real recovery token for a different account, obtained by calling the fake's recover
        // endpoint directly rather than through the page.
        const QString other = PFakeBackend::uniqueEmail(QStringLiteral("other"));
        m_fx.fake().createOwner(other);
        const PFakeBackend::Reply mailed = m_fx.fake().call("POST", QStringLiteral("/auth/v1/recover"),
                                                            QJsonObject{{"email", other}});
        QCOMPARE(mailed.status, 200);
        const QString tokenHash = m_fx.fake().lastMail(other, QStringLiteral("recovery")).value("token_hash").toString();
        QVERIFY(!tokenHash.isEmpty());

        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("signedin"));
        m_fx.fake().createOwner(email);
        QVERIFY(m_fx.backend->signIn(email, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        const std::optional<QString> signedIn = m_fx.backend->currentUserId();
        // Cleared so that the request count below sees only what the page sends.
        m_fx.fake().clearRequests();

        open(PPasswordResetMode::update, location(QStringLiteral("/password-reset/update"),
                                                  {{QStringLiteral("type"), QStringLiteral("recovery")},
                                                   {QStringLiteral("token_hash"), tokenHash}}));
        QCOMPARE(m_page->view(), View::updateForm);
        QTest::qWait(100); // a fixed wait: the link is not verified in it
        QCOMPARE(m_fx.fake().requestCount("POST", QStringLiteral("/auth/v1/verify")), 0);
        // The session, its user and the authenticated state are unchanged, and the token never
        // reaches the log.
        QCOMPARE(m_fx.backend->currentUserId(), signedIn);
        QCOMPARE_STATE(m_fx.state(), PAuthState::authenticated);
        QVERIFY(!m_fx.log.mentions(tokenHash));
    }

    // An empty expected error means no visible error label. Five characters fall below the minimum
    // of six while a matching confirmation passes. Six characters pass the length rule, so only
    // the mismatch is reported. With both fields empty, the confirmation gets its own "Confirm
    // password" text.
    void newPasswordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("passwordError");
        QTest::addColumn<QString>("confirmationError");
        QTest::newRow("empty") << "" << "" << "Enter a password" << "Confirm password";
        QTest::newRow("five") << "abcde" << "abcde" << "Password must be at least 6 characters" << "";
        QTest::newRow("mismatch") << "abcdef" << "abcdeg" << "" << "Passwords do not match";
    }

    void newPasswordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, passwordError);
        QFETCH(QString, confirmationError);
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("rules"));
        m_fx.fake().createOwner(email);
        QVERIFY(m_fx.backend->signIn(email, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        // Signed in, the form is shown at once, so the fields can be typed into straight away.
        open(PPasswordResetMode::update, location(QStringLiteral("/password-reset/update")));
        typeInto(m_page.get(), QStringLiteral("passwordResetNewPasswordField"), password);
        typeInto(m_page.get(), QStringLiteral("passwordResetConfirmPasswordField"), confirmation);
        child<QPushButton>("passwordResetUpdateButton")->click();
        // A label hidden from the page counts as no error even if it still holds text.
        const auto shown = [this](const char *name) {
            auto *error = child<QLabel>(name);
            return error->isVisibleTo(m_page.get()) ? error->text() : QString();
        };
        QCOMPARE(shown("passwordResetNewPasswordFieldError"), passwordError);
        QCOMPARE(shown("passwordResetConfirmPasswordFieldError"), confirmationError);
        // A button that never went busy shows that nothing was submitted.
        QVERIFY(!child<PBusyButton>("passwordResetUpdateButton")->isBusy());
    }

    // Six characters are enough; the same password again is refused with its own text.
    void reusedPassword()
    {
        // The account's current password is "abcdef", which passes the six-character rule.
        // Submitting it again reaches the backend, which refuses it.
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("reuse"));
        m_fx.fake().createOwner(email, QStringLiteral("abcdef"));
        QVERIFY(m_fx.backend->signIn(email, QStringLiteral("abcdef")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        open(PPasswordResetMode::update, location(QStringLiteral("/password-reset/update")));
        typeInto(m_page.get(), QStringLiteral("passwordResetNewPasswordField"), QStringLiteral("abcdef"));
        typeInto(m_page.get(), QStringLiteral("passwordResetConfirmPasswordField"), QStringLiteral("abcdef"));
        child<QPushButton>("passwordResetUpdateButton")->click();
        // The backend's refusal comes back as a single error message in the fixture, while the
        // view stays on the form.
        QTRY_COMPARE(m_fx.errors(),
                     QStringList{QStringLiteral("The new password cannot be the same as your old password.")});
        QCOMPARE(m_page->view(), View::updateForm);
        // The fields keep their text.
        QCOMPARE(child<QLineEdit>("passwordResetNewPasswordField")->text(), QStringLiteral("abcdef"));
        // The button leaves its busy state after the failure, so the owner can try again.
        QVERIFY(!child<PBusyButton>("passwordResetUpdateButton")->isBusy());
    }

    // Back during a recovery signs out and lands on the login page.
    void backDuringRecoverySignsOut()
    {
        // The outbox is emptied so lastMail returns the mail sent by this resetPassword call.
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("leave"));
        m_fx.fake().createOwner(email);
        m_fx.fake().clearOutbox();
        P_AWAIT_DONE(m_fx.container().notifier(authNotifierProvider).resetPassword(email));
        const QString tokenHash = m_fx.fake().lastMail(email, QStringLiteral("recovery"))
                                      .value(QStringLiteral("token_hash"))
                                      .toString();
        open(PPasswordResetMode::update, location(QStringLiteral("/password-reset/update"),
                                                  {{QStringLiteral("type"), QStringLiteral("recovery")},
                                                   {QStringLiteral("token_hash"), tokenHash}}));
        // The page reaches the form only after verifying the token, which leaves the app in a
        // recovery session.
        QTRY_COMPARE(m_page->view(), View::updateForm);
        m_page->frame()->backButton()->click();
        // Leaving signs out first, so the navigation call comes asynchronously and needs QTRY.
        // Afterwards no user is signed in.
        QTRY_COMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/login")});
        QCOMPARE_STATE(m_fx.state(), PAuthState::unauthenticated);
        QVERIFY(!m_fx.backend->currentUserId());
    }

    // Both password fields start hidden. The visibility action of the first field reveals only
    // that field.
    void passwordFieldsHideTheirText()
    {
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("hide"));
        m_fx.fake().createOwner(email);
        QVERIFY(m_fx.backend->signIn(email, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        open(PPasswordResetMode::update, location(QStringLiteral("/password-reset/update")));
        QCOMPARE(child<QLineEdit>("passwordResetNewPasswordField")->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QLineEdit>("passwordResetConfirmPasswordField")->echoMode(), QLineEdit::Password);
        child<QAction>("passwordResetNewPasswordFieldVisibility")->trigger();
        QCOMPARE(child<QLineEdit>("passwordResetNewPasswordField")->echoMode(), QLineEdit::Normal);
        QCOMPARE(child<QLineEdit>("passwordResetConfirmPasswordField")->echoMode(), QLineEdit::Password);
    }

private:
    // Assigning m_page destroys any page opened earlier in the same test. An empty location is
    // used for the request form and for update mode with no link. The page is given a fixed size
    // and shown before any clicks.
    void open(PPasswordResetMode mode, const QUrl &where = {})
    {
        m_page = std::make_unique<PPasswordResetPage>(m_fx.container(), m_fx.navigation, mode, where);
        m_page->resize(1280, 900);
        m_page->show();
    }
    // The default argument captures the caller's source location and hands it to findRequired
    // instead of this helper's own.
    template<typename T>
    T *child(const char *name, std::source_location where = std::source_location::current()) const
    {
        return findRequired<T>(m_page.get(), name, where);
    }

    // Declared first, so it is destroyed after both pages.
    Fixture m_fx;
    // Set only in the test that starts from the login page.
    std::unique_ptr<PLoginPage> m_login;
    std::unique_ptr<PPasswordResetPage> m_page;
};

P_TEST_MAIN(TestPasswordResetPage)
#include "test_password_reset_page.moc"
