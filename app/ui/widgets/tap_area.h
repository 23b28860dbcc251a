#pragma once

#include <QAbstractButton>
#include <QColor>

// A tappable surface that holds other widgets in its layout: the whole area is the button. It fills
// itself with a background colour (none when invalid) inside rounded corners, and darkens a little
// under the pointer and while pressed. Assistive technology sees a button (a check box when it is
// checkable) named by its accessible name, else by the texts it shows, in their order.
class PTapArea : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PTapArea(QWidget *parent = nullptr);

    void setBackground(const QColor &color);
    QColor background() const { return m_background; }
    // A negative radius rounds the short sides fully.
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_radius; }
    // The radius in effect for the current size.
    qreal effectiveCornerRadius() const;
    // The colour of the hover and press overlay.
    void setOverlayColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor m_background;
    QColor m_overlay = Qt::black;
    qreal m_radius = 0;
    bool m_hovered = false;
};
