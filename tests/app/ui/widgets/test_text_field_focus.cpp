#include "app/ui/widgets/text_field_focus.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// Tab into a text field: assistive technology hears of the focus before any cursor move or
// selection of the field (Orca takes a first cursor move for the focus and says nothing), and the
// field's text ends up selected, as Tab selects it in any line edit.
class TestTextFieldFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PTextFieldFocus::install(QCoreApplication::instance()); }

    void focusIsToldBeforeTheSelection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("backwards");
        QTest::newRow("empty, Tab") << QString() << false;
        QTest::newRow("with text, Tab") << QStringLiteral("Table 4") << false;
        QTest::newRow("with text, Shift+Tab") << QStringLiteral("Table 4") << true;
    }

    void focusIsToldBeforeTheSelection()
    {
        QFETCH(QString, text);
        QFETCH(bool, backwards);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *before = new QPushButton(QStringLiteral("Before"));
        auto *field = new QLineEdit(text);
        field->setAccessibleName(QStringLiteral("Name"));
        auto *after = new QPushButton(QStringLiteral("After"));
        column->addWidget(before);
        column->addWidget(field);
        column->addWidget(after);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *from = backwards ? after : before;
        from->setFocus(Qt::OtherFocusReason);

        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        if (backwards)
            QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(from, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field);
        QTRY_COMPARE(field->selectedText(), text);

        int focus = -1;
        int firstMove = -1;
        const std::vector<PAccessibilityRecorder::Told> events = told.all();
        for (int i = 0; i < int(events.size()); ++i) {
            if (events[size_t(i)].object != field)
                continue;
            if (events[size_t(i)].type == QAccessible::Focus && focus < 0)
                focus = i;
            const bool move = events[size_t(i)].type == QAccessible::TextCaretMoved
                              || events[size_t(i)].type == QAccessible::TextSelectionChanged;
            if (move && firstMove < 0)
                firstMove = i;
        }
        QVERIFY(focus >= 0);
        QVERIFY2(firstMove < 0 || focus < firstMove, "a cursor move of the field came before its focus");
    }

    // A click places the cursor where it falls, selecting nothing, as before.
    void aClickSelectsNothing()
    {
        QLineEdit field(QStringLiteral("Table 4"));
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(4, field.height() / 2));
        QCOMPARE(QApplication::focusWidget(), &field);
        QTest::qWait(20); // a fixed wait: no selection comes on a later turn either
        QVERIFY(!field.hasSelectedText());
    }
};

P_TEST_MAIN(TestTextFieldFocus)
#include "test_text_field_focus.moc"
