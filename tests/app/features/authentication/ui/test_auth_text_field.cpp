/*
 * Holds every password field of the account pages to what it tells assistive technology and the
 * system selection, and its eye button to acting as one checkable toggle. The fixture gives each
 * test a fresh signed-out container. A page opened through open() is kept in m_page and destroyed
 * in cleanup before the container goes. The first test runs once per field from passwordFields(),
 * typing, deleting and revealing the secret while a recorder collects every accessibility event.
 * The selection test builds its own field beside a plain line edit and runs only where the
 * clipboard has a selection.
 */
#include "password_test_support.h"

#include "app/features/authentication/ui/auth_text_field.h"
#include "app/features/authentication/ui/password_edit.h"
#include "app/ui/locale/localization_scope.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QVBoxLayout>

using namespace PAuthUiTest;

namespace {

// A password no name, label or placeholder of the forms contains a piece of.
const QString secret = QStringLiteral("Zq9#xW!k");

// Whether `text` holds two characters of the password in a row (one alone may be a letter of a
// label).
bool holdsSecret(const QString &text)
{
    // Checks each overlapping pair of the secret, first and second, second and third and so on; a
    // text shorter than two characters never matches.
    for (qsizetype i = 0; i + 1 < secret.size(); ++i) {
        if (text.contains(secret.mid(i, 2)))
            return true;
    }
    return false;
}

QAbstractButton *eyeOf(QLineEdit *field)
{
    // The eye is looked up under the edit by the edit's object name with "VisibilityButton"
    // appended.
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
        for (const PPasswordTest::PasswordField &field : PPasswordTest::passwordFields())
            QTest::newRow(field.row) << field.page << field.objectName;
    }

