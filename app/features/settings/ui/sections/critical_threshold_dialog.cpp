#include "app/features/settings/ui/sections/critical_threshold_dialog.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/sections/settings_choice_row.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

PCriticalThresholdDialog::PCriticalThresholdDialog(int currentThreshold, QWidget *parent)
    : QDialog(parent)
    , m_current(currentThreshold)
{
    setObjectName(QStringLiteral("criticalThresholdDialog"));
    setModal(true);
    setMinimumWidth(280);

    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    PTypography::setStyle(m_heading, PTextTheme::Style::HeadlineSmall);

    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    for (int value = minimumThreshold; value <= maximumThreshold; ++value) {
        auto *row = new PSettingsChoiceRow(list);
        row->setObjectName(QStringLiteral("criticalThresholdOption%1").arg(value));
        row->setSelected(value == currentThreshold);
        connect(row, &QAbstractButton::clicked, this, [this, value] {
            m_chosen = value;
            accept();
        });
        listColumn->addWidget(row);
        m_rows.append(row);
    }

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(list->sizeHint().height());

    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("criticalThresholdCancel"));
    m_cancel->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addStretch(1);
    actions->addWidget(m_cancel);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 20);
    column->setSpacing(0);
    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(24, 0, 24, 0);
    headingRow->addWidget(m_heading);
    column->addLayout(headingRow);
    column->addSpacing(16);
    column->addWidget(scroll, 1);
    column->addSpacing(16);
    auto *actionsRow = new QHBoxLayout;
    actionsRow->setContentsMargins(24, 0, 24, 0);
    actionsRow->addLayout(actions);
    column->addLayout(actionsRow);

    render();
}

void PCriticalThresholdDialog::render()
{
    const QString title = PSettingsStrings::tr(PSettingsStrings::criticalRatingThreshold, this);
    setWindowTitle(title);
    m_heading->setText(title);
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setText(PSettingsStrings::trArgs(PSettingsStrings::criticalRatingAtMostStars, this,
                                                    {{QStringLiteral("threshold"), minimumThreshold + i}}));
    }
    m_cancel->setText(PGeneralStrings::tr(PGeneralStrings::cancel, this));
}

void PCriticalThresholdDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        render();
}
