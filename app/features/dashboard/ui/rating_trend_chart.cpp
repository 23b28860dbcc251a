/*
 * Draws the rating trend chart and animates it between data sets. setPoints records the values
 * currently on screen in m_from and runs a linear 0 to 1 animation; shownValues() blends each
 * point from there toward its clamped average by m_progress. paintEvent draws afresh each frame
 * while moving and otherwise copies a cached image keyed on size, ratio, colours and font, with
 * the hover dot drawn on top. drawChart lays the grid, merges days when there are more than the
 * width can show apart, and strokes a straight line or a monotone cubic with a faint fill.
 */
#include "app/features/dashboard/ui/rating_trend_chart.h"

#include "app/ui/design/colors.h"
#include "app/utils/local_time.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A fixed 0 to 5 scale; the margins, in logical pixels, frame the plot area inside the widget.
constexpr double maxRating = 5.0;
constexpr qreal topMargin = 10;
constexpr qreal bottomMargin = 10;
constexpr qreal rightMargin = 12;
constexpr qreal dotRadius = 5;

double clampRating(double value)
{
    // A non-finite average sits on the bottom line; 5.4 becomes 5 and -1 becomes 0.
    if (!std::isfinite(value))
        return 0.0;
    return std::clamp(value, 0.0, maxRating);
}

// Tangents of a monotone cubic through the points (Fritsch–Carlson): the curve between two points
// stays between their values, so it never leaves the axis.
QList<qreal> monotoneTangents(const QList<QPointF> &p)
{
    // Needs at least two points, since slopes[0] and slopes[n - 2] are read; drawChart calls it
    // only with three or more.
    const qsizetype n = p.size();
    QList<qreal> slopes(n - 1);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const qreal dx = p[i + 1].x() - p[i].x();
        // Points sharing an x get slope 0 instead of a division by zero.
        slopes[i] = dx != 0 ? (p[i + 1].y() - p[i].y()) / dx : 0;
    }
    QList<qreal> tangents(n);
    tangents[0] = slopes[0];
    tangents[n - 1] = slopes[n - 2];
    for (qsizetype i = 1; i + 1 < n; ++i)
        tangents[i] = slopes[i - 1] * slopes[i] <= 0 ? 0 : (slopes[i - 1] + slopes[i]) / 2;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // A flat segment gets zero tangents at both ends, so it is drawn flat.
        if (slopes[i] == 0) {
            tangents[i] = tangents[i + 1] = 0;
            continue;
        }
        const qreal a = tangents[i] / slopes[i];
        const qreal b = tangents[i + 1] / slopes[i];
        const qreal h = std::hypot(a, b);
        // Outside the circle of radius 3 the tangents are scaled back onto it: a = b = 3 gives h
        // of about 4.24 and t of about 0.71, so both tangents become about 2.12 times the slope.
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
    // An odd width is centred on a device row: ratio 1, width 1, y 10.3 gives 10.5. An even width
    // is centred on a row boundary: ratio 2, width 2, y 10.3 gives device 21 and 10.5 logical,
    // covering rows 20 and 21.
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
    // Each animation step stores the progress and schedules a repaint.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

void RatingTrendChart::setAnimationDuration(std::chrono::milliseconds duration)
{
    // Negative durations become 0, which setPoints takes as a jump to the new values without
    // animating.
    m_animation->setDuration(int(std::max<qint64>(0, duration.count())));
}

void RatingTrendChart::setPoints(const QList<RatingTrendPoint> &points)
{
    // An unchanged list keeps the hover, the cache and any running animation.
    if (points == m_points)
        return;
    // Values move from where they are shown now; new points start at their own value.
    const QList<double> shown = shownValues();
    m_points = points;
    m_from.clear();
    for (qsizetype i = 0; i < m_points.size(); ++i)
        m_from.append(i < shown.size() ? shown.at(i) : clampRating(m_points.at(i).averageRating));
    m_hovered.reset();
    // Drops the cached image, which holds the old points, since the cache key does not include the
    // points.
    m_cache = QImage();
    m_animation->stop();
    // The first data set (nothing shown yet) or a zero duration appears at once with progress 1.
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
        // From 3 to 4 at progress 0.25 gives 3.25; a point without a start value is shown at its
        // target.
        values.append(from + (target - from) * m_progress);
    }
    return values;
}

