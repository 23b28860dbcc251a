/*
 * Drives PWeeklySummaryScheduleDialog through its object-named children. The tests check that it
 * cleans up the starting weekday and minutes, lists the week from Monday, fits its weekday list
 * under the app theme, saves through the time picker, and cancels without a result. open() shows
 * an owner window, parents the dialog to it and starts openDialogForResult at once, so the
 * returned Opened holds a task that is already running. The tests that save or cancel move that
 * task into PTestWait::settle and read its value: a selection on save, nullopt on cancel.
 */
#include "app/features/settings/ui/sections/time_picker_dialog.h"
#include "app/features/settings/ui/sections/weekly_summary_schedule_dialog.h"
#include "app/ui/design/design.h"
#include "app/ui/widgets/open_dialog.h"

#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

class TestWeeklySummaryScheduleDialog : public QObject
{
    Q_OBJECT

    struct Opened
    {
        // Held by unique_ptr so Opened can be returned by value. The dialog is a QObject child of
        // this widget, so it is deleted along with the owner.
        std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
        PWeeklySummaryScheduleDialog *dialog = nullptr;
        // Empty until open() emplaces it after the dialog exists. Tests move the task out of the
        // optional when they settle it.
        std::optional<QCoro::Task<std::optional<PWeeklySummaryScheduleSelection>>> task;
    };

    static Opened open(const QString &weekday, int minutes)
    {
        Opened opened;
        // The owner is shown before the dialog opens, so the dialog has a visible parent window.
        // openedListShowsTheWholeWeek waits for that exposure.
        opened.owner->show();
        opened.dialog = new PWeeklySummaryScheduleDialog(weekday, minutes, opened.owner.get());
        opened.task.emplace(openDialogForResult(opened.dialog, &PWeeklySummaryScheduleDialog::selection));
        return opened;
    }

    static QComboBox *weekdayField(QWidget *dialog)
    {
        return dialog->findChild<QComboBox *>(QStringLiteral("weeklySummaryWeekdayField"));
    }
    static QString shownTime(QWidget *dialog)
    {
        // Reads the label's text rather than the stored minutes, so it checks what the user sees.
        return dialog->findChild<QLabel *>(QStringLiteral("weeklySummaryTimeValue"))->text();
    }

    // Opens the time picker from the time row and sets its field.
    static PTimePickerDialog *openPicker(PWeeklySummaryScheduleDialog *dialog)
    {
        // A click at the centre of the time row is expected to open the picker straight away. If
        // the click did not open it, timePicker() is expected to return null, which every caller
        // checks with QVERIFY.
        auto *row = dialog->findChild<QAbstractButton *>(QStringLiteral("weeklySummaryTimeRow"));
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        return dialog->timePicker();
    }

private slots:
    // The dialog starts from the normalised values.
    void startsFromTheNormalisedValues_data()
    {
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("expectedWeekday");
        QTest::addColumn<int>("expectedMinutes");
        QTest::addColumn<QString>("shownDay");
        QTest::addColumn<QString>("shownTime");
        // 1110 minutes is 18 × 60 + 30, shown as 18:30.
        QTest::newRow("friday 18:30") << "friday" << 1110 << "friday" << 1110 << "Friday" << "18:30";
        QTest::newRow("blanks and capitals") << " Sunday " << 0 << "sunday" << 0 << "Sunday" << "00:00";
        // "fri" is not a full key, so the day falls back to monday. 1440 is one past the last
        // minute of a day (1439), so the minutes reset to 540, which is 09:00.
        QTest::newRow("unknown day, minutes too large") << "fri" << 1440 << "monday" << 540 << "Monday" << "09:00";
        // An out-of-range time resets only the minutes; the valid day is kept.
        QTest::newRow("negative minutes") << "tuesday" << -1 << "tuesday" << 540 << "Tuesday" << "09:00";
        QTest::newRow("last minute") << "monday" << 1439 << "monday" << 1439 << "Monday" << "23:59";
    }

    void startsFromTheNormalisedValues()
    {
        QFETCH(QString, weekday);
        QFETCH(int, minutes);
        QFETCH(QString, expectedWeekday);
        QFETCH(int, expectedMinutes);
        QFETCH(QString, shownDay);
        QFETCH(QString, shownTime);
        QWidget owner;
        PWeeklySummaryScheduleDialog dialog(weekday, minutes, &owner);
        QCOMPARE(dialog.selectedWeekday(), expectedWeekday);
        QCOMPARE(dialog.selectedTimeMinutes(), expectedMinutes);
        QCOMPARE(weekdayField(&dialog)->currentText(), shownDay);
        QCOMPARE(TestWeeklySummaryScheduleDialog::shownTime(&dialog), shownTime);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Summary schedule"));
    }

    void listsTheWeekFromMonday()
    {
        QWidget owner;
        PWeeklySummaryScheduleDialog dialog(QStringLiteral("monday"), 540, &owner);
        QStringList shown;
        QStringList values;
        QComboBox *field = weekdayField(&dialog);
        for (int i = 0; i < field->count(); ++i) {
            shown << field->itemText(i);
            // Each item's text is the shown label and its data is the lower-case key. The keys
            // must equal weekdays() in the same order.
            values << field->itemData(i).toString();
        }
        QCOMPARE(shown, (QStringList{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}));
        QCOMPARE(values, PWeeklySummaryScheduleDialog::weekdays());
    }

