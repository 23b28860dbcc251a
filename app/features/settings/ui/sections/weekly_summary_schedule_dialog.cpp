/*
 * Builds the modal weekly summary schedule dialog and keeps the selection in two fields, which
 * start from the normalized constructor values. The drop-down writes the weekday whenever its
 * current item changes. The time row starts the pickTime coroutine, which opens a nested time
 * picker and writes the minutes when a time comes back. render() rewrites every visible text and
 * the accessibility values from those two fields, so it runs again after the time changes.
 * selection() returns the fields as they stand, whatever the dialog's result.
 */
#include "app/features/settings/ui/sections/weekly_summary_schedule_dialog.h"

#include "app/utils/weekly_summary_schedule.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/sections/time_picker_dialog.h"
#include "app/features/settings/ui/sections/weekday_label.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/locale/localization.h"
#include "app/ui/widgets/dialog_actions.h"
#include "app/ui/widgets/open_dialog.h"
#include "platform/async/async.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/combo_box.h"
#include "platform/widgets/focus_ring.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The tappable time row: a clock icon, the title and, at the end, the selected time (its
// description for a screen reader).
class TimeRow : public QAbstractButton
{
public:
    // Focusable and hover-tracked like the settings row, so paintEvent can show its tint and focus
    // ring.
    explicit TimeRow(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The tint appears on hover, press or focus, and is stronger while pressed: alpha 0.10
        // against 0.05.
        if (underMouse() || isDown() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            QColor hover = PColors::textPrimary(this);
            hover.setAlphaF(isDown() ? 0.10 : 0.05);
            painter.setBrush(hover);
            painter.drawRoundedRect(rect(), 12, 12);
        }
        if (hasFocus())
            PFocusRing::paint(painter, this, QRectF(rect()), 12, PColors::primary(this));
        // The clock is painted, not laid out, 12 pixels from the left and vertically centred; the
        // layout's left margin leaves room for it.
        PAppIcons::paint(painter, PAppIcons::Kind::Clock, QRectF(12, (height() - 22) / 2.0, 22, 22),
                         PColors::textSecondary(this));
    }
    // The whole rectangle takes presses, including the margin over the painted clock.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

PWeeklySummaryScheduleDialog::PWeeklySummaryScheduleDialog(const QString &weekday, int timeMinutes, QWidget *parent)
    : PScreenOf<QDialog>(parent)
    , m_selectedWeekday(normalizeWeeklySummaryWeekday(weekday))
    , m_selectedTimeMinutes(normalizeWeeklySummaryTimeMinutes(QJsonValue(timeMinutes)))
{
    setObjectName(QStringLiteral("weeklySummaryScheduleDialog"));
    setModal(true);

    m_heading = plainLabel(this);
    m_heading->setWordWrap(true);
    PTypography::setStyle(m_heading, PTextTheme::Style::HeadlineSmall);

    m_weekdayLabel = plainLabel(this);
    PTypography::setStyle(m_weekdayLabel, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_weekdayLabel, PTypography::TextColor::Secondary);

    m_weekday = new PComboBox(this);
    m_weekday->setObjectName(QStringLiteral("weeklySummaryWeekdayField"));
    for (const QString &day : weekdays())
        m_weekday->addItem(QString(), day);
    // The buddy ties the label to the drop-down, so the label's shortcut and accessibility
    // relation point at it.
    m_weekdayLabel->setBuddy(m_weekday);

    m_timeRow = new TimeRow(this);
    m_timeRow->setObjectName(QStringLiteral("weeklySummaryTimeRow"));
    // The title and value are children of the row, so the row's own layout places them inside it.
    m_timeTitle = plainLabel(m_timeRow);
    PTypography::setStyle(m_timeTitle, PTextTheme::Style::BodyLarge);
    m_timeValue = plainLabel(m_timeRow);
    m_timeValue->setObjectName(QStringLiteral("weeklySummaryTimeValue"));
    PTypography::setStyle(m_timeValue, PTextTheme::Style::BodyLarge);
    PTypography::setWeight(m_timeValue, 700);
    PTypography::setColor(m_timeValue, PTypography::TextColor::Accent);
    auto *timeLayout = new QHBoxLayout(m_timeRow);
    // Left margin 50 = 12 for the clock's offset, 22 for its size and a 16 gap, so the title
    // starts past the painted icon.
    timeLayout->setContentsMargins(12 + 22 + 16, 10, 12, 10);
    timeLayout->setSpacing(12);
    timeLayout->addWidget(m_timeTitle, 1);
    timeLayout->addWidget(m_timeValue);

    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("weeklySummaryScheduleCancel"));
    m_cancel->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("weeklySummaryScheduleSave"));
    m_save->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    // Neither button turns into the default when it takes focus, and both show the pointing cursor
    // like the time row.
    for (QPushButton *button : {m_cancel, m_save}) {
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }

    auto *content = new QWidget(this);
    // Fixed at 360 pixels, so the drop-down and the time row keep one width whatever their texts.
    content->setFixedWidth(contentWidth);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(m_weekdayLabel);
    contentColumn->addSpacing(4);
    contentColumn->addWidget(m_weekday);
    contentColumn->addSpacing(12);
    contentColumn->addWidget(m_timeRow);

    QHBoxLayout *actions = dialogActionRow(m_cancel, m_save);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    column->addWidget(m_heading);
    column->addSpacing(16);
    column->addWidget(content);
    column->addSpacing(24);
    column->addLayout(actions);

    // An index of -1 or an item without data gives an empty string, which is ignored and keeps the
    // previous weekday.
    connect(m_weekday, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString day = m_weekday->itemData(index).toString();
        if (!day.isEmpty())
            m_selectedWeekday = day;
    });
    // pickTime runs detached; a second click while the picker is open returns at once.
    connect(m_timeRow, &QAbstractButton::clicked, this, [this] { PAsync::fireAndForget(pickTime()); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);

    render();
}

