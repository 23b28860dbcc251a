#include "auth_page_fixture.h"

#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/email_verification_page.h"
#include "app/features/authentication/ui/register_page.h"
#include "app/utils/web_links.h"
#include "platform/plugins/plugin_registry.h"

#include "support/fake_url_launcher.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace PAuthUiTest;

class TestRegisterPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        // Mails to one address may follow each other at once.
        QVERIFY2(m_backend.start(m_log.logger, &error, {QStringLiteral("--mail-interval"), QStringLiteral("0")}),
                 qPrintable(error));
        m_prefs = PAuthTest::makePrefs(m_log.logger);
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PUrlLauncherPlugin::pluginName), m_launcher);
    }

    void init()
    {
        m_backend.signOut();
        m_launcher->clear();
        m_launcher->setResult(true);
        m_launcher->setError(nullptr);
        m_log.entries.clear();
        m_container = makeContainer(m_backend, m_log, m_prefs);
        m_subscription = m_container->listen(authNotifierProvider,
                                             [this](const PAuthState &state) { m_states << state; });
        m_navigation = RecordingNavigation();
        m_page = std::make_unique<PRegisterPage>(*m_container, m_navigation);
        m_page->resize(1280, 900);
        m_page->show();
        QTest::qWait(0);
        m_states.clear();
    }

    void cleanup()
    {
        m_verification.reset();
        m_page.reset();
        m_subscription.close();
        m_container.reset();
    }

    void cleanupTestCase()
    {
        m_backend.signOut();
        PAuthTest::disposeDataSource(m_backend.supabase);
    }

    void showsTheRegistrationTexts()
    {
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Create your account"));
        QCOMPARE(m_page->frame()->subtitle(),
                 QStringLiteral("Set up your owner workspace and start collecting guest feedback."));
        QCOMPARE(m_page->frame()->badge(), std::nullopt);
        QVERIFY(m_page->frame()->isBackButtonShown());
        QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("authHeroTitle"))->text().contains(
                     QStringLiteral("Launch a polished feedback workflow in minutes.")),
                 true);
        QCOMPARE(button("registerSubmitButton")->text(), QStringLiteral("Create Account"));
        QCOMPARE(checkBox("registerNewsletterCheckbox")->text(), QStringLiteral("Send me product updates by email"));
        QVERIFY(!checkBox("registerNewsletterCheckbox")->isChecked());
        QVERIFY(!checkBox("registerTermsCheckbox")->isChecked());
        const QString legal = m_page->findChild<QLabel *>(QStringLiteral("registerLegalText"))->text();
        QVERIFY(legal.contains(QStringLiteral("I accept the ")));
        QVERIFY(legal.contains(QStringLiteral("terms and conditions")));
        QVERIFY(legal.contains(QStringLiteral("privacy policy")));
    }

    // Sign-up that needs confirmation ends on the verification page with the address; the link of
    // the confirmation mail signs the owner in.
    void registersAndConfirmsThroughTheMail()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("register"));
        fill(QStringLiteral("  Anna Owner "), QStringLiteral(" ") + email + QStringLiteral(" "),
             QStringLiteral("secret-123"), QStringLiteral("secret-123"));
        checkBox("registerNewsletterCheckbox")->click();
        acceptTerms();
        QTest::mouseClick(button("registerSubmitButton"), Qt::LeftButton);

        const QString expected = QStringLiteral("go:/verify-email?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email));
        QTRY_COMPARE(m_navigation.calls, QStringList{expected});
        QCOMPARE(toasts(m_log, QStringLiteral("success")),
                 QStringList{QStringLiteral("Account created. Please verify your email to continue.")});
        QCOMPARE_STATE(m_container->read(authNotifierProvider), PAuthState::unauthenticated);

        const QJsonObject mail = m_backend.server->lastMail(email, QStringLiteral("confirmation"));
        QVERIFY2(!mail.isEmpty(), "no confirmation mail");

        // The verification page the router would build from that location.
        const QUrlQuery query(QUrl(expected.mid(3)));
        m_verification = std::make_unique<PEmailVerificationPage>(
            *m_container, m_navigation, query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded));
        m_verification->show();
        const QString message = m_verification->findChild<QLabel *>(QStringLiteral("emailVerificationMessage"))->text();
        QCOMPARE(message, QStringLiteral("We sent a verification link to %1. Open the message and confirm your address "
                                         "to continue.")
                              .arg(email));

        QVERIFY(m_backend.followAuthLink(mail.value(QStringLiteral("link")).toString()));
        QTRY_COMPARE(::toString(m_container->read(authNotifierProvider)), ::toString(PAuthState::authenticated));
        QCOMPARE(m_backend.supabase->currentUser()->email, email);
        QCOMPARE(m_backend.supabase->currentUser()->userMetadata.value(QStringLiteral("name")).toString(),
                 QStringLiteral("Anna Owner"));
        QCOMPARE(m_backend.supabase->currentUser()->userMetadata.value(QStringLiteral("newsletter_consent")).toBool(),
                 true);
    }

    void termsMustBeAccepted()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("terms"));
        fill(QStringLiteral("Anna"), email, QStringLiteral("secret-123"), QStringLiteral("secret-123"));
        QTest::mouseClick(button("registerSubmitButton"), Qt::LeftButton);
        QCOMPARE(toasts(m_log, QStringLiteral("info")),
                 QStringList{QStringLiteral("Please accept the terms and conditions to continue.")});
        QVERIFY(!m_states.contains(PAuthState::loading));
        QTest::qWait(50);
        QVERIFY(m_backend.server->outbox(email).isEmpty());
    }

    void validatesOnSubmit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QStringList>("errors"); // name, e-mail, password, confirmation
        QTest::newRow("empty") << "" << "" << "" << ""
                               << QStringList{"Enter your name", "Enter your email", "Enter a password", ""};
        QTest::newRow("blank name") << "   " << "a@b" << "secret" << "secret"
                                    << QStringList{"Enter your name", "", "", ""};
        QTest::newRow("no at sign") << "Anna" << "anna.example.com" << "secret" << "secret"
                                    << QStringList{"", "Enter a valid email", "", ""};
        QTest::newRow("five characters") << "Anna" << "a@b" << "abcde" << "abcde"
                                         << QStringList{"", "", "Password must be at least 6 characters", ""};
        QTest::newRow("trailing space counts") << "Anna" << "a@b" << "abcde " << "abcde "
                                               << QStringList{"", "", "", ""};
        QTest::newRow("mismatch") << "Anna" << "a@b" << "secret-1" << "secret-2"
                                  << QStringList{"", "", "", "Passwords do not match"};
    }

    void validatesOnSubmit()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QStringList, errors);
        fill(name, email, password, confirmation);
        // Terms unticked: a valid form stops at the terms, an invalid one at the fields.
        QTest::mouseClick(button("registerSubmitButton"), Qt::LeftButton);
        const char *fields[] = {"registerNameFieldError", "registerEmailFieldError", "registerPasswordFieldError",
                                "registerConfirmPasswordFieldError"};
        for (int i = 0; i < 4; ++i) {
            auto *error = m_page->findChild<QLabel *>(QString::fromLatin1(fields[i]));
            QCOMPARE(error->isVisibleTo(m_page.get()) ? error->text() : QString(), errors.at(i));
        }
        const bool valid = errors.join(QString()).isEmpty();
        QCOMPARE(toasts(m_log, QStringLiteral("info")).size(), valid ? 1 : 0);
        QVERIFY(!m_states.contains(PAuthState::loading));
    }

    void existingAccountShowsTheText()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("existing"));
        m_backend.server->createOwner(email);
        fill(QStringLiteral("Anna"), email, QStringLiteral("secret-123"), QStringLiteral("secret-123"));
        acceptTerms();
        QTest::mouseClick(button("registerSubmitButton"), Qt::LeftButton);
        QTRY_COMPARE(toasts(m_log, QStringLiteral("error")).size(), 1);
        QCOMPARE(toasts(m_log, QStringLiteral("error")).constFirst(),
                 QStringLiteral("An account with this email already exists."));
        QVERIFY(m_navigation.calls.isEmpty());
    }

    // "I accept the " and " and " tick the box; the links open their pages and leave it alone.
    void legalSentence()
    {
        QLabel *legal = m_page->findChild<QLabel *>(QStringLiteral("registerLegalText"));
        QCheckBox *terms = checkBox("registerTermsCheckbox");
        Q_EMIT legal->linkActivated(QStringLiteral("accept"));
        QVERIFY(terms->isChecked());
        Q_EMIT legal->linkActivated(QStringLiteral("accept"));
        QVERIFY(!terms->isChecked());

        Q_EMIT legal->linkActivated(QStringLiteral("terms"));
        QTRY_COMPARE(m_launcher->launched().size(), 1);
        const QUrl termsUrl = PTaskSettle::settle(getTermsAndConditionsURL(PLocale(u"en", u"US"))).value.value();
        QCOMPARE(m_launcher->launched().constFirst(), termsUrl);
        Q_EMIT legal->linkActivated(QStringLiteral("privacy"));
        QTRY_COMPARE(m_launcher->launched().size(), 2);
        const QUrl privacyUrl = PTaskSettle::settle(getPrivacyPolicyURL(PLocale(u"en", u"US"))).value.value();
        QCOMPARE(m_launcher->launched().at(1), privacyUrl);
        QVERIFY(!terms->isChecked());
        QVERIFY(toasts(m_log, QStringLiteral("error")).isEmpty());
    }

    void legalLinkThatDoesNotOpen()
    {
        m_launcher->setResult(false);
        Q_EMIT m_page->findChild<QLabel *>(QStringLiteral("registerLegalText"))->linkActivated(QStringLiteral("terms"));
        QTRY_COMPARE(toasts(m_log, QStringLiteral("error")),
                     QStringList{QStringLiteral("We could not open that link right now.")});
    }

    void backAndLoginLink()
    {
        m_page->frame()->backButton()->click();
        QCOMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/login")});
        m_navigation.depth = 1;
        button("registerLoginButton")->click();
        QCOMPARE(m_navigation.calls, (QStringList{QStringLiteral("go:/login"), QStringLiteral("pop")}));
    }

    // ---- the verification page

    void verificationWithoutAddress()
    {
        m_verification = std::make_unique<PEmailVerificationPage>(*m_container, m_navigation, QStringLiteral("   "));
        m_verification->show();
        QCOMPARE(m_verification->frame()->title(), QStringLiteral("Check your email"));
        QCOMPARE(m_verification->frame()->badge(), std::optional<QString>(QStringLiteral("Verification required")));
        QCOMPARE(m_verification->findChild<QLabel *>(QStringLiteral("emailVerificationMessage"))->text(),
                 QStringLiteral("We sent a verification link to your email address. Open the message and confirm "
                                "your address to continue."));
        m_verification->findChild<QPushButton *>(QStringLiteral("emailVerificationResendButton"))->click();
        QCOMPARE(toasts(m_log, QStringLiteral("error")),
                 QStringList{QStringLiteral("We could not determine which email address to resend to. Please go back "
                                            "and sign up again.")});
    }

    void verificationResendsTheMail()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("resend"));
        const auto signUp = PTaskSettle::settle(m_backend.supabase->auth().signUp(email, QStringLiteral("secret-123")));
        QVERIFY(!signUp.error);
        QCOMPARE(m_backend.server->outbox(email, QStringLiteral("confirmation")).size(), 1);
        m_verification = std::make_unique<PEmailVerificationPage>(*m_container, m_navigation, email);
        m_verification->show();
        auto *resend = m_verification->findChild<QPushButton *>(QStringLiteral("emailVerificationResendButton"));
        resend->click();
        QTRY_COMPARE(toasts(m_log, QStringLiteral("success")), QStringList{QStringLiteral("Verification email resent.")});
        const QJsonArray mails = m_backend.server->outbox(email, QStringLiteral("confirmation"));
        QCOMPARE(mails.size(), 2);
        QCOMPARE(QUrl(mails.at(1).toObject().value(QStringLiteral("redirect_to")).toString()).path(),
                 QStringLiteral("/verify-email"));
        QVERIFY(resend->isEnabled());
    }

    // A failed resend is reported under the page's context and shown as a toast.
    void verificationResendFailure()
    {
        m_verification = std::make_unique<PEmailVerificationPage>(*m_container, m_navigation,
                                                                  QStringLiteral("not-an-address"));
        m_verification->show();
        m_verification->findChild<QPushButton *>(QStringLiteral("emailVerificationResendButton"))->click();
        QTRY_COMPARE(toasts(m_log, QStringLiteral("error")).size(), 1);
        QVERIFY(m_log.contains(ParlivoLogger::Level::Error, QStringLiteral("EmailVerificationPage.resend failed")));
        QVERIFY(toasts(m_log, QStringLiteral("success")).isEmpty());
    }

    void verificationBackSignsOut()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("back"));
        m_backend.server->createOwner(email);
        QVERIFY(m_backend.signIn(email, QStringLiteral("secret-123")));
        QTRY_COMPARE(::toString(m_container->read(authNotifierProvider)), ::toString(PAuthState::authenticated));
        m_verification = std::make_unique<PEmailVerificationPage>(*m_container, m_navigation, email);
        m_verification->show();
        m_verification->findChild<QPushButton *>(QStringLiteral("emailVerificationBackButton"))->click();
        QTRY_COMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/login")});
        QVERIFY(!m_backend.supabase->currentUser());
        QTRY_COMPARE(::toString(m_container->read(authNotifierProvider)), ::toString(PAuthState::unauthenticated));
    }

