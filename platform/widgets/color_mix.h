#pragma once

#include <QColor>

// The colour operations the painted widgets and the theme share.
class PColorMix
{
public:
    // `color` with its own alpha multiplied by `factor` (a see-through colour stays as see-through, relatively).
    static QColor scaledAlpha(QColor color, qreal factor);
    // `color` with the alpha `opacity` (0 to 1), whatever alpha it had.
    static QColor withAlpha(QColor color, qreal opacity);
    // `overlay` at `opacity` laid over the opaque `base`; the result is opaque.
    static QColor blend(const QColor &base, const QColor &overlay, qreal opacity);
};
