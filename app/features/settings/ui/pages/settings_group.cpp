/*
 * Draws a rounded panel that stacks an optional title label above entries in a vertical layout.
 * Each entry goes into both the layout and the entries list, so the two keep the same order. The
 * title label starts hidden and shows only once setTitle is given a value.
 */
#include "app/features/settings/ui/pages/settings_group.h"

#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

PSettingsGroup::PSettingsGroup(QWidget *parent)
    : QWidget(parent)
{
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsGroupTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setContentsMargins(8, 6, 8, 6);
    PTypography::setStyle(m_title, PTextTheme::Style::TitleSmall);
    PTypography::setWeight(m_title, 700);
    PTypography::setColor(m_title, PTypography::TextColor::Accent);
    m_title->hide();

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_title);
}

void PSettingsGroup::setTitle(const std::optional<QString> &title)
{
    // The optional is kept as given, so title() can tell an absent title from an empty one, which
    // the label text alone cannot.
    m_titleText = title;
    m_title->setText(title.value_or(QString()));
    m_title->setVisible(title.has_value());
}

void PSettingsGroup::addEntry(QWidget *entry)
{
    // A null entry is ignored, so it never appears in entries().
    if (!entry)
        return;
    m_entries.append(entry);
    m_layout->addWidget(entry);
}

void PSettingsGroup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, PColors::panelSurface(this));
}
