/*
 * Implements the export limits: cutting at code points, clamping the QR size, checking a guest
 * link in three stages and bounding raster sizes. The link check first rejects white space, then
 * parses strictly and inspects the authority as written, and measures UTF-8 bytes last. The thrown
 * message therefore names the first stage that fails.
 */
#include "app/features/qr_codes/export/qr_code_export_rules.h"

#include "platform/errors/exceptions.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace PQrExportRules {

namespace {

// The class \s of regular expressions in the ECMAScript sense.
bool isPatternSpace(QChar c)
{
    switch (c.unicode()) {
    // The range U+2000..U+200A is left to the default branch.
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
    }
}

// What trimming removes at the ends (Unicode white space and the byte-order mark).
bool isTrimmedSpace(QChar c)
{
    // Adds U+FEFF and U+0085 to what QChar::isSpace accepts.
    return c.isSpace() || c.unicode() == 0xFEFF || c.unicode() == 0x85;
}

// The authority exactly as written: after "scheme://" up to the first "/", "?" or "#".
QString rawAuthority(const QString &url)
{
    const int schemeEnd = url.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0)
        return {};
    const int start = schemeEnd + 3;
    int end = int(url.size());
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = url.indexOf(stop, start);
        // The smallest index among the three stops ends the authority. With none present, it runs
        // to the end of the text.
        if (at >= 0)
            end = std::min(end, at);
    }
    return url.mid(start, end - start);
}

} // namespace

QString boundedText(const QString &text, int n)
{
    if (n <= 0)
        return {};
    int points = 0;
    int i = 0;
    while (i < text.size() && points < n) {
        // A lone surrogate counts as one code point. For "a😀b" with n = 2, i ends at 3 and "a😀" is
        // kept.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            i += 2;
        else
            i += 1;
        ++points;
    }
    return text.left(i);
}

double finiteQrSizeMm(double value)
{
    // Replaced before clamping because std::clamp gives back a NaN unchanged. So 120 becomes 100,
    // and NaN becomes 60.
    if (!std::isfinite(value))
        value = 60.0;
    return std::clamp(value, 35.0, 100.0);
}

void validateUrl(const QString &url)
{
    // Length is counted in UTF-16 units. The two ends are checked against the trimmed set, and
    // every character against the pattern-space set.
    const bool lengthOk = !url.isEmpty() && url.size() <= maxUrlLength && !isTrimmedSpace(url.front())
        && !isTrimmedSpace(url.back()) && std::none_of(url.cbegin(), url.cend(), isPatternSpace);
    if (!lengthOk)
        throw PArgumentError(QStringLiteral("QR export URL must contain 1-2048 characters."));

    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // "://" must follow the scheme directly. The '@' is also looked for in the raw authority, not
    // only in what QUrl reports as user info.
    const bool linkOk = parsed.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        && url.indexOf(QStringLiteral("://")) == scheme.size() && !parsed.host().isEmpty()
        && parsed.userInfo().isEmpty() && !rawAuthority(url).contains(QLatin1Char('@'));
    if (!linkOk)
        throw PArgumentError(QStringLiteral("QR export URL must be an HTTP(S) URL without credentials."));

    // Counted in UTF-8 bytes, not characters: 700 'é' pass the length check but take 1400 bytes,
    // over 1273.
    if (url.toUtf8().size() > maxUrlUtf8Bytes)
        throw PArgumentError(QStringLiteral("QR export URL exceeds the QR code byte-capacity limit."));
}

void validateRasterDimensions(qint64 width, qint64 height)
{
    // The sides are checked first, so the product of two values of at most 3072 fits in qint64. At
    // 3072 × 3072 = 9437184 pixels a square passes the side check but fails the pixel limit.
    if (width <= 0 || height <= 0 || width > maxRasterSide || height > maxRasterSide
        || width * height > maxRasterPixels)
        throw PStateError(QStringLiteral("QR export raster exceeds the 3072px / 8388608-pixel safety limit."));
}

} // namespace PQrExportRules
