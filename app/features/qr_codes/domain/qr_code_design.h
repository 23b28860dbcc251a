#pragma once

#include "app/features/qr_codes/domain/qr_style.h"
#include "app/features/qr_codes/domain/qr_text_block.h"

#include <QJsonObject>
#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

class QDebug;

// One QR card design: a card of a size in millimetres with a background, an optional border with
// rounded corners, the table's QR code drawn in a style, and text lines around it. Saved designs
// are stored in the backend as the JSON of toJson() and read back with fromJson(), which accepts
// anything and always gives a design that rendering can use. An immutable value; copyWith() gives
// modified copies.
class PQrCodeDesign
{
public:
    // The design of an empty JSON object: template "custom" named "Custom", an 80 x 110 mm white
    // card with a 0xFF111111 border of 3 mm radius, a 58 mm QR code in the default style, 8 mm
    // padding, no text, no images.
    PQrCodeDesign();
    PQrCodeDesign(std::optional<QString> id, QString templateId, QString name, double frameWidthMm,
                  double frameHeightMm, double qrSizeMm, double cardPaddingMm, QRgb cardBackgroundColor,
                  bool showBorder, QRgb borderColor, double borderRadiusMm, PQrStyle qrStyle,
                  QList<PQrTextBlock> textBlocks, std::optional<QString> logoUrl,
                  std::optional<QString> backgroundImageUrl);

    // Reads every field leniently (a missing or mistyped value takes its default, at most 8 text
    // blocks are read and elements that are not objects are skipped, unsafe links become none) and
    // returns the normalizedForRendering() form. Never fails.
    static PQrCodeDesign fromJson(const QJsonObject &json);
    // The JSON form; "id" only when includeId and the design has one, "logoUrl" and
    // "backgroundImageUrl" only when set. Colours as unsigned ARGB integers.
    QJsonObject toJson(bool includeId = true) const;

    // The design with every value in the range rendering supports: the frame 50..160 mm on each side
    // (80 x 110 when not finite); with m the smaller side, the padding 0..min(20, (m - 35) / 2), the
    // QR size 35..min(100, m - 2 x padding), the corner radius 0..min(20, m / 2); at most 8 text
    // blocks with trimmed unique ids ("text" for a blank one; later duplicates dropped), texts of
    // at most 500 code points and sizes 8..28 pt; the style's density 0.5..1 and logo scale
    // 0..0.25; the brush normalised; texts bounded and links kept only when safe.
    [[nodiscard]] PQrCodeDesign normalizedForRendering() const;

    // What to change in copyWith(); a field left empty keeps its value. clearId and clearLogoUrl win
    // over a given id or logo URL. Padding, border colour, corner radius and background image are
    // always kept. Nothing is clamped.
    struct Changes
    {
        std::optional<QString> id = std::nullopt;
        bool clearId = false;
        std::optional<QString> templateId = std::nullopt;
        std::optional<QString> name = std::nullopt;
        std::optional<double> frameWidthMm = std::nullopt;
        std::optional<double> frameHeightMm = std::nullopt;
        std::optional<double> qrSizeMm = std::nullopt;
        std::optional<QRgb> cardBackgroundColor = std::nullopt;
        std::optional<bool> showBorder = std::nullopt;
        std::optional<PQrStyle> qrStyle = std::nullopt;
        std::optional<QList<PQrTextBlock>> textBlocks = std::nullopt;
        std::optional<QString> logoUrl = std::nullopt;
        bool clearLogoUrl = false;
    };
    [[nodiscard]] PQrCodeDesign copyWith(const Changes &changes) const;

    // The id of the saved design (its restaurant_qr_designs row); none for a design never saved.
    const std::optional<QString> &id() const { return m_id; }
    // The template the design started from, or "custom".
    const QString &templateId() const { return m_templateId; }
    const QString &name() const { return m_name; }
    double frameWidthMm() const { return m_frameWidthMm; }
    double frameHeightMm() const { return m_frameHeightMm; }
    double qrSizeMm() const { return m_qrSizeMm; }
    double cardPaddingMm() const { return m_cardPaddingMm; }
    QRgb cardBackgroundColor() const { return m_cardBackgroundColor; }
    bool showBorder() const { return m_showBorder; }
    QRgb borderColor() const { return m_borderColor; }
    double borderRadiusMm() const { return m_borderRadiusMm; }
    const PQrStyle &qrStyle() const { return m_qrStyle; }
    const QList<PQrTextBlock> &textBlocks() const { return m_textBlocks; }
    // A network image drawn in the middle of the QR code (when the style's logo scale is above 0).
    const std::optional<QString> &logoUrl() const { return m_logoUrl; }
    // Stored with the design; nothing draws it.
    const std::optional<QString> &backgroundImageUrl() const { return m_backgroundImageUrl; }

    // Over all fields in declaration order; numbers numerically.
    bool operator==(const PQrCodeDesign &other) const = default;

private:
    std::optional<QString> m_id;
    QString m_templateId = QStringLiteral("custom");
    QString m_name = QStringLiteral("Custom");
    double m_frameWidthMm = 80;
    double m_frameHeightMm = 110;
    double m_qrSizeMm = 58;
    double m_cardPaddingMm = 8;
    QRgb m_cardBackgroundColor = 0xFFFFFFFFu;
    bool m_showBorder = true;
    QRgb m_borderColor = 0xFF111111u;
    double m_borderRadiusMm = 3;
    PQrStyle m_qrStyle;
    QList<PQrTextBlock> m_textBlocks;
    std::optional<QString> m_logoUrl;
    std::optional<QString> m_backgroundImageUrl;
};

size_t qHash(const PQrCodeDesign &design, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const PQrCodeDesign &design);

// The text of a card line for one table: every "{restaurantName}", "{Restaurant}", "{restaurant}"
// and "{Restaurantname}" replaced by the restaurant name, then every "{tableName}" and "{Tisch}" by
// the table name (so a restaurant name holding "{tableName}" gets the table name too), trimmed.
// Callers pass "Parlivo" for a restaurant without a name.
QString resolveTemplateText(const QString &text, const QString &restaurantName, const QString &tableName);
