/*
 * Places a top-level window on a screen. safeArea trims the available area when the pixel ratio is
 * fractional. compute shrinks the preferred size and minimum to the room left after the frame,
 * then centres the framed window in that area. forScreen feeds compute from a QScreen.
 */
#include "host/window_fit.h"

#include <QScreen>

#include <cmath>

QRect PWindowFit::safeArea(const QRect &available, qreal ratio)
{
    // An integral ratio such as 1 or 2 maps logical pixels exactly onto device pixels, so the
    // whole area is usable. A ratio such as 1.5 gives up one pixel at the top and left and two at
    // the bottom and right.
    if (std::isfinite(ratio) && ratio == std::round(ratio))
        return available;
    return available.adjusted(1, 1, -2, -2);
}

PWindowFit PWindowFit::compute(const QRect &available, qreal ratio, const QMargins &frame, const QSize &preferred,
                               const QSize &preferredMinimum)
{
    const QRect area = safeArea(available, ratio);
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    // Clamped to at least 1x1, so a frame as large as the area still leaves a positive size.
    const QSize room = (area.size() - frameSize).expandedTo(QSize(1, 1));

    PWindowFit fit;
    fit.minimum = preferredMinimum.boundedTo(room);
    // Example: room 800x600, preferred 1024x768 and minimum 400x300 give the minimum 400x300 and
    // the size 800x600. The minimum wins over a smaller preferred size.
    const QSize size = preferred.boundedTo(room).expandedTo(fit.minimum);
    // The frame centred in the area, the window inside its frame.
    const QSize outer = size + frameSize;
    // Integer division, so with an odd leftover the extra pixel ends up at the right or bottom.
    const QPoint outerTopLeft(area.x() + (area.width() - outer.width()) / 2,
                              area.y() + (area.height() - outer.height()) / 2);
    fit.geometry = QRect(outerTopLeft + QPoint(frame.left(), frame.top()), size);
    return fit;
}

PWindowFit PWindowFit::forScreen(const QScreen &screen, const QMargins &frame, const QSize &preferred,
                                 const QSize &preferredMinimum)
{
    return compute(screen.availableGeometry(), screen.devicePixelRatio(), frame, preferred, preferredMinimum);
}
