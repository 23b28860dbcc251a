#include "sections_test_support.h"

#include "app/app_config.h"
#include "app/features/settings/ui/sections/settings_account_actions_card.h"
#include "app/ui/widgets/confirm_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

Q_DECLARE_METATYPE(std::optional<QString>)

using namespace PAuthUiTest;
using namespace PSectionsTest;

class TestSettingsAccountActionsCard : public QObject
{
    Q_OBJECT

    QPushButton *button(const char *name) const { return m_card->findChild<QPushButton *>(QLatin1String(name)); }

    // A signed-in owner and the card with the owner's address.
    void start()
    {
        m_email = PDevServerLauncher::uniqueEmail(QStringLiteral("account"));
        m_backend.server->createOwner(m_email);
        QVERIFY(m_backend.signIn(m_email, QStringLiteral("secret-123")));
        m_backend.server->clearOutbox();
        m_container = makeContainer(m_backend, m_log, m_prefs);
        m_container->read(authNotifierProvider);
        m_card = std::make_unique<PSettingsAccountActionsCard>(*m_container, m_navigation);
        m_card->setState(m_email);
        m_card->resize(600, 600);
        m_card->show();
        QTest::qWait(0);
        m_log.entries.clear();
    }

    PConfirmDialog *confirmDialog() { return openDialog<PConfirmDialog>(m_card.get()); }

