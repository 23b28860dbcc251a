#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>

class QVariantAnimation;

// An indeterminate circular progress indicator: an arc that grows, shrinks and turns. It animates
// only while it is visible.
class PSpinner : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor)
    Q_PROPERTY(int diameter READ diameter WRITE setDiameter)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth)

public:
    explicit PSpinner(QWidget *parent = nullptr);

    // Arc colour; invalid uses the palette's highlight.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Full circle under the arc; invalid draws none.
    QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor &color);
    int diameter() const { return m_diameter; }
    void setDiameter(int diameter);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);

    bool isAnimating() const;

    // The arc at `elapsedMs` into the animation: start angle and span in degrees, counter-clockwise
    // from three o'clock as QPainter::drawArc takes them (in 1/16 degree there).
    static std::pair<qreal, qreal> arcAt(qint64 elapsedMs);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    QColor m_trackColor;
    int m_diameter = 36;
    qreal m_strokeWidth = 4.0;
    QVariantAnimation *m_ticker = nullptr;
    QElapsedTimer m_clock;
};
