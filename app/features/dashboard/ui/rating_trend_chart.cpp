#include "app/features/dashboard/ui/rating_trend_chart.h"

#include "app/ui/design/colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double maxRating = 5.0;
constexpr qreal topMargin = 10;
constexpr qreal bottomMargin = 10;
constexpr qreal rightMargin = 12;
constexpr qreal dotRadius = 5;

double clampRating(double value)
{
    if (!std::isfinite(value))
        return 0.0;
    return std::clamp(value, 0.0, maxRating);
}

// Tangents of a monotone cubic through the points (Fritsch–Carlson): the curve between two points
// stays between their values, so it never leaves the axis.
QList<qreal> monotoneTangents(const QList<QPointF> &p)
{
    const qsizetype n = p.size();
    QList<qreal> slopes(n - 1);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const qreal dx = p[i + 1].x() - p[i].x();
        slopes[i] = dx != 0 ? (p[i + 1].y() - p[i].y()) / dx : 0;
    }
    QList<qreal> tangents(n);
    tangents[0] = slopes[0];
    tangents[n - 1] = slopes[n - 2];
    for (qsizetype i = 1; i + 1 < n; ++i)
        tangents[i] = slopes[i - 1] * slopes[i] <= 0 ? 0 : (slopes[i - 1] + slopes[i]) / 2;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (slopes[i] == 0) {
            tangents[i] = tangents[i + 1] = 0;
            continue;
        }
        const qreal a = tangents[i] / slopes[i];
        const qreal b = tangents[i + 1] / slopes[i];
        const qreal h = std::hypot(a, b);
        if (h > 3) {
            const qreal t = 3 / h;
            tangents[i] = t * a * slopes[i];
            tangents[i + 1] = t * b * slopes[i];
        }
    }
    return tangents;
}

// The centre of a horizontal line `devicePixels` thick that covers whole device rows, so the grid
// stays sharp at any pixel ratio.
qreal crispY(qreal y, qreal ratio, int devicePixels)
{
    const qreal device = y * ratio;
    return (devicePixels % 2 ? std::floor(device) + 0.5 : std::round(device)) / ratio;
}

} // namespace

RatingTrendChart::RatingTrendChart(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(u"dashboardRatingTrendChart"_s);
    setMouseTracking(true);
    setMinimumHeight(260);
    setMaximumHeight(260);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setDuration(int(defaultAnimationDuration.count()));
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

void RatingTrendChart::setAnimationDuration(std::chrono::milliseconds duration)
{
    m_animation->setDuration(int(std::max<qint64>(0, duration.count())));
}

void RatingTrendChart::setPoints(const QList<RatingTrendPoint> &points)
{
    if (points == m_points)
        return;
    // Values move from where they are shown now; new points start at their own value.
    const QList<double> shown = shownValues();
    m_points = points;
    m_from.clear();
    for (qsizetype i = 0; i < m_points.size(); ++i)
        m_from.append(i < shown.size() ? shown.at(i) : clampRating(m_points.at(i).averageRating));
    m_hovered.reset();
    m_animation->stop();
    if (m_animation->duration() > 0 && !shown.isEmpty()) {
        m_progress = 0;
        m_animation->start();
    } else {
        m_progress = 1;
    }
    update();
}

QList<double> RatingTrendChart::shownValues() const
{
    QList<double> values;
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        const double target = clampRating(m_points.at(i).averageRating);
        const double from = i < m_from.size() ? m_from.at(i) : target;
        values.append(from + (target - from) * m_progress);
    }
    return values;
}

RatingTrendChart::Shape RatingTrendChart::shape() const
{
    switch (m_points.size()) {
    case 0:
        return Shape::empty;
    case 1:
        return Shape::dot;
    case 2:
        return Shape::line;
    default:
        return Shape::curve;
    }
}

QRectF RatingTrendChart::plotArea() const
{
    return QRectF(axisLabelWidth + 8, topMargin, std::max<qreal>(1, width() - axisLabelWidth - 8 - rightMargin),
                  std::max<qreal>(1, height() - topMargin - bottomMargin));
}

