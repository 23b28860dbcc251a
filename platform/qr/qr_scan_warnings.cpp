/*
 * Names and builds the two scan warnings, and checks a styled code against the logo-size and
 * contrast rules. The contrast check uses WCAG-style luminance to find the weakest foreground
 * contrast against the background.
 */
#include "platform/qr/qr_scan_warnings.h"

#include <algorithm>
#include <cmath>
#include <limits>

QString toString(PQrScanWarningCode code)
{
    switch (code) {
    case PQrScanWarningCode::logoTooLarge:
        return QStringLiteral("PQrScanWarningCode.logoTooLarge");
    case PQrScanWarningCode::lowContrast:
        return QStringLiteral("PQrScanWarningCode.lowContrast");
    }
    // Reached only for a value outside the enum; it gives an empty string.
    return {};
}

PQrScanWarning PQrScanWarning::logoTooLarge()
{
    return {PQrScanWarningCode::logoTooLarge,
            QStringLiteral("Center logo should stay at or below 20% of the QR width.")};
}

PQrScanWarning PQrScanWarning::lowContrast()
{
    return {PQrScanWarningCode::lowContrast, QStringLiteral("QR foreground and background contrast is low.")};
}

namespace PQrContrast {

namespace {
double linearised(int component)
{
    const double c = component / 255.0;
    // Each 0..255 channel is scaled to 0..1. Values up to 0.03928 fall on the linear segment and
    // brighter ones on the 2.4 power curve, so 255 gives 1.0 and 0 gives 0.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
} // namespace

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linearised(rgb.red()) + 0.7152 * linearised(rgb.green()) + 0.0722 * linearised(rgb.blue());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The + 0.05 keeps the ratio finite for black: black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double minimumContrastRatio(const QList<QColor> &colors, const QColor &background)
{
    double minimum = std::numeric_limits<double>::infinity();
    for (const QColor &color : colors)
        minimum = std::min(minimum, contrastRatio(color, background));
    // Infinity remains only for an empty list, so that case yields 0 and always raises the
    // low-contrast warning in warnings.
    return std::isfinite(minimum) ? minimum : 0.0;
}

} // namespace PQrContrast

namespace PQrScanRules {

QList<PQrScanWarning> warnings(double logoScale, const QList<QColor> &foregroundColors, const QColor &background)
{
    QList<PQrScanWarning> result;
    // Both tests are strict: a scale of exactly 0.20 or a ratio of exactly 3.0 raises no warning.
    if (logoScale > maximumLogoScale)
        result.append(PQrScanWarning::logoTooLarge());
    if (PQrContrast::minimumContrastRatio(foregroundColors, background) < minimumContrast)
        result.append(PQrScanWarning::lowContrast());
    return result;
}

} // namespace PQrScanRules
