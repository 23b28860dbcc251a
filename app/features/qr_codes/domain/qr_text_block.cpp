/*
 * Implements PQrTextBlock's JSON reading and writing, hashing and debug printing. fromJson sends
 * every field through the PQrDesignJson readers, so any stored object yields a usable block.
 * toJson writes the fields back in forms those readers accept again.
 */
#include "app/features/qr_codes/domain/qr_text_block.h"

#include "app/features/qr_codes/domain/qr_design_json.h"

#include <QDebug>
#include <QHashFunctions>
#include <QJsonDocument>

using namespace PQrDesignJson;

PQrTextBlock::PQrTextBlock() = default;

PQrTextBlock::PQrTextBlock(QString id, QString text, PQrTextPosition position, bool visible, double fontSizePt,
                           QFont::Weight fontWeight, QRgb color)
    : m_id(std::move(id))
    , m_text(std::move(text))
    , m_position(position)
    , m_visible(visible)
    , m_fontSizePt(fontSizePt)
    , m_fontWeight(fontWeight)
    , m_color(color)
{
}

PQrTextBlock PQrTextBlock::fromJson(const QJsonObject &json)
{
    // Only a real JSON boolean counts; a missing value, or the text "false", leaves the block
    // visible.
    const QJsonValue visible = json.value(QStringLiteral("visible"));
    return PQrTextBlock(
        boundedString(json.value(QStringLiteral("id")), QStringLiteral("text"), 64),
        boundedString(json.value(QStringLiteral("text")), QString(), 500, false),
        qrTextPositionFromName(json.value(QStringLiteral("position")).toString()).value_or(PQrTextPosition::bottom),
        visible.isBool() ? visible.toBool() : true,
        finiteClampedDouble(json.value(QStringLiteral("fontSizePt")), 16, 8, 28),
        fontWeightFromJson(json.value(QStringLiteral("fontWeight"))),
        colorFromJson(json.value(QStringLiteral("color")), opaqueBlack));
}

QJsonObject PQrTextBlock::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), m_id},
                       {QStringLiteral("text"), m_text},
                       {QStringLiteral("position"), qrTextPositionName(m_position)},
                       {QStringLiteral("visible"), m_visible},
                       {QStringLiteral("fontSizePt"), m_fontSizePt},
                       {QStringLiteral("fontWeight"), static_cast<int>(m_fontWeight)},
                       {QStringLiteral("color"), colorToJson(m_color)}};
}

size_t qHash(const PQrTextBlock &block, size_t seed) noexcept
{
    // Enums go in as integers, and every member that operator== compares is hashed.
    return qHashMulti(seed, block.id(), block.text(), static_cast<int>(block.position()), block.visible(),
                      block.fontSizePt(), static_cast<int>(block.fontWeight()), block.color());
}

QDebug operator<<(QDebug debug, const PQrTextBlock &block)
{
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "PQrTextBlock(" << QJsonDocument(block.toJson()).toJson(QJsonDocument::Compact)
                              << ')';
    return debug;
}
