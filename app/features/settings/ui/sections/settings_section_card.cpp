/*
 * A rounded panel widget with a title, an optional subtitle and one owned content widget. The
 * constructor lays out the title, a hidden subtitle and a fixed 16-pixel gap in a vertical layout.
 * setContent() appends the content below them, deleting any earlier content. paintEvent() fills
 * the rounded panel behind all of it.
 */
#include "app/features/settings/ui/sections/settings_section_card.h"

#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

PSettingsSectionCard::PSettingsSectionCard(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsSectionCardTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    PTypography::setStyle(m_title, PTextTheme::Style::TitleLarge);
    PTypography::setWeight(m_title, 700);
    m_layout->addWidget(m_title);

    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("settingsSectionCardSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setContentsMargins(0, 6, 0, 0);
    PTypography::setStyle(m_subtitle, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_subtitle, PTypography::TextColor::Secondary);
    // Hidden until setSubtitle() is given a value.
    m_subtitle->hide();
    m_layout->addWidget(m_subtitle);

    m_contentGap = new QWidget(this);
    m_contentGap->setFixedHeight(16);
    m_layout->addWidget(m_contentGap);
}

void PSettingsSectionCard::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString PSettingsSectionCard::title() const
{
    return m_title->text();
}

void PSettingsSectionCard::setSubtitle(const std::optional<QString> &subtitle)
{
    // The optional is kept apart from the label, so subtitle() can tell an absent subtitle from an
    // empty one.
    m_subtitleText = subtitle;
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());
}

std::optional<QString> PSettingsSectionCard::subtitle() const
{
    return m_subtitleText;
}

void PSettingsSectionCard::setContent(QWidget *content)
{
    // Setting the current content again must not delete it.
    if (content == m_content)
        return;
    if (m_content) {
        m_layout->removeWidget(m_content);
        // m_content is a QPointer, so content deleted elsewhere reads as null and is not deleted
        // again.
        delete m_content.data();
    }
    m_content = content;
    // Added last, so the content always sits below the gap.
    if (content)
        m_layout->addWidget(content);
}

QWidget *PSettingsSectionCard::content() const
{
    return m_content;
}

void PSettingsSectionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PColors::panelSurface(this));
    // Fill only, with no pen, so the rounded edge has no outline.
    painter.drawRoundedRect(rect(), radius, radius);
}
