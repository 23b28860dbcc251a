/*
 * Draws a toast bubble and runs its fade-in, display time and fade-out. present moves a Created
 * toast into a fade-in, finishAnimation then starts the display timer, and the timer's timeout
 * calls dismiss, which fades out and emits dismissed once hidden. m_phase carries the state
 * between these steps, and m_opacity, set by the running animation, is what paintEvent draws with.
 * bubbleSize works out the bubble from the text and the window's width, and place centres it above
 * the window's bottom edge with kShadow of room on every side.
 */
#include "platform/widgets/toast.h"

#include "platform/widgets/accessible_factory.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

namespace {

constexpr int kShadow = 10;           // room around the message for its shadow
constexpr int kToastRadius = 4;
constexpr int kHorizontalPadding = 16;
constexpr int kVerticalPadding = 14;
constexpr int kMinimumHeight = 48;

QTextOption textOption()
{
    QTextOption option;
    // A word too long for the width is broken anywhere, so no line runs past the width it is
    // given.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return option;
}

// Lays `text` out at `width`; returns the height and, in `natural` and `lines`, the widest line and
// the number of lines.
qreal layoutText(QTextLayout &layout, qreal width, qreal *natural = nullptr, int *lines = nullptr)
{
    layout.setTextOption(textOption());
    layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Lines stack from y = 0, so the returned height is the sum of the line heights and
        // drawing at a point puts the first line's top there.
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (natural)
        *natural = widest;
    if (lines)
        *lines = layout.lineCount();
    return height;
}

// A toast is a notification for assistive technology: a screen reader says it as it shows (Orca
// speaks a notification that comes into sight), wherever the keyboard is.
class ToastAccessible : public QAccessibleWidget
{
public:
    explicit ToastAccessible(PToast *toast)
        : QAccessibleWidget(toast, QAccessible::Notification)
    {
    }
};

} // namespace

PToast::Timing PToast::defaultTiming()
{
    return Timing{};
}

PToast::PToast(const QString &text, const QColor &background, const QColor &foreground, Timing timing,
               QWidget *window)
    : QWidget(window)
    , m_text(text)
    , m_background(background)
    , m_foreground(foreground)
    , m_timing(timing)
    , m_window(window)
{
    PAccessibleFactory::install<PToast, ToastAccessible>();
    setObjectName(QStringLiteral("toast"));
    // Clicks go through to the window below and the toast never takes focus, so showing it leaves
    // the keyboard where it was.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text);
    hide();
    m_displayTimer.setSingleShot(true);
    connect(&m_displayTimer, &QTimer::timeout, this, &PToast::dismiss);
    // Watching the window lets eventFilter move the toast when the window resizes or asks for a
    // new layout.
    if (m_window)
        m_window->installEventFilter(this);
}

PToast::~PToast()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void PToast::present()
{
    // present works once: a toast that is showing, shown, hiding or dismissed ignores it.
    if (m_phase != Phase::Created)
        return;
    place();
    show();
    raise();
    animateTo(1.0, Phase::Showing);
}

void PToast::dismiss()
{
    if (m_phase == Phase::Hiding || m_phase == Phase::Dismissed)
        return;
    m_displayTimer.stop();
    // A toast that was never presented has nothing to fade out: it goes straight to Dismissed and
    // emits at once.
    if (m_phase == Phase::Created) {
        m_phase = Phase::Dismissed;
        emit dismissed();
        return;
    }
    animateTo(0.0, Phase::Hiding);
}

