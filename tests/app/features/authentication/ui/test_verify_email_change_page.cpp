/*
 * Drives the two pages of an email change against a backend started once for the case.
 * PVerifyEmailChangePage opens on the first link, takes the new address and sends the
 * confirmation; PCompleteEmailChangePage opens on the second link and finishes the change by
 * itself as soon as it is shown. Every test gets a fresh container and recording navigation and
 * checks texts, flags such as isSubmitting, isSent and isProcessing, debug logs and navigation
 * calls. The server's mails supply both links, and its sign-in shows which address owns the
 * account afterwards.
 */
#include "auth_page_fixture.h"

#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/features/authentication/ui/complete_email_change_page.h"
#include "app/features/authentication/ui/verify_email_change_page.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace PAuthUiTest;

class TestVerifyEmailChangePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        // If the backend does not start, the case stops with the reason written into error.
        QVERIFY2(m_backend.start(m_log.logger, &error), qPrintable(error));
        // One prefs source made with the captured logger is shared by every container in the case.
        m_prefs = PAuthTest::makePrefs(m_log.logger);
    }

    void init()
    {
        // Signing out makes every test start unauthenticated.
        m_backend.signOut();
        // Clearing the log means containsStart only sees entries written by this test.
        m_log.entries.clear();
        m_container = makeContainer(m_backend, m_log, m_prefs);
        // Reading the provider creates the auth notifier; the zero wait lets its queued start-up
        // events run.
        m_container->read(authNotifierProvider);
        QTest::qWait(0);
        // A fresh recorder starts with no calls and the default depth.
        m_navigation = RecordingNavigation();
    }

    void cleanup()
    {
        // Both pages were built on *m_container, so both are destroyed before it.
        m_complete.reset();
        m_page.reset();
        m_container.reset();
    }

    void cleanupTestCase()
    {
        m_backend.signOut();
        PAuthTest::disposeDataSource(m_backend.supabase);
    }

    void formTexts()
    {
        // A dummy token "t" is enough to show the form; nothing is submitted here.
        open(location(QStringLiteral("/email-change"), {{QStringLiteral("token"), QStringLiteral("t")}}));
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Change email address"));
        QCOMPARE(m_page->frame()->badge(), std::optional<QString>(QStringLiteral("Change email address")));
        QCOMPARE(m_page->frame()->subtitle(),
                 QStringLiteral("Your current email address is confirmed. Enter your new address; we will send the "
                                "final confirmation link there."));
        QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("emailChangeNewEmailFieldLabel"))->text(),
                 QStringLiteral("New email address"));
        QCOMPARE(m_page->findChild<PBusyButton *>(QStringLiteral("emailChangeSubmitButton"))->label(),
                 QStringLiteral("Save"));
        QVERIFY(m_page->frame()->isBackButtonShown());
        // The field has the focus when the page opens.
        m_page->activateWindow();
        // Activation is asynchronous; qWaitForWindowActive returns false if the window does not
        // become active in time, and focusWidget is reliable only after that.
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        // Cast because QCOMPARE needs both sides of the same type.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit()));
    }

    // The whole change: the link to the current address, the new address (typed with blanks,
    // Enter pressed twice), the link to the new address; afterwards the new address signs in.
    void changesTheAddressThroughBothLinks()
    {
        const QString oldEmail = PDevServerLauncher::uniqueEmail(QStringLiteral("change"));
        const QString newEmail = PDevServerLauncher::uniqueEmail(QStringLiteral("changed"));
        m_backend.server->createOwner(oldEmail);
        QVERIFY(m_backend.signIn(oldEmail, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_container->read(authNotifierProvider)), ::toString(PAuthState::authenticated));
        // settle waits for the request; the server then mails the first link, of kind
        // email_change_request, to the old address.
        const auto requested = PTaskSettle::settle(
            m_container->notifier(authNotifierProvider).requestEmailChange(QStringLiteral("en-US")));
        QVERIFY2(!requested.error, PAuthTest::describe(requested.error).constData());
        const QJsonObject first = m_backend.server->lastMail(oldEmail, QStringLiteral("email_change_request"));
        QVERIFY(!first.isEmpty());

        open(QUrl(first.value(QStringLiteral("link")).toString()));
        // The mailed link uses the same /email-change route the other tests open directly.
        QVERIFY(QUrl(first.value(QStringLiteral("link")).toString()).path().endsWith(QStringLiteral("/email-change")));
        // Two leading blanks and one trailing blank: sentEmail later equals newEmail, so the page
        // trims the input before sending.
        typeInto(m_page.get(), QStringLiteral("emailChangeNewEmailField"), QStringLiteral("  ") + newEmail + QStringLiteral(" "));
        QTest::keyClick(edit(), Qt::Key_Return);
        QTest::keyClick(edit(), Qt::Key_Return);
        // After two Returns the page is submitting; the single confirmation mail checked below
        // shows the second Return started no second request.
        QVERIFY(m_page->isSubmitting());
        QTRY_VERIFY(m_page->isSent());
        QCOMPARE(m_page->sentEmail(), std::optional<QString>(newEmail));
        const QString sentText = QStringLiteral("Verification email sent to %1. Please check that inbox.").arg(newEmail);
        QCOMPARE(m_page->frame()->subtitle(), sentText);
        QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("emailChangeSentMessage"))->text(), sentText);
        // One request: one mail to the new address.
        QTest::qWait(100);
        // Read after a 100 ms wait, so a late duplicate mail would show up in the count.
        const QJsonArray confirmations = m_backend.server->outbox(newEmail, QStringLiteral("email_change_confirm"));
        QCOMPARE(confirmations.size(), 1);
        m_page->findChild<QPushButton *>(QStringLiteral("emailChangeSentButton"))->click();
        // The sent button leaves for the login page.
        QCOMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/login")});

        // The second link completes the change by itself.
        const QUrl second(confirmations.at(0).toObject().value(QStringLiteral("link")).toString());
        QVERIFY(second.path().endsWith(QStringLiteral("/complete-email-change")));
        // No click follows: the page starts completing as soon as it is built and shown.
        m_complete = std::make_unique<PCompleteEmailChangePage>(*m_container, m_navigation, second);
        m_complete->show();
        // isProcessing is already true right after show, and the progress widget is visible
        // meanwhile.
        QVERIFY(m_complete->isProcessing());
        QCOMPARE(m_complete->frame()->title(), QStringLiteral("Change email address"));
        QVERIFY(m_complete->findChild<QWidget *>(QStringLiteral("emailChangeCompleteProgress"))->isVisibleTo(m_complete.get()));
        // QTRY_VERIFY polls until the asynchronous completion ends.
        QTRY_VERIFY(!m_complete->isProcessing());
        QVERIFY(m_complete->hasSucceeded());
        QCOMPARE(m_complete->frame()->title(), QStringLiteral("Your email address has been changed."));
        QCOMPARE(m_complete->findChild<QLabel *>(QStringLiteral("emailChangeCompleteMessage"))->text(),
                 QStringLiteral("Your email address has been changed."));
        QCOMPARE(m_complete->findChild<QPushButton *>(QStringLiteral("emailChangeCompleteButton"))->text(),
                 QStringLiteral("Back to Sign In"));

        // The same password signs in under the new address and no longer under the old one.
        QVERIFY(!m_backend.server->signIn(newEmail, QStringLiteral("secret-123")).value(QStringLiteral("access_token")).toString().isEmpty());
        QVERIFY(m_backend.server->signIn(oldEmail, QStringLiteral("secret-123")).value(QStringLiteral("access_token")).toString().isEmpty());
    }

    void withoutTokenNothingIsSent()
    {
        // A token of three blanks counts as missing: the error appears at once, and the absent
        // requestEmailChangeVerification debug entry shows nothing was sent.
        open(location(QStringLiteral("/email-change"), {{QStringLiteral("token"), QStringLiteral("   ")}}));
        typeInto(m_page.get(), QStringLiteral("emailChangeNewEmailField"), QStringLiteral("new@example.com"));
        m_page->findChild<QPushButton *>(QStringLiteral("emailChangeSubmitButton"))->click();
        QCOMPARE(m_page->errorText(), std::optional<QString>(QStringLiteral("Invalid or expired email change link.")));
        QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("emailChangeError"))->text(),
                 QStringLiteral("Invalid or expired email change link."));
        QVERIFY(!m_page->isSubmitting());
        QVERIFY(!m_log.containsStart(ParlivoLogger::Level::Debug, QStringLiteral("AuthNotifier.requestEmailChangeVerification")));
    }

    void addressWithoutAtSignIsRefused()
    {
        open(location(QStringLiteral("/email-change"), {{QStringLiteral("token"), QStringLiteral("t")}}));
        // An address without @ fails the field check: the field shows its error, the page error
        // stays empty and no request starts.
        typeInto(m_page.get(), QStringLiteral("emailChangeNewEmailField"), QStringLiteral("new.example.com"));
        m_page->findChild<QPushButton *>(QStringLiteral("emailChangeSubmitButton"))->click();
        QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("emailChangeNewEmailFieldError"))->text(),
                 QStringLiteral("Enter a valid email"));
        QVERIFY(!m_page->isSubmitting());
        QCOMPARE(m_page->errorText(), std::nullopt);
    }

    // A failure shows inside the page and leaves the form usable.
    void failureLeavesTheFormUsable()
    {
        // The server rejects the unknown token asynchronously; afterwards the error label is
        // visible, the submit button is enabled again and no error toast is logged.
        open(location(QStringLiteral("/email-change"), {{QStringLiteral("token"), QStringLiteral("unknown-token")}}));
        typeInto(m_page.get(), QStringLiteral("emailChangeNewEmailField"), QStringLiteral("new@example.com"));
        m_page->findChild<QPushButton *>(QStringLiteral("emailChangeSubmitButton"))->click();
        QTRY_VERIFY(!m_page->isSubmitting());
        QVERIFY(m_page->errorText().has_value());
        QVERIFY(!m_page->isSent());
        QVERIFY(m_page->findChild<QLabel *>(QStringLiteral("emailChangeError"))->isVisibleTo(m_page.get()));
        QVERIFY(m_page->findChild<QPushButton *>(QStringLiteral("emailChangeSubmitButton"))->isEnabled());
        QVERIFY(toasts(m_log, QStringLiteral("error")).isEmpty());
    }

    void backLeavesByTheAuthenticationState()
    {
        // No token and signed out: back records go:/login.
        open(location(QStringLiteral("/email-change")));
        m_page->frame()->backButton()->click();
        QCOMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/login")});

        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("backsignedin"));
        m_backend.server->createOwner(email);
        QVERIFY(m_backend.signIn(email, QStringLiteral("secret-123")));
        // The same page, now signed in, sends back to /settings/account, so the target is chosen
        // from the auth state at the moment of the press.
        QTRY_COMPARE(::toString(m_container->read(authNotifierProvider)), ::toString(PAuthState::authenticated));
        m_page->frame()->backButton()->click();
        QCOMPARE(m_navigation.calls.last(), QStringLiteral("go:/settings/account"));
        // Depth 1 reports a page below, so back pops.
        m_navigation.depth = 1;
        m_page->frame()->backButton()->click();
        QCOMPARE(m_navigation.calls.last(), QStringLiteral("pop"));
    }

    void completeWithoutToken()
    {
        m_complete = std::make_unique<PCompleteEmailChangePage>(*m_container, m_navigation,
                                                                location(QStringLiteral("/complete-email-change")));
        m_complete->show();
        // Even without a token the completion runs asynchronously, so the test polls until
        // processing ends.
        QTRY_VERIFY(!m_complete->isProcessing());
        QVERIFY(!m_complete->hasSucceeded());
        // The title and the message text differ: the title is a general failure, the message names
        // the link.
        QCOMPARE(m_complete->frame()->title(), QStringLiteral("We could not start the email change right now."));
        QCOMPARE(m_complete->findChild<QLabel *>(QStringLiteral("emailChangeCompleteMessage"))->text(),
                 QStringLiteral("Invalid or expired email change link."));
        // No completeEmailChange debug entry: no request was started for the missing token.
        QVERIFY(!m_log.containsStart(ParlivoLogger::Level::Debug, QStringLiteral("AuthNotifier.completeEmailChange")));
    }

    void completeWithUnknownToken()
    {
        m_complete = std::make_unique<PCompleteEmailChangePage>(
            *m_container, m_navigation,
            location(QStringLiteral("/complete-email-change"), {{QStringLiteral("token"), QStringLiteral("nope")}}));
        m_complete->show();
        QTRY_VERIFY(!m_complete->isProcessing());
        QVERIFY(!m_complete->hasSucceeded());
        QVERIFY(m_complete->errorText().has_value());
        // After the failure the button stays visible, so there is still a way out of the page.
        QVERIFY(m_complete->findChild<QPushButton *>(QStringLiteral("emailChangeCompleteButton"))->isVisibleTo(m_complete.get()));
    }

private:
    void open(const QUrl &where)
    {
        // Replaces any earlier verify page; m_complete is held separately, so one test can hold
        // both pages at once.
        m_page = std::make_unique<PVerifyEmailChangePage>(*m_container, m_navigation, where);
        m_page->resize(1280, 900);
        m_page->show();
    }
    // Looked up by object name on each call; null if the field is missing.
    QLineEdit *edit() const { return m_page->findChild<QLineEdit *>(QStringLiteral("emailChangeNewEmailField")); }

    // Declared first, so the logger is destroyed last, after everything that writes to it.
    PAuthTest::LogCapture m_log;
    Backend m_backend;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<ProviderContainer> m_container;
    RecordingNavigation m_navigation;
    std::unique_ptr<PVerifyEmailChangePage> m_page;
    // Reset in cleanup before m_page and the container.
    std::unique_ptr<PCompleteEmailChangePage> m_complete;
};

QTEST_MAIN(TestVerifyEmailChangePage)
#include "test_verify_email_change_page.moc"
