/*
 * Builds the built-in card templates once and serves them by position or by id. makeTemplates
 * assembles each template from a Card of measurements and colours, a PQrStyle and its text blocks,
 * using the small block helpers. all() keeps that list in a function-local static, and classicSafe
 * and byId read from it. toDesign hands out a copy of a template's design, named after the
 * template.
 */
#include "app/features/qr_codes/domain/qr_code_template.h"

namespace {

constexpr QRgb black = 0xFF000000u;

// Every built-in block is visible and bold; only the id, text, side, size and colour differ
// between them.
PQrTextBlock block(const QString &id, const QString &text, PQrTextPosition position, double sizePt, QRgb color)
{
    return PQrTextBlock(id, text, position, true, sizePt, QFont::Bold, color);
}

PQrTextBlock tableBlock(double sizePt, QRgb color)
{
    // The table line keeps the literal placeholder {tableName} as its text; nothing is resolved
    // here.
    return block(QStringLiteral("table"), QStringLiteral("{tableName}"), PQrTextPosition::bottom, sizePt, color);
}

PQrTextBlock headlineBlock(const QString &text, double sizePt, QRgb color)
{
    return block(QStringLiteral("headline"), text, PQrTextPosition::top, sizePt, color);
}

// Groups one template's card measurements and colours so each entry in makeTemplates stays a
// single brace list; the field order here is the order of those lists.
struct Card
{
    double width;
    double height;
    double qrSize;
    double padding;
    QRgb cardColor;
    QRgb borderColor;
    double radius;
};

// The design gets no id of its own (nullopt) and reuses the template's id and label as its
// template id and name.
PQrCodeTemplate makeTemplate(const QString &id, const QString &label, const Card &card, const PQrStyle &style,
                             QList<PQrTextBlock> blocks)
{
    return PQrCodeTemplate(id, label,
                           PQrCodeDesign(std::nullopt, id, label, card.width, card.height, card.qrSize, card.padding,
                                         card.cardColor, true, card.borderColor, card.radius, style,
                                         std::move(blocks), std::nullopt, std::nullopt));
}

// This order is the order all() returns, and classicSafe() relies on classic-safe staying first.
// minimal-sticker is the only template with no text blocks.
QList<PQrCodeTemplate> makeTemplates()
{
    return {
        makeTemplate(QStringLiteral("classic-safe"), QStringLiteral("Classic Safe"),
                     {80, 110, 58, 8, 0xFFFFFFFFu, 0xFF111111u, 3},
                     PQrStyle(PQrShapeKind::squares, 1.0, PQrBrush::solid(black), 0xFFFFFFFFu, 0),
                     {tableBlock(14, black)}),
        makeTemplate(QStringLiteral("smooth-brand"), QStringLiteral("Smooth Brand"),
                     {90, 130, 58, 8, 0xFFF7FAFFu, 0xFF1D4ED8u, 3},
                     PQrStyle(PQrShapeKind::smooth, 1.0, PQrBrush::linearGradient({0xFF155EEFu, 0xFF0EA5E9u}),
                              0xFFF7FAFFu, 0.18),
                     {headlineBlock(QStringLiteral("Feedback für {Restaurant}"), 13, 0xFF111827u),
                      tableBlock(12, 0xFF1D4ED8u)}),
        makeTemplate(QStringLiteral("dots-bistro"), QStringLiteral("Dots Bistro"),
                     {90, 130, 56, 8, 0xFFFFF7EDu, 0xFF9A3412u, 3},
                     PQrStyle(PQrShapeKind::custom, 0.86, PQrBrush::solid(0xFF7C2D12u), 0xFFFFF7EDu, 0),
                     {headlineBlock(QStringLiteral("Wie war dein Besuch?"), 14, 0xFF431407u),
                      tableBlock(12, 0xFF9A3412u)}),
        makeTemplate(QStringLiteral("elegant-table-tent"), QStringLiteral("Elegant Table Tent"),
                     {90, 130, 54, 8, 0xFFFFFDF8u, 0xFF27272Au, 4},
                     PQrStyle(PQrShapeKind::smooth, 1.0, PQrBrush::solid(0xFF18181Bu), 0xFFFFFDF8u, 0.16),
                     {headlineBlock(QStringLiteral("Danke, dass du bei {Restaurant} warst!"), 13, black),
                      tableBlock(12, black)}),
        makeTemplate(QStringLiteral("minimal-sticker"), QStringLiteral("Minimal Sticker"),
                     {60, 60, 46, 4, 0xFFFFFFFFu, 0xFF111111u, 2},
                     PQrStyle(PQrShapeKind::dots, 0.92, PQrBrush::solid(black), 0xFFFFFFFFu, 0), {}),
    };
}

} // namespace

PQrCodeTemplate::PQrCodeTemplate(QString id, QString label, PQrCodeDesign design)
    : m_id(std::move(id))
    , m_label(std::move(label))
    , m_design(std::move(design))
{
}

const QList<PQrCodeTemplate> &PQrCodeTemplate::all()
{
    // The function-local static is built on the first call only, with thread-safe initialisation,
    // and lives until exit, so the returned reference stays valid.
    static const QList<PQrCodeTemplate> templates = makeTemplates();
    return templates;
}

const PQrCodeTemplate &PQrCodeTemplate::classicSafe()
{
    // first() needs a non-empty list, which makeTemplates always gives.
    return all().first();
}

std::optional<PQrCodeTemplate> PQrCodeTemplate::byId(const QString &id)
{
    // Linear search over the fixed list; ids compare case-sensitively and the match is returned as
    // a copy.
    for (const PQrCodeTemplate &entry : all()) {
        if (entry.id() == id)
            return entry;
    }
    return std::nullopt;
}

PQrCodeDesign PQrCodeTemplate::toDesign() const
{
    // Returns a fresh design on each call, so editing it never touches the stored template; the
    // copy records the template id and takes the label as its name.
    return m_design.copyWith({.clearId = true, .templateId = m_id, .name = m_label});
}
