/*
 * Reads, writes, normalises and copies QR card designs, and fills the placeholders of card text.
 * fromJson reads each field with the lenient PQrDesignJson helpers and then runs
 * normalizedForRendering, so every design read from JSON lies within the rendering ranges. toJson
 * writes the same fields back, with the id and both links optional. copyWith does not normalise,
 * so its result can be out of range until normalizedForRendering is applied. qHash feeds in the
 * same fields that operator== compares.
 */
#include "app/features/qr_codes/domain/qr_code_design.h"

#include "app/features/qr_codes/domain/qr_design_json.h"

#include <QDebug>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

using namespace PQrDesignJson;

namespace {

// Caps applied on reading and normalising: the number of text blocks, and the bounds passed to
// boundedString and truncateToCodePoints.
constexpr qsizetype maxTextBlocks = 8;
constexpr int idMax = 64;
constexpr int textMax = 500;
constexpr int templateIdMax = 64;
constexpr int nameMax = 100;

// Fallbacks passed to boundedString for the template id and the name.
const QString customTemplateId = QStringLiteral("custom");
const QString customName = QStringLiteral("Custom");

} // namespace

PQrCodeDesign::PQrCodeDesign() = default;

PQrCodeDesign::PQrCodeDesign(std::optional<QString> id, QString templateId, QString name, double frameWidthMm,
                             double frameHeightMm, double qrSizeMm, double cardPaddingMm, QRgb cardBackgroundColor,
                             bool showBorder, QRgb borderColor, double borderRadiusMm, PQrStyle qrStyle,
                             QList<PQrTextBlock> textBlocks, std::optional<QString> logoUrl,
                             std::optional<QString> backgroundImageUrl)
    : m_id(std::move(id))
    , m_templateId(std::move(templateId))
    , m_name(std::move(name))
    , m_frameWidthMm(frameWidthMm)
    , m_frameHeightMm(frameHeightMm)
    , m_qrSizeMm(qrSizeMm)
    , m_cardPaddingMm(cardPaddingMm)
    , m_cardBackgroundColor(cardBackgroundColor)
    , m_showBorder(showBorder)
    , m_borderColor(borderColor)
    , m_borderRadiusMm(borderRadiusMm)
    , m_qrStyle(std::move(qrStyle))
    , m_textBlocks(std::move(textBlocks))
    , m_logoUrl(std::move(logoUrl))
    , m_backgroundImageUrl(std::move(backgroundImageUrl))
{
}

PQrCodeDesign PQrCodeDesign::fromJson(const QJsonObject &json)
{
    QList<PQrTextBlock> blocks;
    const QJsonValue blocksValue = json.value(QStringLiteral("textBlocks"));
    if (blocksValue.isArray()) {
        const QJsonArray elements = blocksValue.toArray();
        // Only the first eight elements are examined, and a non-object among them still uses up a
        // slot: nine elements whose second is not an object give seven blocks.
        for (qsizetype i = 0; i < std::min(elements.size(), maxTextBlocks); ++i) {
            if (const std::optional<QJsonObject> block = jsonMap(elements.at(i)))
                blocks.append(PQrTextBlock::fromJson(*block));
        }
    }
    // Only a value that is missing or not a boolean becomes true; an explicit false is kept.
    const QJsonValue showBorder = json.value(QStringLiteral("showBorder"));
    const PQrCodeDesign read(
        boundedNullableString(json.value(QStringLiteral("id"))),
        boundedString(json.value(QStringLiteral("templateId")), customTemplateId, templateIdMax),
        boundedString(json.value(QStringLiteral("name")), customName, nameMax),
        doubleFromJson(json.value(QStringLiteral("frameWidthMm")), 80),
        doubleFromJson(json.value(QStringLiteral("frameHeightMm")), 110),
        doubleFromJson(json.value(QStringLiteral("qrSizeMm")), 58),
        doubleFromJson(json.value(QStringLiteral("cardPaddingMm")), 8),
        colorFromJson(json.value(QStringLiteral("cardBackgroundColor")), opaqueWhite),
        showBorder.isBool() ? showBorder.toBool() : true,
        colorFromJson(json.value(QStringLiteral("borderColor")), 0xFF111111u),
        doubleFromJson(json.value(QStringLiteral("borderRadiusMm")), 3),
        PQrStyle::fromJson(jsonMap(json.value(QStringLiteral("qrStyle")))), std::move(blocks),
        safeNetworkUrl(json.value(QStringLiteral("logoUrl"))),
        safeNetworkUrl(json.value(QStringLiteral("backgroundImageUrl"))));
    // The raw read value is discarded; normalising here is why fromJson always returns a
    // renderable design.
    return read.normalizedForRendering();
}

