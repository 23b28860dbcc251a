#include "auth_page_fixture.h"

#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/features/authentication/ui/login_page.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace PAuthUiTest;

class TestLoginPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.start(m_log.logger, &error), qPrintable(error));
        m_prefs = PAuthTest::makePrefs(m_log.logger);
    }

    void init()
    {
        m_backend.signOut();
        // One log for the executable: work of an earlier test that is still finishing may log.
        m_log.entries.clear();
        m_container = makeContainer(m_backend, m_log, m_prefs);
        m_states.clear();
        m_subscription = m_container->listen(authNotifierProvider,
                                             [this](const PAuthState &state) { m_states << state; });
        m_navigation = RecordingNavigation();
        m_page = std::make_unique<PLoginPage>(*m_container, m_navigation);
        m_page->resize(1280, 900);
        m_page->show();
        // The auth event stream replays its latest event to the new notifier on the next turn.
        QTest::qWait(0);
        m_states.clear();
    }

    void cleanup()
    {
        m_page.reset();
        m_subscription.close();
        m_container.reset();
    }

    void cleanupTestCase()
    {
        m_backend.signOut();
        PAuthTest::disposeDataSource(m_backend.supabase);
    }

    void showsTheSignInTexts()
    {
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Welcome back"));
        QCOMPARE(m_page->frame()->subtitle(), QStringLiteral("Sign in to manage guest feedback and restaurant operations."));
        QCOMPARE(m_page->frame()->badge(), std::optional<QString>(QStringLiteral("Owner Dashboard")));
        QVERIFY(!m_page->frame()->isBackButtonShown());
        QCOMPARE(button("loginSubmitButton")->text(), QStringLiteral("Login"));
        QCOMPARE(button("loginForgotPasswordButton")->text(), QStringLiteral("Forgot password"));
        QCOMPARE(button("loginRegisterButton")->text(), QStringLiteral("Register"));
        QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("loginNoAccountText"))->text(),
                 QStringLiteral("Don't have an account? "));
    }

    // The address is sent trimmed, the password as typed; success goes to "/".
    void signsInWithTrimmedAddress()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("login"));
        m_backend.server->createOwner(email, QStringLiteral(" pass word "));
        typeInto(m_page.get(), QStringLiteral("loginEmailField"), QStringLiteral("  ") + email + QStringLiteral("  "));
        typeInto(m_page.get(), QStringLiteral("loginPasswordField"), QStringLiteral(" pass word "));
        QTest::keyClick(edit("loginPasswordField"), Qt::Key_Return);
        QTRY_COMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/")});
        QCOMPARE_STATE(m_container->read(authNotifierProvider), PAuthState::authenticated);
        QCOMPARE(m_backend.supabase->currentUser()->email, email);
        QVERIFY(toasts(m_log, QStringLiteral("error")).isEmpty());
    }

    void wrongPasswordShowsTheText()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("wrong"));
        m_backend.server->createOwner(email, QStringLiteral("secret-123"));
        typeInto(m_page.get(), QStringLiteral("loginEmailField"), email);
        typeInto(m_page.get(), QStringLiteral("loginPasswordField"), QStringLiteral("secret-124"));
        QTest::mouseClick(button("loginSubmitButton"), Qt::LeftButton);
        QTRY_COMPARE(toasts(m_log, QStringLiteral("error")),
                     QStringList{QStringLiteral("Your email or password is incorrect.")});
        QVERIFY(m_navigation.calls.isEmpty());
        QCOMPARE_STATE(m_container->read(authNotifierProvider), PAuthState::unauthenticated);
        // The password never reaches the log.
        QVERIFY(!m_log.mentions(QStringLiteral("secret-124")));
        // The page is usable again.
        QTRY_VERIFY(button("loginSubmitButton")->isEnabled());
    }

    void validatesOnSubmit_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("empty") << "" << "" << "Enter your email" << "Enter your password";
        QTest::newRow("blank address") << "   " << "x" << "Enter your email" << "";
        QTest::newRow("no at sign") << "owner.example.com" << "secret" << "Enter a valid email" << "";
        QTest::newRow("blank password counts") << "a@b" << " " << "" << "";
    }

    void validatesOnSubmit()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        typeInto(m_page.get(), QStringLiteral("loginEmailField"), email);
        typeInto(m_page.get(), QStringLiteral("loginPasswordField"), password);
        // Nothing is checked while typing.
        QVERIFY(label("loginEmailFieldError")->isHidden());
        QTest::mouseClick(button("loginSubmitButton"), Qt::LeftButton);
        QCOMPARE(label("loginEmailFieldError")->isVisibleTo(m_page.get()), !emailError.isEmpty());
        QCOMPARE(label("loginEmailFieldError")->text(), emailError);
        QCOMPARE(label("loginPasswordFieldError")->isVisibleTo(m_page.get()), !passwordError.isEmpty());
        QCOMPARE(label("loginPasswordFieldError")->text(), passwordError);
        const bool valid = emailError.isEmpty() && passwordError.isEmpty();
        // An invalid form sends nothing: the state never passes through loading.
        QCOMPARE(m_states.contains(PAuthState::loading), valid);
        if (valid)
            QTRY_VERIFY(!toasts(m_log, QStringLiteral("error")).isEmpty());
    }

    // While the sign-in runs the main button and the links are disabled, and a second Enter
    // sends nothing.
    void busyWhileSigningIn()
    {
        const QString email = PDevServerLauncher::uniqueEmail(QStringLiteral("busy"));
        m_backend.server->createOwner(email);
        typeInto(m_page.get(), QStringLiteral("loginEmailField"), email);
        typeInto(m_page.get(), QStringLiteral("loginPasswordField"), QStringLiteral("secret-123"));
        QTest::keyClick(edit("loginPasswordField"), Qt::Key_Return);
        QTest::keyClick(edit("loginPasswordField"), Qt::Key_Return);
        QCOMPARE_STATE(m_container->read(authNotifierProvider), PAuthState::loading);
        // The page follows the state on the next turn of the event loop; posted events only, so
        // that the answer of the backend cannot arrive first.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!button("loginSubmitButton")->isEnabled());
        auto *submit = m_page->findChild<PBusyButton *>(QStringLiteral("loginSubmitButton"));
        QVERIFY(submit->isBusy());
        QVERIFY(submit->text().isEmpty());
        QVERIFY(!button("loginForgotPasswordButton")->isEnabled());
        QVERIFY(!button("loginRegisterButton")->isEnabled());
        // The fields stay usable.
        QVERIFY(edit("loginEmailField")->isEnabled());
        QTRY_COMPARE(m_navigation.calls, QStringList{QStringLiteral("go:/")});
        QCOMPARE(m_states.count(PAuthState::loading), 1);
    }

    // Enter in the e-mail field moves on to the password field and submits nothing.
    void enterInEmailFieldMovesOn()
    {
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        typeInto(m_page.get(), QStringLiteral("loginEmailField"), QStringLiteral("owner@example.com"));
        QTest::keyClick(edit("loginEmailField"), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit("loginPasswordField")));
        QVERIFY(label("loginPasswordFieldError")->isHidden());
        QVERIFY(!m_states.contains(PAuthState::loading));
    }

    void linksNavigate()
    {
        QTest::mouseClick(button("loginForgotPasswordButton"), Qt::LeftButton);
        QTest::mouseClick(button("loginRegisterButton"), Qt::LeftButton);
        QCOMPARE(m_navigation.calls,
                 (QStringList{QStringLiteral("push:/password-reset"), QStringLiteral("push:/register")}));
    }

    void passwordIsHiddenUntilTheEyeIsPressed()
    {
        QLineEdit *password = edit("loginPasswordField");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        auto *eye = m_page->findChild<QAction *>(QStringLiteral("loginPasswordFieldVisibility"));
        QVERIFY(eye);
        eye->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        eye->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(edit("loginEmailField")->echoMode(), QLineEdit::Normal);
    }

private:
    QAbstractButton *button(const char *name) const
    {
        auto *found = m_page->findChild<QAbstractButton *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no button %s", name);
        return found;
    }
    QLineEdit *edit(const char *name) const
    {
        auto *found = m_page->findChild<QLineEdit *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no field %s", name);
        return found;
    }
    QLabel *label(const char *name) const
    {
        auto *found = m_page->findChild<QLabel *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no label %s", name);
        return found;
    }

    PAuthTest::LogCapture m_log;
    Backend m_backend;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    std::unique_ptr<ProviderContainer> m_container;
    ProviderSubscription m_subscription;
    QList<PAuthState> m_states;
    RecordingNavigation m_navigation;
    std::unique_ptr<PLoginPage> m_page;
};

QTEST_MAIN(TestLoginPage)
#include "test_login_page.moc"
