/*
 * Measures, places and paints one feedback card. The card holds a row of five stars, wrapping
 * category pills and an optional right-aligned table label, then up to two comment lines and an
 * age line. PFeedbackCardStyle::of takes fonts and colours from a widget, and
 * PFeedbackCardContent::of measures the texts once per feedback. height() and place() share the
 * same planning helpers, so the height a list reserves matches the rectangles painted. paint()
 * draws into place()'s rectangles and caches the broken comment lines in the content.
 */
#include "app/features/feedback/ui/feedback_card_layout.h"

#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "app/ui/line_breaks.h"
#include "app/ui/outside_text.h"
#include "platform/widgets/focus_ring.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace {

constexpr qreal pillPaddingX = 10;
constexpr qreal pillPaddingY = 3;
constexpr qreal rowGap = 10;   // stars row to comment
constexpr qreal ageGap = 8;    // comment (or row) to age
constexpr qreal tableGap = 12; // pills to table label
constexpr qreal starsToPills = 12;

qreal starsWidth()
{
    // Five stars with four gaps between them.
    return 5 * PFeedbackCardLayout::starSize + 4 * PFeedbackCardLayout::starGap;
}

qreal pillHeight(const PFeedbackCardStyle &style)
{
    // Font height plus vertical padding on both sides and two more pixels, rounded up so pill rows
    // fall on whole pixels.
    return std::ceil(QFontMetricsF(style.pillFont).height() + 2 * pillPaddingY + 2);
}

struct RowPlan
{
    QList<QRectF> pills; // relative to the pill area's top left
    qreal pillAreaHeight = 0;
};

// Greedy wrapping. A pill wider than the area is clamped to it, or to 24 when the area is narrower
// than that. A pill wraps only when it is not first on its row, so no row is ever empty. With an
// area of 100 and widths 60 and 50, the second pill starts at 60 plus the gap, overflows, and
// moves to the next row at y = height + gap.
RowPlan planPills(const PFeedbackCardContent &content, qreal areaWidth, const PFeedbackCardStyle &style)
{
    RowPlan plan;
    const qreal height = pillHeight(style);
    qreal x = 0;
    qreal y = 0;
    for (const qreal natural : content.pillWidths) {
        const qreal width = std::min(natural, std::max<qreal>(areaWidth, 24));
        if (x > 0 && x + width > areaWidth) {
            x = 0;
            y += height + PFeedbackCardLayout::pillGap;
        }
        plan.pills.append(QRectF(x, y, width, height));
        x += width + PFeedbackCardLayout::pillGap;
    }
    // The bottom of the last row, or 0 without pills.
    plan.pillAreaHeight = plan.pills.isEmpty() ? 0 : y + height;
    return plan;
}

qreal pillAreaWidth(const PFeedbackCardContent &content, qreal inner)
{
    // The width left beside the stars and the label, which is capped at a third of the inner
    // width. With an inner width of 300 and a label 150 wide, the label takes 100 plus tableGap.
    // The result never drops below 0.
    qreal width = inner - starsWidth() - starsToPills;
    if (content.tableLabel)
        width -= std::min(content.tableWidth, inner / 3) + tableGap;
    return std::max<qreal>(width, 0);
}

int commentLines(const PFeedbackCardContent &content, qreal inner)
{
    if (content.comment.isEmpty())
        return 0;
    // Two lines when the comment has a line break or is wider than the inner width on one line,
    // otherwise one.
    return (content.commentBreaks || content.commentWidth > inner) ? 2 : 1;
}

// The comment broken into at most `lines` lines of `width`, the last one ending in an ellipsis when
// text is left over.
QStringList breakComment(const QString &comment, qreal width, int lines, const QFont &font)
{
    bool leftOver = false;
    QStringList result = PLineBreaks::lines(comment, font, width, lines, &leftOver);
    // Only the last line is elided, and only when the breaker reports text left over.
    if (leftOver)
        result.last() = QFontMetricsF(font).elidedText(result.last(), Qt::ElideRight, width);
    return result;
}

} // namespace

PFeedbackCardStyle PFeedbackCardStyle::of(const QWidget *context)
{
    // Fonts derive from the widget's own font through the shared text theme, so they follow its
    // family and size.
    const PTextTheme theme = PTypography::textTheme(PColors::textPrimary(context), PColors::textSecondary(context));
    const QFont base = context->font();
    PFeedbackCardStyle style;
    style.pillFont = theme.style(PTextTheme::Style::BodySmall).withWeight(500).font(base);
    style.tableFont = theme.style(PTextTheme::Style::LabelMedium).withWeight(600).font(base);
    style.commentFont = theme.style(PTextTheme::Style::BodyMedium).font(base);
    style.ageFont = theme.style(PTextTheme::Style::LabelSmall).font(base);
    style.surface = PColors::cardSurface(context);
    style.primary = PColors::primary(context);
    style.border = PColors::border(context);
    style.panelSurface = PColors::panelSurface(context);
    style.text = PColors::textPrimary(context);
    style.secondaryText = PColors::textSecondary(context);
    return style;
}