    void noPasswordFieldTellsItsCharacters()
    {
        QFETCH(QString, page);
        QFETCH(QString, field);
        open(page);
        auto *edit = findRequired<QLineEdit>(m_page.get(), field.toUtf8().constData());
        // Each listed field must be a PPasswordEdit, whose mask character the last check reads.
        QVERIFY(qobject_cast<PPasswordEdit *>(edit));
        edit->setFocus();

        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QTest::keyClicks(edit, secret);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Left);
        // The eye is clicked part way through, so that typing while the text shows and the
        // select-all delete are recorded too.
        eyeOf(edit)->click();
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QTest::keyClicks(edit, secret.right(3));
        QTest::keySequence(edit, QKeySequence::SelectAll);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, secret);
        // Select-all and Delete emptied the field, so the last typing leaves exactly the secret.
        QCOMPARE(edit->text(), secret);

        // At least one insertion per character of the secret shows the recorder heard the editing;
        // earlier typing adds more.
        QVERIFY(told.events(QAccessible::TextInserted).size() >= size_t(secret.size()));
        for (const PAccessibilityRecorder::Told &event : told.all()) {
            QVERIFY2(!holdsSecret(event.inserted) && !holdsSecret(event.removed), qPrintable(event.inserted + event.removed));
            // Beyond the pairs above, no single character of the secret may appear in any inserted
            // or removed text.
            for (const QChar c : secret)
                QVERIFY(!event.inserted.contains(c) && !event.removed.contains(c));
            // Events whose object still exists are also read for name, value and description;
            // events without one are skipped.
            if (QAccessibleInterface *read = event.object ? QAccessible::queryAccessibleInterface(event.object) : nullptr) {
                for (const auto type : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
                    QVERIFY2(!holdsSecret(read->text(type)), qPrintable(read->text(type)));
            }
        }
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(read->state().passwordEdit);
        // Read through the text interface, the field holds one mask character for each character
        // of the secret.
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
        // Role CheckBox and the checkable state make the eye a toggle. Its name stays "Show
        // password" on and off; only checked changes.
        QCOMPARE(read->role(), QAccessible::CheckBox);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Show password"));
        QVERIFY(read->state().checkable);
        QVERIFY(!read->state().checked);

        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        eye->setFocus(Qt::TabFocusReason);
        // Space on the focused eye shows the text and checks it, which must be told exactly once.
        QTest::keyClick(eye, Qt::Key_Space);
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QVERIFY(read->state().checked);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Show password"));
        QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
        // Counts StateChanged events of the eye that include checked; each switch, on or off, adds
        // one.
        const auto checkedTold = [&told, eye] {
            const std::vector<PAccessibilityRecorder::Told> states = told.events(QAccessible::StateChanged);
            return std::count_if(states.begin(), states.end(), [eye](const PAccessibilityRecorder::Told &event) {
                return event.object == eye && event.changed.checked;
            });
        };
        QCOMPARE(checkedTold(), 1);

        // Toggle turns it off: password echo, unchecked, the page's action unchecked as well, and
        // a second event.
        read->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QVERIFY(!read->state().checked);
        QVERIFY(!findRequired<QAction>(m_page.get(), "loginPasswordFieldVisibility")->isChecked());
        QCOMPARE(checkedTold(), 2);

        // Triggering the action itself shows the text and checks the button, so button and action
        // keep in step from either side.
        findRequired<QAction>(m_page.get(), "loginPasswordFieldVisibility")->trigger();
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QVERIFY(eye->isChecked());

        // The guard puts en-US back. In German the name changes but the checked state does not.
        const auto english = qScopeGuard([] { PLocalizationScope::setLocale(PLocale::fromTag(u"en-US")); });
        PLocalizationScope::setLocale(PLocale::fromTag(u"de-DE"));
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Passwort anzeigen"));
        QVERIFY(read->state().checked);
    }

    // A password selected while it shows goes on the system's selection (X11's PRIMARY), as with
    // any field; it does not stay there once the eye goes off, the field's page is left or the
    // field goes. What another field or program put there since stays, and a hidden password never
    // gets there.
    void givesUpTheSystemSelection_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("givenUp");
        QTest::newRow("eye off") << "eye" << true;
        QTest::newRow("page left") << "hide" << true;
        QTest::newRow("field gone") << "delete" << true;
        QTest::newRow("another field's selection since") << "other|eye" << false;
        QTest::newRow("text hidden again, then the page left") << "eye|hide" << true;
    }

    void givesUpTheSystemSelection()
    {
        QFETCH(QString, then);
        QFETCH(bool, givenUp);
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Where the clipboard has no selection there is nothing to check, so the row is skipped.
        if (!clipboard->supportsSelection())
            QSKIP("the system's selection: runs on xcb (CTest's xcb/ entries)");
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        // A lone field and an ordinary line edit in one layout, so that another field can take the
        // selection.
        auto *field = new PAuthTextField(QStringLiteral("selectionPasswordField"), PAuthTextField::Kind::Password,
                                         PAppIcons::Kind::Lock, &page);
        auto *other = new QLineEdit(QStringLiteral("someone@example.com"), &page);
        column->addWidget(field);
        column->addWidget(other);
        page.resize(400, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QLineEdit *edit = field->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, secret);

        // Hidden: selecting puts nothing there.
        clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
        // Shift+Home from the end selects all the hidden text; the selection must still hold
        // "before".
        QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("before"));

        // Shown: it goes there.
        field->visibilityAction()->trigger();
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        // End, then Shift+Home, selects all the shown secret, which now is the selection.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(clipboard->text(QClipboard::Selection), secret);

        // Steps run in order. "eye" hides the text again, "hide" hides the window, "delete"
        // destroys the field, and "other" selects all of the plain line edit, which takes the
        // selection.
        for (const QString &step : then.split(QLatin1Char('|'))) {
            if (step == QLatin1String("eye")) {
                field->visibilityAction()->trigger();
                QCOMPARE(edit->echoMode(), QLineEdit::Password);
            } else if (step == QLatin1String("hide")) {
                page.hide();
            } else if (step == QLatin1String("delete")) {
                delete field;
            } else if (step == QLatin1String("other")) {
                other->setFocus();
                other->setCursorPosition(0);
                QTest::keyClick(other, Qt::Key_End, Qt::ShiftModifier);
                QCOMPARE(clipboard->text(QClipboard::Selection), other->text());
            }
        }
        const QString selection = clipboard->text(QClipboard::Selection);
        QVERIFY2(!holdsSecret(selection), qPrintable(selection));
        // Given up means the application no longer owns the selection. When the other field took
        // it last, the application still owns it and it holds that field's text.
        QCOMPARE(clipboard->ownsSelection(), !givenUp);
        if (!givenUp)
            QCOMPARE(clipboard->text(QClipboard::Selection), other->text());
    }

private:
    // Opens the page through the shared helper and keeps it in m_page, which cleanup resets before
    // the fixture.
    void open(const QString &page) { PPasswordTest::open(m_fx, page, m_page); }

    Fixture m_fx;
    std::unique_ptr<QWidget> m_page;
};

P_TEST_MAIN(TestAuthTextField)
#include "test_auth_text_field.moc"