QJsonObject PQrCodeDesign::toJson(bool includeId) const
{
    QJsonObject json;
    // An unset id is left out rather than written as null, and the two links below are treated the
    // same way.
    if (includeId && m_id)
        json.insert(QStringLiteral("id"), *m_id);
    json.insert(QStringLiteral("templateId"), m_templateId);
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("frameWidthMm"), m_frameWidthMm);
    json.insert(QStringLiteral("frameHeightMm"), m_frameHeightMm);
    json.insert(QStringLiteral("qrSizeMm"), m_qrSizeMm);
    json.insert(QStringLiteral("cardPaddingMm"), m_cardPaddingMm);
    json.insert(QStringLiteral("cardBackgroundColor"), colorToJson(m_cardBackgroundColor));
    json.insert(QStringLiteral("showBorder"), m_showBorder);
    json.insert(QStringLiteral("borderColor"), colorToJson(m_borderColor));
    json.insert(QStringLiteral("borderRadiusMm"), m_borderRadiusMm);
    json.insert(QStringLiteral("qrStyle"), m_qrStyle.toJson());
    QJsonArray blocks;
    for (const PQrTextBlock &block : m_textBlocks)
        blocks.append(block.toJson());
    json.insert(QStringLiteral("textBlocks"), blocks);
    if (m_logoUrl)
        json.insert(QStringLiteral("logoUrl"), *m_logoUrl);
    if (m_backgroundImageUrl)
        json.insert(QStringLiteral("backgroundImageUrl"), *m_backgroundImageUrl);
    return json;
}

PQrCodeDesign PQrCodeDesign::normalizedForRendering() const
{
    // The order matters: the padding bound depends on the frame, and the QR bound depends on both.
    // Each finiteClamped call uses its second argument when the value is not finite.
    const double width = finiteClamped(m_frameWidthMm, 80, 50, 160);
    const double height = finiteClamped(m_frameHeightMm, 110, 50, 160);
    const double smaller = std::min(width, height);
    // Capping the padding at (m - 35) / 2 keeps m - 2 x padding at least 35, so qrMax never drops
    // below the QR minimum. For a 50 x 60 mm frame, padding 8 becomes 7.5, qrMax is 35, and the QR
    // size is forced to 35.
    const double padding = finiteClamped(m_cardPaddingMm, 8, 0, std::min(20.0, std::max(0.0, (smaller - 35) / 2)));
    const double qrMax = std::min(100.0, smaller - 2 * padding);
    // A non-finite QR size falls back to 58, or to qrMax when that is smaller (64 for the default
    // 80 x 110 card with 8 mm padding).
    const double qrSize = finiteClamped(m_qrSizeMm, std::min(58.0, qrMax), 35, qrMax);

    QList<PQrTextBlock> blocks;
    QSet<QString> ids;
    // Ids are compared after boundedString, so duplicates are judged on the bounded form and the
    // first block wins. A dropped duplicate still counts toward the eight blocks examined.
    for (qsizetype i = 0; i < std::min(m_textBlocks.size(), maxTextBlocks); ++i) {
        const PQrTextBlock &block = m_textBlocks.at(i);
        const QString id = boundedString(block.id(), QStringLiteral("text"), idMax);
        if (ids.contains(id))
            continue;
        ids.insert(id);
        // Position, visibility, weight and colour pass through unchanged; only the id, the text
        // and the font size are bounded.
        blocks.append(PQrTextBlock(id, truncateToCodePoints(block.text(), textMax), block.position(),
                                   block.visible(), finiteClamped(block.fontSizePt(), 16, 8, 28), block.fontWeight(),
                                   block.color()));
    }

    // Shape and background colour are kept as they are; the foreground brush goes through
    // PQrBrush::normalized.
    const PQrStyle style(m_qrStyle.shape(), finiteClamped(m_qrStyle.moduleDensity(), 1, 0.5, 1),
                         m_qrStyle.foreground().normalized(), m_qrStyle.backgroundColor(),
                         finiteClamped(m_qrStyle.logoScale(), 0, 0, 0.25));

    // Because both sides are at least 50 mm, m / 2 is at least 25, so the radius cap works out to
    // 20 mm. The card and border colours are not changed.
    return PQrCodeDesign(boundedNullableString(m_id), boundedString(m_templateId, customTemplateId, templateIdMax),
                         boundedString(m_name, customName, nameMax), width, height, qrSize, padding,
                         m_cardBackgroundColor, m_showBorder, m_borderColor,
                         finiteClamped(m_borderRadiusMm, 3, 0, std::min(20.0, smaller / 2)), style, std::move(blocks),
                         safeNetworkUrl(m_logoUrl), safeNetworkUrl(m_backgroundImageUrl));
}

