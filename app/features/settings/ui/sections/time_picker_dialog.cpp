/*
 * Builds a modal dialog with a heading, a 24-hour time field, and Cancel and OK buttons that
 * reject or accept it. The constructor lays out the widgets and wires the buttons, and render(),
 * an override of the PScreenOf base, sets every visible text. pickedTime returns whatever time the
 * field holds.
 */
#include "app/features/settings/ui/sections/time_picker_dialog.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

PTimePickerDialog::PTimePickerDialog(QTime initial, QWidget *parent)
    : PScreenOf<QDialog>(parent)
{
    setObjectName(QStringLiteral("timePickerDialog"));
    setModal(true);

    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_heading, PTextTheme::Style::HeadlineSmall);

    m_field = new QTimeEdit(this);
    m_field->setObjectName(QStringLiteral("timePickerField"));
    // 24-hour notation whatever the system prefers.
    m_field->setDisplayFormat(QStringLiteral("HH:mm"));
    // An invalid initial time falls back to midnight, 00:00.
    m_field->setTime(initial.isValid() ? initial : QTime(0, 0));
    // Wrapping lets stepping up from 23 continue at 00 instead of stopping.
    m_field->setWrapping(true);
    m_field->setMinimumWidth(140);

    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("timePickerCancel"));
    m_cancel->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    // Cancel never turns into the default button on focus, so Enter stays with OK.
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("timePickerConfirm"));
    m_confirm->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    // OK is the default button, so Enter in the field accepts the dialog.
    m_confirm->setDefault(true);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    column->addWidget(m_heading);
    column->addSpacing(16);
    column->addWidget(m_field);
    column->addSpacing(24);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);

    render();
    // The field takes the keyboard at once, so a time can be typed without clicking first.
    m_field->setFocus(Qt::OtherFocusReason);
}

std::optional<QTime> PTimePickerDialog::pickedTime() const
{
    // Always returns the field's time; whether it is used depends on how the dialog closed, which
    // the caller checks.
    return m_field->time();
}

void PTimePickerDialog::render()
{
    // The heading reuses the schedule's time label and serves as both window title and heading.
    const QString title = PSettingsStrings::tr(PSettingsStrings::weeklySummaryScheduleTimeLabel, this);
    setWindowTitle(title);
    m_heading->setText(title);
    m_cancel->setText(PGeneralStrings::tr(PGeneralStrings::cancel, this));
    // The toolkit's own label of its standard confirmation button.
    m_confirm->setText(QCoreApplication::translate("QPlatformTheme", "OK"));
}
