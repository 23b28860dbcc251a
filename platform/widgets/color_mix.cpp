/*
 * Static colour helpers: two set or scale the alpha of a by-value copy, and blend mixes RGB
 * channels linearly.
 */
#include "platform/widgets/color_mix.h"

QColor PColorMix::scaledAlpha(QColor color, qreal factor)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * factor));
    return color;
}

QColor PColorMix::withAlpha(QColor color, qreal opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor PColorMix::blend(const QColor &base, const QColor &overlay, qreal opacity)
{
    // For example, base 0, overlay 255 and opacity 0.5 give qRound(127.5) = 128; input alphas are
    // ignored.
    const auto mix = [opacity](int b, int o) { return qRound(b + (o - b) * opacity); };
    return QColor(mix(base.red(), overlay.red()), mix(base.green(), overlay.green()),
                  mix(base.blue(), overlay.blue()));
}
