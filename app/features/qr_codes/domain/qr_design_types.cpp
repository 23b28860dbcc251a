/*
 * Converts the design enums to and from their JSON names, and hashes PQrAlignment. Each enum's
 * names sit in one array indexed by the enumerator's value, so both directions share the same
 * table.
 */
#include "app/features/qr_codes/domain/qr_design_types.h"

#include <QHashFunctions>

#include <array>

namespace {

template<typename E, std::size_t N>
QString nameOf(const std::array<QStringView, N> &names, E value)
{
    // A value outside the array gives an empty string instead of reading past the end.
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index].toString() : QString();
}

template<typename E, std::size_t N>
std::optional<E> valueNamed(const std::array<QStringView, N> &names, QStringView name)
{
    // Case-sensitive linear search; the position found is cast back to the enum.
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Each array must list the names in the enum's declaration order, because the index is the
// enumerator's value.
constexpr std::array<QStringView, 4> shapeNames{u"smooth", u"squares", u"dots", u"custom"};
constexpr std::array<QStringView, 2> brushNames{u"solid", u"linearGradient"};
constexpr std::array<QStringView, 4> positionNames{u"top", u"bottom", u"left", u"right"};

} // namespace

QString qrShapeKindName(PQrShapeKind kind)
{
    return nameOf(shapeNames, kind);
}

QString qrBrushKindName(PQrBrushKind kind)
{
    return nameOf(brushNames, kind);
}

QString qrTextPositionName(PQrTextPosition position)
{
    return nameOf(positionNames, position);
}

std::optional<PQrShapeKind> qrShapeKindFromName(QStringView name)
{
    return valueNamed<PQrShapeKind>(shapeNames, name);
}

std::optional<PQrBrushKind> qrBrushKindFromName(QStringView name)
{
    return valueNamed<PQrBrushKind>(brushNames, name);
}

std::optional<PQrTextPosition> qrTextPositionFromName(QStringView name)
{
    return valueNamed<PQrTextPosition>(positionNames, name);
}

size_t qHash(const PQrAlignment &alignment, size_t seed) noexcept
{
    // Both coordinates are hashed, the same fields the defaulted operator== compares.
    return qHashMulti(seed, alignment.x, alignment.y);
}
