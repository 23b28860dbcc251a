/*
 * Lays out and draws one QR card in two stages. plan computes pixel geometry (size, code square,
 * text positions, border) for the classic card or for a design. prepare adds the encoded code,
 * kept either as modules with a decoration or as an image. Prepared::paint scales that plan into
 * any target rectangle, and render paints a prepared card onto its own image at the plan's size.
 * Every measure comes from millimetres through mmToPx, so only dpi changes the pixel numbers.
 */
#include "app/features/qr_codes/export/qr_card_renderer.h"

#include "app/features/qr_codes/export/qr_code_export_geometry.h"
#include "app/features/qr_codes/export/qr_code_export_rules.h"
#include "app/features/qr_codes/export/qr_design_styling.h"
#include "platform/errors/exceptions.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using Geometry = PQrCodeExportGeometry;
using Plan = PQrCardRenderer::Plan;

constexpr int kMaxLines = 6;

// ---- classic card --------------------------------------------------------------------------

Plan classicPlan(const PQrCodeExportOptions &options, double dpi)
{
    Plan plan;
    const int qr = Geometry::mmToPx(options.qrSizeMm, dpi);
    const int margin = Geometry::mmToPx(7, dpi);
    const int gap = Geometry::mmToPx(4, dpi);
    // The caption font is 6.5 % of the code side with a floor of 36 px, so a 1000 px code gets 65
    // px and a 400 px code gets 36 px.
    const double fontPx = std::max(0.065 * qr, 36.0);

    std::optional<PTextLayout> caption;
    int tw = 0;
    int th = 0;
    if (options.hasVisibleText()) {
        caption.emplace(options.text.trimmed(), PTextLayout::Style{fontPx, 700, {}},
                        Geometry::textMaxWidthPx(options.textPosition, qr), kMaxLines);
        tw = int(std::ceil(caption->width()));
        th = int(std::ceil(caption->height()));
    }
    const PQrCodeExportTextPosition position = options.textPosition;
    // A left or right caption widens the content area; a top or bottom one makes it taller.
    // Without a caption both flags are false and the content is just the code.
    const bool side = caption
        && (position == PQrCodeExportTextPosition::left || position == PQrCodeExportTextPosition::right);
    const bool vertical = caption && !side;
    // For example, a 600 px code with a 300 px right caption and a 40 px gap gives cw = 940 and ch
    // = max(600, caption height).
    const int cw = side ? qr + gap + tw : std::max(qr, tw);
    const int ch = vertical ? qr + gap + th : std::max(qr, th);
    const int width = 2 * margin + cw;
    const int height = 2 * margin + ch;
    // Checked before anything is drawn, so an oversized card fails without any image being
    // allocated.
    PQrExportRules::validateRasterDimensions(width, height);

    // The code is centred by default. With a side caption it moves horizontally: after the caption
    // and gap for a left caption, against the margin for a right one.
    int x = margin + int(std::lround((cw - qr) / 2.0));
    if (side)
        x = position == PQrCodeExportTextPosition::left ? margin + tw + gap : margin;
    int y = margin + int(std::lround((ch - qr) / 2.0));
    if (vertical)
        y = position == PQrCodeExportTextPosition::top ? margin + th + gap : margin;

    plan.size = QSize(width, height);
    // The card's millimetre size follows the code's scale: qr pixels stand for qrSizeMm, so the
    // card is width / qr times that.
    plan.widthMm = width * options.qrSizeMm / qr;
    plan.heightMm = height * options.qrSizeMm / qr;
    plan.designed = false;
    plan.background = Qt::white;
    plan.code = QRect(x, y, qr, qr);
    plan.level = PQrErrorCorrection::medium;
    if (caption) {
        const double pw = caption->width();
        const double ph = caption->height();
        QPointF origin;
        switch (position) {
        case PQrCodeExportTextPosition::top:
            // Top and bottom captions are centred across the card, and left and right captions
            // down it. Each caption sits one gap from the code; a top caption sits at the margin,
            // which the code's y already leaves room for.
            origin = QPointF((width - pw) / 2, margin);
            break;
        case PQrCodeExportTextPosition::bottom:
            origin = QPointF((width - pw) / 2, y + qr + gap);
            break;
        case PQrCodeExportTextPosition::left:
            origin = QPointF(margin, (height - ph) / 2);
            break;
        case PQrCodeExportTextPosition::right:
            origin = QPointF(x + qr + gap, (height - ph) / 2);
            break;
        }
        plan.texts.append({*caption, origin, Qt::black});
    }
    if (options.showBorder)
        plan.border = Plan::Border{std::max(0.006 * qr, 2.0), double(Geometry::mmToPx(2, dpi)), QColor(0, 0, 0, 221)};
    return plan;
}

