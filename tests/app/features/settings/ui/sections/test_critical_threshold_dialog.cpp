/*
 * Checks the critical-threshold dialog through its rows(), its title, its accessibility tree and
 * the optional it gives through chosenThreshold. Tests that open the dialog show a plain owner
 * first, create the dialog on the heap with that owner as parent, and pass it to
 * openDialogForResult. PTestWait::settle then drives the resulting task until it finishes, and the
 * value it holds is the dialog's optional answer. A tap on a row gives that row's number, and
 * Cancel or reject() gives std::nullopt.
 */
#include "app/features/settings/ui/sections/critical_threshold_dialog.h"
#include "app/features/settings/ui/sections/settings_choice_row.h"
#include "app/ui/widgets/open_dialog.h"

#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

class TestCriticalThresholdDialog : public QObject
{
    Q_OBJECT

private slots:
    // Each data row pairs a current threshold with the row expected to be selected. 0 and 9 lie
    // outside 1..5, so selected is 0, which no row value equals, and every row must be unselected.
    void showsFiveRowsAndMarksTheCurrentValue_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("selected");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("0 marks none") << 0 << 0;
        QTest::newRow("9 marks none") << 9 << 0;
    }

    // This dialog lives on the stack and is never shown, so only what the constructor builds is
    // checked. Rows are indexed value - 1: row 0 is named criticalThresholdOption1 and reads "<= 1
    // stars".
    void showsFiveRowsAndMarksTheCurrentValue()
    {
        QFETCH(int, current);
        QFETCH(int, selected);
        QWidget owner;
        PCriticalThresholdDialog dialog(current, &owner);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Notification threshold"));
        QCOMPARE(dialog.rows().size(), 5);
        for (int value = 1; value <= 5; ++value) {
            PSettingsChoiceRow *row = dialog.rows().at(value - 1);
            QCOMPARE(row->objectName(), QStringLiteral("criticalThresholdOption%1").arg(value));
            QCOMPARE(row->text(), QStringLiteral("<= %1 stars").arg(value));
            QCOMPARE(row->isSelected(), value == selected);
        }
    }

    // The keyboard lands on the current value (the first row when the value is none of them), a
    // checked radio button of the group named by the title; Tab goes on to Cancel and back.
    void opensOnTheCurrentValue_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("landing");
        QTest::addColumn<bool>("checked");
        QTest::newRow("2") << 2 << "<= 2 stars" << true;
        QTest::newRow("5") << 5 << "<= 5 stars" << true;
        QTest::newRow("none") << 0 << "<= 1 stars" << false;
    }

    void opensOnTheCurrentValue()
    {
        QFETCH(int, current);
        QFETCH(QString, landing);
        QFETCH(bool, checked);
        QWidget owner;
        owner.show();
        auto *dialog = new PCriticalThresholdDialog(current, &owner);
        // The owner is shown first so the dialog can become the active window, and
        // qWaitForWindowActive waits for that before the focus widget is read.
        auto task = openDialogForResult(dialog, &PCriticalThresholdDialog::chosenThreshold);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *row = qobject_cast<PSettingsChoiceRow *>(QApplication::focusWidget());
        QVERIFY(row);
        QCOMPARE(row->text(), landing);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(row);
        QCOMPARE(read->role(), QAccessible::RadioButton);
        QCOMPARE(bool(read->state().checked), checked);
        QCOMPARE(read->parent()->role(), QAccessible::Grouping);
        QCOMPARE(read->parent()->text(QAccessible::Name), QStringLiteral("Notification threshold"));
        // Tab from the landing row goes straight to Cancel, so the five rows form a single Tab
        // stop. Backtab returns to that same row, not to the first one.
        QTest::keyClick(row, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QPushButton *>(QStringLiteral("criticalThresholdCancel")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), row);
        dialog->reject();
        // After reject() the answer must be nullopt, even when the landing row was the checked
        // current value.
        QCOMPARE(*PTestWait::settle(std::move(task)).value, std::nullopt);
    }

    void tapGivesTheValue()
    {
        QWidget owner;
        owner.show();
        auto *dialog = new PCriticalThresholdDialog(2, &owner);
        auto task = openDialogForResult(dialog, &PCriticalThresholdDialog::chosenThreshold);
        auto *row = dialog->findChild<PSettingsChoiceRow *>(QStringLiteral("criticalThresholdOption4"));
        // Option 4 is clicked while 2 is current, so the answer must be the clicked value 4, not
        // the previous one.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        const auto settled = PTestWait::settle(std::move(task));
        QCOMPARE(*settled.value, std::optional<int>(4));
    }

    void cancelGivesNothing()
    {
        QWidget owner;
        owner.show();
        auto *dialog = new PCriticalThresholdDialog(2, &owner);
        auto task = openDialogForResult(dialog, &PCriticalThresholdDialog::chosenThreshold);
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("criticalThresholdCancel"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        const auto settled = PTestWait::settle(std::move(task));
        // The Cancel button gives nothing, just as reject() does.
        QCOMPARE(*settled.value, std::nullopt);
    }
};

P_TEST_MAIN(TestCriticalThresholdDialog)
#include "test_critical_threshold_dialog.moc"
