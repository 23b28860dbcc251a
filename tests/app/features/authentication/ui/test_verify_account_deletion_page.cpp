/*
 * Drives PVerifyAccountDeletionPage against a backend that is started once for the whole test
 * case. Each test gets a fresh provider container and a fresh recording navigation, opens the page
 * on a deletion URL, presses its button, and checks the view, the frame texts, the auth state and
 * the recorded navigation. Real deletion links come from the mail the server records for an owner,
 * whether the request went through the auth notifier or straight to the server function. Each page
 * is destroyed before the container it was built on.
 */
#include "auth_page_fixture.h"

#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/verify_account_deletion_page.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace PAuthUiTest;

using View = PVerifyAccountDeletionPage::View;

class TestVerifyAccountDeletionPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        // If the backend cannot start, the whole case stops with the reason that start wrote into
        // error.
        QVERIFY2(m_backend.start(m_log.logger, &error), qPrintable(error));
        // One prefs source, built with the captured logger, serves every container of the case.
        m_prefs = PAuthTest::makePrefs(m_log.logger);
    }

    void init()
    {
        // Signing out first makes every test start unauthenticated, whatever the previous test
        // left behind.
        m_backend.signOut();
        // Clearing the log means containsStart and count see only entries written by this test.
        m_log.entries.clear();
        m_container = makeContainer(m_backend, m_log, m_prefs);
        // Reading the provider creates the auth notifier now, and qWait(0) lets its queued
        // start-up events run before the test acts.
        m_container->read(authNotifierProvider);
        QTest::qWait(0);
        // A fresh RecordingNavigation leaves calls empty and depth at its default, so each test
        // compares only its own navigation.
        m_navigation = RecordingNavigation();
    }

    void cleanup()
    {
        // The page holds a reference to *m_container, so it must go before the container.
        m_page.reset();
        m_container.reset();
    }

    void cleanupTestCase()
    {
        m_backend.signOut();
        PAuthTest::disposeDataSource(m_backend.supabase);
    }

    // The deletion link of a signed-in owner: nothing happens until Delete account is pressed;
    // then the account is gone, the owner signed out, and back leads to the login page.
    void deletesTheSignedInAccount()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("delete"));
        m_backend.server->createOwner(email);
        QVERIFY(m_backend.signIn(email, QStringLiteral("secret-123")));
        // QTRY_COMPARE polls until the notifier reaches authenticated; both sides are compared as
        // text through toString.
        QTRY_COMPARE(::toString(m_container->read(authNotifierProvider)), ::toString(PAuthState::authenticated));
        // settle waits for the request task; an empty error means the server accepted it and sent
        // the mail.
        const auto requested = PTaskSettle::settle(
            m_container->notifier(authNotifierProvider).requestAccountDeletion(QStringLiteral("en-US")));
        QVERIFY2(!requested.error, PAuthTest::describe(requested.error).constData());
        // lastMail returns the newest mail of kind account_deletion to that address, or an empty
        // object if none was sent.
        const QJsonObject mail = m_backend.server->lastMail(email, QStringLiteral("account_deletion"));
        QVERIFY(!mail.isEmpty());

        open(QUrl(mail.value(QStringLiteral("link")).toString()));
        QCOMPARE(m_page->view(), View::confirm);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Delete account"));
        QCOMPARE(m_page->frame()->badge(), std::optional<QString>(QStringLiteral("Delete account")));
        QCOMPARE(message(), QStringLiteral("Are you sure you want to delete your account? This action cannot be undone."));
        QCOMPARE(button()->text(), QStringLiteral("Delete account"));
        // Opening the page sent nothing.
        QTest::qWait(50);
        // A non-empty access_token after the wait shows the account still exists.
        QVERIFY(!m_backend.server->signIn(email, QStringLiteral("secret-123")).value(QStringLiteral("access_token")).toString().isEmpty());

        QTest::mouseClick(button(), Qt::LeftButton);
        // The view switches to processing as soon as the click lands, before the server answers,
        // and the button is hidden meanwhile.
        QCOMPARE(m_page->view(), View::processing);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Deleting your account..."));
        QVERIFY(!button()->isVisibleTo(m_page.get()));
        QTRY_COMPARE(m_page->view(), View::deleted);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Your account has been successfully deleted."));
        QCOMPARE(button()->text(), QStringLiteral("Back to Sign In"));
        QCOMPARE_STATE(m_container->read(authNotifierProvider), PAuthState::unauthenticated);
        // An empty access_token now shows the account was removed on the server.
        QVERIFY(m_backend.server->signIn(email, QStringLiteral("secret-123")).value(QStringLiteral("access_token")).toString().isEmpty());

        // Back after the deletion: popOrGo towards the login page; a page below is popped.
        m_page->frame()->backButton()->click();
        // On this first press the navigation has no page below, so only go:/login is recorded.
        QCOMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/login")});
        // Depth 1 makes the recorder report a page below, so the next back press pops.
        m_navigation.depth = 1;
        m_page->frame()->backButton()->click();
        QCOMPARE(m_navigation.calls.last(), QStringLiteral("pop"));
        // Even at depth 1 the Back to Sign In button records go:/login rather than pop.
        button()->click();
        QCOMPARE(m_navigation.calls.last(), QStringLiteral("go:/login"));
    }

    // After the deletion of another account the session stays, yet back still leads to the login.
    void deletionWhileSignedInAsSomeoneElse()
    {
        const QString doomed = PDevServerLauncher::uniqueEmail(QStringLiteral("doomed"));
        const QJsonObject doomedSession = m_backend.server->createOwner(doomed);
        // The deletion is requested with doomed's own access token, straight through the server
        // function, so the app never holds doomed's session.
        const PDevServerLauncher::Reply reply = m_backend.server->function(
            QStringLiteral("account-request-account-deletion"), QJsonObject{{QStringLiteral("language"), QStringLiteral("en-US")}},
            doomedSession.value(QStringLiteral("access_token")).toString());
        QCOMPARE(reply.status, 200);
        const QString link = m_backend.server->lastMail(doomed, QStringLiteral("account_deletion")).value(QStringLiteral("link")).toString();

        const QString owner = PDevServerLauncher::uniqueEmail(QStringLiteral("survivor"));
        m_backend.server->createOwner(owner);
        // The app signs in as a different owner, so the link's token belongs to another account
        // than the session.
        QVERIFY(m_backend.signIn(owner, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_container->read(authNotifierProvider)), ::toString(PAuthState::authenticated));

        open(QUrl(link));
        button()->click();
        QTRY_COMPARE(m_page->view(), View::deleted);
        // Deleting doomed leaves the survivor's session authenticated.
        QCOMPARE_STATE(m_container->read(authNotifierProvider), PAuthState::authenticated);
        m_page->frame()->backButton()->click();
        QCOMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/login")});
    }

    void withoutTokenShowsTheError()
    {
        open(location(QStringLiteral("/verify-delete-account")));
        QCOMPARE(m_page->view(), View::confirm);
        button()->click();
        // With no token the error view appears at once on the click; no debug entry for
        // completeAccountDeletion shows no request was started.
        QCOMPARE(m_page->view(), View::error);
        QCOMPARE(m_page->frame()->title(), QStringLiteral("There was an error deleting your account."));
        QCOMPARE(message(), QStringLiteral("There was an error deleting your account."));
        QCOMPARE(button()->text(), QStringLiteral("Back to Sign In"));
        QVERIFY(!m_log.containsStart(ParlivoLogger::Level::Debug, QStringLiteral("AuthNotifier.completeAccountDeletion")));
        // The failure is final: the button now leads away.
        button()->click();
        QCOMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/login")});
    }

    void unknownTokenShowsTheFailure()
    {
        // The server does not know the token "nope", so the failure arrives asynchronously.
        open(location(QStringLiteral("/verify-delete-account"), {{QStringLiteral("token"), QStringLiteral("nope")}}));
        button()->click();
        QTRY_COMPARE(m_page->view(), View::error);
        QVERIFY(m_page->errorText().has_value());
        QCOMPARE(message(), *m_page->errorText());
        // No error toast is logged: the failure appears only inside the page.
        QVERIFY(toasts(m_log, QStringLiteral("error")).isEmpty());
    }

    // A second press while the deletion runs sends nothing more.
    void oneDeletionAtATime()
    {
        open(location(QStringLiteral("/verify-delete-account"), {{QStringLiteral("token"), QStringLiteral("nope")}}));
        button()->click();
        // The functor is queued and runs after the first click has started the deletion; emitting
        // clicked directly reaches the handler even while the button is hidden.
        QMetaObject::invokeMethod(m_page.get(), [this] { Q_EMIT button()->clicked(); });
        QTRY_COMPARE(m_page->view(), View::error);
        // Exactly one failure log shows the second press started no second deletion.
        QCOMPARE(m_log.count(ParlivoLogger::Level::Error, QStringLiteral("AuthNotifier.completeAccountDeletion failed")), 1);
        QVERIFY(m_navigation.calls.isEmpty());
    }

private:
    void open(const QUrl &where)
    {
        // Each call replaces the previous page, which is destroyed before the new one is shown.
        m_page = std::make_unique<PVerifyAccountDeletionPage>(*m_container, m_navigation, where);
        m_page->resize(1280, 900);
        m_page->show();
    }
    // Looked up by object name on every call; findChild returns null if the button is missing, and
    // the tests dereference it without checking.
    QPushButton *button() const { return m_page->findChild<QPushButton *>(QStringLiteral("deleteAccountButton")); }
    QString message() const { return m_page->findChild<QLabel *>(QStringLiteral("deleteAccountMessage"))->text(); }

    // Members are destroyed in reverse order, so the captured logger outlives the backend,
    // container and page that write to it.
    PAuthTest::LogCapture m_log;
    Backend m_backend;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<ProviderContainer> m_container;
    RecordingNavigation m_navigation;
    std::unique_ptr<PVerifyAccountDeletionPage> m_page;
};

QTEST_MAIN(TestVerifyAccountDeletionPage)
#include "test_verify_account_deletion_page.moc"