PQrCodeDesign PQrCodeDesign::copyWith(const Changes &changes) const
{
    // A given id replaces the current one, and clearId then drops it even when an id was given.
    std::optional<QString> id = changes.id ? changes.id : m_id;
    if (changes.clearId)
        id.reset();
    std::optional<QString> logoUrl = changes.logoUrl ? changes.logoUrl : m_logoUrl;
    if (changes.clearLogoUrl)
        logoUrl.reset();
    // Values are taken as given; a qrSizeMm of 200 survives here and only becomes at most 100
    // after normalizedForRendering.
    return PQrCodeDesign(std::move(id), changes.templateId.value_or(m_templateId), changes.name.value_or(m_name),
                         changes.frameWidthMm.value_or(m_frameWidthMm), changes.frameHeightMm.value_or(m_frameHeightMm),
                         changes.qrSizeMm.value_or(m_qrSizeMm), m_cardPaddingMm,
                         changes.cardBackgroundColor.value_or(m_cardBackgroundColor),
                         changes.showBorder.value_or(m_showBorder), m_borderColor, m_borderRadiusMm,
                         changes.qrStyle.value_or(m_qrStyle), changes.textBlocks.value_or(m_textBlocks),
                         std::move(logoUrl), m_backgroundImageUrl);
}

size_t qHash(const PQrCodeDesign &design, size_t seed) noexcept
{
    // has_value() is hashed next to the value, so an absent id and a present one never hash from
    // the same inputs, in line with operator==.
    seed = qHashMulti(seed, design.id().has_value(), design.id().value_or(QString()), design.templateId(),
                      design.name(), design.frameWidthMm(), design.frameHeightMm(), design.qrSizeMm(),
                      design.cardPaddingMm());
    seed = qHashMulti(seed, design.cardBackgroundColor(), design.showBorder(), design.borderColor(),
                      design.borderRadiusMm(), design.qrStyle());
    // Text blocks are hashed in list order, just as operator== compares them in order.
    seed = qHashRange(design.textBlocks().cbegin(), design.textBlocks().cend(), seed);
    return qHashMulti(seed, design.logoUrl().has_value(), design.logoUrl().value_or(QString()),
                      design.backgroundImageUrl().has_value(), design.backgroundImageUrl().value_or(QString()));
}

QDebug operator<<(QDebug debug, const PQrCodeDesign &design)
{
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "PQrCodeDesign(" << QJsonDocument(design.toJson()).toJson(QJsonDocument::Compact)
                              << ')';
    return debug;
}

QString resolveTemplateText(const QString &text, const QString &restaurantName, const QString &tableName)
{
    QString result = text;
    // QString::replace is case-sensitive by default, so only these exact spellings are replaced;
    // "{RESTAURANT}" stays as it is.
    for (const QString &placeholder : {QStringLiteral("{restaurantName}"), QStringLiteral("{Restaurant}"),
                                       QStringLiteral("{restaurant}"), QStringLiteral("{Restaurantname}")})
        result.replace(placeholder, restaurantName);
    for (const QString &placeholder : {QStringLiteral("{tableName}"), QStringLiteral("{Tisch}")})
        result.replace(placeholder, tableName);
    // This trim also removes whitespace left around a placeholder that was replaced by an empty
    // name.
    return result.trimmed();
}
