#include "app/features/authentication/ui/auth_page_fixture.h"

#include "app/features/app/ui/router.h"
#include "app/features/app/ui/router_provider.h"
#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/settings/ui/account/complete_email_change_page.h"
#include "app/features/authentication/ui/email_verification_page.h"
#include "app/features/authentication/ui/password_reset_page.h"
#include "app/features/settings/ui/account/verify_account_deletion_page.h"
#include "app/features/settings/ui/account/verify_email_change_page.h"
#include "platform/router/declarative_router.h"

#include "support/test_main.h"
#include "support/test_window.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PAuthUiTest;

// Every account page opened from an e-mailed link follows the router's location: a second link to
// the same route reaches the page on screen, and the page acts on the new token or address, not on
// the one it was opened with. Run through the application's router.
class TestAccountPageLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_backend.emplace(m_log.logger); }

    void init()
    {
        m_backend->reset();
        m_log.clear();
        m_app = std::make_unique<PTestContainer>(
            PTestContainerOptions{.supabase = m_backend->supabase(), .appContainer = true}, &m_log);
        m_app->get().read(authNotifierProvider);
        PTestWait::settleEvents(); // the auth event stream replays its latest event on the next turn
        m_window.show(router().view(), 1280, 900);
    }

    void cleanup()
    {
        m_window->hide();
        m_app.reset();
        m_window.reset();
    }

    void cleanupTestCase()
    {
        m_backend->signOut();
        m_backend.reset();
    }

    // A link that failed, then two good ones for two owners: each verifies its own token, and
    // the recovery session is the last owner's.
    void passwordResetVerifiesTheNewestToken()
    {
        const QString first = PFakeBackend::uniqueEmail(QStringLiteral("resetfirst"));
        const QString second = PFakeBackend::uniqueEmail(QStringLiteral("resetsecond"));
        fake().createOwner(first);
        fake().createOwner(second);
        const QString firstToken = recoveryToken(first);
        const QString secondToken = recoveryToken(second);
        QVERIFY(!firstToken.isEmpty() && !secondToken.isEmpty() && firstToken != secondToken);

        go(resetLink(QStringLiteral("not-a-token")));
        QPointer<PPasswordResetPage> page = qobject_cast<PPasswordResetPage *>(currentPage());
        QVERIFY(page);
        QTRY_COMPARE(page->view(), PPasswordResetPage::View::updateLinkError);
        QCOMPARE(page->frame()->title(), QStringLiteral("Reset link expired"));

        go(resetLink(firstToken));
        QCOMPARE(currentPage(), page.data());
        QTRY_COMPARE(page->view(), PPasswordResetPage::View::updateForm);
        QCOMPARE_STATE(m_app->get().read(authNotifierProvider), PAuthState::passwordRecovery);
        QCOMPARE(m_backend->supabase()->currentUser()->email, std::optional<QString>(first));

        // Checked before the event loop runs again, so the answer cannot have arrived yet.
        router().go(resetLink(secondToken));
        QCOMPARE(currentPage(), page.data());
        QCOMPARE(page->view(), PPasswordResetPage::View::updateVerifying);
        QTRY_COMPARE(page->view(), PPasswordResetPage::View::updateForm);
        QTRY_COMPARE(m_backend->supabase()->currentUser()->email, std::optional<QString>(second));
    }

    // Two sign-ups waiting for their confirmation: the page shows, and resends to, the address of
    // the newest link.
    void emailVerificationTakesTheNewAddress()
    {
        const QString first = PFakeBackend::uniqueEmail(QStringLiteral("verifyfirst"));
        const QString second = PFakeBackend::uniqueEmail(QStringLiteral("verifysecond"));
        for (const QString &email : {first, second}) {
            const PFakeBackend::Reply reply = fake().call(
                "POST", QStringLiteral("/auth/v1/signup"),
                QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("secret-123")}});
            QCOMPARE(reply.status, 200);
        }

        go(QStringLiteral("/verify-email?email=") + QString::fromLatin1(QUrl::toPercentEncoding(first)));
        QPointer<PEmailVerificationPage> page = qobject_cast<PEmailVerificationPage *>(currentPage());
        QVERIFY(page);
        go(QStringLiteral("/verify-email?email=") + QString::fromLatin1(QUrl::toPercentEncoding(second)));
        QCOMPARE(currentPage(), page.data());
        QCOMPARE(page->email(), std::optional<QString>(second));
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("emailVerificationMessage"))->text().contains(second));

        page->findChild<QPushButton *>(QStringLiteral("emailVerificationResendButton"))->click();
        QTRY_COMPARE(fake().outbox(second, QStringLiteral("confirmation")).size(), 2);
        QCOMPARE(fake().outbox(first, QStringLiteral("confirmation")).size(), 1);

        // Without an address in the newest link there is nobody to resend to.
        go(QStringLiteral("/verify-email"));
        QCOMPARE(currentPage(), page.data());
        QCOMPARE(page->email(), std::nullopt);
    }

    // The e-mail change through its two links, each opened after a stale one on the same route:
    // the stale link fails inside the page, the newer one starts the page over and succeeds.
    void emailChangeUsesTheNewestTokens()
    {
        const QString oldEmail = PFakeBackend::uniqueEmail(QStringLiteral("linkchange"));
        const QString newEmail = PFakeBackend::uniqueEmail(QStringLiteral("linkchanged"));
        fake().createOwner(oldEmail);
        QVERIFY(m_backend->signIn(oldEmail, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_app->get().read(authNotifierProvider)), ::toString(PAuthState::authenticated));
        P_AWAIT_DONE(m_app->get().notifier(authNotifierProvider).requestEmailChange(QStringLiteral("en-US")));
        const QString request = fake().lastMail(oldEmail, QStringLiteral("email_change_request"))
                                    .value(QStringLiteral("link"))
                                    .toString();

        go(QStringLiteral("/email-change?token=stale-token"));
        QPointer<PVerifyEmailChangePage> change = qobject_cast<PVerifyEmailChangePage *>(currentPage());
        QVERIFY(change);
        typeInto(change, QStringLiteral("emailChangeNewEmailField"), newEmail);
        change->findChild<QPushButton *>(QStringLiteral("emailChangeSubmitButton"))->click();
        QTRY_VERIFY(!change->isSubmitting());
        QVERIFY(change->errorText().has_value());

        go(routeOf(request));
        QCOMPARE(currentPage(), change.data());
        QCOMPARE(change->errorText(), std::nullopt);
        change->findChild<QPushButton *>(QStringLiteral("emailChangeSubmitButton"))->click();
        QTRY_VERIFY(change->isSent());
        QCOMPARE(change->sentEmail(), std::optional<QString>(newEmail));
        const QJsonArray confirmations = fake().outbox(newEmail, QStringLiteral("email_change_confirm"));
        QCOMPARE(confirmations.size(), 1);

        go(QStringLiteral("/complete-email-change?token=stale-token"));
        QPointer<PCompleteEmailChangePage> complete = qobject_cast<PCompleteEmailChangePage *>(currentPage());
        QVERIFY(complete);
        QTRY_VERIFY(!complete->isProcessing());
        QVERIFY(!complete->hasSucceeded());

        router().go(routeOf(confirmations.at(0).toObject().value(QStringLiteral("link")).toString()));
        QCOMPARE(currentPage(), complete.data());
        QVERIFY(complete->isProcessing());
        QTRY_VERIFY(!complete->isProcessing());
        QVERIFY(complete->hasSucceeded());
        QCOMPARE(complete->frame()->title(), QStringLiteral("Your email address has been changed."));
        QVERIFY(fake().acceptsPassword(newEmail, QStringLiteral("secret-123")));
    }

    // A deletion link that failed, then the owner's real one: the page asks again and deletes
    // with the new token.
    void accountDeletionUsesTheNewestToken()
    {
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("linkdelete"));
        const QJsonObject session = fake().createOwner(email);
        const PFakeBackend::Reply reply = fake().function(
            QStringLiteral("account-request-account-deletion"), QJsonObject{{QStringLiteral("language"), QStringLiteral("en-US")}},
            session.value(QStringLiteral("access_token")).toString());
        QCOMPARE(reply.status, 200);
        const QString link = fake().lastMail(email, QStringLiteral("account_deletion")).value(QStringLiteral("link")).toString();

        go(QStringLiteral("/verify-delete-account?token=stale-token"));
        QPointer<PVerifyAccountDeletionPage> page = qobject_cast<PVerifyAccountDeletionPage *>(currentPage());
        QVERIFY(page);
        deleteButton(page)->click();
        QTRY_COMPARE(page->view(), PVerifyAccountDeletionPage::View::error);

        go(routeOf(link));
        QCOMPARE(currentPage(), page.data());
        QCOMPARE(page->view(), PVerifyAccountDeletionPage::View::confirm);
        QCOMPARE(deleteButton(page)->text(), QStringLiteral("Delete account"));
        deleteButton(page)->click();
        QTRY_COMPARE(page->view(), PVerifyAccountDeletionPage::View::deleted);
        QVERIFY(!fake().acceptsPassword(email, QStringLiteral("secret-123")));
    }

    // The same link again is no new link: a finished page stays as it is.
    void theSameLinkAgainChangesNothing()
    {
        go(QStringLiteral("/verify-delete-account?token=stale-token"));
        QPointer<PVerifyAccountDeletionPage> page = qobject_cast<PVerifyAccountDeletionPage *>(currentPage());
        QVERIFY(page);
        deleteButton(page)->click();
        QTRY_COMPARE(page->view(), PVerifyAccountDeletionPage::View::error);
        go(QStringLiteral("/verify-delete-account?token=stale-token&utm=mail"));
        QCOMPARE(currentPage(), page.data());
        QCOMPARE(page->view(), PVerifyAccountDeletionPage::View::error);
    }