// ---- designed card -------------------------------------------------------------------------

struct Block
{
    PTextLayout layout;
    QColor color;
};

// Returns the widest block's width, or 0 when there are no blocks.
double stackWidth(const QList<Block> &blocks)
{
    double width = 0;
    for (const Block &block : blocks)
        width = std::max(width, block.layout.width());
    return width;
}

// Sums each block's height rounded up, plus one gap between each pair. Blocks of 40.2 and 30 px
// with a gap of 35 give 41 + 30 + 35 = 106.
int stackHeight(const QList<Block> &blocks, int gap)
{
    if (blocks.isEmpty())
        return 0;
    int height = 0;
    for (const Block &block : blocks)
        height += int(std::ceil(block.layout.height()));
    return height + gap * int(blocks.size() - 1);
}

// Each block centred in the column, one below the other (exact heights).
void placeStack(Plan &plan, const QList<Block> &blocks, int gap, double x, double y, double columnWidth)
{
    for (const Block &block : blocks) {
        // Centres each block within columnWidth, then moves y down by the block's unrounded height
        // plus the gap.
        plan.texts.append({block.layout, QPointF(x + (columnWidth - block.layout.width()) / 2, y), block.color});
        y += block.layout.height() + gap;
    }
}

Plan designedPlan(const PQrCodeDesign &design, const PQrCodeExportItem &item, double dpi)
{
    Plan plan;
    const int width = Geometry::mmToPx(design.frameWidthMm(), dpi);
    const int height = Geometry::mmToPx(design.frameHeightMm(), dpi);
    // The frame size is fixed by the design and checked before any text is laid out.
    PQrExportRules::validateRasterDimensions(width, height);
    const int q0 = Geometry::mmToPx(design.qrSizeMm(), dpi);
    const int p = Geometry::mmToPx(design.cardPaddingMm(), dpi);
    const int gap = Geometry::mmToPx(3, dpi);

    // Both names are limited to 200 characters before they fill the text templates. An empty
    // restaurant name falls back to a fixed name.
    QString restaurant = PQrExportRules::boundedText(item.restaurantName, 200);
    if (restaurant.isEmpty())
        restaurant = QStringLiteral("Parlivo");
    const QString table = PQrExportRules::boundedText(item.tableLabel, 200);

    // The visible blocks with text, per side in design order.
    QList<std::pair<QString, PQrTextBlock>> sides[4];
    // Hidden blocks and blocks whose resolved text is empty are dropped, so they take no room.
    for (const PQrTextBlock &block : design.textBlocks()) {
        if (!block.visible())
            continue;
        const QString text = PQrExportRules::boundedText(resolveTemplateText(block.text(), restaurant, table), 1000);
        if (!text.isEmpty())
            sides[int(block.position())].append({text, block});
    }
    // Converts font sizes from points to pixels at dpi, so 12 pt at 300 dpi is 50 px.
    const auto lay = [dpi](const QList<std::pair<QString, PQrTextBlock>> &pending, double maxWidth) {
        QList<Block> blocks;
        for (const auto &[text, block] : pending) {
            const PTextLayout::Style style{block.fontSizePt() / 72.0 * dpi, int(block.fontWeight()), {}};
            blocks.append({PTextLayout(text, style, maxWidth, kMaxLines), QColor::fromRgba(block.color())});
        }
        return blocks;
    };
    const auto &pendingTop = sides[int(PQrTextPosition::top)];
    const auto &pendingBottom = sides[int(PQrTextPosition::bottom)];
    const auto &pendingLeft = sides[int(PQrTextPosition::left)];
    const auto &pendingRight = sides[int(PQrTextPosition::right)];

    const int inner = width - 2 * p;
    // Top and bottom stacks wrap at the inner width. The floor of 1 keeps the wrap width positive
    // when padding consumes the frame.
    const QList<Block> top = lay(pendingTop, std::max(inner, 1));
    const QList<Block> bottom = lay(pendingBottom, std::max(inner, 1));
    const int sideCount = (pendingLeft.isEmpty() ? 0 : 1) + (pendingRight.isEmpty() ? 0 : 1);
    // Side stacks share the width left after the full-size code and one gap per side. With inner
    // 1000, q0 600, gap 35 and both sides used, each gets (1000 - 600 - 70) / 2 = 165 px.
    const double sideMax = sideCount > 0 ? std::max(1.0, double(inner - q0 - gap * sideCount) / sideCount) : 1.0;
    const QList<Block> left = lay(pendingLeft, sideMax);
    const QList<Block> right = lay(pendingRight, sideMax);

    const int topHeight = stackHeight(top, gap);
    const int bottomHeight = stackHeight(bottom, gap);
    const double leftWidth = stackWidth(left);
    const double rightWidth = stackWidth(right);
    const int topGap = top.isEmpty() ? 0 : gap;
    const int bottomGap = bottom.isEmpty() ? 0 : gap;
    const int leftGap = left.isEmpty() ? 0 : gap;
    const int rightGap = right.isEmpty() ? 0 : gap;

    // The code shrinks to fit beside and between the texts; it never grows.
    const int availableWidth = std::max(int(std::floor(inner - leftWidth - rightWidth - leftGap - rightGap)), 1);
    const int topEdge = p + topHeight + topGap;
    const int availableHeight = std::max(height - p - bottomHeight - bottomGap - topEdge, 1);
    // The code takes the smallest of its designed size, the room across and the room down, and is
    // never below 1 px.
    const int q = std::min({q0, availableWidth, availableHeight});
    // Splits the leftover width evenly so the row of left stack, code and right stack is centred.
    // When the row is too wide, the slack is 0.
    const double slack = std::max((inner - (leftWidth + leftGap + q + rightGap + rightWidth)) / 2, 0.0);
    const int qrX = int(std::lround(p + slack + leftWidth + leftGap));
    // Centres the code vertically in the band between the top and bottom stacks.
    const int qrY = int(std::lround(topEdge + (availableHeight - q) / 2.0));

    plan.size = QSize(width, height);
    plan.widthMm = design.frameWidthMm();
    plan.heightMm = design.frameHeightMm();
    plan.designed = true;
    plan.background = QColor::fromRgba(design.cardBackgroundColor());
    plan.code = QRect(qrX, qrY, q, q);
    plan.level = PQrErrorCorrection::high;
    plan.padding = p;
    if (design.showBorder()) {
        // The border is 0.25 % of the frame width, at least 2 px, with the design's radius.
        plan.border = Plan::Border{std::max(0.0025 * width, 2.0), double(Geometry::mmToPx(design.borderRadiusMm(), dpi)),
                                   QColor::fromRgba(design.borderColor())};
    }

    double y = p;
    for (const Block &block : top) {
        plan.texts.append({block.layout, QPointF((width - block.layout.width()) / 2, y), block.color});
        y += block.layout.height() + gap;
    }
    // Each side stack is centred vertically on the code, in a column as wide as its widest block.
    placeStack(plan, left, gap, p + slack, qrY + (q - stackHeight(left, gap)) / 2.0, leftWidth);
    placeStack(plan, right, gap, qrX + q + rightGap, qrY + (q - stackHeight(right, gap)) / 2.0, rightWidth);
    // The bottom stack from its last block upwards.
    y = height - p;
    QList<Plan::Text> bottomTexts;
    for (auto block = bottom.crbegin(); block != bottom.crend(); ++block) {
        const double blockHeight = block->layout.height();
        bottomTexts.prepend({block->layout, QPointF((width - block->layout.width()) / 2, y - blockHeight), block->color});
        y -= blockHeight + gap;
    }
    plan.texts.append(bottomTexts);
    return plan;
}