void PToast::animateTo(qreal target, Phase phase)
{
    m_phase = phase;
    // A running fade, such as a fade-in cut short by dismiss, is stopped; the new one starts from
    // the opacity the old one reached.
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    // A zero or negative animation time jumps straight to the target and ends the phase at once.
    if (m_timing.animation.count() <= 0) {
        setOpacity(target);
        finishAnimation();
        return;
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(m_opacity);
    m_animation->setEndValue(target);
    m_animation->setEasingCurve(phase == Phase::Showing ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    // A partly shown toast hides in the matching part of the time.
    const qreal distance = qAbs(target - m_opacity);
    // For example, dismissing at opacity 0.6 with 250 ms gives 150 ms; a distance of zero still
    // gets 1 ms.
    m_animation->setDuration(qMax(1, qRound(m_timing.animation.count() * distance)));
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOpacity(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, &PToast::finishAnimation);
    m_animation->start();
}

void PToast::finishAnimation()
{
    if (m_phase == Phase::Showing) {
        m_phase = Phase::Visible;
        m_displayTimer.start(m_timing.display);
    } else if (m_phase == Phase::Hiding) {
        m_phase = Phase::Dismissed;
        // Hidden before the signal, so the toast is out of sight when listeners of dismissed act.
        hide();
        emit dismissed();
    }
}

void PToast::setOpacity(qreal value)
{
    m_opacity = value;
    update();
}

QSize PToast::bubbleSize(int availableWidth) const
{
    // With a 500-pixel window: min(600, 500 - 30) = 470 for the bubble and 470 - 32 = 438 for the
    // text.
    const int maxBubble = qMax(0, qMin(maximumWidth, availableWidth - 2 * windowMargin));
    const int maxText = qMax(1, maxBubble - 2 * kHorizontalPadding);
    QTextLayout layout(m_text, font());
    qreal natural = 0;
    int lines = 0;
    layoutText(layout, maxText, &natural, &lines);
    // A one-line message is as wide as its text; a longer one takes the whole width.
    const int bubbleWidth = lines > 1 ? maxBubble
                                      : qMin(maxBubble, qMax(minimumWidth, qCeil(natural) + 2 * kHorizontalPadding));
    QTextLayout fitted(m_text, font());
    const qreal textHeight = layoutText(fitted, qMax(1, bubbleWidth - 2 * kHorizontalPadding));
    const int height = qMax(kMinimumHeight, qCeil(textHeight) + 2 * kVerticalPadding);
    return QSize(bubbleWidth, height);
}

QSize PToast::sizeHint() const
{
    const int available = m_window ? m_window->width() : maximumWidth + 2 * windowMargin;
    return bubbleSize(available) + QSize(2 * kShadow, 2 * kShadow);
}

void PToast::place()
{
    if (!m_window)
        return;
    const QSize bubble = bubbleSize(m_window->width());
    const int x = (m_window->width() - bubble.width()) / 2;
    const int y = m_window->height() - bottomMargin - bubble.height();
    setGeometry(x - kShadow, y - kShadow, bubble.width() + 2 * kShadow, bubble.height() + 2 * kShadow);
}

bool PToast::eventFilter(QObject *watched, QEvent *event)
{
    // The bubble follows the window's new size; raise keeps a visible toast above its sibling
    // widgets.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        place();
        if (isVisible())
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void PToast::changeEvent(QEvent *event)
{
    // A new font changes the text's size and so the bubble's.
    if (event->type() == QEvent::FontChange)
        place();
    QWidget::changeEvent(event);
}

void PToast::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF bubble = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);

    // A soft shadow under the message.
    painter.setPen(Qt::NoPen);
    // i runs 10, 8, 6, 4, 2: the widest ring is the faintest (alpha 6) and the innermost the
    // darkest (alpha 22), and each ring reaches further below the bubble (i / 1.5) than above it
    // (i / 4).
    for (int i = kShadow; i > 0; i -= 2) {
        QColor shade(0, 0, 0, 6 + (kShadow - i) * 2);
        painter.setBrush(shade);
        painter.drawRoundedRect(bubble.adjusted(-i / 2.0, -i / 4.0, i / 2.0, i / 1.5), kToastRadius + i / 2.0, kToastRadius + i / 2.0);
    }

    painter.setBrush(m_background);
    painter.drawRoundedRect(bubble, kToastRadius, kToastRadius);

    const QRectF textRect = bubble.adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    QTextLayout layout(m_text, font());
    const qreal height = layoutText(layout, textRect.width());
    painter.setPen(m_foreground);
    // Text shorter than the padded area is centred in it; taller text starts at its top.
    const qreal top = textRect.top() + qMax<qreal>(0, (textRect.height() - height) / 2);
    layout.draw(&painter, QPointF(textRect.left(), top));
}