RatingTrendChart::Shape RatingTrendChart::shape() const
{
    // Counts the data points, not the merged positions drawChart may draw.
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
    // At 400 by 260 the area starts at x 36 (labels plus an 8 px gap) and is 352 by 240; the floor
    // of 1 keeps it non-empty on tiny widgets.
    return QRectF(axisLabelWidth + 8, topMargin, std::max<qreal>(1, width() - axisLabelWidth - 8 - rightMargin),
                  std::max<qreal>(1, height() - topMargin - bottomMargin));
}

QPointF RatingTrendChart::positionOf(int index, double value) const
{
    const QRectF area = plotArea();
    const qsizetype n = m_points.size();
    // One point sits in the middle; more are spread evenly, so three points across 352 px from 36
    // land at 36, 212 and 388.
    const qreal x = n <= 1 ? area.center().x() : area.left() + area.width() * index / qreal(n - 1);
    // A rating of 5 maps to the top edge, 0 to the bottom, 2.5 to the middle.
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
    // A linear scan by x only; on a tie the lower index wins because the comparison is strict.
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
    // The clamp keeps tenths non-negative, so division and remainder give the digits: 4.25 becomes
    // 43 and reads "4.3", 4.04 becomes 40 and reads "4.0".
    const qint64 tenths = std::llround(clampRating(point.averageRating) * 10);
    // The day as every other date of a feedback reads (the day key is already the local day).
    const QDate day = QDate::fromString(point.day, Qt::ISODate);
    // A day that does not parse as an ISO date is shown as its raw text.
    const QString dayText = day.isValid() ? PLocalTime::dayMonthYear(day) : point.day;
    return dayText + u": "_s + QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
}

void RatingTrendChart::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<int> nearest = nearestIndex(event->position().x());
    // Repaints only when the hovered point changes; the tooltip is shown on every move so it
    // follows the cursor.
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
    // Drawing while moving bypasses the cache, which would otherwise hold a frame of the
    // animation.
    if (m_progress < 1) {
        drawChart(painter, ratio); // moving: drawn afresh each frame
    } else {
        // Still: drawn once into an image, so hovering (which repaints) only copies it.
        const QString key = QString::number(width()) + u'x' + QString::number(height()) + u'@' + QString::number(ratio)
                            + u'/' + PColors::primary(this).name() + PColors::border(this).name()
                            + PColors::textSecondary(this).name() + font().key();
        if (m_cache.isNull() || key != m_cacheKey) {
            // The image is sized in device pixels and tagged with the ratio, so it paints at the
            // widget's logical size without scaling.
            m_cache = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            m_cache.setDevicePixelRatio(ratio);
            m_cache.fill(Qt::transparent);
            QPainter cachePainter(&m_cache);
            drawChart(cachePainter, ratio);
            m_cacheKey = key;
        }
        painter.drawImage(QPointF(0, 0), m_cache);
    }
    // The bounds check guards a hovered index left over from a longer list; the dot is drawn at
    // the animated value, over the cached image.
    if (m_hovered && *m_hovered < m_points.size()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(PColors::panelSurface(this), 2));
        painter.setBrush(PColors::primary(this));
        painter.drawEllipse(positionOf(*m_hovered, shownValues().at(*m_hovered)), dotRadius, dotRadius);
    }
}

