#pragma once

#include "app/features/qr_codes/domain/qr_design_types.h"

#include <QFont>
#include <QJsonObject>
#include <QJsonValue>
#include <QRgb>
#include <QString>

#include <optional>

// The tolerant readers behind the QR card design model: each turns any JSON value (missing,
// mistyped, out of range) into a usable one and never fails. Designs, styles, brushes and text
// blocks read their stored JSON through them, and normalisation clamps with the same rules.
namespace PQrDesignJson {

inline constexpr QRgb opaqueBlack = 0xFF000000u;
inline constexpr QRgb opaqueWhite = 0xFFFFFFFFu;

// A JSON number as a real; anything else gives the fallback.
double doubleFromJson(const QJsonValue &value, double fallback);
// A real that is finite, else the fallback, clamped to [min, max] (min <= max).
double finiteClamped(double value, double fallback, double min, double max);
// doubleFromJson, then finiteClamped.
double finiteClampedDouble(const QJsonValue &value, double fallback, double min, double max);

// The text cut after at most `max` code points; a surrogate pair is one code point and is never
// split, an unpaired surrogate counts as one.
QString truncateToCodePoints(const QString &text, int max);
// The text (or the fallback when the value is not text), trimmed when `trim` is on, replaced by the
// fallback when that leaves it empty and the fallback is not, then cut to `max` code points.
QString boundedString(const QJsonValue &value, const QString &fallback, int max, bool trim = true);
QString boundedString(const QString &text, const QString &fallback, int max, bool trim = true);
// Trimmed text cut to 128 code points; none for blank text or a value that is not text.
std::optional<QString> boundedNullableString(const QJsonValue &value);
std::optional<QString> boundedNullableString(const std::optional<QString> &text);

// An integer: bits 31-24, 23-16, 15-8 and 7-0 are alpha, red, green and blue (of a negative or
// wider integer, its lowest 32 bits). Text of at most 9 characters: the first "#" in it is removed
// and the rest read as hexadecimal digits, AARRGGBB when more than 6 remain, else RRGGBB made
// opaque. Anything else, a real number or text that does not read, gives the fallback.
QRgb colorFromJson(const QJsonValue &value, QRgb fallback = opaqueBlack);
// {"x", "y"}, each finite and clamped to -1..1 (the fallback's coordinate when not); a value that
// is not an object gives the fallback.
PQrAlignment alignmentFromJson(const QJsonValue &value, PQrAlignment fallback);
// The fallback when x or y is not finite, else both clamped to -1..1.
PQrAlignment normalizedAlignment(PQrAlignment alignment, PQrAlignment fallback);
// A finite number equal to 100, 200, ..., 900 is that weight; anything else is bold (700).
QFont::Weight fontWeightFromJson(const QJsonValue &value);
// An object; none for anything else.
std::optional<QJsonObject> jsonMap(const QJsonValue &value);
// A trimmed web link of 1 to 2048 characters with no white space, scheme http or https, a host, and
// no user information ("@") in its authority; none for anything else.
std::optional<QString> safeNetworkUrl(const QJsonValue &value);
std::optional<QString> safeNetworkUrl(const std::optional<QString> &text);

// A colour as JSON: the unsigned 32-bit ARGB integer.
QJsonValue colorToJson(QRgb color);

} // namespace PQrDesignJson