QPointF RatingTrendChart::positionOf(int index, double value) const
{
    const QRectF area = plotArea();
    const qsizetype n = m_points.size();
    const qreal x = n <= 1 ? area.center().x() : area.left() + area.width() * index / qreal(n - 1);
    const qreal y = area.bottom() - area.height() * clampRating(value) / maxRating;
    return QPointF(x, y);
}

QPointF RatingTrendChart::pointPosition(int index) const
{
    return positionOf(index, m_points.at(index).averageRating);
}

std::optional<int> RatingTrendChart::nearestIndex(qreal x) const
{
    if (m_points.isEmpty())
        return std::nullopt;
    int best = 0;
    qreal distance = std::abs(pointPosition(0).x() - x);
    for (int i = 1; i < m_points.size(); ++i) {
        const qreal d = std::abs(pointPosition(i).x() - x);
        if (d < distance) {
            best = i;
            distance = d;
        }
    }
    return best;
}

QString RatingTrendChart::tooltipText(int index) const
{
    const RatingTrendPoint &point = m_points.at(index);
    const qint64 tenths = std::llround(clampRating(point.averageRating) * 10);
    return point.day + u": "_s + QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
}

void RatingTrendChart::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<int> nearest = nearestIndex(event->position().x());
    if (nearest != m_hovered) {
        m_hovered = nearest;
        update();
    }
    if (m_hovered)
        QToolTip::showText(event->globalPosition().toPoint(), tooltipText(*m_hovered), this);
    QWidget::mouseMoveEvent(event);
}

void RatingTrendChart::leaveEvent(QEvent *event)
{
    m_hovered.reset();
    QToolTip::hideText();
    update();
    QWidget::leaveEvent(event);
}

void RatingTrendChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QRectF area = plotArea();
    const QColor primary = PColors::primary(this);

    // Grid and labels at every whole star.
    painter.setFont(font());
    for (int star = 0; star <= int(maxRating); ++star) {
        const qreal y = area.bottom() - area.height() * star / maxRating;
        // 1 px, as a whole number of device pixels.
        const int devicePixels = std::max(1, int(std::round(ratio)));
        painter.setPen(QPen(PColors::border(this), devicePixels / ratio));
        const qreal lineY = crispY(y, ratio, devicePixels);
        painter.drawLine(QPointF(area.left(), lineY), QPointF(area.right(), lineY));
        painter.setPen(PColors::textSecondary(this));
        painter.drawText(QRectF(0, y - 10, axisLabelWidth, 20), Qt::AlignRight | Qt::AlignVCenter, QString::number(star));
    }
    if (m_points.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);

    const QList<double> values = shownValues();
    QList<QPointF> positions;
    for (int i = 0; i < values.size(); ++i)
        positions.append(positionOf(i, values.at(i)));

    if (positions.size() == 1) {
        painter.setPen(QPen(PColors::panelSurface(this), 2));
        painter.setBrush(primary);
        painter.drawEllipse(positions.first(), dotRadius, dotRadius);
        return;
    }

    QPainterPath line(positions.first());
    if (positions.size() == 2) {
        line.lineTo(positions.at(1));
    } else {
        const QList<qreal> tangents = monotoneTangents(positions);
        for (qsizetype i = 0; i + 1 < positions.size(); ++i) {
            const QPointF a = positions.at(i);
            const QPointF b = positions.at(i + 1);
            const qreal third = (b.x() - a.x()) / 3;
            line.cubicTo(QPointF(a.x() + third, a.y() + tangents.at(i) * third),
                         QPointF(b.x() - third, b.y() - tangents.at(i + 1) * third), b);
        }
    }
    QPainterPath fill = line;
    fill.lineTo(positions.last().x(), area.bottom());
    fill.lineTo(positions.first().x(), area.bottom());
    fill.closeSubpath();
    QColor areaColor = primary;
    areaColor.setAlphaF(0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(areaColor);
    painter.drawPath(fill);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(primary, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);

    if (m_hovered && *m_hovered < positions.size()) {
        painter.setPen(QPen(PColors::panelSurface(this), 2));
        painter.setBrush(primary);
        painter.drawEllipse(positions.at(*m_hovered), dotRadius, dotRadius);
    }
}