    QStringList dialogParagraphs(QDialog *dialog)
    {
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>(QStringLiteral("settingsConfirmMessage")))
            texts << label->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.start(m_log.logger, &error), qPrintable(error));
        m_prefs = PAuthTest::makePrefs(m_log.logger);
        m_launcher = registerUrlLauncher();
    }

    void init()
    {
        m_backend.signOut();
        m_log.entries.clear();
        m_navigation = RecordingNavigation();
        m_launcher->clear();
    }

    void cleanup()
    {
        m_card.reset();
        m_container.reset();
        PLocalizationScope::clear();
    }

    void cleanupTestCase()
    {
        m_backend.signOut();
        PAuthTest::disposeDataSource(m_backend.supabase);
        PPluginRegistry::instance().unregisterPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName));
    }

    void showsTheActions()
    {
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
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("settingsDeleteAccountDescription"))->text(),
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
        QCOMPARE(card.findChild<QPushButton *>(QStringLiteral("settingsChangeEmailButton"))->isEnabled(), enabled);
        QCOMPARE(card.findChild<QPushButton *>(QStringLiteral("settingsChangePasswordButton"))->isEnabled(), enabled);
        for (const char *name : {"settingsOpenWebPortalButton", "settingsLogoutButton", "settingsDeleteAccountButton"})
            QVERIFY2(card.findChild<QPushButton *>(QLatin1String(name))->isEnabled(), name);
        QTest::mouseClick(card.findChild<QPushButton *>(QStringLiteral("settingsChangeEmailButton")), Qt::LeftButton);
        QTest::qWait(0);
        QCOMPARE(openDialogCount<QDialog>(&card), enabled ? 1 : 0);
    }

    // The portal opens in the default browser through the URL plug-in.
    void opensTheWebPortal()
    {
        ProviderContainer container;
        PSettingsAccountActionsCard card(container, m_navigation);
        card.show();
        QSignalSpy launched(m_launcher.get(), &PFakeUrlLauncher::launchRequested);
        click(card.findChild<QPushButton *>(QStringLiteral("settingsOpenWebPortalButton")));
        QTRY_COMPARE(launched.size(), 1);
        QCOMPARE(m_launcher->launched(), QList<QUrl>{QUrl(QString::fromUtf8(ParlivoConfig::webPortalUrl))});
    }

    // No confirmation; the session ends and the page goes to the login.
    void logOutGoesToLogin()
    {
        start();
        click(button("settingsLogoutButton"));
        QTRY_COMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/login")});
        QCOMPARE(openDialogCount<QDialog>(m_card.get()), 0);
        QCOMPARE_STATE(m_container->read(authNotifierProvider), PAuthState::unauthenticated);
        QVERIFY(!m_backend.supabase->auth().currentSession());
        QVERIFY(toasts(m_log, QStringLiteral("error")).isEmpty());
    }

    // Confirmed: the first verification mail goes to the current address in the interface
    // language, and the toast names that address.
    void emailChangeSendsTheVerification()
    {
        PLocalizationScope::setLocale(PLocale::fromTag(QStringLiteral("de-DE")));
        start();
        click(button("settingsChangeEmailButton"));
        PConfirmDialog *dialog = confirmDialog();
        QVERIFY(dialog);
        QCOMPARE(dialogParagraphs(dialog).size(), 1);
        QVERIFY(dialogParagraphs(dialog).constFirst().contains(m_email));
        QVERIFY(!dialog->isDestructive());
        click(dialog->findChild<QPushButton *>(QStringLiteral("settingsChangeEmailSubmitButton")));
        QTRY_COMPARE(toasts(m_log, QStringLiteral("success")).size(), 1);
        QVERIFY(toasts(m_log, QStringLiteral("success")).constFirst().contains(m_email));
        const QJsonObject mail = m_backend.server->lastMail(m_email, QStringLiteral("email_change_request"));
        QVERIFY(!mail.isEmpty());
        QCOMPARE(mail.value(QStringLiteral("language")).toString(), QStringLiteral("de-DE"));
        QVERIFY(toasts(m_log, QStringLiteral("error")).isEmpty());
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
        QTRY_COMPARE(toasts(m_log, QStringLiteral("success")),
                     QStringList{QStringLiteral("Verification email sent to %1. Please check that inbox.").arg(m_email)});
        QCOMPARE(m_backend.server->lastMail(m_email, QStringLiteral("email_change_request"))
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
        click(dialog->findChild<QPushButton *>(QStringLiteral("settingsChangePasswordSubmitButton")));
        QTRY_COMPARE(toasts(m_log, QStringLiteral("success")),
                     QStringList{QStringLiteral("Password reset email sent. Please check your inbox.")});
        QVERIFY(!m_backend.server->lastMail(m_email, QStringLiteral("recovery")).isEmpty());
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
        QTRY_COMPARE(toasts(m_log, QStringLiteral("success")),
                     QStringList{QStringLiteral("Email sent. Please check your inbox and follow the link to complete "
                                                "account deletion.")});
        const QJsonObject mail = m_backend.server->lastMail(m_email, QStringLiteral("account_deletion"));
        QVERIFY(!mail.isEmpty());
        QCOMPARE(mail.value(QStringLiteral("language")).toString(), QStringLiteral("en-US"));
        QCOMPARE_STATE(m_container->read(authNotifierProvider), PAuthState::authenticated);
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
        click(m_card->findChild<QPushButton *>(button));
        PConfirmDialog *dialog = confirmDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
        click(dialog->cancelButton());
        QTRY_COMPARE(openDialogCount<QDialog>(m_card.get()), 0);
        QTest::qWait(100);
        QVERIFY(m_backend.server->outbox(m_email).isEmpty());
        QVERIFY(toasts(m_log, QStringLiteral("success")).isEmpty());
        QVERIFY(toasts(m_log, QStringLiteral("error")).isEmpty());
    }

    // The card gone before the answer: no toast, no navigation.
    void closedCardDoesNothingAfterTheAnswer()
    {
        start();
        click(button("settingsLogoutButton"));
        m_card.reset();
        QTRY_VERIFY(m_container->read(authNotifierProvider) == PAuthState::unauthenticated);
        QTest::qWait(50);
        QVERIFY(m_navigation.calls.isEmpty());
    }

    // Failures show the user text of the failure (here: no connection). Last: it stops the backend.
    void failuresShowTheirToast()
    {
        start();
        m_backend.server->stop();
        click(button("settingsDeleteAccountButton"));
        PConfirmDialog *dialog = confirmDialog();
        QVERIFY(dialog);
        click(dialog->confirmButton());
        QTRY_COMPARE(toasts(m_log, QStringLiteral("error")).size(), 1);
        QVERIFY(toasts(m_log, QStringLiteral("success")).isEmpty());

        click(button("settingsChangePasswordButton"));
        dialog = confirmDialog();
        QVERIFY(dialog);
        click(dialog->confirmButton());
        QTRY_COMPARE(toasts(m_log, QStringLiteral("error")).size(), 2);
        for (const QString &text : toasts(m_log, QStringLiteral("error")))
            QVERIFY2(!text.contains(QStringLiteral("Exception")), qPrintable(text));
    }

private:
    Backend m_backend;
    PAuthTest::LogCapture m_log;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::shared_ptr<PFakeUrlLauncher> m_launcher;
    RecordingNavigation m_navigation;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<PSettingsAccountActionsCard> m_card;
    QString m_email;
};

QTEST_MAIN(TestSettingsAccountActionsCard)
#include "test_settings_account_actions_card.moc"
