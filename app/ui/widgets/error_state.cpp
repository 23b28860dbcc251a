/*
 * Builds an error panel as a column held in the vertical middle of its space: an error mark in the
 * theme's error colour, a wrapped and centred title and message, and one button that runs the
 * stored action. Each setter stores its text and calls render(), which copies the strings into the
 * labels and redraws the icon pixmap only when the error colour or the device pixel ratio differs
 * from the last one drawn. setAction only swaps the stored function, as the button reads it at
 * click time.
 */
#include "app/ui/widgets/error_state.h"

#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/owner_action.h"
#include "platform/widgets/reading_order.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The outlined error mark: a ring with an exclamation mark, drawn on a 24-unit grid.
QPixmap errorIcon(int size, const QColor &color, qreal ratio)
{
    // The pixmap is size × ratio physical pixels with that ratio set on it, so it shows at `size`
    // logical pixels and stays sharp: size 56 at ratio 2 gives a 112×112 pixmap.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling maps the 24-unit grid onto `size`: at 56 each unit is 56/24 ≈ 2.33 pixels, so the
    // ring of radius 9 spans about 42 of the 56 pixels and the 2-unit pen is about 4.7 pixels
    // wide.
    painter.scale(size / 24.0, size / 24.0);
    painter.setPen(QPen(color, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(12, 12), 9.0, 9.0);
    // The stroke of the exclamation mark gets round ends; the dot under it is a filled circle, so
    // the pen is turned off before it is drawn.
    painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12, 7.5), QPointF(12, 13));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(12, 16.5), 1.2, 1.2);
    return pixmap;
}

} // namespace

PErrorState::PErrorState(const QString &title, const QString &message, const QString &actionLabel, Action action,
                         QWidget *parent)
    : PScreen(parent)
    , m_title(title)
    , m_message(message)
    , m_actionLabel(actionLabel)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("errorState"));

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("errorStateIcon"));
    // The fixed size equals the pixmap's logical size, so the label neither stretches nor crops
    // the mark.
    m_icon->setFixedSize(iconSize, iconSize);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("errorStateTitle"));
    PReadingOrder::markTitle(m_titleLabel);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignHCenter);
    m_titleLabel->setWordWrap(true);
    PTypography::setStyle(m_titleLabel, PTextTheme::Style::TitleMedium);
    PTypography::setWeight(m_titleLabel, 700);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("errorStateMessage"));
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setAlignment(Qt::AlignHCenter);
    m_messageLabel->setWordWrap(true);
    PTypography::setStyle(m_messageLabel, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_messageLabel, PTypography::TextColor::Secondary);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("errorStateAction"));
    m_button->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QPushButton::clicked, this, &PErrorState::runAction);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_titleLabel);
    column->addSpacing(8);
    column->addWidget(m_messageLabel);
    column->addSpacing(20);
    column->addWidget(m_button, 0, Qt::AlignHCenter);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    // Equal stretches above and below the column share the spare height, keeping the column in the
    // vertical middle.
    outer->addStretch(1);
    outer->addLayout(column);
    outer->addStretch(1);

    // The icon takes the error colour of the theme.
    followTheme();
    render();
}

void PErrorState::setTitle(const QString &title)
{
    m_title = title;
    render();
}

void PErrorState::setMessage(const QString &message)
{
    m_message = message;
    render();
}

void PErrorState::setActionLabel(const QString &label)
{
    m_actionLabel = label;
    render();
}

void PErrorState::setAction(Action action)
{
    // No render() is needed here: nothing shown depends on the action.
    m_action = std::move(action);
}

QColor PErrorState::iconColor() const
{
    // PColors::isDark(this) chooses between the dark and light schemes for this widget, and the
    // error colour is taken from the chosen one.
    return PColorScheme::of(PColors::isDark(this)).error;
}

void PErrorState::runAction()
{
    // The owner asks again: a proxy that refused the credentials is tried once more.
    POwnerAction::starts();
    // An empty Action is allowed; the click then does nothing more.
    if (m_action)
        m_action();
}

void PErrorState::render()
{
    m_titleLabel->setText(m_title);
    m_messageLabel->setText(m_message);
    m_button->setText(m_actionLabel);
    const QColor color = iconColor();
    const qreal ratio = devicePixelRatioF();
    // Rebuilding the pixmap only on a change keeps text updates cheap; m_renderedRatio starts at
    // 0, so the first render always draws the icon.
    if (color != m_renderedIconColor || ratio != m_renderedRatio) {
        m_icon->setPixmap(errorIcon(iconSize, color, ratio));
        m_renderedIconColor = color;
        m_renderedRatio = ratio;
    }
}
