#pragma once

#include <QColor>
#include <QList>
#include <QString>

// What can make a styled QR code hard to scan.
enum class PQrScanWarningCode { logoTooLarge, lowContrast };

// "PQrScanWarningCode.logoTooLarge" / "PQrScanWarningCode.lowContrast".
QString toString(PQrScanWarningCode code);

// One warning with its fixed English message.
struct PQrScanWarning
{
    PQrScanWarningCode code = PQrScanWarningCode::logoTooLarge;
    QString message;

    static PQrScanWarning logoTooLarge();
    static PQrScanWarning lowContrast();

    bool operator==(const PQrScanWarning &other) const = default;
};

namespace PQrContrast {

// Relative luminance after WCAG 2.0: sRGB components linearised, weighted 0.2126, 0.7152, 0.0722;
// alpha is ignored.
double relativeLuminance(const QColor &color);

// (lighter luminance + 0.05) / (darker luminance + 0.05), from 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// The smallest contrast ratio of the colours against the background; 0 when there is none to judge
// (an empty list) or the result is not a finite number.
double minimumContrastRatio(const QList<QColor> &colors, const QColor &background);

} // namespace PQrContrast

namespace PQrScanRules {

// A logo wider than this share of the code makes it hard to read (the limit itself is fine).
constexpr double maximumLogoScale = 0.20;
// The weakest foreground colour must reach this contrast against the background (the limit is fine).
constexpr double minimumContrast = 3.0;

// The warnings for a logo of `logoScale` × the code's width and modules in `foregroundColors`
// (every colour of a gradient) on `background`, in the order logo, contrast.
QList<PQrScanWarning> warnings(double logoScale, const QList<QColor> &foregroundColors, const QColor &background);

} // namespace PQrScanRules
