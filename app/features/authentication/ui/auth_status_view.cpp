/*
 * Builds the status column of an account page and switches it between a spinner and a tinted icon.
 * showProgress and showIcon each hide one of the two and show the other. showIcon also remembers
 * the kind and tone, so renderIcon can paint the pixmap again when the palette changes. setMessage
 * keeps the label and the button's accessible description in step, and setButtonText alone decides
 * whether the button shows.
 */
#include "app/features/authentication/ui/auth_status_view.h"

#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "platform/widgets/spinner.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int statusIconSize = 56;

} // namespace

// Every child takes its object name from the prefix, so several views on screen can be told apart
// by name.
PAuthStatusView::PAuthStatusView(const QString &prefix, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(prefix + QStringLiteral("View"));
    m_icon = new QLabel(this);
    m_icon->setObjectName(prefix + QStringLiteral("Icon"));
    m_icon->setFixedSize(statusIconSize, statusIconSize);
    m_spinner = new PSpinner(this);
    m_spinner->setObjectName(prefix + QStringLiteral("Progress"));
    m_spinner->setDiameter(40);
    m_spinner->hide();
    m_message = new QLabel(this);
    m_message->setObjectName(prefix + QStringLiteral("Message"));
    // Error texts may quote what the backend said: plain text only.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter);
    PTypography::setStyle(m_message, PTextTheme::Style::BodyLarge);
    m_button = new QPushButton(this);
    m_button->setObjectName(prefix + QStringLiteral("Button"));
    m_button->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setMinimumHeight(48);
    m_button->hide();
    connect(m_button, &QPushButton::clicked, this, &PAuthStatusView::buttonClicked);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The icon and the spinner share one slot in the column, and the show methods keep only one of
    // them visible.
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_message);
    column->addSpacing(24);
    column->addWidget(m_button);
}

void PAuthStatusView::showProgress()
{
    // Forgetting the kind stops a palette change during progress from painting an icon nobody
    // sees.
    m_iconKind.reset();
    m_icon->hide();
    m_spinner->show();
}

void PAuthStatusView::showIcon(PAppIcons::Kind kind, Tone tone)
{
    m_iconKind = kind;
    m_tone = tone;
    m_spinner->hide();
    m_icon->show();
    renderIcon();
}

void PAuthStatusView::setMessage(const QString &message)
{
    m_message->setText(message);
    // The button is what the keyboard reaches of the view: a screen reader says the message with it.
    if (m_button->accessibleDescription() != message)
        m_button->setAccessibleDescription(message);
}

QString PAuthStatusView::message() const
{
    return m_message->text();
}

QWidget *PAuthStatusView::messageWidget() const
{
    return m_message;
}

void PAuthStatusView::setButtonText(const std::optional<QString> &text)
{
    m_button->setText(text.value_or(QString()));
    // The button shows only when a text is given; an empty but present string still shows it.
    m_button->setVisible(text.has_value());
}

bool PAuthStatusView::isShowingProgress() const
{
    // This uses isHidden rather than isVisible, so it is true as soon as showProgress ran, even
    // before the view itself is on screen.
    return !m_spinner->isHidden();
}

void PAuthStatusView::renderIcon()
{
    // There is nothing to draw before showIcon runs, or after showProgress.
    if (!m_iconKind)
        return;
    const PColorScheme scheme = PColorScheme::of(PColors::isDark(this));
    QColor color = PColors::primary(this);
    // Error and Warning both take the scheme's error colour, while Primary keeps the primary
    // colour set above.
    switch (m_tone) {
    case Tone::Primary:
        break;
    case Tone::Positive:
        color = PColors::positive(this);
        break;
    case Tone::Error:
    case Tone::Warning:
        color = scheme.error;
        break;
    }
    // The icon is painted at the widget's device pixel ratio, so the 56-pixel icon stays sharp on
    // dense screens.
    m_icon->setPixmap(PAppIcons::pixmap(*m_iconKind, statusIconSize, color, devicePixelRatioF()));
}

void PAuthStatusView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The tone colours come from the palette, so a theme switch repaints the icon in the new
    // colour.
    if (event->type() == QEvent::PaletteChange)
        renderIcon();
}