// A plain code: black square modules edge to edge, no quiet zone of its own.
PQrDecoration plainDecoration()
{
    PQrDecoration decoration;
    decoration.shape = PQrShape::of(PQrSymbol::squares(1.0, true));
    decoration.paint = PQrPaint::solid(Qt::black);
    decoration.background = Qt::transparent;
    decoration.quietZoneModules = 0;
    return decoration;
}

} // namespace

namespace PQrCardRenderer {

Plan plan(const PQrCodeExportItem &item, const PQrCodeExportOptions &options, double dpi)
{
    // A design in the options selects the designed plan; otherwise the classic plan is used.
    if (options.design)
        return designedPlan(*options.design, item, dpi);
    return classicPlan(options, dpi);
}

Prepared prepare(const PQrCodeExportItem &item, const PQrCodeExportOptions &options, double dpi,
                 const std::optional<QImage> &logo, const PQrImageRenderer &qrRenderer, PQrCodeForm form)
{
    Prepared prepared;
    prepared.plan = plan(item, options, dpi);
    const Plan &card = prepared.plan;
    // Encodes at the level the plan chose: medium for classic cards, high for designed ones.
    const PQrMatrix matrix = PQrMatrix::encode(item.qrUrl.toUtf8(), card.level);
    const QSize size = card.code.size();
    const PQrDecoration decoration =
        card.designed ? PQrDesignStyling::decorationFor(*options.design, logo) : plainDecoration();
    // Shapes are kept unless the card is designed and has a code renderer. In that case the
    // renderer's image is used whatever the requested form.
    if (form == PQrCodeForm::shapes && !(card.designed && qrRenderer)) {
        prepared.matrix = matrix;
        prepared.decoration = decoration;
        return prepared;
    }

    QImage code;
    if (card.designed) {
        // Without a renderer, PStyledQr::render draws the image. Either way, a null image throws.
        code = qrRenderer ? qrRenderer(matrix, decoration, size.width()) : PStyledQr::render(matrix, decoration, size.width());
        if (code.isNull())
            throw PStateError(QStringLiteral("Designed QR image rendering produced no PNG bytes."));
    } else {
        // The classic code is painted onto a transparent image the size of the code square.
        code = QImage(size, QImage::Format_ARGB32_Premultiplied);
        code.fill(Qt::transparent);
        QPainter painter(&code);
        PStyledQr::paint(painter, matrix, decoration, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    // On an opaque card the code takes the card's background and needs no alpha channel (smaller
    // and faster in PDFs).
    if (card.background.alpha() == 255) {
        // Composites the code, smoothly scaled, onto an opaque image filled with the card colour,
        // and replaces the original with it.
        QImage flat(size, QImage::Format_RGB32);
        flat.fill(card.background);
        QPainter painter(&flat);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), code);
        painter.end();
        code = flat;
    }
    prepared.code = code;
    return prepared;
}

void Prepared::paint(QPainter &painter, const QRectF &target) const
{
    const Plan &card = plan;
    // An empty card or an empty target draws nothing.
    if (card.size.isEmpty() || target.isEmpty())
        return;
    // Scales uniformly to keep the aspect ratio. A 1000×1500 card in a 500×500 target is scaled by
    // 1/3, drawn 333×500 and centred horizontally.
    const double scale = std::min(target.width() / card.size.width(), target.height() / card.size.height());
    const QSizeF drawn = QSizeF(card.size) * scale;

    painter.save();
    // Translates first, then scales, so plan pixel coordinates land in the centred, fitted
    // rectangle.
    painter.translate(target.center().x() - drawn.width() / 2, target.center().y() - drawn.height() / 2);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF whole(QPointF(0, 0), QSizeF(card.size));
    // With a fully transparent background, whatever the target already holds shows through.
    if (card.background.alpha() > 0)
        painter.fillRect(whole, card.background);

    const auto drawBorder = [&] {
        const double b = card.border->width;
        painter.setPen(QPen(card.border->color, b));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen width so the whole stroke stays inside the card.
        painter.drawRoundedRect(whole.adjusted(b / 2, b / 2, -b / 2, -b / 2), card.border->radius, card.border->radius);
    };
    // A designed card's border goes under the code and texts; a classic card's border is drawn
    // over them.
    if (card.designed && card.border)
        drawBorder();
    if (matrix)
        PStyledQr::paint(painter, *matrix, decoration, QRectF(card.code));
    else
        painter.drawImage(QRectF(card.code), code);
    for (const Plan::Text &text : card.texts)
        text.layout.paint(painter, text.origin, text.color);
    if (!card.designed && card.border)
        drawBorder();
    painter.restore();
}

PQrRenderedCard render(const PQrCodeExportItem &item, const PQrCodeExportOptions &options, double dpi,
                       const std::optional<QImage> &logo, const PQrImageRenderer &qrRenderer)
{
    // Uses the default shapes form, so a classic card's matrix is drawn as shapes straight onto
    // this image.
    const Prepared prepared = prepare(item, options, dpi, logo, qrRenderer);
    const Plan &card = prepared.plan;

    // Opaque cards need no alpha channel (smaller and faster in PDFs).
    QImage image(card.size, card.background.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    prepared.paint(painter, QRectF(QPointF(0, 0), QSizeF(card.size)));
    painter.end();

    PQrRenderedCard rendered;
    rendered.image = image;
    rendered.widthMm = card.widthMm;
    rendered.heightMm = card.heightMm;
    rendered.designed = card.designed;
    return rendered;
}

} // namespace PQrCardRenderer
