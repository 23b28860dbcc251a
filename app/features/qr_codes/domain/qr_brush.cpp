/*
 * Converts brushes between JSON and values and reduces them to the form rendering takes. fromJson
 * and normalized apply the same collapse rule: a gradient keeps at most four colours, and with
 * fewer than two it becomes a solid brush. toJson writes only the fields of the brush's kind, so a
 * solid brush loses any gradient data on a JSON round trip. qHash covers all five fields, and the
 * debug output prints the compact JSON.
 */
#include "app/features/qr_codes/domain/qr_brush.h"

#include "app/features/qr_codes/domain/qr_design_json.h"

#include <QDebug>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

using namespace PQrDesignJson;

namespace {
// Shared cap for fromJson and normalized; a gradient with six stops keeps the first four.
constexpr qsizetype maxGradientColors = 4;

QJsonObject alignmentToJson(PQrAlignment alignment)
{
    return QJsonObject{{QStringLiteral("x"), alignment.x}, {QStringLiteral("y"), alignment.y}};
}
} // namespace

PQrBrush::PQrBrush() = default;

PQrBrush::PQrBrush(PQrBrushKind kind, QRgb color, QList<QRgb> colors, PQrAlignment begin, PQrAlignment end)
    : m_kind(kind)
    , m_color(color)
    , m_colors(std::move(colors))
    , m_begin(begin)
    , m_end(end)
{
}

PQrBrush PQrBrush::solid(QRgb color)
{
    return PQrBrush(PQrBrushKind::solid, color, {}, PQrAlignment::topLeft(), PQrAlignment::bottomRight());
}

PQrBrush PQrBrush::linearGradient(QList<QRgb> colors, PQrAlignment begin, PQrAlignment end)
{
    // Every gradient stores opaque black as its solid colour, so two gradients with the same stops
    // and corners compare equal.
    return PQrBrush(PQrBrushKind::linearGradient, opaqueBlack, std::move(colors), begin, end);
}

PQrBrush PQrBrush::fromJson(const std::optional<QJsonObject> &json)
{
    if (!json)
        return solid(opaqueBlack);
    // A missing or unknown kind name is read as solid.
    const PQrBrushKind kind = qrBrushKindFromName(json->value(QStringLiteral("kind")).toString()).value_or(PQrBrushKind::solid);
    if (kind == PQrBrushKind::solid)
        return solid(colorFromJson(json->value(QStringLiteral("color")), opaqueBlack));

    const QJsonValue colorsValue = json->value(QStringLiteral("colors"));
    const QJsonArray stops = colorsValue.isArray() ? colorsValue.toArray() : QJsonArray();
    QList<QRgb> colors;
    // At most four entries are read, and an unreadable entry becomes black instead of being
    // skipped, so the stop count is kept.
    for (qsizetype i = 0; i < std::min(stops.size(), maxGradientColors); ++i)
        colors.append(colorFromJson(stops.at(i), opaqueBlack));
    if (colors.size() >= 2) {
        return linearGradient(std::move(colors),
                              alignmentFromJson(json->value(QStringLiteral("begin")), PQrAlignment::topLeft()),
                              alignmentFromJson(json->value(QStringLiteral("end")), PQrAlignment::bottomRight()));
    }
    // With one stop, for example [0xFFFF0000], the result is solid red; with none, solid black.
    return solid(colors.isEmpty() ? opaqueBlack : colors.first());
}

QJsonObject PQrBrush::toJson() const
{
    QJsonObject json{{QStringLiteral("kind"), qrBrushKindName(m_kind)}};
    if (m_kind == PQrBrushKind::solid) {
        json.insert(QStringLiteral("color"), colorToJson(m_color));
        return json;
    }
    QJsonArray colors;
    for (const QRgb color : m_colors)
        colors.append(colorToJson(color));
    json.insert(QStringLiteral("colors"), colors);
    json.insert(QStringLiteral("begin"), alignmentToJson(m_begin));
    json.insert(QStringLiteral("end"), alignmentToJson(m_end));
    return json;
}

PQrBrush PQrBrush::normalized() const
{
    if (m_kind == PQrBrushKind::solid)
        return solid(m_color);
    // QList::first(n) requires n to be at most the size, hence the min.
    const QList<QRgb> colors = m_colors.first(std::min(m_colors.size(), maxGradientColors));
    if (colors.size() >= 2) {
        return linearGradient(colors, normalizedAlignment(m_begin, PQrAlignment::topLeft()),
                              normalizedAlignment(m_end, PQrAlignment::bottomRight()));
    }
    // Unlike fromJson, an empty gradient falls back to the brush's own stored colour, not to
    // black.
    return solid(colors.isEmpty() ? m_color : colors.first());
}

size_t qHash(const PQrBrush &brush, size_t seed) noexcept
{
    // The kind is hashed as an int; begin and end are hashed through the qHash overload for
    // PQrAlignment.
    seed = qHashMulti(seed, static_cast<int>(brush.kind()), brush.color());
    seed = qHashRange(brush.colors().cbegin(), brush.colors().cend(), seed);
    return qHashMulti(seed, brush.begin(), brush.end());
}

QDebug operator<<(QDebug debug, const PQrBrush &brush)
{
    // The saver restores the stream's spacing and quoting after nospace and noquote.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "PQrBrush(" << QJsonDocument(brush.toJson()).toJson(QJsonDocument::Compact) << ')';
    return debug;
}
