/*
 * Drives the login page as a user would, against a fixture that supplies a provider container, a
 * fake backend, a recording navigation, an error list and a log. Each test gets a fresh page built
 * in init after a listener on the auth notifier is attached, so every state the sign-in passes
 * through lands in m_states. The replayed start-up state is dropped before the test runs. Tests
 * type into fields, click or press keys, then check navigation calls, auth state, the requests the
 * fake backend received, and the widgets' texts, enabled states and focus.
 */
#include "auth_page_fixture.h"

#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/authentication/ui/busy_button.h"
#include "app/features/authentication/ui/login_page.h"
#include "app/ui/locale/localization_scope.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

using namespace PAuthUiTest;

class TestLoginPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_fx.initTestCase(); }

    void init()
    {
        m_fx.init();
        m_states.clear();
        // Attached before the page exists so that no state the page causes is missed; tests read
        // m_states to tell whether a submit ever reached loading.
        m_subscription = m_fx.container().listen(authNotifierProvider, [this](const PAuthState &state) { m_states << state; });
        m_page = std::make_unique<PLoginPage>(m_fx.container(), m_fx.navigation);
        // Shown at a fixed size because the visibility and focus checks only hold for a shown
        // widget.
        m_page->resize(1280, 900);
        m_page->show();
        // The auth event stream replays its latest event to the new notifier on the next turn.
        PTestWait::settleEvents();
        // Cleared after settling so only states caused by the test itself are counted.
        m_states.clear();
    }

    void cleanup()
    {
        // The page is destroyed first, then the listener is closed, and the fixture is cleaned up
        // last, since the page was built from the fixture's container.
        m_page.reset();
        m_subscription.close();
        m_fx.cleanup();
    }

    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    void showsTheSignInTexts()
    {
        // These are the English texts; the locale test restores en-US when it ends, so the order
        // of tests does not matter.
        QCOMPARE(m_page->frame()->title(), QStringLiteral("Welcome back"));
        QCOMPARE(m_page->frame()->subtitle(), QStringLiteral("Sign in to manage guest feedback and restaurant operations."));
        QCOMPARE(m_page->frame()->badge(), std::optional<QString>(QStringLiteral("Owner Dashboard")));
        QVERIFY(!m_page->frame()->isBackButtonShown());
        QCOMPARE(child<QAbstractButton>("loginSubmitButton")->text(), QStringLiteral("Login"));
        QCOMPARE(child<QAbstractButton>("loginForgotPasswordButton")->text(), QStringLiteral("Forgot password"));
        QCOMPARE(child<QAbstractButton>("loginRegisterButton")->text(), QStringLiteral("Register"));
        QCOMPARE(child<QLabel>("loginNoAccountText")->text(), QStringLiteral("Don't have an account? "));
    }

    // The address is sent trimmed, the password as typed; success goes to "/".
    void signsInWithTrimmedAddress()
    {
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("login"));
        m_fx.fake().createOwner(email, QStringLiteral(" pass word "));
        // Two spaces on each side of the address; the request body must hold the bare address,
        // while the password's spaces are kept.
        typeInto(m_page.get(), QStringLiteral("loginEmailField"), QStringLiteral("  ") + email + QStringLiteral("  "));
        typeInto(m_page.get(), QStringLiteral("loginPasswordField"), QStringLiteral(" pass word "));
        QTest::keyClick(child<QLineEdit>("loginPasswordField"), Qt::Key_Return);
        // Sign-in is asynchronous, so the navigation is polled until go:/ appears.
        QTRY_COMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/")});
        QCOMPARE_STATE(m_fx.state(), PAuthState::authenticated);
        QCOMPARE(m_fx.backend->currentEmail(), std::optional<QString>(email));
        const QJsonObject sent = m_fx.fake().lastRequest("POST", QStringLiteral("/auth/v1/token")).json().object();
        QCOMPARE(sent.value(QStringLiteral("email")).toString(), email);
        QCOMPARE(sent.value(QStringLiteral("password")).toString(), QStringLiteral(" pass word "));
        QVERIFY(m_fx.errors().isEmpty());
    }

    void wrongPasswordShowsTheText()
    {
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("wrong"));
        m_fx.fake().createOwner(email, QStringLiteral("secret-123"));
        typeInto(m_page.get(), QStringLiteral("loginEmailField"), email);
        typeInto(m_page.get(), QStringLiteral("loginPasswordField"), QStringLiteral("secret-124"));
        QTest::mouseClick(child<QAbstractButton>("loginSubmitButton"), Qt::LeftButton);
        // The fake rejects the password and the page turns that answer into this text in the
        // fixture's error list; no navigation happens.
        QTRY_COMPARE(m_fx.errors(), QStringList{QStringLiteral("Your email or password is incorrect.")});
        QVERIFY(m_fx.navigation.calls.isEmpty());
        QCOMPARE_STATE(m_fx.state(), PAuthState::unauthenticated);
        // The password never reaches the log.
        QVERIFY(!m_fx.log.mentions(QStringLiteral("secret-124")));
        // The page is usable again.
        QTRY_VERIFY(child<QAbstractButton>("loginSubmitButton")->isEnabled());
    }

    void validatesOnSubmit_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("empty") << "" << "" << "Enter your email" << "Enter your password";
        // The address is trimmed before checking, so spaces alone count as empty.
        QTest::newRow("blank address") << "   " << "x" << "Enter your email" << "";
        QTest::newRow("no at sign") << "owner.example.com" << "secret" << "Enter a valid email" << "";
        // The password is not trimmed, so a single space is accepted, and the address only needs
        // an at sign; this row is valid and reaches the backend.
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
        QVERIFY(child<QLabel>("loginEmailFieldError")->isHidden());
        QTest::mouseClick(child<QAbstractButton>("loginSubmitButton"), Qt::LeftButton);
        QCOMPARE(child<QLabel>("loginEmailFieldError")->isVisibleTo(m_page.get()), !emailError.isEmpty());
        QCOMPARE(child<QLabel>("loginEmailFieldError")->text(), emailError);
        QCOMPARE(child<QLabel>("loginPasswordFieldError")->isVisibleTo(m_page.get()), !passwordError.isEmpty());
        QCOMPARE(child<QLabel>("loginPasswordFieldError")->text(), passwordError);
        const bool valid = emailError.isEmpty() && passwordError.isEmpty();
        // An invalid form sends nothing: the state never passes through loading.
        QCOMPARE(m_states.contains(PAuthState::loading), valid);
        // A valid form reaches the backend, and with no owner created for it the sign-in ends in
        // an error.
        if (valid)
            QTRY_VERIFY(!m_fx.errors().isEmpty());
    }

    // While the sign-in runs the main button and the links are disabled, and a second Enter
    // sends nothing.
    void busyWhileSigningIn()
    {
        const QString email = PFakeBackend::uniqueEmail(QStringLiteral("busy"));
        m_fx.fake().createOwner(email);
        typeInto(m_page.get(), QStringLiteral("loginEmailField"), email);
        typeInto(m_page.get(), QStringLiteral("loginPasswordField"), QStringLiteral("secret-123"));
        // Return is pressed twice before the event loop runs, so the second press must find the
        // page already busy; the single loading state and single token request below prove it.
        QTest::keyClick(child<QLineEdit>("loginPasswordField"), Qt::Key_Return);
        QTest::keyClick(child<QLineEdit>("loginPasswordField"), Qt::Key_Return);
        // The state turns to loading synchronously on the first press.
        QCOMPARE_STATE(m_fx.state(), PAuthState::loading);
        // The page follows the state on the next turn of the event loop; posted events only, so
        // that the answer of the backend cannot arrive first.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!child<QAbstractButton>("loginSubmitButton")->isEnabled());
        // Found as a busy button to check that it shows no text while busy.
        P_FIND(submit, PBusyButton, m_page.get(), "loginSubmitButton");
        QVERIFY(submit->isBusy());
        QVERIFY(submit->text().isEmpty());
        QVERIFY(!child<QAbstractButton>("loginForgotPasswordButton")->isEnabled());
        QVERIFY(!child<QAbstractButton>("loginRegisterButton")->isEnabled());
        // The fields stay usable.
        QVERIFY(child<QLineEdit>("loginEmailField")->isEnabled());
        QTRY_COMPARE(m_fx.navigation.calls, QStringList{QStringLiteral("go:/")});
        QCOMPARE(m_states.count(PAuthState::loading), 1);
        QCOMPARE(m_fx.fake().requestCount("POST", QStringLiteral("/auth/v1/token")), 1);
    }

    // Enter in the e-mail field moves on to the password field and submits nothing.
    void enterInEmailFieldMovesOn()
    {
        // The window must be active for keyboard focus to move between fields.
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        typeInto(m_page.get(), QStringLiteral("loginEmailField"), QStringLiteral("owner@example.com"));
        QTest::keyClick(child<QLineEdit>("loginEmailField"), Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(child<QLineEdit>("loginPasswordField")));
        QVERIFY(child<QLabel>("loginPasswordFieldError")->isHidden());
        // No loading state means Enter here submitted nothing.
        QVERIFY(!m_states.contains(PAuthState::loading));
    }

    void linksNavigate()
    {
        QTest::mouseClick(child<QAbstractButton>("loginForgotPasswordButton"), Qt::LeftButton);
        // Both links push, so the login page stays below them to return to.
        QTest::mouseClick(child<QAbstractButton>("loginRegisterButton"), Qt::LeftButton);
        QCOMPARE(m_fx.navigation.calls,
                 (QStringList{QStringLiteral("push:/password-reset"), QStringLiteral("push:/register")}));
    }

    void passwordIsHiddenUntilTheEyeIsPressed()
    {
        QLineEdit *password = child<QLineEdit>("loginPasswordField");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The eye is a checkable QAction; triggering it flips the password field's echo mode, and
        // the e-mail field's mode is never touched.
        P_FIND(eye, QAction, m_page.get(), "loginPasswordFieldVisibility");
        eye->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        eye->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QLineEdit>("loginEmailField")->echoMode(), QLineEdit::Normal);
    }

    // From the keyboard: the eye is the stop after its field, Space shows the text and hides it
    // again, a ring marks it while the keyboard is on it, and Tab goes on to the next control.
    void eyeIsAStopAfterItsField()
    {
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        QLineEdit *password = child<QLineEdit>("loginPasswordField");
        // The button that shows the eye action inside the field, found by its own object name.
        auto *eye = child<QAbstractButton>("loginPasswordFieldVisibilityButton");
        password->setFocus(Qt::TabFocusReason);
        QTest::keyClick(password, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), eye);
        // Scans the eye's direct siblings for a widget of class PFocusRing and returns null if
        // there is none; it is called anew at each check rather than kept.
        const auto ring = [eye] {
            for (QWidget *sibling : eye->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (sibling->inherits("PFocusRing"))
                    return sibling;
            }
            return static_cast<QWidget *>(nullptr);
        };
        QVERIFY(ring());
        QTRY_VERIFY(ring()->isVisible());
        // The ring sits exactly over the eye.
        QCOMPARE(ring()->geometry(), eye->geometry());
        QTest::keyClick(eye, Qt::Key_Space);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QTest::keyClick(eye, Qt::Key_Space);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::keyClick(eye, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(child<QAbstractButton>("loginForgotPasswordButton")));
        QVERIFY(!ring()->isVisible());
        // Shift+Backtab walks the same chain back: forgot-password link, eye, password field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), eye);
        QTest::keyClick(eye, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), password);
    }

    // The eye is a toggle a screen reader names by what it does when on, in the page's language,
    // and hears on or off: the name stays while the state changes.
    void eyeIsNamedByWhatItDoes()
    {
        QLineEdit *password = child<QLineEdit>("loginPasswordField");
        P_FIND(eye, QAction, m_page.get(), "loginPasswordFieldVisibility");
        QAbstractButton *button = nullptr;
        // Of the widgets the action is shown in, the one whose parent is the password field is the
        // eye button; the last match wins.
        for (QObject *shown : eye->associatedObjects()) {
            if (auto *found = qobject_cast<QAbstractButton *>(shown); found && found->parent() == password)
                button = found;
        }
        QVERIFY(button);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(button);
        QVERIFY(read);
        QCOMPARE(read->role(), QAccessible::CheckBox);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Show password"));
        QCOMPARE(button->toolTip(), QStringLiteral("Show password"));
        QVERIFY(!read->state().checked);
        // Toggled through the accessibility action as a screen reader would do it, not by
        // clicking.
        read->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_COMPARE(password->echoMode(), QLineEdit::Normal);
        QVERIFY(read->state().checked);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Show password"));

        // The guard puts the locale back to en-US even when a comparison below fails and leaves
        // the test early.
        const auto english = qScopeGuard([] { PLocalizationScope::setLocale(PLocale::fromTag(u"en-US")); });
        PLocalizationScope::setLocale(PLocale::fromTag(u"de-DE"));
        // The same interface answers in German after the switch, without being queried again.
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Passwort anzeigen"));
        QCOMPARE(button->toolTip(), QStringLiteral("Passwort anzeigen"));
    }

private:
    // Looks up a named child of the page by type, passing the caller's source location to
    // findRequired so a failed lookup can point at the test line.
    template<typename T>
    T *child(const char *name, std::source_location where = std::source_location::current()) const
    {
        return findRequired<T>(m_page.get(), name, where);
    }

    Fixture m_fx;
    ProviderSubscription m_subscription;
    QList<PAuthState> m_states;
    std::unique_ptr<PLoginPage> m_page;
};

P_TEST_MAIN(TestLoginPage)
#include "test_login_page.moc"
