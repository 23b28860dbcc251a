/*
 * Tests the Account card against the shared fake backend of the section test support. Tests that
 * check only texts, button enabling or the portal link build a card over a bare ProviderContainer.
 * The other tests call start(), which creates and signs in a unique owner, opens a fresh container
 * and shows m_card with that address. The card's buttons open a PConfirmDialog, found with
 * openDialog. Outcomes are read from the recorded toasts, the fake's mails, the auth provider and
 * the navigation calls. init() resets the backend, the navigation record and the launcher's record
 * for each test; cleanup() destroys the card before closing the world.
 */
#include "sections_test_support.h"

#include "app/app_config.h"
#include "app/features/settings/ui/sections/settings_account_actions_card.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "support/test_main.h"
#include "support/test_metatypes.h"
#include "support/test_wait.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace PSectionsTest;

class TestSettingsAccountActionsCard : public QObject
{
    Q_OBJECT

    QPushButton *button(const char *name, std::source_location where = std::source_location::current()) const
    {
        // The default argument captures the call site inside the test, and that location, not this
        // helper's, is passed on to findRequired.
        return findRequired<QPushButton>(m_card.get(), name, where);
    }

    // A signed-in owner and the card with the owner's address.
    void start()
    {
        // Each call makes a fresh address, so the owner created here is distinct from those made
        // by earlier tests on the same backend.
        m_email = PFakeBackend::uniqueEmail(QStringLiteral("account"));
        m_fx.fake().createOwner(m_email);
        QVERIFY(m_fx.backend->signIn(m_email));
        // The outbox is cleared after sign-in, so the later outbox and lastMail checks see only
        // mail that the card caused.
        m_fx.fake().clearOutbox();
        m_fx.open();
        m_fx.world.container().read(authNotifierProvider);
        m_card = std::make_unique<PSettingsAccountActionsCard>(m_fx.world.container(), m_navigation);
        m_card->setState(m_email);
        m_card->resize(600, 600);
        m_card->show();
        PTestWait::settleEvents(); // the auth event stream replays its latest event on the next turn
        // The log is cleared after the replayed auth event has been handled, which drops the
        // entries written during sign-in and start-up.
        m_fx.log.clear();
    }

    // openDialog waits up to 2000 ms and gives nullptr if no dialog appears, so every caller
    // QVERIFYs the result.
    PConfirmDialog *confirmDialog() { return openDialog<PConfirmDialog>(m_card.get()); }

    QStringList dialogParagraphs(QDialog *dialog)
    {
        QStringList texts;
        // Only labels named confirmDialogMessage are collected, one per paragraph, so the title
        // and the buttons are left out.
        for (QLabel *label : dialog->findChildren<QLabel *>(QStringLiteral("confirmDialogMessage")))
            texts << label->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        m_fx.initTestCase();
        // The launcher is registered once for the executable and unregistered in cleanupTestCase;
        // init() only clears its record of launches.
        m_launcher = registerUrlLauncher();
    }

    void init()
    {
        m_fx.init();
        m_navigation = PRecordingNavigation();
        m_launcher->clear();
    }

    void cleanup()
    {
        // m_card was built over the world's container, so it is destroyed before close() resets
        // that container.
        m_card.reset();
        m_fx.world.close();
        // Clearing the scope undoes the de-DE locale that emailChangeSendsTheVerification sets, so
        // later tests get their default texts.
        PLocalizationScope::clear();
    }

