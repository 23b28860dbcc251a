#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// A rounded box painted in the colours of the current theme: a fill, a 1-pixel outline and, when
// raised, a soft shadow under it. The QR pages draw their cards, the designer's warnings and the
// surfaces of the preview's controls with it; what goes on it are its child widgets.
class PQrCardBox : public QWidget
{
public:
    // A colour taken from the box when it paints (so it follows the theme).
    using Colour = std::function<QColor(const QWidget *box)>;

    // A card: white in the light theme, the panel surface in the dark one, outlined in the
    // border colour, corners of 16 pixels.
    explicit PQrCardBox(QWidget *parent = nullptr);

    void setRadius(qreal radius);
    void setFill(Colour fill);
    // No outline for an empty function.
    void setOutline(Colour outline);
    void setRaised(bool raised);

    static Colour cardFill();
    static Colour borderOutline();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius = 16;
    Colour m_fill;
    Colour m_outline;
    bool m_raised = false;
};
