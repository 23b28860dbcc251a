#pragma once

#include <QTransform>
#include <QWidget>

#include <functional>

// A view that shows painted content zoomed and panned: the content is laid out at the view's size
// and painted through the view's transformation. The mouse wheel zooms by e^(-d/600) for a scroll
// of d pixels, a pinch (touch or trackpad) zooms, two-finger trackpad scrolling zooms too, and
// dragging pans freely up to `overscroll` pixels beyond each edge. The scale stays within the
// limits (0.5 to 6 unless changed).
//
// setScale() replaces the transformation by a pure scale (any panning is dropped); every change of
// the transformation emits transformChanged.
class PZoomPanView : public QWidget
{
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter &painter, const QSizeF &size)>;

    explicit PZoomPanView(QWidget *parent = nullptr);

    void setContentPainter(Painter painter);
    void setScaleLimits(double minimum, double maximum);
    double minimumScale() const { return m_minimum; }
    double maximumScale() const { return m_maximum; }
    void setOverscroll(int pixels) { m_overscroll = pixels; }

    const QTransform &transform() const { return m_transform; }
    // The largest axis scale of the transformation.
    double scale() const;
    // A pure scale, clamped to the limits, from the top-left corner, without panning.
    void setScale(double scale);
    // Multiplies the scale by `factor` (clamped) around `anchor`, view coordinates.
    void zoomBy(double factor, const QPointF &anchor);
    void panBy(const QPointF &delta);

signals:
    void transformChanged(const QTransform &transform);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyTransform(QTransform transform);
    QTransform bounded(QTransform transform) const;

    Painter m_painter;
    QTransform m_transform;
    double m_minimum = 0.5;
    double m_maximum = 6.0;
    int m_overscroll = 240;
    bool m_dragging = false;
    QPointF m_lastPos;
};
