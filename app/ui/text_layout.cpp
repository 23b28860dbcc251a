/*
 * Lays text out once at a fixed reference pixel size and keeps the lines, widths and heights in
 * reference units. m_scale converts these to the caller's size. The constructor wraps the text
 * within a width and keeps at most maxLines lines. When more text remains, it replaces the last
 * line with a start of it that ends in "...", and it centres each line horizontally. paint() lays
 * each stored line out again without wrapping and draws it scaled back to the caller's units.
 */
#include "app/ui/text_layout.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// Texts are laid out with a font of this many pixels and the results scaled to the caller's units.
constexpr int kReferencePixelSize = 1024;
// Wider than any line a bounded text can make at the reference size.
constexpr double kUnlimitedWidth = 8.0e6;
const QLatin1String kEllipsis("...");

// Left-to-right and left-aligned, with design metrics so that measurements do not depend on
// hinting at the reference size. With wrapping on, lines break at words, and anywhere in a word
// wider than the line.
QTextOption layoutOption(bool wrap)
{
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setUseDesignMetrics(true);
    return option;
}

QFont referenceFont(const PTextLayout::Style &style)
{
    QFont font(style.family.isEmpty() ? PTextLayout::defaultFamily() : style.family);
    font.setPixelSize(kReferencePixelSize);
    font.setWeight(QFont::Weight(std::clamp(style.weight, 100, 900)));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

struct MeasuredLine
{
    int start = 0;
    int length = 0;
    double width = 0;
    double height = 0;
    double ascent = 0;
};

// Lays the text out within the limit (or without wrapping) and returns at most maxCount lines
// (all when maxCount is 0).
QList<MeasuredLine> measureLines(const QString &text, const QFont &font, double limit, bool wrap, int maxCount)
{
    QList<MeasuredLine> lines;
    QTextLayout layout(text, font);
    layout.setTextOption(layoutOption(wrap));
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrap ? limit : kUnlimitedWidth);
        lines.append({line.textStart(), line.textLength(), line.naturalTextWidth(), line.height(), line.ascent()});
        // Stopping early leaves the rest unlaid. The constructor asks for one line more than it
        // shows, only to learn whether text is left over.
        if (maxCount > 0 && lines.size() >= maxCount)
            break;
    }
    layout.endLayout();
    return lines;
}

double singleLineWidth(const QString &text, const QFont &font)
{
    // Only the first line counts, so the text should hold no U+2028. elidedLine's input is cut
    // before one.
    const QList<MeasuredLine> lines = measureLines(text, font, kUnlimitedWidth, false, 1);
    return lines.isEmpty() ? 0.0 : lines.first().width;
}

QString withoutLineEnd(QString text)
{
    while (!text.isEmpty() && text.back() == QChar::LineSeparator)
        text.chop(1);
    return text;
}

// The positions in the text at which a cut keeps whole code points (0 and the length included).
QList<int> codePointBoundaries(const QString &text)
{
    QList<int> boundaries;
    boundaries.reserve(text.size() + 1);
    for (int i = 0; i <= text.size(); ++i) {
        // Skips the position between a high and a low surrogate. For "a😀" (units a, high, low) the
        // boundaries are 0, 1 and 3.
        if (i > 0 && i < text.size() && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
            continue;
        boundaries.append(i);
    }
    return boundaries;
}

// The longest start of `rest` that, followed by "...", fits the limit (the empty start when none).
QString elidedLine(const QString &rest, const QFont &font, double limit)
{
    const QList<int> boundaries = codePointBoundaries(rest);
    int low = 0; // index into boundaries known to fit (the empty start always counts as fitting)
    int high = int(boundaries.size()) - 1;
    // A binary search for the largest fitting boundary, which relies on the width growing with
    // length. middle rounds up so that low always moves. Example with five boundaries: low 0, high
    // 4, middle 2; if that fits, low becomes 2 and middle 3.
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (singleLineWidth(rest.left(boundaries.at(middle)) + kEllipsis, font) <= limit)
            low = middle;
        else
            high = middle - 1;
    }
    return rest.left(boundaries.at(low)) + kEllipsis;
}

} // namespace

QString PTextLayout::defaultFamily()
{
    return QStringLiteral("Inter");
}

PTextLayout::PTextLayout(const QString &text, const Style &style, double maxWidth, int maxLines)
{
    // An invalid size or width leaves the layout with no lines. An infinite maxWidth means there
    // is no wrap limit.
    if (!std::isfinite(style.size) || style.size <= 0 || std::isnan(maxWidth) || maxWidth <= 0)
        return;
    maxLines = std::max(maxLines, 1);
    m_font = referenceFont(style);
    // Example: style.size 16 gives a scale of 1/64, so a maxWidth of 200 becomes a reference limit
    // of 12800.
    m_scale = style.size / kReferencePixelSize;
    const double limit = std::isfinite(maxWidth) ? maxWidth / m_scale : kUnlimitedWidth;

    // The toolkit breaks lines at U+2028, not at "\n".
    QString source = text;
    // CRLF is replaced first, so a Windows break becomes one separator rather than two.
    source.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    source.replace(QLatin1Char('\n'), QChar::LineSeparator);
    source.replace(QLatin1Char('\r'), QChar::LineSeparator);

    const QList<MeasuredLine> wrapped = measureLines(source, m_font, limit, true, maxLines + 1);
    const bool cut = wrapped.size() > maxLines;
    const int shown = std::min(int(wrapped.size()), maxLines);

    double natural = 0;
    // Without wrapping, the widest paragraph sets the natural width. Capped at the limit, it is
    // the most a wrapped layout needs.
    for (const MeasuredLine &line : measureLines(source, m_font, limit, false, 0))
        natural = std::max(natural, line.width);
    m_width = std::min(natural, limit);

    double top = 0;
    for (int i = 0; i < shown; ++i) {
        const MeasuredLine &measured = wrapped.at(i);
        Line line;
        if (cut && i == shown - 1) {
            QString rest = source.mid(measured.start);
            const int lineEnd = rest.indexOf(QChar::LineSeparator);
            if (lineEnd >= 0)
                rest.truncate(lineEnd);
            line.text = elidedLine(rest, m_font, limit);
            line.width = singleLineWidth(line.text, m_font);
        } else {
            line.text = withoutLineEnd(source.mid(measured.start, measured.length));
            line.width = measured.width;
        }
        line.top = top;
        line.ascent = measured.ascent;
        line.height = measured.height;
        top += measured.height;
        m_width = std::max(m_width, std::min(line.width, limit));
        m_lines.append(line);
    }
    m_height = top;
    m_elided = cut;
    for (Line &line : m_lines)
        line.x = (m_width - line.width) / 2;
}

QStringList PTextLayout::lines() const
{
    QStringList result;
    for (const Line &line : m_lines)
        result.append(line.text);
    return result;
}

void PTextLayout::paint(QPainter &painter, const QPointF &origin, const QColor &color, double unitScale) const
{
    if (m_lines.isEmpty())
        return;
    painter.save();
    painter.translate(origin);
    // Turns reference units back into the caller's. With m_scale 1/64 and unitScale 2, one
    // reference pixel is drawn as 1/32.
    painter.scale(m_scale * unitScale, m_scale * unitScale);
    painter.setPen(color);
    for (const Line &line : m_lines) {
        QTextLayout layout(line.text, m_font);
        layout.setTextOption(layoutOption(false));
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        if (textLine.isValid())
            textLine.setLineWidth(kUnlimitedWidth);
        layout.endLayout();
        layout.draw(&painter, QPointF(line.x, line.top));
    }
    painter.restore();
}
