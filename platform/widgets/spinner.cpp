/*
 * Draws an indeterminate progress arc whose shape depends only on the time since the widget was
 * last shown. The looping QVariantAnimation is used purely as a ticker: its values are ignored and
 * each change just schedules a repaint. paintEvent reads m_clock and asks the static arcAt for the
 * start angle and span. Showing restarts the clock and the ticker, and hiding stops the ticker.
 */
#include "platform/widgets/spinner.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal kCycleMs = 1333.0;      // one grow-and-shrink of the arc
constexpr qreal kTurnMs = 2000.0;       // one full turn of the whole indicator
// The drawn sweep runs from kMinSweep (10°, at the start and end of a cycle) up to kMaxSweep plus
// kMinSweep (280°, at mid-cycle, where the head has run its full 270° and the tail has not yet
// moved).
constexpr qreal kMaxSweep = 270.0;
constexpr qreal kMinSweep = 10.0;

} // namespace

PSpinner::PSpinner(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("spinner"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Duration and values do not shape the arc; with an endless loop count the animation only
    // delivers frames until it is stopped.
    m_ticker = new QVariantAnimation(this);
    m_ticker->setStartValue(0.0);
    m_ticker->setEndValue(1.0);
    m_ticker->setDuration(1000);
    m_ticker->setLoopCount(-1);
    connect(m_ticker, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void PSpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void PSpinner::setTrackColor(const QColor &color)
{
    m_trackColor = color;
    update();
}

void PSpinner::setDiameter(int diameter)
{
    m_diameter = qMax(4, diameter);
    updateGeometry();
    update();
}

void PSpinner::setStrokeWidth(qreal width)
{
    m_strokeWidth = qMax<qreal>(0.5, width);
    update();
}

bool PSpinner::isAnimating() const
{
    return m_ticker->state() == QAbstractAnimation::Running;
}

std::pair<qreal, qreal> PSpinner::arcAt(qint64 elapsedMs)
{
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    // A negative time counts as the start of the animation.
    const qreal t = static_cast<qreal>(qMax<qint64>(0, elapsedMs));
    const qreal cycles = t / kCycleMs;
    const qreal cycleIndex = std::floor(cycles);
    const qreal phase = cycles - cycleIndex;
    // The head runs ahead in the first half of a cycle, the tail catches up in the second.
    const qreal head = curve.valueForProgress(qMin<qreal>(1.0, phase * 2.0)) * kMaxSweep;
    const qreal tail = curve.valueForProgress(qMax<qreal>(0.0, phase * 2.0 - 1.0)) * kMaxSweep;
    const qreal rotation = std::fmod(t / kTurnMs * 360.0, 360.0);
    // Each cycle starts where the previous one left its tail, so the arc never jumps.
    const qreal offset = std::fmod(cycleIndex * kMaxSweep, 360.0);
    // In drawArc's angles 90° is twelve o'clock and subtracting turns clockwise; the negative span
    // then runs the arc clockwise from the tail to the head.
    const qreal start = 90.0 - (rotation + offset + tail);   // clockwise from twelve o'clock
    const qreal span = -(head - tail + kMinSweep);
    return {start, span};
}

QSize PSpinner::sizeHint() const
{
    return QSize(m_diameter, m_diameter);
}

QSize PSpinner::minimumSizeHint() const
{
    return sizeHint();
}

void PSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restarting the clock on each show starts the arc at its smallest, at twelve o'clock.
    m_clock.start();
    m_ticker->start();
}

void PSpinner::hideEvent(QHideEvent *event)
{
    m_ticker->stop();
    QWidget::hideEvent(event);
}

void PSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle takes the smaller of the widget's sides and m_diameter, and is inset by half the
    // stroke so that the pen stays inside the widget.
    const int side = qMin(qMin(width(), height()), m_diameter);
    const qreal inset = m_strokeWidth / 2.0;
    QRectF circle(0, 0, side, side);
    circle.moveCenter(QRectF(rect()).center());
    circle.adjust(inset, inset, -inset, -inset);

    if (m_trackColor.isValid()) {
        painter.setPen(QPen(m_trackColor, m_strokeWidth));
        painter.drawEllipse(circle);
    }
    const QColor arcColor = m_color.isValid() ? m_color : palette().color(QPalette::Highlight);
    painter.setPen(QPen(arcColor, m_strokeWidth, Qt::SolidLine, Qt::RoundCap));
    // Before the first show the clock is invalid, and the arc at time zero is drawn.
    const auto [start, span] = arcAt(m_clock.isValid() ? m_clock.elapsed() : 0);
    painter.drawArc(circle, qRound(start * 16), qRound(span * 16));
}
