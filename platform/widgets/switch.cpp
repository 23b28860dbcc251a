/*
 * Draws a checkable button as a sliding switch whose whole look follows one number, m_position,
 * from 0 (off) to 1 (on). Each toggle calls moveThumb, which either sets that number at once or
 * animates it with a QVariantAnimation from wherever it is. paintEvent derives from it the blend
 * of track and thumb colours, the fading outline, the thumb's size and the thumb's place along the
 * track.
 */
#include "platform/widgets/switch.h"

#include "platform/widgets/color_mix.h"
#include "platform/widgets/focus_ring.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int kTrackWidth = 52;
constexpr int kTrackHeight = 32;
constexpr qreal kOutline = 2.0;
constexpr qreal kThumbOff = 16.0;
constexpr qreal kThumbOn = 24.0;
constexpr qreal kThumbPressed = 28.0;

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

} // namespace

PSwitch::PSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_animationDuration(defaultAnimationDuration())
{
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
    // Only a visible switch slides; one toggled while hidden jumps, so it shows the right end when
    // it appears.
    connect(this, &QAbstractButton::toggled, this, [this] { moveThumb(isVisible()); });
}

std::chrono::milliseconds PSwitch::defaultAnimationDuration()
{
    return std::chrono::milliseconds(200);
}

void PSwitch::setThumbColor(const QColor &color) { m_thumbColor = color; update(); }
void PSwitch::setSelectedThumbColor(const QColor &color) { m_selectedThumbColor = color; update(); }
void PSwitch::setTrackColor(const QColor &color) { m_trackColor = color; update(); }
void PSwitch::setSelectedTrackColor(const QColor &color) { m_selectedTrackColor = color; update(); }
void PSwitch::setTrackOutlineColor(const QColor &color) { m_trackOutlineColor = color; update(); }

void PSwitch::setAnimationDuration(std::chrono::milliseconds duration)
{
    m_animationDuration = duration;
}

void PSwitch::moveThumb(bool animated)
{
    const qreal target = isChecked() ? 1.0 : 0.0;
    // Starting from the current m_position lets a toggle in mid-slide turn back from where the
    // thumb is.
    m_animation->stop();
    // A zero or negative duration also moves the thumb at once.
    if (!animated || m_animationDuration.count() <= 0) {
        m_position = target;
        update();
        return;
    }
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(target);
    m_animation->setDuration(static_cast<int>(m_animationDuration.count()));
    m_animation->start();
}

QSize PSwitch::sizeHint() const
{
    // The 4-pixel margin on each side holds the hover halo. At the hinted size the track spans x 4
    // to 56 of 60, so the thumb's centre at the off end is at 20 and a radius of 20 reaches x 0.
    // Vertically, the 40-pixel halo fills the 40-pixel height.
    return QSize(kTrackWidth + 8, kTrackHeight + 8);
}

QSize PSwitch::minimumSizeHint() const
{
    return sizeHint();
}

bool PSwitch::hitButton(const QPoint &pos) const
{
    // The whole widget rectangle takes clicks, margin included, not only the track.
    return rect().contains(pos);
}

void PSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The focus ring below resets the opacity, so it is drawn at full strength even on a disabled
    // switch.
    if (!isEnabled())
        painter.setOpacity(0.38);

    QRectF track(0, 0, kTrackWidth, kTrackHeight);
    track.moveCenter(QRectF(rect()).center());
    const qreal radius = kTrackHeight / 2.0;

    const QPalette &pal = palette();
    const QColor trackOff = m_trackColor.isValid() ? m_trackColor : pal.color(QPalette::Midlight);
    const QColor trackOn = m_selectedTrackColor.isValid() ? m_selectedTrackColor : pal.color(QPalette::Highlight).lighter(170);
    const QColor thumbOff = m_thumbColor.isValid() ? m_thumbColor : pal.color(QPalette::Base);
    const QColor thumbOn = m_selectedThumbColor.isValid() ? m_selectedThumbColor : pal.color(QPalette::Highlight);
    const QColor outline = m_trackOutlineColor.isValid() ? m_trackOutlineColor : pal.color(QPalette::Dark);

    const qreal p = m_position;
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(trackOff, trackOn, p));
    painter.drawRoundedRect(track, radius, radius);
    // The outline belongs to the off state and fades out as the switch turns on.
    if (p < 1.0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(PColorMix::scaledAlpha(outline, 1.0 - p), kOutline));
        // The outline is inset by half the pen width, so that its stroke lies inside the track's
        // edge.
        painter.drawRoundedRect(track.adjusted(kOutline / 2, kOutline / 2, -kOutline / 2, -kOutline / 2),
                                radius - kOutline / 2, radius - kOutline / 2);
    }

    // A pressed thumb is 28 across. Otherwise it grows linearly from 16 when off to 24 when on; at
    // p = 0.5 it is 20.
    const qreal diameter = isDown() ? kThumbPressed : kThumbOff + (kThumbOn - kThumbOff) * p;
    const qreal left = track.left() + radius;
    const qreal right = track.right() - radius;
    // The centre slides between the centres of the track's end caps, from x 20 to x 40 at the
    // hinted size.
    const QPointF centre(left + (right - left) * p, track.center().y());
    if (underMouse()) {
        painter.setPen(Qt::NoPen);
        // Past halfway the halo takes the on colour, before that the outline colour, in both cases
        // at 8% alpha.
        painter.setBrush(PColorMix::scaledAlpha(p > 0.5 ? thumbOn : outline, 0.08));
        painter.drawEllipse(centre, 20.0, 20.0);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(thumbOff, thumbOn, p));
    painter.drawEllipse(centre, diameter / 2.0, diameter / 2.0);
    if (hasFocus()) {
        // Around the track, in the margin the size leaves for it.
        const qreal gap = 1.0 + PFocusRing::ringWidth;
        const QRectF ring = track.adjusted(-gap, -gap, gap, gap);
        painter.setOpacity(1.0);
        PFocusRing::paint(painter, this, ring, ring.height() / 2.0);
    }
}