// This order is the drop-down's order, Monday first.
QStringList PWeeklySummaryScheduleDialog::weekdays()
{
    return {QStringLiteral("monday"), QStringLiteral("tuesday"),  QStringLiteral("wednesday"),
            QStringLiteral("thursday"), QStringLiteral("friday"), QStringLiteral("saturday"),
            QStringLiteral("sunday")};
}

int PWeeklySummaryScheduleDialog::minutesFromTimeOfDay(QTime time)
{
    // For example, 09:30 gives 570; seconds are dropped.
    return time.hour() * 60 + time.minute();
}

std::optional<PWeeklySummaryScheduleSelection> PWeeklySummaryScheduleDialog::selection() const
{
    // Always has a value, even before Save; whether the dialog was accepted is for the caller to
    // check.
    return PWeeklySummaryScheduleSelection{m_selectedWeekday, m_selectedTimeMinutes};
}

void PWeeklySummaryScheduleDialog::render()
{
    const QString title = PSettingsStrings::tr(PSettingsStrings::weeklySummaryScheduleTitle, this);
    setWindowTitle(title);
    m_heading->setText(title);
    m_weekdayLabel->setText(PSettingsStrings::tr(PSettingsStrings::weeklySummaryScheduleWeekdayLabel, this));
    // Names are translated again from the item data on each call, so a language change needs only
    // another render().
    for (int i = 0; i < m_weekday->count(); ++i)
        m_weekday->setItemText(i, weekdayLabel(this, m_weekday->itemData(i).toString()));
    // Re-selects the stored weekday; any currentIndexChanged this emits writes back the same key,
    // and a key that is not found gives -1, which the handler ignores.
    m_weekday->setCurrentIndex(m_weekday->findData(m_selectedWeekday));
    m_timeTitle->setText(PSettingsStrings::tr(PSettingsStrings::weeklySummaryScheduleTimeLabel, this));
    m_timeValue->setText(
        formatWeeklySummaryTime(PLocalization::of(this).locale().toQLocale(), m_selectedTimeMinutes));
    // Named by its title, the time said after it, as a settings row says its value.
    m_timeRow->setAccessibleName(m_timeTitle->text());
    // The description is taken from the label text just written, so what is spoken matches what is
    // shown.
    PAccessibleName::setValueDescription(m_timeRow, m_timeValue->text());
    m_cancel->setText(PGeneralStrings::tr(PGeneralStrings::cancel, this));
    m_save->setText(PGeneralStrings::tr(PGeneralStrings::save, this));
}

QCoro::Task<void> PWeeklySummaryScheduleDialog::pickTime()
{
    // One picker at a time: m_picker stays set until the nested dialog object is destroyed.
    if (m_picker)
        co_return;
    // The coroutine resumes only after the picker closes, when this dialog may already be gone;
    // self is then null and the code returns without touching members.
    const QPointer<PWeeklySummaryScheduleDialog> self(this);
    // The picker starts at the current selection, converted from minutes to a QTime.
    m_picker = new PTimePickerDialog(weeklySummaryTimeOfDay(m_selectedTimeMinutes), this);
    const std::optional<QTime> picked = co_await openDialogForResult(m_picker.data(), &PTimePickerDialog::pickedTime);
    // A cancelled picker (no result) or an invalid time leaves the selection unchanged.
    if (!self || !picked || !picked->isValid())
        co_return;
    m_selectedTimeMinutes = minutesFromTimeOfDay(*picked);
    // Refreshes the value label and its spoken description.
    render();
}
