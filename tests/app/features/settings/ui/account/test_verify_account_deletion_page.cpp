/*
 * Tests the page opened from an account-deletion link, building it directly from the shared
 * Fixture's container and navigation recorder instead of through the router. Each test opens a
 * fresh page from a URL with open(), presses or keys the button, and follows the page's view from
 * confirm through processing to deleted or error. It checks the title, message, button text, the
 * accessible names and focus that the keyboard meets, and the session state. It also checks the
 * navigation calls the fixture records and the requests and log lines the fake backend and log
 * count.
 */
#include "app/features/authentication/ui/auth_page_fixture.h"

#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/settings/ui/account/verify_account_deletion_page.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace PAuthUiTest;

using View = PVerifyAccountDeletionPage::View;

class TestVerifyAccountDeletionPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_fx.initTestCase(); }
    void init() { m_fx.init(); }

    // open() builds the page from the fixture's container and navigation, so the page is destroyed
    // first, before the fixture tears those down.
    void cleanup()
    {
        m_page.reset();
        m_fx.cleanup();
    }

    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    // The deletion link of a signed-in owner: nothing happens until Delete account is pressed;
    // then the account is gone, the owner signed out, and back leads to the login page.
    void deletesTheSignedInAccount()
    {
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("delete"));
        m_fx.fake().createOwner(email);
        // The toString comparison waits for the session to reach authenticated, so the deletion
        // request below is made as this owner.
        QVERIFY(m_fx.backend->signIn(email, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        P_AWAIT_DONE(m_fx.container().notifier(authNotifierProvider).requestAccountDeletion(QStringLiteral("en-US")));
        const QJsonObject mail = m_fx.fake().lastMail(email, QStringLiteral("account_deletion"));
        // An empty object means no deletion mail reached the fake outbox, so there would be no
        // link to open below.
        QVERIFY(!mail.isEmpty());

        // The page gets the full e-mailed URL, not a router location, and must read its token from
        // it.
        open(QUrl(mail.value(QStringLiteral("link")).toString()));
        QCOMPARE(m_page->view(), View::confirm);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Delete account"));
        QCOMPARE(m_page->frame()->badge(), std::optional<QString>(QStringLiteral("Delete account")));
        QCOMPARE(message(), QStringLiteral("Are you sure you want to delete your account? This action cannot be undone."));
        QCOMPARE(button()->text(), QStringLiteral("Delete account"));
        // Opening the page sent nothing.
        QTest::qWait(50); // a fixed wait: nothing is sent in it
        QVERIFY(m_fx.fake().acceptsPassword(email, QStringLiteral("secret-123")));

        // The view is read right after the click without waiting, so processing is set before the
        // backend answers.
        QTest::mouseClick(button(), Qt::LeftButton);
        QCOMPARE(m_page->view(), View::processing);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Deleting your account..."));
        QVERIFY(!button()->isVisibleTo(m_page.get()));
        QTRY_COMPARE(m_page->view(), View::deleted);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Your account has been successfully deleted."));
        QCOMPARE(button()->text(), QStringLiteral("Back to Sign In"));
        QCOMPARE_STATE(m_fx.state(), PAuthState::unauthenticated);
        QVERIFY(!m_fx.fake().acceptsPassword(email, QStringLiteral("secret-123")));

        // Back after the deletion: popOrGo towards the login page; a page below is popped.
        m_page->frame()->backButton()->click();
        // With the recorder's depth not yet set, back goes to /login; once depth is 1, back pops
        // instead, while the outcome button below still goes to /login.
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/login")});
        m_fx.navigation.depth = 1;
        m_page->frame()->backButton()->click();
        QCOMPARE(m_fx.navigation.calls.last(), QStringLiteral("pop"));
        button()->click();
        QCOMPARE(m_fx.navigation.calls.last(), QStringLiteral("go:/login"));
    }

    // From the keyboard: Delete account goes away while the deletion runs, and the keyboard waits
    // on the title, which says what runs; when it is done the keyboard lands on the outcome's
    // message (not on the button it left, which a screen reader would take for no news), and Tab
    // goes on to Back to Sign In, said with the outcome as Delete account was said with its question.
    void theOutcomeIsHeardWhereTheKeyboardLands()
    {
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("heard"));
        m_fx.fake().createOwner(email);
        QVERIFY(m_fx.backend->signIn(email, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
        P_AWAIT_DONE(m_fx.container().notifier(authNotifierProvider).requestAccountDeletion(QStringLiteral("en-US")));
        open(QUrl(m_fx.fake().lastMail(email, QStringLiteral("account_deletion")).value(QStringLiteral("link")).toString()));
        // Focus only lands on widgets of the active window, so the checks on focusWidget need the
        // window active first.
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        // This interface is kept and read again after the deletion, showing that the same button's
        // name and description follow the outcome.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(button());
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Delete account"));
        QCOMPARE(read->text(QAccessible::Description),
                 QStringLiteral("Are you sure you want to delete your account? This action cannot be undone."));
        // Tab focus plus Space presses the button as a keyboard user would, not with the mouse.
        button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button(), Qt::Key_Space);
        QCOMPARE(m_page->view(), View::processing);
        // Read right after the key: the button has just gone away, and the title now holds the
        // focus.
        QCOMPARE(QApplication::focusWidget(), m_page->frame()->titleWidget());
        QCOMPARE(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name),
                 QStringLiteral("Deleting your account..."));
        QTRY_COMPARE(m_page->view(), View::deleted);
        auto *outcome = findRequired<QLabel>(m_page.get(), "deleteAccountMessage");
        // QTRY because the focus moves only once the deletion has answered, which may be a later
        // turn of the event loop.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(outcome));
        QAccessibleInterface *said = QAccessible::queryAccessibleInterface(outcome);
        QCOMPARE(said->text(QAccessible::Name), QStringLiteral("Your account has been successfully deleted."));
        QVERIFY(said->state().focused);
        // Tab from the message reaching the button shows that the message comes before the button
        // in the tab order.
        QTest::keyClick(outcome, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button()));
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Back to Sign In"));
        QCOMPARE(read->text(QAccessible::Description), QStringLiteral("Your account has been successfully deleted."));
    }

    // A failure is heard the same way.
    void aFailureIsHeardWhereTheKeyboardLands()
    {
        // The fake backend knows no token "unknown", so the deletion fails and the page ends in
        // its error view.
        open(location(QStringLiteral("/verify-delete-account"), {{QStringLiteral("token"), QStringLiteral("unknown")}}));
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button(), Qt::Key_Space);
        QTRY_COMPARE(m_page->view(), View::error);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(findRequired<QLabel>(m_page.get(), "deleteAccountMessage")));
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(button());
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Back to Sign In"));
        // The description is compared with whatever the message says, so the check holds whatever
        // the backend's error wording is.
        QCOMPARE(read->text(QAccessible::Description), message());
        QVERIFY(!message().isEmpty());
    }

    // After the deletion of another account the session stays, yet back still leads to the login.
    void deletionWhileSignedInAsSomeoneElse()
    {
        const QString doomed = PFakeBackend::uniqueEmail(QStringLiteral("doomed"));
        // The doomed account's deletion is requested straight at the fake backend with its own
        // access token; the app never signs in as it.
        const QJsonObject doomedSession = m_fx.fake().createOwner(doomed);
        const PFakeBackend::Reply reply = m_fx.fake().function(
            QStringLiteral("account-request-account-deletion"), QJsonObject{{QStringLiteral("language"), QStringLiteral("en-US")}},
            doomedSession.value(QStringLiteral("access_token")).toString());
        QCOMPARE(reply.status, 200);
        const QString link = m_fx.fake().lastMail(doomed, QStringLiteral("account_deletion")).value(QStringLiteral("link")).toString();

        const QString owner = PFakeBackend::uniqueEmail(QStringLiteral("survivor"));
        m_fx.fake().createOwner(owner);
        QVERIFY(m_fx.backend->signIn(owner, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));

        open(QUrl(link));
        button()->click();
        QTRY_COMPARE(m_page->view(), View::deleted);
        // The app's session belongs to the other owner, so it stays authenticated after the
        // deletion.
        QCOMPARE_STATE(m_fx.state(), PAuthState::authenticated);
        m_page->frame()->backButton()->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/login")});
    }

    void withoutTokenShowsTheError()
    {
        open(location(QStringLiteral("/verify-delete-account")));
        QCOMPARE(m_page->view(), View::confirm);
        button()->click();
        // No QTRY: without a token the error is set at once, and the zero request count below
        // shows nothing was sent.
        QCOMPARE(m_page->view(), View::error);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("There was an error deleting your account."));
        QCOMPARE(message(), QStringLiteral("There was an error deleting your account."));
        QCOMPARE(button()->text(), QStringLiteral("Back to Sign In"));
        QCOMPARE(m_fx.fake().requestCount("POST", QStringLiteral("/functions/v1/account-complete-account-deletion")), 0);
        // The failure is final: the button now leads away.
        button()->click();
        QCOMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/login")});
    }

    void unknownTokenShowsTheFailure()
    {
        open(location(QStringLiteral("/verify-delete-account"), {{QStringLiteral("token"), QStringLiteral("nope")}}));
        button()->click();
        QTRY_COMPARE(m_page->view(), View::error);
        QVERIFY(m_page->errorText().has_value());
        QCOMPARE(message(), *m_page->errorText());
        // The failure appears only inside the page; no error toast is raised.
        QVERIFY(m_fx.app->toasts().errors().isEmpty());
    }

    // A second press while the deletion runs sends nothing more.
    void oneDeletionAtATime()
    {
        open(location(QStringLiteral("/verify-delete-account"), {{QStringLiteral("token"), QStringLiteral("nope")}}));
        button()->click();
        // Emitting clicked() straight away reaches the page's handler even though the button is
        // hidden while processing, so only the page itself can refuse the second deletion.
        QMetaObject::invokeMethod(m_page.get(), [this] { Q_EMIT button()->clicked(); });
        QTRY_COMPARE(m_page->view(), View::error);
        // One error line for the completion call shows that only one deletion request ran.
        QCOMPARE(m_fx.log.count(PTestLog::Level::Error, QStringLiteral("AuthNotifier.completeAccountDeletion failed")), 1);
        // A failure leaves navigation to the user; the page goes nowhere by itself.
        QVERIFY(m_fx.navigation.calls.isEmpty());
    }

private:
    void open(const QUrl &where)
    {
        // Each open replaces m_page, which destroys any page opened before in the same test.
        m_page = std::make_unique<PVerifyAccountDeletionPage>(m_fx.container(), m_fx.navigation, where);
        m_page->resize(1280, 900);
        m_page->show();
    }
    // The default argument captures the caller's position and forwards it to findRequired.
    QPushButton *button(std::source_location where = std::source_location::current()) const
    {
        return findRequired<QPushButton>(m_page.get(), "deleteAccountButton", where);
    }
    QString message() const { return findRequired<QLabel>(m_page.get(), "deleteAccountMessage")->text(); }

    Fixture m_fx;
    std::unique_ptr<PVerifyAccountDeletionPage> m_page;
};

P_TEST_MAIN(TestVerifyAccountDeletionPage)
#include "test_verify_account_deletion_page.moc"
