/*
 * A tile with a title, a subtitle and a switch that shows only the value the owner last gave it.
 * setValue() stores the value and shows it through showValue(), which raises m_showing so the
 * resulting toggled signal is ignored. A user's toggle reaches onToggled(), which puts the switch
 * back to the stored value and calls the change action with the new one.
 */
#include "app/features/settings/ui/sections/settings_toggle_tile.h"

#include "app/features/settings/ui/sections/settings_pending_focus.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "platform/widgets/switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

PSettingsToggleTile::PSettingsToggleTile(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsToggleTileTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    PTypography::setStyle(m_title, PTextTheme::Style::BodyMedium);
    PTypography::setWeight(m_title, 700);

    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("settingsToggleTileSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    PTypography::setStyle(m_subtitle, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_subtitle, PTypography::TextColor::Secondary);

    m_switch = new PSwitch(this);
    // Disabled until a change action is set.
    m_switch->setEnabled(false);
    // On the switch's state, not on clicked(): assistive technology turns it with toggle(), which
    // is no click.
    connect(m_switch, &QAbstractButton::toggled, this, &PSettingsToggleTile::onToggled);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(12);
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

void PSettingsToggleTile::setKey(const std::optional<QString> &key)
{
    // Absent clears the objectName to an empty string.
    m_switch->setObjectName(key.value_or(QString()));
}

void PSettingsToggleTile::setTitle(const QString &title)
{
    m_title->setText(title);
    // The switch is named by the title beside it.
    m_switch->setAccessibleName(title);
}

void PSettingsToggleTile::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

void PSettingsToggleTile::setValue(bool value)
{
    m_value = value;
    showValue(value);
}

void PSettingsToggleTile::showValue(bool value)
{
    // std::exchange raises the flag and keeps the earlier value, so a nested call restores it
    // instead of clearing it early.
    const bool showing = std::exchange(m_showing, true);
    m_switch->setChecked(value);
    m_showing = showing;
}

void PSettingsToggleTile::setChangeAction(ChangeAction action)
{
    m_action = std::move(action);
    // Enabled exactly when an action is set, except that a focused switch stays enabled.
    PSettingsPendingFocus::setEnabled(m_switch, static_cast<bool>(m_action));
}

void PSettingsToggleTile::onToggled(bool checked)
{
    // Toggles caused by showValue() are the tile's own, not the owner's.
    if (m_showing)
        return;
    // The switch follows the value it is given, not the owner's change.
    showValue(m_value);
    if (m_action) {
        // The action may replace this tile's action; call a copy.
        const ChangeAction action = m_action;
        action(checked);
    }
}

void PSettingsToggleTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PColors::cardSurface(this));
    painter.drawRoundedRect(rect(), radius, radius);
}
