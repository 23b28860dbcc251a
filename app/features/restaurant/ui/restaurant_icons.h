#pragma once

#include <QColor>
#include <QPixmap>

// The few icons of the restaurant switcher, drawn on a 24-unit grid in one colour.
class PRestaurantIcons
{
public:
    PRestaurantIcons() = delete;

    // Two chevrons, one up and one down: the list can be unfolded.
    static QPixmap unfold(int size, const QColor &color, qreal ratio);
    // A filled circle with the check mark cut out: the shown restaurant.
    static QPixmap checkCircle(int size, const QColor &color, qreal ratio);
    // An empty ring: any other restaurant.
    static QPixmap emptyCircle(int size, const QColor &color, qreal ratio);
    // A ring with a plus: add a restaurant.
    static QPixmap addCircle(int size, const QColor &color, qreal ratio);
};
