#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;

// Where a top-level window opens and how small it may get, from the screen it opens on: inside the
// screen's available geometry (its panels excluded) with room for the window manager's frame, at
// the preferred size where that fits and as large as fits where it does not, centred; its minimum
// never larger than that room. Everything is in the screen's logical pixels, as QScreen gives them,
// at any scale factor (QT_SCALE_FACTOR, Xft.dpi).
struct PWindowFit
{
    // The window's own rectangle (its frame lies around it) and its minimum size.
    QRect geometry;
    QSize minimum;

    // `available`: the screen's available geometry; `ratio`: its device pixels per logical pixel;
    // `frame`: the frame's margins once the window manager has told them, else none.
    static PWindowFit compute(const QRect &available, qreal ratio, const QMargins &frame, const QSize &preferred,
                              const QSize &preferredMinimum);
    static PWindowFit forScreen(const QScreen &screen, const QMargins &frame, const QSize &preferred,
                                const QSize &preferredMinimum);

    // The part of `available` a window may cover so that its device pixels stay on the screen's: at
    // a fractional ratio a logical rectangle rounds to device pixels either way, by up to a pixel at
    // each edge, so it keeps a logical pixel away from the top and left edges and two from the others.
    static QRect safeArea(const QRect &available, qreal ratio);
};