    // Opened under the application's theme, the weekday list shows the whole week, none of it
    // behind a scroll arrow (Fusion's list laid over the field came out shorter than its styled
    // items and cut Sunday off).
    void openedListShowsTheWholeWeek_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void openedListShowsTheWholeWeek()
    {
        QFETCH(bool, dark);
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        design.apply(dark);
        // apply() styles the whole application. The guard clears that style sheet even when a
        // QVERIFY returns early, so later tests run unstyled.
        const auto unstyled = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        Opened opened = open(QStringLiteral("tuesday"), 540);
        QVERIFY(QTest::qWaitForWindowExposed(opened.dialog));
        QComboBox *field = weekdayField(opened.dialog);
        field->showPopup();
        QAbstractItemView *list = field->view();
        QTRY_VERIFY(list->isVisible());
        // A maximum of 0 means nothing scrolls vertically. Each row's rectangle must also lie
        // inside the viewport, and a failure names the day that was cut off.
        QCOMPARE(list->verticalScrollBar()->maximum(), 0);
        for (int row = 0; row < field->count(); ++row) {
            const QRect item = list->visualRect(field->model()->index(row, 0));
            QVERIFY2(list->viewport()->rect().contains(item), qPrintable(field->itemText(row)));
        }
        field->hidePopup();
        opened.dialog->reject();
    }

    // Save gives the chosen weekday and the picked time; picked 00:00 and 23:59 give 0 and 1439.
    void saveGivesTheSelection_data()
    {
        QTest::addColumn<QTime>("picked");
        QTest::addColumn<int>("minutes");
        QTest::newRow("18:30") << QTime(18, 30) << 1110;
        QTest::newRow("00:00") << QTime(0, 0) << 0;
        QTest::newRow("23:59") << QTime(23, 59) << 1439;
    }

    void saveGivesTheSelection()
    {
        QFETCH(QTime, picked);
        QFETCH(int, minutes);
        Opened opened = open(QStringLiteral("monday"), 540);
        // The list starts with Monday at index 0, so index 4 is Friday.
        weekdayField(opened.dialog)->setCurrentIndex(4);
        QCOMPARE(opened.dialog->selectedWeekday(), QStringLiteral("friday"));

        PTimePickerDialog *picker = openPicker(opened.dialog);
        QVERIFY(picker);
        QVERIFY(picker->isVisible());
        // The picker starts at the selected time, always in 24-hour notation.
        QCOMPARE(picker->field()->time(), QTime(9, 0));
        QCOMPARE(picker->field()->displayFormat(), QStringLiteral("HH:mm"));
        picker->field()->setTime(picked);
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("timePickerConfirm")), Qt::LeftButton);
        // Polled rather than compared once, since the confirmed time may reach the dialog only
        // after the event loop runs.
        QTRY_COMPARE(opened.dialog->selectedTimeMinutes(), minutes);
        QCOMPARE(shownTime(opened.dialog), picked.toString(QStringLiteral("HH:mm")));

        QTest::mouseClick(opened.dialog->findChild<QPushButton *>(QStringLiteral("weeklySummaryScheduleSave")),
                          Qt::LeftButton);
        // settle runs the task to its end. The value then holds the dialog's optional selection:
        // Friday with the picked minutes.
        const auto settled = PTestWait::settle(std::move(*opened.task));
        QCOMPARE(*settled.value, (std::optional<PWeeklySummaryScheduleSelection>({QStringLiteral("friday"), minutes})));
    }

    void cancelledPickerChangesNothing()
    {
        Opened opened = open(QStringLiteral("wednesday"), 600);
        PTimePickerDialog *picker = openPicker(opened.dialog);
        QVERIFY(picker);
        picker->field()->setTime(QTime(7, 15));
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("timePickerCancel")), Qt::LeftButton);
        // After cancel, the dialog drops its picker. The stored 600 minutes (10:00) stays, even
        // though 07:15 was typed into the picker.
        QTRY_VERIFY(!opened.dialog->timePicker());
        QCOMPARE(opened.dialog->selectedTimeMinutes(), 600);
        QCOMPARE(shownTime(opened.dialog), QStringLiteral("10:00"));
    }

    void cancelGivesNothing()
    {
        Opened opened = open(QStringLiteral("wednesday"), 600);
        // The weekday is changed first, so this also checks that cancelling discards edits that
        // were not saved.
        weekdayField(opened.dialog)->setCurrentIndex(0);
        auto *cancel = opened.dialog->findChild<QPushButton *>(QStringLiteral("weeklySummaryScheduleCancel"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        const auto settled = PTestWait::settle(std::move(*opened.task));
        QCOMPARE(*settled.value, std::nullopt);
    }

    void minutesFromTimeOfDay()
    {
        QCOMPARE(PWeeklySummaryScheduleDialog::minutesFromTimeOfDay(QTime(0, 0)), 0);
        // 1 × 60 + 15 gives 75.
        QCOMPARE(PWeeklySummaryScheduleDialog::minutesFromTimeOfDay(QTime(1, 15)), 75);
        QCOMPARE(PWeeklySummaryScheduleDialog::minutesFromTimeOfDay(QTime(23, 59)), 1439);
    }
};

P_TEST_MAIN(TestWeeklySummaryScheduleDialog)
#include "test_weekly_summary_schedule_dialog.moc"