private:
    void fill(const QString &name, const QString &email, const QString &password, const QString &confirmation)
    {
        typeInto(m_page.get(), QStringLiteral("registerNameField"), name);
        typeInto(m_page.get(), QStringLiteral("registerEmailField"), email);
        typeInto(m_page.get(), QStringLiteral("registerPasswordField"), password);
        typeInto(m_page.get(), QStringLiteral("registerConfirmPasswordField"), confirmation);
    }
    void acceptTerms()
    {
        Q_EMIT m_page->findChild<QLabel *>(QStringLiteral("registerLegalText"))->linkActivated(QStringLiteral("accept"));
        QVERIFY(checkBox("registerTermsCheckbox")->isChecked());
    }
    QAbstractButton *button(const char *name) const
    {
        auto *found = m_page->findChild<QAbstractButton *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no button %s", name);
        return found;
    }
    QCheckBox *checkBox(const char *name) const
    {
        auto *found = m_page->findChild<QCheckBox *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no check box %s", name);
        return found;
    }

    PAuthTest::LogCapture m_log;
    Backend m_backend;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::shared_ptr<PFakeUrlLauncher> m_launcher = std::make_shared<PFakeUrlLauncher>();
    std::unique_ptr<ProviderContainer> m_container;
    ProviderSubscription m_subscription;
    QList<PAuthState> m_states;
    RecordingNavigation m_navigation;
    std::unique_ptr<PRegisterPage> m_page;
    std::unique_ptr<PEmailVerificationPage> m_verification;
};

QTEST_MAIN(TestRegisterPage)
#include "test_register_page.moc"
