#pragma once

#include "app/features/qr_codes/domain/qr_design_types.h"

#include <QFont>
#include <QJsonObject>
#include <QRgb>
#include <QString>

class QDebug;

// One text line of a QR card: its id (unique within a design; the designer's own blocks are
// "headline" and "table"), its text with placeholders (see resolveTemplateText), the side it sits
// on, whether it is shown, its size in points (8 to 28), its weight (100 to 900) and its colour.
// An immutable value.
class PQrTextBlock
{
public:
    // Id "text", no text, at the bottom, visible, 16 pt, bold, black.
    PQrTextBlock();
    PQrTextBlock(QString id, QString text, PQrTextPosition position, bool visible, double fontSizePt,
                 QFont::Weight fontWeight, QRgb color);

    // Never fails: the id trimmed ("text" when blank, at most 64 code points), the text as it is
    // (at most 500 code points), the size finite and clamped to 8..28 (16 otherwise), the weight one
    // of the nine (bold otherwise), defaults for everything missing or mistyped.
    static PQrTextBlock fromJson(const QJsonObject &json);
    // {"id", "text", "position", "visible", "fontSizePt", "fontWeight" (integer), "color"}.
    QJsonObject toJson() const;

    const QString &id() const { return m_id; }
    const QString &text() const { return m_text; }
    PQrTextPosition position() const { return m_position; }
    bool visible() const { return m_visible; }
    double fontSizePt() const { return m_fontSizePt; }
    QFont::Weight fontWeight() const { return m_fontWeight; }
    QRgb color() const { return m_color; }

    bool operator==(const PQrTextBlock &other) const = default;

private:
    QString m_id = QStringLiteral("text");
    QString m_text;
    PQrTextPosition m_position = PQrTextPosition::bottom;
    bool m_visible = true;
    double m_fontSizePt = 16;
    QFont::Weight m_fontWeight = QFont::Bold;
    QRgb m_color = 0xFF000000u;
};

size_t qHash(const PQrTextBlock &block, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const PQrTextBlock &block);