void RatingTrendChart::drawChart(QPainter &painter, qreal ratio)
{
    const QRectF area = plotArea();
    const QColor primary = PColors::primary(this);

    // Grid and labels at every whole star.
    painter.setFont(font());
    // Six grid lines, from 0 to 5 stars.
    for (int star = 0; star <= int(maxRating); ++star) {
        const qreal y = area.bottom() - area.height() * star / maxRating;
        // 1 px, as a whole number of device pixels.
        const int devicePixels = std::max(1, int(std::round(ratio)));
        painter.setPen(QPen(PColors::border(this), devicePixels / ratio));
        const qreal lineY = crispY(y, ratio, devicePixels);
        painter.drawLine(QPointF(area.left(), lineY), QPointF(area.right(), lineY));
        painter.setPen(PColors::textSecondary(this));
        // Each label sits in a 20 px tall box centred on its grid line.
        painter.drawText(QRectF(0, y - 10, axisLabelWidth, 20), Qt::AlignRight | Qt::AlignVCenter, QString::number(star));
    }
    if (m_points.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);

    const QList<double> values = shownValues();
    QList<QPointF> positions;
    for (int i = 0; i < values.size(); ++i)
        positions.append(positionOf(i, values.at(i)));
    // More days than every 2 px can show apart: neighbouring days are drawn as their average
    // (weighted by their feedback), which is what the eye could tell from them anyway.
    const int buckets = std::max(2, int(area.width() / 2));
    if (positions.size() > buckets) {
        QList<QPointF> merged;
        merged.reserve(buckets);
        const qsizetype n = positions.size();
        for (int b = 0; b < buckets; ++b) {
            // With 400 days and 176 buckets, bucket 0 covers days 0 and 1 and bucket 1 days 2 and
            // 3; the x is a plain average, the y is weighted by feedback count with a floor of 1
            // so days without a count still take part.
            const qsizetype from = b * n / buckets;
            const qsizetype to = std::max(from + 1, (b + 1) * n / buckets);
            qreal x = 0, y = 0, weight = 0;
            for (qsizetype i = from; i < to; ++i) {
                const qreal w = std::max<qint64>(1, m_points.at(i).count);
                x += positions.at(i).x() / (to - from);
                y += positions.at(i).y() * w;
                weight += w;
            }
            merged.append(QPointF(x, y / weight));
        }
        // The merged ends are pinned to the outermost days, so the line spans the same width as
        // unmerged data.
        merged.first().setX(positions.first().x());
        merged.last().setX(positions.last().x());
        positions = merged;
    }

    // After merging there are still at least two positions whenever there were two points, so only
    // a single day reaches this dot.
    if (positions.size() == 1) {
        painter.setPen(QPen(PColors::panelSurface(this), 2));
        painter.setBrush(primary);
        painter.drawEllipse(positions.first(), dotRadius, dotRadius);
        return;
    }

    // The line as a polyline: straight for two points; for more, the monotone curve sampled about
    // every 2 px (dense data is drawn point to point, which looks the same and strokes fast).
    QPolygonF line;
    line.append(positions.first());
    if (positions.size() == 2) {
        line.append(positions.at(1));
    } else {
        const QList<qreal> tangents = monotoneTangents(positions);
        for (qsizetype i = 0; i + 1 < positions.size(); ++i) {
            const QPointF a = positions.at(i);
            const QPointF b = positions.at(i + 1);
            const qreal dx = b.x() - a.x();
            // About one sample per 2 px of the segment, and at least one, which lands on point b.
            const int steps = std::max(1, int(dx / 2));
            for (int step = 1; step <= steps; ++step) {
                const qreal t = qreal(step) / steps;
                const qreal t2 = t * t;
                const qreal t3 = t2 * t;
                // Cubic Hermite between a and b with the monotone tangents.
                const qreal y = (2 * t3 - 3 * t2 + 1) * a.y() + (t3 - 2 * t2 + t) * dx * tangents.at(i)
                                + (-2 * t3 + 3 * t2) * b.y() + (t3 - t2) * dx * tangents.at(i + 1);
                // The clamp keeps sampled points within the plot area.
                line.append(QPointF(a.x() + dx * t, std::clamp(y, area.top(), area.bottom())));
            }
        }
    }
    // The fill follows the line, then drops to the bottom at the last and first x to close the
    // area under it.
    QPolygonF fill = line;
    fill.append(QPointF(positions.last().x(), area.bottom()));
    fill.append(QPointF(positions.first().x(), area.bottom()));
    QColor areaColor = primary;
    areaColor.setAlphaF(0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(areaColor);
    painter.drawPolygon(fill);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(primary, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
}