    void cleanupTestCase()
    {
        m_fx.cleanupTestCase();
        PPluginRegistry::instance().unregisterPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName));
    }

    void showsTheActions()
    {
        // A bare container with no session is enough here, because this test only reads the texts
        // built by the constructor.
        ProviderContainer container;
        PSettingsAccountActionsCard card(container, m_navigation);
        QCOMPARE(card.title(), QStringLiteral("Account"));
        QCOMPARE(card.subtitle(), std::nullopt);
        const std::pair<const char *, const char *> buttons[] = {
            {"settingsOpenWebPortalButton", "Open web portal"},
            {"settingsChangeEmailButton", "Change email address"},
            {"settingsChangePasswordButton", "Change password"},
            {"settingsLogoutButton", "Log out"},
            {"settingsDeleteAccountButton", "Delete account"},
        };
        for (const auto &[name, text] : buttons)
            QCOMPARE(card.findChild<QPushButton *>(QLatin1String(name))->text(), QLatin1String(text));
        QCOMPARE(findRequired<QLabel>(&card, "settingsDeleteAccountDescription")->text(),
                 QStringLiteral("Delete your account and all your Parlivo data."));
    }

    // Change e-mail and change password need an address; the other buttons never do.
    void addressEnablesTheChangeButtons_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral("   ")) << false;
        QTest::newRow("present") << std::optional<QString>(QStringLiteral(" owner@example.com ")) << true;
    }

    void addressEnablesTheChangeButtons()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(bool, enabled);
        ProviderContainer container;
        PSettingsAccountActionsCard card(container, m_navigation);
        card.setState(email);
        card.show();
        QCOMPARE(findRequired<QPushButton>(&card, "settingsChangeEmailButton")->isEnabled(), enabled);
        QCOMPARE(findRequired<QPushButton>(&card, "settingsChangePasswordButton")->isEnabled(), enabled);
        for (const char *name : {"settingsOpenWebPortalButton", "settingsLogoutButton", "settingsDeleteAccountButton"})
            QVERIFY2(card.findChild<QPushButton *>(QLatin1String(name))->isEnabled(), name);
        // The click happens in both cases. A disabled button opens no dialog, and an enabled one
        // opens exactly one, even over this container with no session.
        QTest::mouseClick(findRequired<QPushButton>(&card, "settingsChangeEmailButton"), Qt::LeftButton);
        PTestWait::settleEvents();
        QCOMPARE(openDialogCount<QDialog>(&card), enabled ? 1 : 0);
    }

    // The portal opens in the default browser through the URL plug-in.
    void opensTheWebPortal()
    {
        ProviderContainer container;
        PSettingsAccountActionsCard card(container, m_navigation);
        card.show();
        QSignalSpy launched(m_launcher.get(), &PFakeUrlLauncher::launchRequested);
        click(findRequired<QPushButton>(&card, "settingsOpenWebPortalButton"));
        // QTRY_COMPARE waits because the launch request may arrive after the click returns, and
        // exactly one request must come.
        QTRY_COMPARE(launched.size(), 1);
        // The expected URL is the configured web-portal constant, decoded as UTF-8, and it must be
        // the only URL launched.
        QCOMPARE(m_launcher->launched(), QList<QUrl>{QUrl(QString::fromUtf8(ParlivoConfig::webPortalUrl))});
    }

    // No confirmation; the session ends and the page goes to the login.
    void logOutGoesToLogin()
    {
        start();
        click(button("settingsLogoutButton"));
        // The only navigation call goes to /login and no dialog was opened. The test checks both
        // the auth provider's state and the client's session, so the log-out must have reached
        // both.
        QTRY_COMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/login")});
        QCOMPARE(openDialogCount<QDialog>(m_card.get()), 0);
        QCOMPARE_STATE(m_fx.world.container().read(authNotifierProvider), PAuthState::unauthenticated);
        QVERIFY(!m_fx.backend->supabase()->auth().currentSession());
        QVERIFY(m_fx.toasts().errors().isEmpty());
    }

    // Confirmed: the first verification mail goes to the current address in the interface
    // language, and the toast names that address.
    void emailChangeSendsTheVerification()
    {
        // The locale is set before start(), so the request goes out while de-DE is in scope and
        // the mail's language must be de-DE. The test below sets no locale and expects en-US.
        PLocalizationScope::setLocale(PLocale::fromTag(QStringLiteral("de-DE")));
        start();
        click(button("settingsChangeEmailButton"));
        PConfirmDialog *dialog = confirmDialog();
        QVERIFY(dialog);
        QCOMPARE(dialogParagraphs(dialog).size(), 1);
        QVERIFY(dialogParagraphs(dialog).constFirst().contains(m_email));
        QVERIFY(!dialog->isDestructive());
        click(findRequired<QPushButton>(dialog, "settingsChangeEmailSubmitButton"));
        QTRY_COMPARE(m_fx.toasts().successes().size(), 1);
        QVERIFY(m_fx.toasts().successes().constFirst().contains(m_email));
        // lastMail filters by address and by mail type. An empty object means no such mail was
        // sent.
        const QJsonObject mail = m_fx.fake().lastMail(m_email, QStringLiteral("email_change_request"));
        QVERIFY(!mail.isEmpty());
        QCOMPARE(mail.value(QStringLiteral("language")).toString(), QStringLiteral("de-DE"));
        QVERIFY(m_fx.toasts().errors().isEmpty());
    }

    void emailChangeSuccessToastInEnglish()
    {
        start();
        click(button("settingsChangeEmailButton"));
        PConfirmDialog *dialog = confirmDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Change email address"));
        QCOMPARE(dialogParagraphs(dialog),
                 QStringList{QStringLiteral("We will send a verification link to %1. Open that inbox first; then you "
                                            "can enter your new email address.")
                                 .arg(m_email)});
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Send verification email"));
        click(dialog->confirmButton());
        // The success toast quotes the signed-in address in its fixed English text.
        QTRY_COMPARE(m_fx.toasts().successes(),
                     QStringList{QStringLiteral("Verification email sent to %1. Please check that inbox.").arg(m_email)});
        QCOMPARE(m_fx.fake().lastMail(m_email, QStringLiteral("email_change_request"))
                     .value(QStringLiteral("language")).toString(),
                 QStringLiteral("en-US"));
    }

    void passwordChangeSendsTheResetLink()
    {
        start();
        click(button("settingsChangePasswordButton"));
        PConfirmDialog *dialog = confirmDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Change password"));
        QCOMPARE(dialogParagraphs(dialog),
                 QStringList{QStringLiteral("We will send a secure password reset link to %1. Follow that link to "
                                            "choose a new password.")
                                 .arg(m_email)});
        click(findRequired<QPushButton>(dialog, "settingsChangePasswordSubmitButton"));
        QTRY_COMPARE(m_fx.toasts().successes(),
                     QStringList{QStringLiteral("Password reset email sent. Please check your inbox.")});
        // The password change is checked by the presence of a recovery mail to the owner.
        QVERIFY(!m_fx.fake().lastMail(m_email, QStringLiteral("recovery")).isEmpty());
    }

    // Confirmed: the deletion mail is requested; the user stays signed in.
    void deleteAccountRequestsTheDeletionMail()
    {
        start();
        click(button("settingsDeleteAccountButton"));
        PConfirmDialog *dialog = confirmDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Delete account"));
        QCOMPARE(dialogParagraphs(dialog),
                 (QStringList{QStringLiteral("Are you sure you want to delete your account? This action cannot be undone."),
                              QStringLiteral("For security reasons, we will send a confirmation email with a link to "
                                             "complete the account deletion.")}));
        QVERIFY(dialog->isDestructive());
        QCOMPARE(dialog->confirmButton()->objectName(), QStringLiteral("settingsDeleteAccountSubmitButton"));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Delete account"));
        click(dialog->confirmButton());
        QTRY_COMPARE(m_fx.toasts().successes(),
                     QStringList{QStringLiteral("Email sent. Please check your inbox and follow the link to complete "
                                                "account deletion.")});
        const QJsonObject mail = m_fx.fake().lastMail(m_email, QStringLiteral("account_deletion"));
        QVERIFY(!mail.isEmpty());
        QCOMPARE(mail.value(QStringLiteral("language")).toString(), QStringLiteral("en-US"));
        // Unlike log-out, the deletion request leaves the owner authenticated.
        QCOMPARE_STATE(m_fx.world.container().read(authNotifierProvider), PAuthState::authenticated);
    }

    // Cancel in any of the three dialogs sends nothing.
    void cancelSendsNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("e-mail change") << "settingsChangeEmailButton";
        QTest::newRow("password change") << "settingsChangePasswordButton";
        QTest::newRow("account deletion") << "settingsDeleteAccountButton";
    }

    void cancelSendsNothing()
    {
        QFETCH(QString, button);
        start();
        // The button name comes from the data row as a QString. click() fails the test if
        // findChild finds no such button.
        click(m_card->findChild<QPushButton *>(button));
        PConfirmDialog *dialog = confirmDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
        click(dialog->cancelButton());
        // The dialog must close before the fixed wait starts, so the outbox and toasts are checked
        // after the dialog is gone.
        QTRY_COMPARE(openDialogCount<QDialog>(m_card.get()), 0);
        QTest::qWait(100); // a fixed wait: nothing is sent or said in it
        QVERIFY(m_fx.fake().outbox(m_email).isEmpty());
        QVERIFY(m_fx.toasts().successes().isEmpty());
        QVERIFY(m_fx.toasts().errors().isEmpty());
    }

    // The card gone before the answer: no toast, no navigation.
    void closedCardDoesNothingAfterTheAnswer()
    {
        start();
        click(button("settingsLogoutButton"));
        // The card is destroyed right after the click, before the log-out finishes. The auth state
        // still becomes unauthenticated, yet no navigation call may be recorded.
        m_card.reset();
        QTRY_VERIFY(m_fx.world.container().read(authNotifierProvider) == PAuthState::unauthenticated);
        QTest::qWait(50); // a fixed wait: the gone card navigates nowhere in it
        QVERIFY(m_navigation.calls.isEmpty());
    }

    // Failures show the user text of the failure (here: no connection).
    void failuresShowTheirToast()
    {
        start();
        // The fake goes offline before the first dialog, so both the deletion request and the
        // later password request fail.
        m_fx.fake().goOffline();
        click(button("settingsDeleteAccountButton"));
        PConfirmDialog *dialog = confirmDialog();
        QVERIFY(dialog);
        click(dialog->confirmButton());
        QTRY_COMPARE(m_fx.toasts().errors().size(), 1);
        QVERIFY(m_fx.toasts().successes().isEmpty());

        click(button("settingsChangePasswordButton"));
        dialog = confirmDialog();
        QVERIFY(dialog);
        click(dialog->confirmButton());
        // The second failure adds a second error toast. No error text may contain "Exception", so
        // each toast must show user text, not an exception's name.
        QTRY_COMPARE(m_fx.toasts().errors().size(), 2);
        for (const QString &text : m_fx.toasts().errors())
            QVERIFY2(!text.contains(QStringLiteral("Exception")), qPrintable(text));
    }

private:
    // m_fx holds the backend for the whole executable and the world of the current test. m_card
    // stays null in tests that never call start().
    PSectionsTest::Fixture m_fx;
    std::shared_ptr<PFakeUrlLauncher> m_launcher;
    PRecordingNavigation m_navigation;
    std::unique_ptr<PSettingsAccountActionsCard> m_card;
    QString m_email;
};

P_TEST_MAIN(TestSettingsAccountActionsCard)
#include "test_settings_account_actions_card.moc"
