#include "app/ui/widgets/full_text_dialog.h"
#include "platform/widgets/text_view.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The full-text dialog as an owner meets it with the keyboard and a screen reader.
class TestFullTextDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The text reads as a read-only text named by the dialog's title, and the keyboard starts at
    // its beginning: Shift+Down selects the first line, which copies as it came.
    void readsAndSelectsWithTheKeyboard()
    {
        const QString text = u"Creamy risotto.\r\nSlow service, \U0001F44D\U0001F3FD the wine list was well chosen.\n"_s.repeated(500);
        PFullTextDialog dialog(u"Comment"_s, text);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        auto *view = dialog.findChild<PTextView *>(u"fullTextView"_s);
        QVERIFY(view);
        QTRY_COMPARE(QApplication::focusWidget(), view);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QCOMPARE(accessible->text(QAccessible::Name), u"Comment"_s);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(accessible->state().focused);
        QVERIFY(accessible->textInterface());
        QCOMPARE(accessible->textInterface()->characterCount(), text.size());
        QCOMPARE(accessible->textInterface()->cursorPosition(), 0);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(accessible->textInterface()->cursorPosition(), int(text.indexOf(u"Slow"_s)));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"Creamy risotto.\r\n"_s);
    }
};

P_TEST_MAIN(TestFullTextDialog)
#include "test_full_text_dialog.moc"
