/*
 * Holds the designer page's editable settings, turns them back into one design and export options,
 * and measures a card's text blocks to size the frame. start() builds the state from export
 * options and a context, then applyDesign() and the setters change it. currentDesign() rebuilds
 * the design from the split settings. growFrameForQrSize() measures that rebuilt design to widen
 * or heighten the frame, never shrinking it, while the frame setters lower the QR size to what the
 * frame holds.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_state.h"

#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/export/qr_code_export_geometry.h"
#include "app/ui/text_layout.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// This gap separates stacked blocks from each other and a text stack from the QR code. It is in
// millimetres before any scale is applied.
constexpr double kGapMm = 3;
// kCardLimit caps the total number of cards; maxCopyCount divides it by the table count.
// kMaxCopies is the upper bound on copies in every case.
constexpr int kCardLimit = 1000;
constexpr int kMaxCopies = 100;

// Linear search in which the first block with the id wins. The pointer points into the list, so it
// is valid only while that list lives unchanged. Returns nullptr when no block matches.
const PQrTextBlock *findBlock(const QList<PQrTextBlock> &blocks, const QString &id)
{
    for (const PQrTextBlock &block : blocks) {
        if (block.id() == id)
            return &block;
    }
    return nullptr;
}

} // namespace

// ---- measuring ------------------------------------------------------------------------------

QString PQrDesignedLayout::resolvedText(const PQrTextBlock &block, const QString &restaurantName,
                                        const QString &tableLabel)
{
    return resolveTemplateText(block.text(), restaurantName.isEmpty() ? u"Parlivo"_s : restaurantName, tableLabel);
}

QList<PQrTextBlock> PQrDesignedLayout::visibleBlocks(const PQrCodeDesign &design, PQrTextPosition position,
                                                     const QString &restaurantName, const QString &tableLabel)
{
    QList<PQrTextBlock> blocks;
    for (const PQrTextBlock &block : design.textBlocks()) {
        // A block whose text resolves to empty is dropped here, so it takes neither height nor a
        // gap in any measurement.
        if (block.visible() && block.position() == position
            && !resolvedText(block, restaurantName, tableLabel).isEmpty())
            blocks.append(block);
    }
    return blocks;
}

QSizeF PQrDesignedLayout::measureBlock(const PQrTextBlock &block, const QString &restaurantName,
                                       const QString &tableLabel, double maxWidth, double scale)
{
    PTextLayout::Style style;
    // Points are turned into millimetres and then scaled, so the text is laid out in the same
    // units as maxWidth.
    style.size = block.fontSizePt() / PQrCodeExportGeometry::pointsPerMm * scale;
    style.weight = int(block.fontWeight());
    const PTextLayout layout(resolvedText(block, restaurantName, tableLabel), style, maxWidth, 6);
    return layout.size();
}

QList<QSizeF> PQrDesignedLayout::measureBlocks(const QList<PQrTextBlock> &blocks, const QString &restaurantName,
                                               const QString &tableLabel, double maxWidth, double scale)
{
    QList<QSizeF> sizes;
    sizes.reserve(blocks.size());
    for (const PQrTextBlock &block : blocks)
        sizes.append(measureBlock(block, restaurantName, tableLabel, maxWidth, scale));
    return sizes;
}

double PQrDesignedLayout::blocksWidth(const QList<QSizeF> &sizes)
{
    double width = 0;
    for (const QSizeF &size : sizes)
        width = std::max(width, size.width());
    return width;
}

double PQrDesignedLayout::blocksHeight(const QList<QSizeF> &sizes, double gap)
{
    if (sizes.isEmpty())
        return 0;
    // There is one gap fewer than blocks. For example, heights 5, 6 and 7 with gap 3 give 6 + 18 =
    // 24.
    double height = gap * double(sizes.size() - 1);
    for (const QSizeF &size : sizes)
        height += size.height();
    return height;
}

PQrDesignedLayout::Layout PQrDesignedLayout::resolve(const PQrCodeDesign &design, const QString &restaurantName,
                                                     const QString &tableLabel, double scale)
{
    Layout layout;
    // p is the scaled padding and d is the inner width left after padding on both sides.
    const double p = design.cardPaddingMm() * scale;
    const double d = design.frameWidthMm() * scale - 2 * p;
    // The width is floored at 1, so a frame narrower than its padding still hands the text layout
    // a positive width.
    layout.textMaxWidth = std::max(d, 1.0);
    layout.topBlocks = visibleBlocks(design, PQrTextPosition::top, restaurantName, tableLabel);
    layout.bottomBlocks = visibleBlocks(design, PQrTextPosition::bottom, restaurantName, tableLabel);
    layout.leftBlocks = visibleBlocks(design, PQrTextPosition::left, restaurantName, tableLabel);
    layout.rightBlocks = visibleBlocks(design, PQrTextPosition::right, restaurantName, tableLabel);
    const QList<QSizeF> top = measureBlocks(layout.topBlocks, restaurantName, tableLabel, layout.textMaxWidth, scale);
    const QList<QSizeF> bottom =
        measureBlocks(layout.bottomBlocks, restaurantName, tableLabel, layout.textMaxWidth, scale);
    const double g = kGapMm * scale;
    const double q = design.qrSizeMm() * scale;
    // k counts the sides that carry text, from 0 to 2.
    const int k = (layout.leftBlocks.isEmpty() ? 0 : 1) + (layout.rightBlocks.isEmpty() ? 0 : 1);
    // The side columns share what is left of the inner width after the QR code and one gap per
    // used side. For example, d 70, q 40, g 3 with both sides used gives (70 - 40 - 6) / 2 = 12
    // each; with one side it gives 27.
    layout.sideTextMaxWidth = k > 0 ? std::max((d - q - g * k) / k, 1.0) : layout.textMaxWidth;
    const QList<QSizeF> left =
        measureBlocks(layout.leftBlocks, restaurantName, tableLabel, layout.sideTextMaxWidth, scale);
    const QList<QSizeF> right =
        measureBlocks(layout.rightBlocks, restaurantName, tableLabel, layout.sideTextMaxWidth, scale);
    layout.leftWidth = blocksWidth(left);
    layout.rightWidth = blocksWidth(right);
    // t is the height left for the QR code after padding, both stacks, and one gap between each
    // non-empty stack and the code. It is floored at 1.
    const double t = std::max(design.frameHeightMm() * scale - 2 * p - blocksHeight(top, g) - blocksHeight(bottom, g)
                                  - (top.isEmpty() ? 0 : g) - (bottom.isEmpty() ? 0 : g),
                              1.0);
    // u is the width left for the QR code after the side columns and their gaps.
    const double u = std::max(d - layout.leftWidth - layout.rightWidth - (left.isEmpty() ? 0 : g)
                                  - (right.isEmpty() ? 0 : g),
                              1.0);
    // The code takes the smallest of its designed size and both spaces, so it shrinks rather than
    // overlaps text. For example, q 58, u 50, t 70 gives 50.
    layout.qrSize = std::min({q, u, t});
    return layout;
}

// ---- the designer's state -------------------------------------------------------------------

PQrDesignerState PQrDesignerState::start(const PQrCodeExportOptions &options, Context context)
{
    PQrDesignerState state;
    // The context is set first because withRestaurantLogo, savedIdFor and maxCopyCount below all
    // read it.
    state.m_context = std::move(context);
    const bool provided = options.design.has_value();
    // Without a design in the options, the classic-safe template is used.
    const PQrCodeDesign design = provided ? *options.design : PQrCodeTemplate::classicSafe().toDesign();
    state.m_hasProvidedDesign = provided;
    state.m_selectedDesign = state.withRestaurantLogo(design);
    // The selection names a saved record only when the context holds one with this design's id.
    state.m_selectedSavedDesignId = state.savedIdFor(state.m_selectedDesign);

    const PQrTextBlock *headline = findBlock(design.textBlocks(), u"headline"_s);
    QString text = headline ? headline->text() : QString();
    // The options' text replaces the design's headline only when no design was handed in and the
    // trimmed text is not blank.
    if (!provided && !options.text.trimmed().isEmpty())
        text = options.text.trimmed();
    state.m_headline = text;

    state.m_textPosition = options.textPosition;
    // This call overwrites the position set just above when the design has a headline block;
    // otherwise the options' position stays.
    state.takeTextSettings(design, true);
    // A handed-in design keeps its own border. For a template, a border it shows always stays, and
    // only a template without one defers to the options.
    state.m_showBorder = provided ? design.showBorder() : (design.showBorder() ? true : options.showBorder);
    state.m_qrSizeMm = design.qrSizeMm();
    state.m_frameWidthMm = design.frameWidthMm();
    state.m_frameHeightMm = design.frameHeightMm();
    // First the count is clamped to 1..100, then to the context's limit. For example, 0 becomes 1,
    // and with copies allowed and 25 tables, 60 becomes 40.
    state.m_copyCount = std::clamp(options.copies, 1, kMaxCopies);
    state.m_copyCount = std::min(state.m_copyCount, state.maxCopyCount());
    return state;
}

void PQrDesignerState::takeTextSettings(const PQrCodeDesign &design, bool keepPositionWithoutHeadline)
{
    const QList<PQrTextBlock> &blocks = design.textBlocks();
    const PQrTextBlock *headline = findBlock(blocks, u"headline"_s);
    const PQrTextBlock *table = findBlock(blocks, u"table"_s);
    // The table name counts as shown only when a visible "table" block exists.
    m_showTableName = std::any_of(blocks.cbegin(), blocks.cend(), [](const PQrTextBlock &block) {
        return block.id() == u"table"_s && block.visible();
    });
    // The position comes from the table block even if it is hidden, and is bottom when there is
    // none.
    m_tableNamePosition = table ? toExportPosition(table->position()) : PQrCodeExportTextPosition::bottom;
    const auto coloured = std::find_if(blocks.cbegin(), blocks.cend(), [](const PQrTextBlock &block) {
        return (block.id() == u"headline"_s || block.id() == u"table"_s) && block.visible();
    });
    // The colour is taken from the first visible headline or table block, else from the first
    // block of any kind, else opaque black when there are no blocks.
    m_textColor = coloured != blocks.cend() ? coloured->color() : blocks.isEmpty() ? 0xFF000000u : blocks.first().color();
    // The font size is the headline's, else the table block's, else 14 pt.
    m_textFontSizePt = headline ? headline->fontSizePt() : table ? table->fontSizePt() : 14.0;
    // Without a headline block, the current text position is kept.
    if (headline)
        m_textPosition = toExportPosition(headline->position());
    Q_UNUSED(keepPositionWithoutHeadline)
}

std::optional<QString> PQrDesignerState::savedIdFor(const PQrCodeDesign &design) const
{
    // A design without an id never maps to a saved record.
    if (!design.id())
        return std::nullopt;
    for (const PQrCodeDesignRecord &record : m_context.savedDesigns) {
        if (record.id() == *design.id())
            return record.id();
    }
    return std::nullopt;
}

void PQrDesignerState::applyDesign(const PQrCodeDesign &design, const Apply &how)
{
    // The logo and background are adjusted before any setting is read from the design, so the
    // split settings match what will be drawn.
    const PQrCodeDesign next = withUnifiedBackground(withRestaurantLogo(design));
    // The typed headline is captured before the new design's text replaces it below.
    const bool editedHeadline = m_hasEditedHeadline;
    const QString typedHeadline = m_headline;

    // Applies that are not user-initiated leave the flag as it was; they never clear it.
    if (how.userInitiated)
        m_hasUserChangedDesign = true;
    // An explicitly given id wins; otherwise the id is looked up from the design's own id.
    m_selectedSavedDesignId = how.selectedSavedDesignId ? how.selectedSavedDesignId : savedIdFor(next);
    m_selectedDesign = next;
    m_frameWidthMm = next.frameWidthMm();
    m_frameHeightMm = next.frameHeightMm();
    m_qrSizeMm = next.qrSizeMm();
    m_showBorder = next.showBorder();
    takeTextSettings(next, true);

    const PQrTextBlock *headline = findBlock(next.textBlocks(), u"headline"_s);
    QString text = headline ? headline->text() : QString();
    // The localized text replaces the template headline only when the design has a non-empty one.
    // Headline text the owner typed overrides both.
    if (how.localizedHeadline && !text.isEmpty())
        text = *how.localizedHeadline;
    if (editedHeadline)
        text = typedHeadline;
    m_headline = text;

    // Grown once the new design's texts are in place, so the frame fits what will be drawn.
    growFrameForQrSize(m_qrSizeMm);
}

PQrCodeDesign PQrDesignerState::currentDesign() const
{
    // The headline is trimmed, and a blank headline keeps its block but makes it invisible.
    const QString headline = m_headline.trimmed();
    const PQrTextPosition textSide = toTextPosition(m_textPosition);
    const PQrTextPosition tableSide = toTextPosition(m_tableNamePosition);
    QList<PQrTextBlock> blocks;
    bool hasHeadline = false;
    bool hasTable = false;
    // Design order is kept. Every block takes the shared font size and colour but keeps its own
    // weight.
    for (const PQrTextBlock &block : m_selectedDesign.textBlocks()) {
        if (block.id() == u"headline"_s) {
            hasHeadline = true;
            blocks.append(PQrTextBlock(block.id(), headline, textSide, !headline.isEmpty(), m_textFontSizePt,
                                       block.fontWeight(), m_textColor));
        } else if (block.id() == u"table"_s) {
            hasTable = true;
            blocks.append(PQrTextBlock(block.id(), block.text(), tableSide, m_showTableName, m_textFontSizePt,
                                       block.fontWeight(), m_textColor));
        } else {
            blocks.append(PQrTextBlock(block.id(), block.text(), block.position(), block.visible(), m_textFontSizePt,
                                       block.fontWeight(), m_textColor));
        }
    }
    // A missing headline block is appended in bold only when the trimmed headline is not blank.
    if (!hasHeadline && !headline.isEmpty())
        blocks.append(PQrTextBlock(u"headline"_s, headline, textSide, true, m_textFontSizePt, QFont::Bold, m_textColor));
    // When the table name is switched on but the design has no table block, one is appended that
    // carries the table-name placeholder.
    if (!hasTable && m_showTableName)
        blocks.append(
            PQrTextBlock(u"table"_s, u"{tableName}"_s, tableSide, true, m_textFontSizePt, QFont::Bold, m_textColor));

    PQrCodeDesign::Changes changes;
    changes.frameWidthMm = m_frameWidthMm;
    changes.frameHeightMm = m_frameHeightMm;
    changes.qrSizeMm = m_qrSizeMm;
    changes.showBorder = m_showBorder;
    changes.textBlocks = blocks;
    // The result's QR background is set to its card background.
    return withUnifiedBackground(m_selectedDesign.copyWith(changes));
}

PQrCodeExportOptions PQrDesignerState::currentOptions() const
{
    PQrCodeExportOptions options;
    const QString text = m_headline.trimmed();
    // The text and showText come from the trimmed headline. The embedded design is built from the
    // same fields, so the two agree.
    options.showText = !text.isEmpty();
    options.text = text;
    options.textPosition = m_textPosition;
    options.showBorder = m_showBorder;
    options.qrSizeMm = m_qrSizeMm;
    options.copies = m_copyCount;
    options.design = currentDesign();
    return options;
}

void PQrDesignerState::setShowBorder(bool show)
{
    m_hasUserChangedDesign = true;
    m_showBorder = show;
}

void PQrDesignerState::setFrameWidthMm(double width)
{
    m_hasUserChangedDesign = true;
    m_frameWidthMm = width;
    // The QR size is only ever lowered here. For example, with padding 5, shrinking an 80 × 110
    // frame to width 60 leaves 50, so a 58 mm code becomes 50.
    m_qrSizeMm = std::min(m_qrSizeMm, maxQrSizeForFrame());
}

void PQrDesignerState::setFrameHeightMm(double height)
{
    m_hasUserChangedDesign = true;
    m_frameHeightMm = height;
    m_qrSizeMm = std::min(m_qrSizeMm, maxQrSizeForFrame());
}

void PQrDesignerState::setLandscape(bool landscape)
{
    const double w = m_frameWidthMm;
    const double h = m_frameHeightMm;
    // For a square frame, a portrait request does nothing. A landscape request widens the frame by
    // 1 mm, or below the 160 mm cap used for minimum sizes, shortens it by 1 mm.
    if (w == h) {
        if (!landscape)
            return;
        if (w < 160) {
            m_frameWidthMm = w + 1;
        } else {
            m_frameHeightMm = w - 1;
        }
        m_hasUserChangedDesign = true;
        return;
    }
    // A frame already oriented as asked is left alone; otherwise width and height swap, so 80 ×
    // 110 becomes 110 × 80.
    if ((w > h) == landscape)
        return;
    m_frameWidthMm = h;
    m_frameHeightMm = w;
    m_hasUserChangedDesign = true;
}

void PQrDesignerState::setBackgroundColor(QRgb color)
{
    m_hasUserChangedDesign = true;
    PQrCodeDesign::Changes changes;
    changes.cardBackgroundColor = color;
    // The QR background follows the card background, keeping the two unified.
    changes.qrStyle = m_selectedDesign.qrStyle().copyWith({.backgroundColor = color});
    m_selectedDesign = m_selectedDesign.copyWith(changes);
}

void PQrDesignerState::setQrSizeMm(double size)
{
    m_hasUserChangedDesign = true;
    m_qrSizeMm = size;
    // The frame grows to hold the new size; the size itself is not clamped here.
    growFrameForQrSize(m_qrSizeMm);
}

void PQrDesignerState::updateQrStyle(const std::function<PQrStyle(const PQrStyle &)> &change)
{
    m_hasUserChangedDesign = true;
    PQrCodeDesign::Changes changes;
    // The caller maps the current style to the new one.
    changes.qrStyle = change(m_selectedDesign.qrStyle());
    m_selectedDesign = m_selectedDesign.copyWith(changes);
}

void PQrDesignerState::setTextColor(QRgb color)
{
    m_hasUserChangedDesign = true;
    // A colour change does not change measured sizes, so the frame is not grown.
    m_textColor = color;
}

void PQrDesignerState::setTextFontSizePt(double size)
{
    m_hasUserChangedDesign = true;
    // A larger font can make the text blocks taller or wider, so the frame is grown to fit.
    m_textFontSizePt = size;
    growFrameForQrSize(m_qrSizeMm);
}

void PQrDesignerState::setShowTableName(bool show)
{
    m_hasUserChangedDesign = true;
    m_showTableName = show;
    growFrameForQrSize(m_qrSizeMm);
}

void PQrDesignerState::setTableNamePosition(PQrCodeExportTextPosition position)
{
    m_hasUserChangedDesign = true;
    m_tableNamePosition = position;
    growFrameForQrSize(m_qrSizeMm);
}

void PQrDesignerState::setHeadline(const QString &text)
{
    // Setting this flag makes later applyDesign calls keep this text.
    m_hasEditedHeadline = true;
    m_hasUserChangedDesign = true;
    m_headline = text;
    growFrameForQrSize(m_qrSizeMm);
}

void PQrDesignerState::setTextPosition(PQrCodeExportTextPosition position)
{
    m_hasUserChangedDesign = true;
    m_textPosition = position;
    growFrameForQrSize(m_qrSizeMm);
}

void PQrDesignerState::setCopyCount(int copies)
{
    // For example, -3 becomes 1.
    m_copyCount = std::clamp(copies, 1, maxCopyCount());
}

void PQrDesignerState::selectSavedRecord(const PQrCodeDesignRecord &record)
{
    // Only the selection and the design change; frame, texts and QR size keep their current
    // values.
    m_selectedSavedDesignId = record.id();
    m_selectedDesign = withUnifiedBackground(withRestaurantLogo(record.design()));
}

int PQrDesignerState::maxCopyCount() const
{
    // Without copies, the limit is simply 100.
    if (!m_context.allowCopies)
        return kMaxCopies;
    // The table count is floored at 1 before dividing.
    const int tables = std::max(1, m_context.tableCount);
    // For example, 30 tables give 1000 / 30 = 33, 5 tables give 200 (capped to 100), and 2000
    // tables give 0 (raised to 1).
    return std::clamp(kCardLimit / tables, 1, kMaxCopies);
}

double PQrDesignerState::maxQrSizeForFrame() const
{
    // For example, an 80 × 110 frame with padding 8 gives 64. A 40 × 40 frame with padding 5 gives
    // 30, which is raised to 35 even though it then exceeds the inner space.
    const double inner = std::min(m_frameWidthMm, m_frameHeightMm) - 2 * m_selectedDesign.cardPaddingMm();
    return std::clamp(std::min(inner, 100.0), 35.0, 100.0);
}

QSizeF PQrDesignerState::minimumFrameSizeForQrSize(double qrSizeMm) const
{
    using namespace PQrDesignedLayout;
    PQrCodeDesign::Changes changes;
    changes.qrSizeMm = qrSizeMm;
    // The design is measured as edited now but with the asked QR size, so headline and table-name
    // settings count.
    const PQrCodeDesign design = currentDesign().copyWith(changes);
    const double p = design.cardPaddingMm();
    const double q = qrSizeMm;
    const QString &name = m_context.restaurantName;
    const QString &label = m_context.firstTableLabel;
    // The inner width is never less than the QR code. For example, width 60, q 58, p 5 gives
    // max(60, 68) - 10 = 58.
    const double inner = std::max(m_frameWidthMm, q + 2 * p) - 2 * p;
    const double topBottomWidth = std::max(inner, 1.0);
    const QList<PQrTextBlock> t = visibleBlocks(design, PQrTextPosition::top, name, label);
    const QList<PQrTextBlock> b = visibleBlocks(design, PQrTextPosition::bottom, name, label);
    const QList<PQrTextBlock> l = visibleBlocks(design, PQrTextPosition::left, name, label);
    const QList<PQrTextBlock> r = visibleBlocks(design, PQrTextPosition::right, name, label);
    const QList<QSizeF> top = measureBlocks(t, name, label, topBottomWidth, 1);
    const QList<QSizeF> bottom = measureBlocks(b, name, label, topBottomWidth, 1);
    const int k = (l.isEmpty() ? 0 : 1) + (r.isEmpty() ? 0 : 1);
    // Side widths follow the same rule as resolve(), at scale 1.
    const double sideWidth = k > 0 ? std::max((inner - q - kGapMm * k) / k, 1.0) : topBottomWidth;
    const QList<QSizeF> left = measureBlocks(l, name, label, sideWidth, 1);
    const QList<QSizeF> right = measureBlocks(r, name, label, sideWidth, 1);
    const double hT = blocksHeight(top, kGapMm);
    const double hB = blocksHeight(bottom, kGapMm);
    const double hL = blocksHeight(left, kGapMm);
    const double hR = blocksHeight(right, kGapMm);
    const double wL = blocksWidth(left);
    const double wR = blocksWidth(right);
    // The middle row is as tall as the taller of the QR code and the side stacks.
    const double middle = std::max({q, hL, hR});
    // 2 mm of slack is added whenever either side carries text; the height adds the same when top
    // or bottom does.
    const double width = wL + 2 * p + (l.isEmpty() ? 0 : kGapMm) + q + (r.isEmpty() ? 0 : kGapMm) + wR
                         + (l.isEmpty() && r.isEmpty() ? 0 : 2);
    const double height = 2 * p + hT + (t.isEmpty() ? 0 : kGapMm) + middle + (b.isEmpty() ? 0 : kGapMm) + hB
                          + (t.isEmpty() && b.isEmpty() ? 0 : 2);
    // For example, q 58, p 5, no side text and one bottom block 8 mm high give width 68 and height
    // 10 + 58 + 3 + 8 + 2 = 81, both inside 50..160.
    return {std::clamp(width, 50.0, 160.0), std::clamp(height, 50.0, 160.0)};
}

void PQrDesignerState::growFrameForQrSize(double qrSizeMm)
{
    const QSizeF minimum = minimumFrameSizeForQrSize(qrSizeMm);
    // Each dimension only grows; a frame already larger is left as it is.
    m_frameWidthMm = std::max(m_frameWidthMm, minimum.width());
    m_frameHeightMm = std::max(m_frameHeightMm, minimum.height());
}

int PQrDesignerState::cardCount() const
{
    // Copies count only when the context allows them. For example, 3 copies × 12 tables = 36
    // cards.
    const int copies = m_context.allowCopies ? m_copyCount : 1;
    return copies * std::max(1, m_context.tableCount);
}

int PQrDesignerState::pageCount() const
{
    const PQrCodeExportPageLayout layout = PQrCodeExportGeometry::pdfPageLayout(currentOptions());
    // Cards per page come from the export geometry's PDF layout for the current options, floored
    // at 1.
    const int perPage = std::max(1, layout.columns * layout.rows);
    // Ceiling division: for example, 36 cards at 8 per page give (36 + 7) / 8 = 5 pages.
    return std::max(1, (cardCount() + perPage - 1) / perPage);
}

QString PQrDesignerState::nextGeneratedDesignName(const QList<PQrCodeDesignRecord> &records)
{
    static const QRegularExpression pattern(u"^Design\\s+([0-9]+)$"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    qint64 highest = 0;
    for (const PQrCodeDesignRecord &record : records) {
        // Names are trimmed and must match the whole pattern, so "Design 12 copy" is ignored.
        const QRegularExpressionMatch match = pattern.match(record.name().trimmed());
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qint64 n = match.captured(1).toLongLong(&ok);
        // A number that does not fit, or whose successor would not, cannot lead to a next name.
        if (!ok || n == std::numeric_limits<qint64>::max())
            continue;
        highest = std::max(highest, n);
    }
    // For example, "Design 2", " Design 7 " and "Draft" give "Design 8"; with no match the result
    // is "Design 1".
    return u"Design "_s + QString::number(highest + 1);
}

PQrCodeDesign PQrDesignerState::fallbackDesignAfterDeletedRecord(const QString &deletedId) const
{
    const PQrCodeDesignRecord *first = nullptr;
    for (const PQrCodeDesignRecord &record : m_context.savedDesigns) {
        // The deleted record is skipped, the first remaining default record wins at once, and
        // otherwise the first remaining record is remembered.
        if (record.id() == deletedId)
            continue;
        if (record.isDefault())
            return record.design();
        if (!first)
            first = &record;
    }
    return first ? first->design() : PQrCodeTemplate::classicSafe().toDesign();
}

bool PQrDesignerState::sameInitialDesign(const std::optional<PQrCodeDesign> &previous, const PQrCodeDesign &next)
{
    // Without a previous design, the result is always false.
    if (!previous)
        return false;
    // The JSON comparison uses the compact text of toJson(true) on both sides.
    return previous->id() == next.id() && previous->templateId() == next.templateId()
           && QJsonDocument(previous->toJson(true)).toJson(QJsonDocument::Compact)
                  == QJsonDocument(next.toJson(true)).toJson(QJsonDocument::Compact);
}

PQrCodeDesign PQrDesignerState::withRestaurantLogo(const PQrCodeDesign &design) const
{
    // A missing or whitespace-only URL counts as no logo.
    const QString logo = m_context.restaurantLogoUrl.value_or(QString()).trimmed();
    if (!logo.isEmpty())
        return design.copyWith({.logoUrl = logo});
    // Without a logo, the URL is cleared and the QR style's logo scale is set to 0.
    PQrCodeDesign::Changes changes;
    changes.clearLogoUrl = true;
    changes.qrStyle = design.qrStyle().copyWith({.logoScale = 0.0});
    return design.copyWith(changes);
}

PQrCodeDesign PQrDesignerState::withUnifiedBackground(const PQrCodeDesign &design)
{
    // A design whose backgrounds already match is returned unchanged.
    if (design.qrStyle().backgroundColor() == design.cardBackgroundColor())
        return design;
    PQrCodeDesign::Changes changes;
    changes.qrStyle = design.qrStyle().copyWith({.backgroundColor = design.cardBackgroundColor()});
    return design.copyWith(changes);
}

PQrTextPosition PQrDesignerState::toTextPosition(PQrCodeExportTextPosition position)
{
    switch (position) {
    case PQrCodeExportTextPosition::top:
        return PQrTextPosition::top;
    case PQrCodeExportTextPosition::bottom:
        return PQrTextPosition::bottom;
    case PQrCodeExportTextPosition::left:
        return PQrTextPosition::left;
    case PQrCodeExportTextPosition::right:
        return PQrTextPosition::right;
    }
    // A value outside the listed enumerators falls back to bottom.
    return PQrTextPosition::bottom;
}

PQrCodeExportTextPosition PQrDesignerState::toExportPosition(PQrTextPosition position)
{
    switch (position) {
    case PQrTextPosition::top:
        return PQrCodeExportTextPosition::top;
    case PQrTextPosition::bottom:
        return PQrCodeExportTextPosition::bottom;
    case PQrTextPosition::left:
        return PQrCodeExportTextPosition::left;
    case PQrTextPosition::right:
        return PQrCodeExportTextPosition::right;
    }
    // A value outside the listed enumerators falls back to bottom.
    return PQrCodeExportTextPosition::bottom;
}
