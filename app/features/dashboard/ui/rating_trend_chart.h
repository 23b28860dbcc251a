#pragma once

#include "app/features/dashboard/domain/rating_trend_point.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <optional>

class QPainter;
class QVariantAnimation;

// The average rating per day as a line chart of our own: a fixed 0–5 axis with a grid line and a
// label at every whole star, no frame, no day labels. One point is a dot; two are a straight line
// with the area under it; three or more a smooth curve (monotone, so it never leaves 0–5 nor
// overshoots a day's value) with the area. Hovering shows the nearest day's value. A change of
// values animates linearly (150 ms unless set otherwise).
//
// Object name "dashboardRatingTrendChart".
class RatingTrendChart : public QWidget
{
    Q_OBJECT

public:
    static constexpr int axisLabelWidth = 28;
    static constexpr std::chrono::milliseconds defaultAnimationDuration{150};

    explicit RatingTrendChart(QWidget *parent = nullptr);

    void setPoints(const QList<RatingTrendPoint> &points);
    const QList<RatingTrendPoint> &points() const { return m_points; }
    void setAnimationDuration(std::chrono::milliseconds duration);

    // What the chart draws for its points.
    enum class Shape { empty, dot, line, curve };
    Shape shape() const;
    // Where point i sits in the widget (its final place, not the animated one).
    QPointF pointPosition(int index) const;
    // The point nearest to x, by day; none without points.
    std::optional<int> nearestIndex(qreal x) const;
    std::optional<int> hoveredIndex() const { return m_hovered; }
    // The tooltip of point i: its day and average with one decimal.
    QString tooltipText(int index) const;

    QSize sizeHint() const override { return QSize(400, 260); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void drawChart(QPainter &painter, qreal ratio);
    QRectF plotArea() const;
    QPointF positionOf(int index, double value) const;
    QList<double> shownValues() const;

    QList<RatingTrendPoint> m_points;
    QList<double> m_from;
    qreal m_progress = 1.0;
    QVariantAnimation *m_animation = nullptr;
    std::optional<int> m_hovered;
    QImage m_cache;
    QString m_cacheKey;
};
