#pragma once

#include <QAbstractButton>
#include <QColor>

#include <chrono>

class QVariantAnimation;

// An on/off switch: a pill-shaped track with a round thumb that slides to the end that is on.
class PSwitch : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QColor thumbColor READ thumbColor WRITE setThumbColor)
    Q_PROPERTY(QColor selectedThumbColor READ selectedThumbColor WRITE setSelectedThumbColor)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor)
    Q_PROPERTY(QColor selectedTrackColor READ selectedTrackColor WRITE setSelectedTrackColor)
    Q_PROPERTY(QColor trackOutlineColor READ trackOutlineColor WRITE setTrackOutlineColor)

public:
    explicit PSwitch(QWidget *parent = nullptr);

    // Colours left invalid fall back to the palette.
    QColor thumbColor() const { return m_thumbColor; }
    void setThumbColor(const QColor &color);
    QColor selectedThumbColor() const { return m_selectedThumbColor; }
    void setSelectedThumbColor(const QColor &color);
    QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor &color);
    QColor selectedTrackColor() const { return m_selectedTrackColor; }
    void setSelectedTrackColor(const QColor &color);
    QColor trackOutlineColor() const { return m_trackOutlineColor; }
    void setTrackOutlineColor(const QColor &color);

    std::chrono::milliseconds animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(std::chrono::milliseconds duration);
    static std::chrono::milliseconds defaultAnimationDuration();

    // 0 with the thumb at the off end, 1 at the on end; moves while the thumb slides.
    qreal position() const { return m_position; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void moveThumb(bool animated);

    QColor m_thumbColor;
    QColor m_selectedThumbColor;
    QColor m_trackColor;
    QColor m_selectedTrackColor;
    QColor m_trackOutlineColor;
    std::chrono::milliseconds m_animationDuration;
    qreal m_position = 0.0;
    QVariantAnimation *m_animation = nullptr;
};
