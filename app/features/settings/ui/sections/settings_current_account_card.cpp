/*
 * Shows who is signed in: a painted rounded panel with an avatar and three stacked labels.
 * setState stores the optional e-mail and display name, then calls render. render derives every
 * label from them and from the translated strings, so repeating it is harmless. The name and
 * address labels are ElidedLabels: the layout ignores their text width and they paint their own
 * cut text, so a long name or address never widens the card.
 */
#include "app/features/settings/ui/sections/settings_current_account_card.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A one-line label that cuts its text with an ellipsis instead of growing.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        // An Ignored horizontal policy makes the layout disregard the text's width and give the
        // label only the room the row has.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    // The minimum width is zero, and QLabel's height is kept so one line still fits.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        const QRect area = contentsRect();
        // Paints the text directly instead of through QLabel, so only the cut, single line is ever
        // drawn.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
};

// The round avatar: primary-soft disc with a person in the primary colour.
class Avatar : public QWidget
{
public:
    explicit Avatar(QWidget *parent)
        : QWidget(parent)
    {
        // With avatarRadius 22, the avatar is a 44 px square.
        setFixedSize(2 * PSettingsCurrentAccountCard::avatarRadius, 2 * PSettingsCurrentAccountCard::avatarRadius);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PColors::primarySoft(this));
        painter.drawEllipse(rect());
        const qreal icon = 24;
        // A 24 px icon centred in 44 px sits at an offset of 10 on each axis.
        PAppIcons::paint(painter, PAppIcons::Kind::Person,
                         QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), PColors::primary(this));
    }
};

} // namespace

PSettingsCurrentAccountCard::PSettingsCurrentAccountCard(QWidget *parent)
    : PScreen(parent)
{
    setObjectName(QStringLiteral("settingsCurrentAccountCard"));
    // Expanding horizontally makes the panel span the full width it is given.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_signedInAs = new QLabel(this);
    m_signedInAs->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_signedInAs, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_signedInAs, PTypography::TextColor::Secondary);

    m_name = new ElidedLabel(this);
    m_name->setObjectName(QStringLiteral("settingsAccountName"));
    PTypography::setStyle(m_name, PTextTheme::Style::BodyLarge);
    PTypography::setWeight(m_name, 700);

    m_account = new ElidedLabel(this);
    m_account->setObjectName(QStringLiteral("settingsAccountEmail"));
    PTypography::setStyle(m_account, PTextTheme::Style::BodyMedium);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_signedInAs);
    texts->addWidget(m_name);
    texts->addWidget(m_account);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(14);
    row->addWidget(new Avatar(this), 0, Qt::AlignVCenter);
    // The texts take stretch 1, so they get all the width beside the avatar.
    row->addLayout(texts, 1);

    render();
}

void PSettingsCurrentAccountCard::setState(std::optional<QString> email, std::optional<QString> displayName)
{
    m_email = std::move(email);
    m_displayName = std::move(displayName);
    render();
}

void PSettingsCurrentAccountCard::render()
{
    m_signedInAs->setText(PSettingsStrings::tr(PSettingsStrings::signedInAs, this));

    // Trimming makes a name of only spaces count as none. Its label is then hidden, and the
    // address becomes the main line.
    const QString name = m_displayName.value_or(QString()).trimmed();
    const bool hasName = !name.isEmpty();
    m_name->setText(name);
    m_name->setVisible(hasName);

    const QString email = m_email.value_or(QString()).trimmed();
    // An absent or blank address shows the translated unknown-account text.
    m_account->setText(email.isEmpty() ? PSettingsStrings::tr(PSettingsStrings::accountUnknown, this) : email);
    // Under a name the address is secondary; alone it is the card's main line.
    PTypography::setWeight(m_account, hasName ? 400 : 700);
    PTypography::setColor(m_account, hasName ? PTypography::TextColor::Secondary : PTypography::TextColor::Primary);
}

void PSettingsCurrentAccountCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // No pen means the panel has no border, only the filled surface.
    painter.setPen(Qt::NoPen);
    painter.setBrush(PColors::panelSurface(this));
    // The whole widget rect is filled, with corners of radius 24.
    painter.drawRoundedRect(rect(), radius, radius);
}