private:
    PDeclarativeRouter &router() { return m_app->get().read(routerProvider)->router(); }
    QWidget *currentPage() { return router().currentPage(); }

    void go(const QString &location)
    {
        router().go(location);
        QCoreApplication::processEvents();
    }

    // The router location of an e-mailed link: its last path segment and its query.
    static QString routeOf(const QString &link)
    {
        const QUrl url(link);
        return QLatin1Char('/') + url.path().section(QLatin1Char('/'), -1) + QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    }

    static QString resetLink(const QString &tokenHash)
    {
        return QStringLiteral("/password-reset/update?type=recovery&token_hash=")
               + QString::fromLatin1(QUrl::toPercentEncoding(tokenHash));
    }

    QString recoveryToken(const QString &email)
    {
        const PFakeBackend::Reply reply =
            fake().call("POST", QStringLiteral("/auth/v1/recover"), QJsonObject{{QStringLiteral("email"), email}});
        if (reply.status != 200)
            return {};
        return fake().lastMail(email, QStringLiteral("recovery")).value(QStringLiteral("token_hash")).toString();
    }

    static QPushButton *deleteButton(QWidget *page)
    {
        return page->findChild<QPushButton *>(QStringLiteral("deleteAccountButton"));
    }

    PFakeBackend &fake() { return m_backend->fake(); }

    PTestLog m_log;
    std::optional<PTestBackend> m_backend;
    std::unique_ptr<PTestContainer> m_app;
    PTestWindow m_window;
};

P_TEST_MAIN(TestAccountPageLinks)
#include "test_account_page_links.moc"
