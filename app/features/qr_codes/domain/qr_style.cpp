/*
 * Implements PQrStyle: reading it from stored JSON through the tolerant PQrDesignJson readers,
 * writing it back, copying it with changes, hashing and debug printing. The constructor and
 * copyWith store values as given; only fromJson clamps them.
 */
#include "app/features/qr_codes/domain/qr_style.h"

#include "app/features/qr_codes/domain/qr_design_json.h"

#include <QDebug>
#include <QHashFunctions>
#include <QJsonDocument>

using namespace PQrDesignJson;

PQrStyle::PQrStyle() = default;

PQrStyle::PQrStyle(PQrShapeKind shape, double moduleDensity, PQrBrush foreground, QRgb backgroundColor,
                   double logoScale)
    : m_shape(shape)
    , m_moduleDensity(moduleDensity)
    , m_foreground(std::move(foreground))
    , m_backgroundColor(backgroundColor)
    , m_logoScale(logoScale)
{
}

PQrStyle PQrStyle::fromJson(const std::optional<QJsonObject> &json)
{
    // Without an object this gives the default style; an object with missing keys gets per-field
    // defaults below.
    if (!json)
        return PQrStyle();
    return PQrStyle(
        qrShapeKindFromName(json->value(QStringLiteral("shape")).toString()).value_or(PQrShapeKind::squares),
        finiteClampedDouble(json->value(QStringLiteral("moduleDensity")), 1, 0.5, 1),
        PQrBrush::fromJson(jsonMap(json->value(QStringLiteral("foreground")))),
        colorFromJson(json->value(QStringLiteral("backgroundColor")), opaqueWhite),
        finiteClampedDouble(json->value(QStringLiteral("logoScale")), 0, 0, 0.25));
}

QJsonObject PQrStyle::toJson() const
{
    return QJsonObject{{QStringLiteral("shape"), qrShapeKindName(m_shape)},
                       {QStringLiteral("moduleDensity"), m_moduleDensity},
                       {QStringLiteral("foreground"), m_foreground.toJson()},
                       {QStringLiteral("backgroundColor"), colorToJson(m_backgroundColor)},
                       {QStringLiteral("logoScale"), m_logoScale}};
}

PQrStyle PQrStyle::copyWith(const Changes &changes) const
{
    return PQrStyle(changes.shape.value_or(m_shape), changes.moduleDensity.value_or(m_moduleDensity),
                    changes.foreground.value_or(m_foreground), changes.backgroundColor.value_or(m_backgroundColor),
                    changes.logoScale.value_or(m_logoScale));
}

size_t qHash(const PQrStyle &style, size_t seed) noexcept
{
    // The shape goes in as its integer; all five fields are hashed, matching the defaulted
    // operator==.
    return qHashMulti(seed, static_cast<int>(style.shape()), style.moduleDensity(), style.foreground(),
                      style.backgroundColor(), style.logoScale());
}

QDebug operator<<(QDebug debug, const PQrStyle &style)
{
    // The saver restores the stream's spacing and quoting after the nospace and noquote calls
    // below.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "PQrStyle(" << QJsonDocument(style.toJson()).toJson(QJsonDocument::Compact) << ')';
    return debug;
}
