/*
 * Checks that PSubmitOnEnter, built around a form widget, calls its callback once for each press
 * of Return or Enter with no modifier other than the keypad flag. The press may come from any
 * widget focused inside the form. It must not call the callback for other modified keys, other
 * keys, key releases, widgets outside the form, or while submitting is off. Each test builds a
 * Form, makes its window active so focus and key events reach the fields, drives keys through
 * QTest and reads the callback count.
 */
#include "app/ui/widgets/submit_on_enter.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

class TestSubmitOnEnter : public QObject
{
    Q_OBJECT

private:
    // Fixture owning the top-level window; every child reaches the window through layouts, so
    // destroying the window destroys them. submits counts the callback's calls.
    struct Form
    {
        QWidget window;
        QWidget *form = nullptr;
        QLineEdit *email = nullptr;
        QCheckBox *remember = nullptr;
        QLineEdit *outside = nullptr;
        PSubmitOnEnter *submit = nullptr;
        int submits = 0;

        // The callback captures this, so each Form counts its own submits. The form is handed to
        // PSubmitOnEnter, and the wrapper is what goes into the window's layout. outside is a
        // sibling of the wrapper, for presses that must not submit.
        explicit Form(bool enabled)
        {
            form = new QWidget;
            auto *fields = new QVBoxLayout(form);
            email = new QLineEdit;
            remember = new QCheckBox(QStringLiteral("Remember me"));
            fields->addWidget(email);
            fields->addWidget(remember);
            submit = new PSubmitOnEnter(form, [this] { ++submits; }, enabled);
            outside = new QLineEdit;
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(submit);
            layout->addWidget(outside);
        }

        // Focus and key delivery need an active window; returns false if it never becomes active,
        // and every caller QVERIFYs it.
        bool activate()
        {
            window.show();
            window.activateWindow();
            return QTest::qWaitForWindowActive(&window);
        }
    };

private slots:
    // Key and modifiers are stored as ints and cast back in the test. Enter counts with or without
    // the keypad flag, but any Shift, Control, Alt or Meta stops it, even alongside the keypad
    // flag.
    void enterKeysSubmitOncePerPress_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("keypad Enter without keypad flag") << int(Qt::Key_Enter) << int(Qt::NoModifier) << 1;
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0;
        QTest::newRow("Control+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
        QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier) << 0;
        QTest::newRow("Meta+keypad Enter") << int(Qt::Key_Enter) << int(Qt::MetaModifier | Qt::KeypadModifier) << 0;
        QTest::newRow("other key") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
    }

    // Two presses check one submit per press: a row expecting 1 reads 1, then 2; a row expecting 0
    // stays at 0 both times.
    void enterKeysSubmitOncePerPress()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        Form f(true);
        QVERIFY(f.activate());
        f.email->setFocus();
        QVERIFY(f.email->hasFocus());
        QTest::keyClick(f.email, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.submits, expected);
        QTest::keyClick(f.email, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.submits, 2 * expected);
    }

    // The events are sent directly so the second can carry the auto-repeat flag; a held Return
    // still submits on each repeat.
    void keyRepeatsCount()
    {
        Form f(true);
        QVERIFY(f.activate());
        f.email->setFocus();
        QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), false);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(f.email, &first);
        QApplication::sendEvent(f.email, &repeat);
        QCOMPARE(f.submits, 2);
        // Releases do not submit.
        QTest::keyRelease(f.email, Qt::Key_Return);
        QCOMPARE(f.submits, 2);
    }

    // A check box, not only a text field, submits when focused inside the form.
    void anyFocusedWidgetInsideSubmits()
    {
        Form f(true);
        QVERIFY(f.activate());
        f.remember->setFocus();
        QTest::keyClick(f.remember, Qt::Key_Return);
        QCOMPARE(f.submits, 1);
    }

    // Built with submitting off; setSubmitEnabled switches it at run time, so the count goes 0,
    // then 1, then stays 1.
    void disabledDoesNothing()
    {
        Form f(false);
        QVERIFY(f.activate());
        f.email->setFocus();
        QTest::keyClick(f.email, Qt::Key_Return);
        QTest::keyClick(f.email, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(f.submits, 0);
        f.submit->setSubmitEnabled(true);
        QTest::keyClick(f.email, Qt::Key_Return);
        QCOMPARE(f.submits, 1);
        f.submit->setSubmitEnabled(false);
        QTest::keyClick(f.email, Qt::Key_Return);
        QCOMPARE(f.submits, 1);
    }

    // The outside line edit shares the window but not the wrapper, so its Return reaches no
    // callback.
    void enterOutsideTheChildDoesNothing()
    {
        Form f(true);
        QVERIFY(f.activate());
        f.outside->setFocus();
        QTest::keyClick(f.outside, Qt::Key_Return);
        QCOMPARE(f.submits, 0);
    }

    // Submitting leaves the key to the line edit as well: returnPressed fires once and the
    // callback runs once for the same press.
    void lineEditStillReportsReturn()
    {
        Form f(true);
        QVERIFY(f.activate());
        int returns = 0;
        QObject::connect(f.email, &QLineEdit::returnPressed, f.email, [&returns] { ++returns; });
        f.email->setFocus();
        QTest::keyClick(f.email, Qt::Key_Return);
        QCOMPARE(returns, 1);
        QCOMPARE(f.submits, 1);
    }
};

P_TEST_MAIN(TestSubmitOnEnter)
#include "test_submit_on_enter.moc"
