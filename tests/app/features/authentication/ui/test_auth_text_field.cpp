#include "auth_page_fixture.h"

#include "app/features/authentication/ui/auth_text_field.h"
#include "app/features/authentication/ui/login_page.h"
#include "app/features/authentication/ui/password_edit.h"
#include "app/features/authentication/ui/password_reset_page.h"
#include "app/features/authentication/ui/register_page.h"
#include "app/ui/locale/localization_scope.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QScopeGuard>

using namespace PAuthUiTest;

namespace {

// A password no name, label or placeholder of the forms contains a piece of.
const QString secret = QStringLiteral("Zq9#xW!k");

// Whether `text` holds two characters of the password in a row (one alone may be a letter of a
// label).
bool holdsSecret(const QString &text)
{
    for (qsizetype i = 0; i + 1 < secret.size(); ++i) {
        if (text.contains(secret.mid(i, 2)))
            return true;
    }
    return false;
}

QAbstractButton *eyeOf(QLineEdit *field)
{
    return findRequired<QAbstractButton>(field, (field->objectName() + QStringLiteral("VisibilityButton")).toUtf8().constData());
}

} // namespace

class TestAuthTextField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_fx.initTestCase(); }
    void init() { m_fx.init(); }

    void cleanup()
    {
        m_page.reset();
        m_fx.cleanup();
    }

    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    // Every password field of the application (sign-in, sign-up, the new password of a reset or a
    // change): typing, deleting, showing the text and typing on tell assistive technology nothing
    // of the characters, and the field stays a password text that reads as bullets.
    void noPasswordFieldTellsItsCharacters_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        QTest::newRow("sign-in") << "login" << "loginPasswordField";
        QTest::newRow("sign-up password") << "register" << "registerPasswordField";
        QTest::newRow("sign-up confirmation") << "register" << "registerConfirmPasswordField";
        QTest::newRow("new password") << "reset" << "passwordResetNewPasswordField";
        QTest::newRow("new password again") << "reset" << "passwordResetConfirmPasswordField";
    }

    void noPasswordFieldTellsItsCharacters()
    {
        QFETCH(QString, page);
        QFETCH(QString, field);
        open(page);
        auto *edit = findRequired<QLineEdit>(m_page.get(), field.toUtf8().constData());
        QVERIFY(qobject_cast<PPasswordEdit *>(edit));
        edit->setFocus();

        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QTest::keyClicks(edit, secret);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Left);
        eyeOf(edit)->click();
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QTest::keyClicks(edit, secret.right(3));
        QTest::keySequence(edit, QKeySequence::SelectAll);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, secret);
        QCOMPARE(edit->text(), secret);

        QVERIFY(told.events(QAccessible::TextInserted).size() >= size_t(secret.size()));
        for (const PAccessibilityRecorder::Told &event : told.all()) {
            QVERIFY2(!holdsSecret(event.inserted) && !holdsSecret(event.removed), qPrintable(event.inserted + event.removed));
            for (const QChar c : secret)
                QVERIFY(!event.inserted.contains(c) && !event.removed.contains(c));
            if (QAccessibleInterface *read = event.object ? QAccessible::queryAccessibleInterface(event.object) : nullptr) {
                for (const auto type : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
                    QVERIFY2(!holdsSecret(read->text(type)), qPrintable(read->text(type)));
            }
        }
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(read->state().passwordEdit);
        QCOMPARE(read->textInterface()->text(0, read->textInterface()->characterCount()),
                 QString(secret.size(), static_cast<PPasswordEdit *>(edit)->maskCharacter()));
    }

    // The eye is a toggle of one name: on while the text shows, its state told as it changes,
    // whether Space, the pointer or assistive technology's Toggle changes it.
    void eyeIsAToggleOfOneName()
    {
        open(QStringLiteral("login"));
        auto *edit = findRequired<QLineEdit>(m_page.get(), "loginPasswordField");
        QAbstractButton *eye = eyeOf(edit);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(eye);
        QVERIFY(read);
        QCOMPARE(read->role(), QAccessible::CheckBox);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Show password"));
        QVERIFY(read->state().checkable);
        QVERIFY(!read->state().checked);

        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        eye->setFocus(Qt::TabFocusReason);
        QTest::keyClick(eye, Qt::Key_Space);
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QVERIFY(read->state().checked);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Show password"));
        QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
        const auto checkedTold = [&told, eye] {
            const std::vector<PAccessibilityRecorder::Told> states = told.events(QAccessible::StateChanged);
            return std::count_if(states.begin(), states.end(), [eye](const PAccessibilityRecorder::Told &event) {
                return event.object == eye && event.changed.checked;
            });
        };
        QCOMPARE(checkedTold(), 1);

        read->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QVERIFY(!read->state().checked);
        QVERIFY(!findRequired<QAction>(m_page.get(), "loginPasswordFieldVisibility")->isChecked());
        QCOMPARE(checkedTold(), 2);

        findRequired<QAction>(m_page.get(), "loginPasswordFieldVisibility")->trigger();
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QVERIFY(eye->isChecked());

        const auto english = qScopeGuard([] { PLocalizationScope::setLocale(PLocale::fromTag(u"en-US")); });
        PLocalizationScope::setLocale(PLocale::fromTag(u"de-DE"));
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Passwort anzeigen"));
        QVERIFY(read->state().checked);
    }

private:
    void open(const QString &page)
    {
        if (page == QLatin1String("login")) {
            m_page = std::make_unique<PLoginPage>(m_fx.container(), m_fx.navigation);
        } else if (page == QLatin1String("register")) {
            m_page = std::make_unique<PRegisterPage>(m_fx.container(), m_fx.navigation);
        } else {
            // The new password's form: signed in, as after a reset link or from the settings.
            const QString email = PFakeBackend::uniqueEmail(QStringLiteral("fields"));
            m_fx.fake().createOwner(email);
            QVERIFY(m_fx.backend->signIn(email, QStringLiteral("secret-123")));
            QTRY_COMPARE(::toString(m_fx.state()), ::toString(PAuthState::authenticated));
            m_page = std::make_unique<PPasswordResetPage>(m_fx.container(), m_fx.navigation, PPasswordResetMode::update,
                                                          location(QStringLiteral("/password-reset/update")));
        }
        m_page->resize(1280, 900);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        PTestWait::settleEvents();
    }

    Fixture m_fx;
    std::unique_ptr<QWidget> m_page;
};

P_TEST_MAIN(TestAuthTextField)
#include "test_auth_text_field.moc"
