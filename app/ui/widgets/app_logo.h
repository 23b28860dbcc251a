#pragma once

#include <QPixmap>
#include <QWidget>

// The application icon as a square of the given size with rounded corners of the given radius.
class PAppLogo : public QWidget
{
    Q_OBJECT

public:
    // Resource of the icon ("assets/app/app_icon.png").
    static const char *const iconResource;

    explicit PAppLogo(int size = 48, int cornerRadius = 12, QWidget *parent = nullptr);

    int logoSize() const { return m_size; }
    void setLogoSize(int size);
    int cornerRadius() const { return m_radius; }
    void setCornerRadius(int radius);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The icon as drawn: clipped to the rounded square, at this screen's pixel ratio.
    QPixmap rendered() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    int m_radius;
    QPixmap m_icon;
    mutable QPixmap m_cache;
    mutable qreal m_cacheRatio = 0;
    mutable int m_cacheSize = -1;
    mutable int m_cacheRadius = -1;
};
