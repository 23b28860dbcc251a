/*
 * Implements the tolerant JSON readers used by the design model. Each public reader accepts a
 * value of any type and falls back instead of failing. Small private helpers do the strict parts:
 * reading an exact integer, parsing hexadecimal colour text and finding a URL's authority as
 * written. Colours are written out as their unsigned ARGB integer, which colorFromJson reads back
 * through the integer path.
 */
#include "app/features/qr_codes/domain/qr_design_json.h"

#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace PQrDesignJson {

namespace {

// The longest accepted link, and the code-point cap used by boundedNullableString.
constexpr int urlMaxLength = 2048;
constexpr int nullableStringMax = 128;

// The exact integer a JSON number holds; none for a real with a fraction, or one outside qint64.
std::optional<qint64> integerFromJson(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    // When the value carries an integer, toVariant reports LongLong and it is taken exactly, with
    // no round trip through double.
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // An integral double counts as an integer (JSON cannot tell 5 from 5.0).
    if (!std::isfinite(number) || number != std::trunc(number) || number < -9223372036854775808.0
        || number >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(number);
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

std::optional<QRgb> colorFromText(QString text)
{
    // Length is checked before the '#' is removed, so '#' plus eight digits (9 characters) is the
    // longest form accepted.
    if (text.size() > 9)
        return std::nullopt;
    const qsizetype hash = text.indexOf(u'#');
    if (hash >= 0)
        text.remove(hash, 1);
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), isHexDigit))
        return std::nullopt;
    bool ok = false;
    const quint64 number = text.toULongLong(&ok, 16); // at most 9 digits: always fits
    if (!ok)
        return std::nullopt;
    // Examples: '#FF0000' (6 digits) becomes 0xFFFF0000 with alpha forced opaque; '80FF0000' (8
    // digits) keeps its own alpha; 'FFF' reads as 0xFF000FFF, with no shorthand expansion; nine
    // digits are masked to the low 32 bits.
    if (text.size() > 6)
        return static_cast<QRgb>(number & 0xFFFFFFFFu);
    return static_cast<QRgb>(0xFF000000u | number);
}

// The authority of "scheme://authority/...", as written; none when the text has no "//" after its
// scheme.
std::optional<QStringView> rawAuthority(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    // colon <= 0 rejects text with no scheme or an empty one.
    if (colon <= 0 || !text.mid(colon + 1).startsWith(u"//"))
        return std::nullopt;
    QStringView rest = text.mid(colon + 3);
    qsizetype end = rest.size();
    for (const QChar stop : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0)
            end = std::min(end, at);
    }
    return rest.first(end);
}

} // namespace

double doubleFromJson(const QJsonValue &value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}

double finiteClamped(double value, double fallback, double min, double max)
{
    // The fallback is clamped too, so a fallback outside [min, max] still yields an in-range
    // value.
    const double finite = std::isfinite(value) ? value : fallback;
    return std::clamp(finite, min, max);
}

double finiteClampedDouble(const QJsonValue &value, double fallback, double min, double max)
{
    return finiteClamped(doubleFromJson(value, fallback), fallback, min, max);
}

QString truncateToCodePoints(const QString &text, int max)
{
    if (max <= 0)
        return QString();
    qsizetype index = 0;
    int codePoints = 0;
    // Steps over UTF-16 units, two at a time for a valid high-low pair. Example: 'a', one emoji (a
    // pair) and 'b' with max 2 stops at index 3, keeping 'a' and the emoji.
    while (index < text.size() && codePoints < max) {
        const bool pair = text.at(index).isHighSurrogate() && index + 1 < text.size()
                          && text.at(index + 1).isLowSurrogate();
        index += pair ? 2 : 1;
        ++codePoints;
    }
    // When nothing was cut, the original string is returned as it is.
    return index >= text.size() ? text : text.left(index);
}

QString boundedString(const QString &text, const QString &fallback, int max, bool trim)
{
    QString result = trim ? text.trimmed() : text;
    // The fallback replaces an empty result untrimmed, but it is still cut to max.
    if (result.isEmpty() && !fallback.isEmpty())
        result = fallback;
    return truncateToCodePoints(result, max);
}

QString boundedString(const QJsonValue &value, const QString &fallback, int max, bool trim)
{
    // A value that is not text passes the fallback itself as the text, so the fallback is trimmed
    // and cut like any input.
    return boundedString(value.isString() ? value.toString() : fallback, fallback, max, trim);
}

std::optional<QString> boundedNullableString(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return truncateToCodePoints(trimmed, nullableStringMax);
}

std::optional<QString> boundedNullableString(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return boundedNullableString(std::optional<QString>(value.toString()));
}

QRgb colorFromJson(const QJsonValue &value, QRgb fallback)
{
    // Integers keep their low 32 bits, so -1 becomes 0xFFFFFFFF. A real with a fraction is not an
    // integer and, not being text, gives the fallback.
    if (const std::optional<qint64> integer = integerFromJson(value))
        return static_cast<QRgb>(static_cast<quint64>(*integer) & 0xFFFFFFFFu);
    if (value.isString())
        return colorFromText(value.toString()).value_or(fallback);
    return fallback;
}

PQrAlignment alignmentFromJson(const QJsonValue &value, PQrAlignment fallback)
{
    if (!value.isObject())
        return fallback;
    const QJsonObject json = value.toObject();
    // Each coordinate falls back on its own, so {"x": 0.5} keeps the fallback's y.
    return {finiteClampedDouble(json.value(QStringLiteral("x")), fallback.x, -1, 1),
            finiteClampedDouble(json.value(QStringLiteral("y")), fallback.y, -1, 1)};
}

PQrAlignment normalizedAlignment(PQrAlignment alignment, PQrAlignment fallback)
{
    if (!std::isfinite(alignment.x) || !std::isfinite(alignment.y))
        return fallback;
    return {std::clamp(alignment.x, -1.0, 1.0), std::clamp(alignment.y, -1.0, 1.0)};
}

QFont::Weight fontWeightFromJson(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Only exact values 100, 200, ..., 900 match; Qt 6's QFont::Weight enumerators use exactly
        // these numbers, so the cast names a real weight. 750 or the text "700" fall through to
        // Bold.
        for (int weight = 100; weight <= 900; weight += 100) {
            if (number == weight)
                return static_cast<QFont::Weight>(weight);
        }
    }
    return QFont::Bold;
}

std::optional<QJsonObject> jsonMap(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QString> safeNetworkUrl(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || trimmed.size() > urlMaxLength)
        return std::nullopt;
    // Any white space left inside the trimmed text rejects the link outright.
    if (std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    // StrictMode makes QUrl report invalid characters as an error instead of correcting them.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))
        return std::nullopt;
    // The '@' test runs on the authority as written, and the host and user info that QUrl parsed
    // are checked as well; a link must pass both checks.
    const std::optional<QStringView> authority = rawAuthority(trimmed);
    if (!authority || authority->contains(u'@'))
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    // The trimmed original text is returned, not QUrl's re-encoded form.
    return trimmed;
}

std::optional<QString> safeNetworkUrl(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return safeNetworkUrl(std::optional<QString>(value.toString()));
}

QJsonValue colorToJson(QRgb color)
{
    // QRgb is an unsigned 32-bit value, so widening it to qint64 keeps values such as 0xFF000000
    // positive.
    return QJsonValue(static_cast<qint64>(color));
}

} // namespace PQrDesignJson