PFeedbackCardContent PFeedbackCardContent::of(const QObject *context, const FeedbackModel &feedback,
                                              const std::optional<QString> &tableLabel, const PFeedbackCardStyle &style)
{
    PFeedbackCardContent content;
    content.pills = PFeedbackTexts::cardPills(context, feedback);
    const QFontMetricsF pillMetrics(style.pillFont);
    for (const PFeedbackTexts::CardPill &pill : std::as_const(content.pills))
        content.pillWidths.append(std::ceil(pillMetrics.horizontalAdvance(pill.label) + 2 * pillPaddingX + 2));
    if (tableLabel) {
        // The table label is measured once here. place() later caps it at a third of the inner
        // width.
        content.tableLabel = POutsideText::name(*tableLabel);
        content.tableWidth = std::ceil(QFontMetricsF(style.tableFont).horizontalAdvance(*content.tableLabel));
    }
    if (feedback.comment() && !feedback.comment()->isEmpty()) {
        content.comment = POutsideText::isolated(PFeedbackTexts::commentPreview(*feedback.comment()));
        // A line break forces the two-line layout in commentLines, whatever the width.
        content.commentBreaks = content.comment.contains(QLatin1Char('\n'));
        content.commentWidth = QFontMetricsF(style.commentFont).horizontalAdvance(content.comment);
    }
    return content;
}

