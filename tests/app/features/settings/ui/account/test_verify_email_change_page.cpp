/*
 * Tests the two e-mail change pages: the form page from the first link takes a new address and
 * asks for its confirmation mail, and the completion page from the second link finishes the change
 * by itself. Both are built directly from the shared Fixture's container and navigation recorder,
 * and are then driven by typing, clicks and keys. The tests check texts, field and link errors,
 * the sent and processing states, and the backend request counts. They also check which navigation
 * call back and the outcome buttons record.
 */
#include "app/features/authentication/ui/auth_page_fixture.h"

#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/features/settings/ui/account/complete_email_change_page.h"
#include "app/features/settings/ui/account/verify_email_change_page.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace PAuthUiTest;

class TestVerifyEmailChangePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_fx.initTestCase(); }
    void init() { m_fx.init(); }

    void cleanup()
    {
        // Both pages are built from the fixture's container and navigation, so both go before the
        // fixture tears those down.
        m_complete.reset();
        m_page.reset();
        m_fx.cleanup();
    }

    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    void formTexts()
    {
        // Any non-empty token is enough to show the form; this test sends nothing.
        open(location(QStringLiteral("/email-change"), {{QStringLiteral("token"), QStringLiteral("t")}}));
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Change email address"));
        QCOMPARE(m_page->frame()->badge(), std::optional<QString>(QStringLiteral("Change email address")));
        QCOMPARE(m_page->frame()->subtitle(),
                 QStringLiteral("Your current email address is confirmed. Enter your new address; we will send the "
                                "final confirmation link there."));
        QCOMPARE(child<QLabel>("emailChangeNewEmailFieldLabel")->text(),
                 QStringLiteral("New email address"));
        QCOMPARE(child<PBusyButton>("emailChangeSubmitButton")->label(),
                 QStringLiteral("Save"));
        QVERIFY(m_page->frame()->isBackButtonShown());
        // The field has the focus when the page opens.
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit()));
    }

    // The whole change: the link to the current address, the new address (typed with blanks,
    // Enter pressed twice), the link to the new address; afterwards the new address signs in.
    void changesTheAddressThroughBothLinks()
    {
        const QString oldEmail = PFakeBackend::uniqueEmail(QStringLiteral("change"));
        const QString newEmail = PFakeBackend::uniqueEmail(QStringLiteral("changed"));
        m_fx.fake().createOwner(oldEmail);
        QVERIFY(m_fx.backend->signIn(oldEmail, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        P_AWAIT_DONE(m_fx.container().notifier(authNotifierProvider).requestEmailChange(QStringLiteral("en-US")));
        const QJsonObject first = m_fx.fake().lastMail(oldEmail, QStringLiteral("email_change_request"));
        QVERIFY(!first.isEmpty());

        open(QUrl(first.value(QStringLiteral("link")).toString()));
        // The first link's path ends with /email-change, the route this page serves.
        QVERIFY(QUrl(first.value(QStringLiteral("link")).toString()).path().endsWith(QStringLiteral("/email-change")));
        // The blanks around the address are typed on purpose; sentEmail below must equal the
        // trimmed address.
        typeInto(m_page.get(), QStringLiteral("emailChangeNewEmailField"), QStringLiteral("  ") + newEmail + QStringLiteral(" "));
        QTest::keyClick(edit(), Qt::Key_Return);
        QTest::keyClick(edit(), Qt::Key_Return);
        // Checked right after the second Return: one submission is running, and the single mail
        // counted below shows the second press sent no request.
        QVERIFY(m_page->isSubmitting());
        QTRY_VERIFY(m_page->isSent());
        QCOMPARE(m_page->sentEmail(), std::optional<QString>(newEmail));
        const QString sentText = QStringLiteral("Verification email sent to %1. Please check that inbox.").arg(newEmail);
        QCOMPARE(m_page->frame()->subtitle(), sentText);
        QCOMPARE(child<QLabel>("emailChangeSentMessage")->text(), sentText);
        // One request: one mail to the new address.
        QTest::qWait(100); // a fixed wait: no second request is sent in it
        const QJsonArray confirmations = m_fx.fake().outbox(newEmail, QStringLiteral("email_change_confirm"));
        QCOMPARE(confirmations.size(), 1);
        child<QPushButton>("emailChangeSentButton")->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/login")});

        // The second link completes the change by itself.
        const QUrl second(confirmations.at(0).toObject().value(QStringLiteral("link")).toString());
        QVERIFY(second.path().endsWith(QStringLiteral("/complete-email-change")));
        // The completion page gets the full URL of the second link and is only shown, never
        // clicked.
        m_complete = std::make_unique<PCompleteEmailChangePage>(m_fx.container(), m_fx.navigation, second);
        m_complete->show();
        // Processing is already true right after show, so the completion starts without any input.
        QVERIFY(m_complete->isProcessing());
        QCOMPARE(m_complete->frame()->title(), QStringLiteral("Change email address"));
        QVERIFY(findRequired<QWidget>(m_complete.get(), "emailChangeCompleteProgress")->isVisibleTo(m_complete.get()));
        QTRY_VERIFY(!m_complete->isProcessing());
        QVERIFY(m_complete->hasSucceeded());
        QCOMPARE(m_complete->frame()->title(), QStringLiteral("Your email address has been changed."));
        QCOMPARE(findRequired<QLabel>(m_complete.get(), "emailChangeCompleteMessage")->text(),
                 QStringLiteral("Your email address has been changed."));
        QCOMPARE(findRequired<QPushButton>(m_complete.get(), "emailChangeCompleteButton")->text(),
                 QStringLiteral("Back to Sign In"));

        // The new address now signs in with the old password while the old address no longer does,
        // so the change was applied on the backend.
        QVERIFY(m_fx.fake().acceptsPassword(newEmail, QStringLiteral("secret-123")));
        QVERIFY(!m_fx.fake().acceptsPassword(oldEmail, QStringLiteral("secret-123")));
    }

    void withoutTokenNothingIsSent()
    {
        // A token of blanks counts as no token: the link error is set at once and no request goes
        // out.
        open(location(QStringLiteral("/email-change"), {{QStringLiteral("token"), QStringLiteral("   ")}}));
        typeInto(m_page.get(), QStringLiteral("emailChangeNewEmailField"), QStringLiteral("new@example.com"));
        child<QPushButton>("emailChangeSubmitButton")->click();
        QCOMPARE(m_page->errorText(), std::optional<QString>(QStringLiteral("Invalid or expired email change link.")));
        QCOMPARE(child<QLabel>("emailChangeError")->text(),
                 QStringLiteral("Invalid or expired email change link."));
        QVERIFY(!m_page->isSubmitting());
        QCOMPARE(m_fx.fake().requestCount("POST", QStringLiteral("/functions/v1/account-verify-email-change")), 0);
    }

    void addressWithoutAtSignIsRefused()
    {
        open(location(QStringLiteral("/email-change"), {{QStringLiteral("token"), QStringLiteral("t")}}));
        // Without an at sign only the field shows an error; errorText stays empty, so field checks
        // and link errors are kept apart.
        typeInto(m_page.get(), QStringLiteral("emailChangeNewEmailField"), QStringLiteral("new.example.com"));
        child<QPushButton>("emailChangeSubmitButton")->click();
        QCOMPARE(child<QLabel>("emailChangeNewEmailFieldError")->text(),
                 QStringLiteral("Enter a valid email"));
        QVERIFY(!m_page->isSubmitting());
        QCOMPARE(m_page->errorText(), std::nullopt);
    }

    // A failure shows inside the page and leaves the form usable.
    void failureLeavesTheFormUsable()
    {
        open(location(QStringLiteral("/email-change"), {{QStringLiteral("token"), QStringLiteral("unknown-token")}}));
        typeInto(m_page.get(), QStringLiteral("emailChangeNewEmailField"), QStringLiteral("new@example.com"));
        child<QPushButton>("emailChangeSubmitButton")->click();
        QTRY_VERIFY(!m_page->isSubmitting());
        QVERIFY(m_page->errorText().has_value());
        QVERIFY(!m_page->isSent());
        QVERIFY(child<QLabel>("emailChangeError")->isVisibleTo(m_page.get()));
        // The submit button stays enabled after the failure, so the user can retry from the same
        // form.
        QVERIFY(child<QPushButton>("emailChangeSubmitButton")->isEnabled());
        QVERIFY(m_fx.app->toasts().errors().isEmpty());
    }

    void backLeavesByTheAuthenticationState()
    {
        // No token and no session: back records go:/login.
        open(location(QStringLiteral("/email-change")));
        m_page->frame()->backButton()->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/login")});

        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("backsignedin"));
        m_fx.fake().createOwner(email);
        QVERIFY(m_fx.backend->signIn(email, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        m_page->frame()->backButton()->click();
        // Signed in, back leads to the account settings instead; with depth 1 it pops.
        QCOMPARE(m_fx.navigation.calls.last(), QStringLiteral("go:/settings/account"));
        m_fx.navigation.depth = 1;
        m_page->frame()->backButton()->click();
        QCOMPARE(m_fx.navigation.calls.last(), QStringLiteral("pop"));
    }

    void completeWithoutToken()
    {
        m_complete = std::make_unique<PCompleteEmailChangePage>(m_fx.container(), m_fx.navigation,
                                                                location(QStringLiteral("/complete-email-change")));
        m_complete->show();
        QTRY_VERIFY(!m_complete->isProcessing());
        QVERIFY(!m_complete->hasSucceeded());
        // Title and message differ here: the title says the change could not start, and the
        // message names the bad link.
        QCOMPARE(m_complete->frame()->title(), QStringLiteral("We could not start the email change right now."));
        QCOMPARE(findRequired<QLabel>(m_complete.get(), "emailChangeCompleteMessage")->text(),
                 QStringLiteral("Invalid or expired email change link."));
        // Zero requests show that the missing token is refused before anything is sent.
        QCOMPARE(m_fx.fake().requestCount("POST", QStringLiteral("/functions/v1/account-complete-email-change")), 0);
    }

    void completeWithUnknownToken()
    {
        m_complete = std::make_unique<PCompleteEmailChangePage>(
            m_fx.container(), m_fx.navigation,
            location(QStringLiteral("/complete-email-change"), {{QStringLiteral("token"), QStringLiteral("nope")}}));
        m_complete->show();
        QTRY_VERIFY(!m_complete->isProcessing());
        QVERIFY(!m_complete->hasSucceeded());
        QVERIFY(m_complete->errorText().has_value());
        // After a failed completion the button stays visible, so the user still has a way out of
        // the page.
        QVERIFY(findRequired<QPushButton>(m_complete.get(), "emailChangeCompleteButton")->isVisibleTo(m_complete.get()));
    }

private:
    void open(const QUrl &where)
    {
        m_page = std::make_unique<PVerifyEmailChangePage>(m_fx.container(), m_fx.navigation, where);
        m_page->resize(1280, 900);
        m_page->show();
    }
    QLineEdit *edit() const { return child<QLineEdit>("emailChangeNewEmailField"); }
    // Forwards the caller's source position to findRequired, as button() does in the deletion
    // test.
    template<typename T>
    T *child(const char *name, std::source_location where = std::source_location::current()) const
    {
        return findRequired<T>(m_page.get(), name, where);
    }

    Fixture m_fx;
    std::unique_ptr<PVerifyEmailChangePage> m_page;
    std::unique_ptr<PCompleteEmailChangePage> m_complete;
};

P_TEST_MAIN(TestVerifyEmailChangePage)
#include "test_verify_email_change_page.moc"
