#pragma once

#include "app/features/settings/ui/sections/time_picker_dialog.h"
#include "app/features/settings/ui/sections/weekly_summary_schedule_selection.h"
#include "app/ui/widgets/screen.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>

#include <QCoro/QCoroTask>

#include <optional>

class PComboBox;
class QAbstractButton;
class QLabel;
class QPushButton;

// Chooses the weekday and time of the weekly summary. It starts from the normalised values it is
// given; the drop-down changes the weekday, the time row opens a 24-hour time picker. A screen
// reader hears both with their values, when they take the focus and when they change. Save accepts
// with the selection, Cancel (or closing it otherwise) gives nothing.
//
// objectNames: the drop-down "weeklySummaryWeekdayField", the time row "weeklySummaryTimeRow", the
// buttons "weeklySummaryScheduleCancel" and "weeklySummaryScheduleSave".
class PWeeklySummaryScheduleDialog : public PScreenOf<QDialog>
{
    Q_OBJECT

public:
    PWeeklySummaryScheduleDialog(const QString &weekday, int timeMinutes, QWidget *parent = nullptr);

    // The selection when accepted.
    std::optional<PWeeklySummaryScheduleSelection> selection() const;

    const QString &selectedWeekday() const { return m_selectedWeekday; }
    int selectedTimeMinutes() const { return m_selectedTimeMinutes; }
    // The time picker while it is open.
    PTimePickerDialog *timePicker() const { return m_picker; }

    // The seven weekdays of the drop-down, Monday first.
    static QStringList weekdays();
    static int minutesFromTimeOfDay(QTime time);

    static constexpr int contentWidth = 360;

private:
    void render() override;
    QCoro::Task<void> pickTime();

    QString m_selectedWeekday;
    int m_selectedTimeMinutes = 0;

    QLabel *m_heading = nullptr;
    QLabel *m_weekdayLabel = nullptr;
    PComboBox *m_weekday = nullptr;
    QAbstractButton *m_timeRow = nullptr;
    QLabel *m_timeTitle = nullptr;
    QLabel *m_timeValue = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    QPointer<PTimePickerDialog> m_picker;
};