namespace PFeedbackCardLayout {

int height(const PFeedbackCardContent &content, int width, const PFeedbackCardStyle &style)
{
    // The content width inside the padding, never negative for very narrow cards.
    const qreal inner = std::max(0, width - 2 * padding);
    const RowPlan plan = planPills(content, pillAreaWidth(content, inner), style);
    // The row must fit the stars, every pill row and the table label, whichever is tallest.
    // place() computes the same value.
    qreal row = std::max(starSize, plan.pillAreaHeight);
    if (content.tableLabel)
        row = std::max(row, QFontMetricsF(style.tableFont).height());
    qreal total = padding + row;
    // The comment adds a gap plus one or two line spacings; without a comment the age follows the
    // row directly.
    if (const int lines = commentLines(content, inner))
        total += rowGap + lines * QFontMetricsF(style.commentFont).lineSpacing();
    total += ageGap + QFontMetricsF(style.ageFont).height() + padding;
    return int(std::ceil(total));
}

Geometry place(const PFeedbackCardContent &content, const QRectF &card, const PFeedbackCardStyle &style)
{
    Geometry geometry;
    geometry.card = card;
    const qreal inner = std::max<qreal>(0, card.width() - 2 * padding);
    const qreal left = card.left() + padding;
    const qreal top = card.top() + padding;
    const qreal areaWidth = pillAreaWidth(content, inner);
    const RowPlan plan = planPills(content, areaWidth, style);
    const qreal tableHeight = content.tableLabel ? QFontMetricsF(style.tableFont).height() : 0;
    // Uses the same three heights as height(), so place() and height() stay in step.
    const qreal row = std::max({starSize, plan.pillAreaHeight, tableHeight});

    // The stars and the table label sit on the first line of pills.
    const qreal firstLine = plan.pills.isEmpty() ? row : pillHeight(style);
    const qreal starTop = top + (firstLine - starSize) / 2;
    for (int i = 0; i < 5; ++i)
        geometry.stars.append(QRectF(left + i * (starSize + starGap), starTop, starSize, starSize));
    const qreal pillLeft = left + starsWidth() + starsToPills;
    for (const QRectF &pill : plan.pills)
        geometry.pills.append(pill.translated(pillLeft, top));
    if (content.tableLabel) {
        const qreal width = std::min(content.tableWidth, inner / 3);
        // Right-aligned at the inner edge, with the same third-of-inner cap that pillAreaWidth
        // reserves.
        geometry.table = QRectF(left + inner - width, top + (firstLine - tableHeight) / 2, width, tableHeight);
    }
    qreal y = top + row;
    geometry.commentLines = commentLines(content, inner);
    if (geometry.commentLines > 0) {
        const qreal height = geometry.commentLines * QFontMetricsF(style.commentFont).lineSpacing();
        // The comment block spans the full inner width and begins rowGap below the row.
        geometry.comment = QRectF(left, y + rowGap, inner, height);
        y = geometry.comment.bottom();
    }
    geometry.age = QRectF(left, y + ageGap, inner, QFontMetricsF(style.ageFont).height());
    return geometry;
}

void paintStar(QPainter &painter, const QRectF &box, bool filled, const QColor &color)
{
    QPainterPath path;
    const QPointF centre = box.center();
    // The star has ten points alternating between an outer radius of 0.48 of the box width and an
    // inner radius of 0.42 of that. It starts at the top (angle -π/2) and steps 36° each time.
    // Every point is shifted down by 4% of the box height.
    const qreal outer = box.width() * 0.48;
    const qreal innerRadius = outer * 0.42;
    for (int i = 0; i < 10; ++i) {
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const qreal radiusAt = (i % 2 == 0) ? outer : innerRadius;
        const QPointF point(centre.x() + radiusAt * std::cos(angle), centre.y() + radiusAt * std::sin(angle) + box.height() * 0.04);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    painter.save();
    if (filled) {
        painter.setPen(QPen(color, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(color);
    } else {
        // An empty star is outlined only, with a stroke of box width / 12 but never thinner than
        // 1.2.
        painter.setPen(QPen(color, std::max<qreal>(1.2, box.width() / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(path);
    painter.restore();
}

void paint(QPainter &painter, const FeedbackModel &feedback, const PFeedbackCardContent &content,
           const Geometry &geometry, Marks marks, const QString &age, const PFeedbackCardStyle &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel selection outline on pixel centres, keeping it sharp
    // and inside the card.
    const QRectF box = geometry.card.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = Qt::transparent;
    if (marks.selected) {
        outline = style.primary;
        outline.setAlphaF(0.35);
    }
    painter.setPen(marks.selected ? QPen(outline, 1) : Qt::NoPen);
    painter.setBrush(style.surface);
    painter.drawRoundedRect(box, radius, radius);
    if (marks.hovered) {
        QColor wash = style.primary;
        wash.setAlphaF(0.04);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(box, radius, radius);
    }
    // Inside the edge: the cards fill the column's width, so a ring outside would be cut.
    if (marks.focused)
        PFocusRing::paint(painter, nullptr, QRectF(geometry.card), radius, style.primary);

    for (int i = 0; i < geometry.stars.size(); ++i)
        paintStar(painter, geometry.stars.at(i), i < feedback.rating(), style.primary);

    painter.setFont(style.pillFont);
    const QFontMetricsF pillMetrics(style.pillFont);
    for (int i = 0; i < geometry.pills.size(); ++i) {
        // Pills are indexed in step with place(), which gives one rectangle per measured width of
        // this same content.
        const PFeedbackTexts::CardPill &pill = content.pills.at(i);
        const QRectF rect = geometry.pills.at(i).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = style.panelSurface;
        QColor border = style.border;
        QColor text = style.text;
        // An accent colour tints the pill at 8% and colours its border and text; otherwise the
        // neutral panel colours apply.
        if (pill.accent.isValid()) {
            fill = pill.accent;
            fill.setAlphaF(0.08);
            border = pill.accent;
            text = pill.accent;
        }
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        painter.setPen(text);
        const QRectF label = rect.adjusted(pillPaddingX, 0, -pillPaddingX, 0);
        painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
                         pillMetrics.elidedText(pill.label, Qt::ElideRight, label.width() + 0.5));
    }

    if (content.tableLabel) {
        painter.setFont(style.tableFont);
        painter.setPen(style.text);
        painter.drawText(geometry.table, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(style.tableFont).elidedText(*content.tableLabel, Qt::ElideRight, geometry.table.width() + 0.5));
    }

    if (geometry.commentLines > 0) {
        const QFontMetricsF metrics(style.commentFont);
        // The comment is broken again only when the width or the line count changed since the last
        // paint, so repaints at the same size reuse the lines.
        if (content.commentLinesWidth != geometry.comment.width() || content.commentLinesCount != geometry.commentLines) {
            content.commentLines = breakComment(content.comment, geometry.comment.width(), geometry.commentLines, style.commentFont);
            content.commentLinesWidth = geometry.comment.width();
            content.commentLinesCount = geometry.commentLines;
        }
        painter.setFont(style.commentFont);
        painter.setPen(style.text);
        // Text is drawn from baselines: the first sits one ascent below the block's top, and each
        // following one a line spacing lower.
        qreal y = geometry.comment.top() + metrics.ascent();
        for (const QString &line : std::as_const(content.commentLines)) {
            painter.drawText(QPointF(geometry.comment.left(), y), line);
            y += metrics.lineSpacing();
        }
    }

    painter.setFont(style.ageFont);
    painter.setPen(style.secondaryText);
    // The age text comes from the caller; this code only places and colours it.
    painter.drawText(geometry.age, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, age);
    painter.restore();
}

} // namespace PFeedbackCardLayout
