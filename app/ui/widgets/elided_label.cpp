#include "app/ui/widgets/elided_label.h"

#include "app/ui/line_breaks.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/spoken_text.h"
#include "platform/widgets/text_width.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMetaObject>

#include <cmath>
#include <utility>

namespace {

// Enough for any number of lines a card shows at any width: the rest is never laid out.
constexpr qsizetype charactersPerLine = 400;

} // namespace

PElidedLabel::PElidedLabel(int maxLines, QWidget *parent)
    : QLabel(parent)
    , m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The lines are broken for the contents rect: no indent beside a frame (a pill's border).
    setIndent(0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PElidedLabel::setFullText(const QString &text)
{
    if (text == m_fullText && !m_bounded.isNull())
        return;
    m_fullText = text;
    m_bounded = POutsideText::excerpt(text, charactersPerLine * m_maxLines, m_maxLines);
    setAccessibleName(POutsideText::spoken(m_bounded));
    forgetHeights();
    relayout();
    updateGeometry();
}

void PElidedLabel::setMaxLines(int maxLines)
{
    maxLines = std::max(1, maxLines);
    if (maxLines == m_maxLines)
        return;
    m_maxLines = maxLines;
    m_bounded = POutsideText::excerpt(m_fullText, charactersPerLine * m_maxLines, m_maxLines);
    setAccessibleName(POutsideText::spoken(m_bounded));
    forgetHeights();
    relayout();
    updateGeometry();
}

QStringList PElidedLabel::lines(const QString &text, const QFont &font, int width, int maxLines, bool *elided)
{
    if (elided)
        *elided = false;
    QStringList result;
    if (text.isEmpty() || maxLines <= 0)
        return result;
    width = std::max(width, 1);
    bool leftOver = false;
    result = PLineBreaks::lines(text, font, width, maxLines, &leftOver);
    if (leftOver) {
        // Elide always shortens the rest: it is wider than the line or it continues below.
        QString shown = QFontMetricsF(font).elidedText(result.last() + QChar(0x2026), Qt::ElideRight, width);
        if (shown.endsWith(QChar(0x2026))) {
            shown.chop(1);
            while (!shown.isEmpty() && shown.back().isSpace())
                shown.chop(1);
            shown += QChar(0x2026);
        }
        result.last() = shown;
        if (elided)
            *elided = true;
    }
    return result;
}

int PElidedLabel::textWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return std::max(1, width - margins.left() - margins.right() - 2 * margin());
}

qreal PElidedLabel::paintedHeight(const QStringList &shown, const QFont &font, int width)
{
    if (shown.isEmpty())
        return QFontMetricsF(font).height();
    // Measured as QLabel paints it: each line as high as the fonts it uses (a letter from a fallback
    // font can make it taller than the label's font), every line but the first starting on a whole
    // pixel. Many lines of a fractional line spacing take more than that many times the spacing.
    const QString text = POutsideText::isolated(shown.join(QLatin1Char('\n')));
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(width, 1), 1e6), Qt::AlignLeft | Qt::AlignTop, text).height();
}

int PElidedLabel::heightForWidth(int width) const
{
    auto cached = m_heights.byWidth.constFind(width);
    if (cached == m_heights.byWidth.constEnd()) {
        const int textWidth = this->textWidth(width);
        const qreal height = paintedHeight(lines(m_bounded, font(), textWidth, m_maxLines), font(), textWidth);
        cached = m_heights.byWidth.insert(width, int(std::ceil(height)));
    }
    const QMargins margins = contentsMargins();
    return *cached + margins.top() + margins.bottom() + 2 * margin();
}

QSize PElidedLabel::sizeHint() const
{
    // As wide as the text on one line, but never more than a column: the layout gives the width.
    const int natural = int(std::ceil(PTextWidth::natural(m_bounded.left(charactersPerLine), font())));
    const int width = std::min(natural, 360) + contentsMargins().left() + contentsMargins().right() + 2 * margin();
    return {width, heightForWidth(width)};
}

QSize PElidedLabel::minimumSizeHint() const
{
    return {0, heightForWidth(std::max(width(), 1))};
}

void PElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (size() != m_laidOutSize)
        relayout();
}

bool PElidedLabel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTipChange:
        // Qt would describe the label by its tool tip as written (rich text, isolated outside text).
        setAccessibleDescription(PSpokenText::of(toolTip()));
        break;
    case QEvent::ContentsRectChange:
        lookChanged();
        break;
    case QEvent::Show:
        relayoutIfChanged();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void PElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        lookChanged();
}

QString PElidedLabel::look() const
{
    const QMargins margins = contentsMargins();
    return font().key() + u'/' + QString::number(margins.left()) + u',' + QString::number(margins.top()) + u','
           + QString::number(margins.right()) + u',' + QString::number(margins.bottom()) + u',' + QString::number(margin());
}

void PElidedLabel::lookChanged()
{
    const QString now = look();
    if (now == m_heights.look)
        return;
    std::swap(m_heights, m_heightsBefore);
    if (m_heights.look != now)
        m_heights = {now, {}};
    updateGeometry();
    // Once the styling is over (before the label paints: its paint requests have a lower
    // priority), or as it shows.
    if (isVisible() && !std::exchange(m_relayoutPosted, true)) {
        QMetaObject::invokeMethod(this, [this] {
            m_relayoutPosted = false;
            relayoutIfChanged();
        }, Qt::QueuedConnection);
    }
}

void PElidedLabel::forgetHeights()
{
    m_heights = {look(), {}};
    m_heightsBefore = {};
    m_laidOutSize = {};
}

void PElidedLabel::relayoutIfChanged()
{
    if (size() != m_laidOutSize || look() != m_laidOutLook)
        relayout();
}

void PElidedLabel::relayout()
{
    m_laidOutSize = size();
    m_laidOutLook = look();
    const int width = textWidth(this->width());
    bool elided = false;
    QStringList shown = lines(m_bounded, font(), width, m_maxLines, &elided);
    // As many lines as the label's height holds, should a layout give it less than it asked for:
    // the cut falls between lines then too, and the last one ends in "…". Before a layout has
    // given the label its size, it has none to fit; one as high as it asked for (a height known
    // already for its width) holds them all.
    if (testAttribute(Qt::WA_Resized) && height() < heightForWidth(this->width())) {
        const QMargins margins = contentsMargins();
        const int room = height() - margins.top() - margins.bottom() - 2 * margin();
        for (int count = int(shown.size()) - 1; count >= 1 && paintedHeight(shown, font(), width) > room; --count)
            shown = lines(m_bounded, font(), width, count, &elided);
    }
    m_elided = elided || m_bounded.size() != m_fullText.size();
    QLabel::setText(POutsideText::isolated(shown.join(QLatin1Char('\n'))));
}
