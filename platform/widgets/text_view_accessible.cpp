#include "platform/widgets/text_view_accessible.h"

#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/text_view.h"

#include <QAccessible>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

using Span = std::pair<qsizetype, qsizetype>;
constexpr Span noSpan{-1, -1};

QTextBoundaryFinder::BoundaryType finderType(QAccessible::TextBoundaryType type)
{
    switch (type) {
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return QTextBoundaryFinder::Grapheme;
    }
}

// How far from the offset asked an item's edges are looked for.
qsizetype reachOf(QTextBoundaryFinder::BoundaryType type)
{
    switch (type) {
    case QTextBoundaryFinder::Grapheme:
        return 64;
    case QTextBoundaryFinder::Word:
        return 1024;
    default:
        return 4096;
    }
}

// The boundaries of one kind in a part of the text (widened so that it cuts no surrogate pair);
// its ends count as edges of items.
struct Window
{
    Window(QStringView text, qsizetype from, qsizetype to, QTextBoundaryFinder::BoundaryType type)
    {
        from = std::clamp<qsizetype>(from, 0, text.size());
        to = std::clamp<qsizetype>(to, from, text.size());
        if (from > 0 && from < text.size() && text[from].isLowSurrogate())
            --from;
        if (to > 0 && to < text.size() && text[to - 1].isHighSurrogate())
            ++to;
        start = from;
        length = to - from;
        finder = QTextBoundaryFinder(type, text.sliced(from, length));
    }

    bool atEdge() const
    {
        return finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    }
    // From the finder's position back to the nearest edge of an item (at most the window's start).
    qsizetype back(qsizetype at)
    {
        while (at > 0 && !atEdge())
            at = finder.toPreviousBoundary();
        return std::max<qsizetype>(at, 0);
    }
    // From the finder's position on to the next edge of an item (at most the window's end).
    qsizetype on()
    {
        qsizetype at = -1;
        do
            at = finder.toNextBoundary();
        while (at >= 0 && at < length && !atEdge());
        return at < 0 ? length : at;
    }

    qsizetype start = 0;
    qsizetype length = 0;
    QTextBoundaryFinder finder;
};

// Where a long item is cut into parts: at a multiple of the reach, or a character before it
// where that would split a surrogate pair.
qsizetype partEdge(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at].isLowSurrogate() ? at - 1 : at;
}

// The character, word or sentence at an offset, as Qt's text interfaces find them (white space
// between words is an item of its own). An item as long as the reach or longer comes in parts
// cut at the multiples of the reach, the same part for every offset in it, so that the items
// before and after one (found from its edges) follow one another without gaps.
Span itemAt(QStringView text, qsizetype offset, QTextBoundaryFinder::BoundaryType type)
{
    const qsizetype reach = reachOf(type);
    // A character more on either side: a part may start a character before a multiple of the reach.
    Window window(text, offset - reach - 1, offset + reach + 1, type);
    window.finder.setPosition(offset - window.start);
    Span span{window.start + window.back(offset - window.start), 0};
    span.second = window.start + window.on();
    if (span.second - span.first < reach)
        return span;
    qsizetype from = partEdge(text, offset - offset % reach);
    qsizetype to = partEdge(text, offset - offset % reach + reach);
    if (offset >= to) {
        from = to;
        to = partEdge(text, offset - offset % reach + 2 * reach);
    }
    return {std::max(span.first, from), std::min(span.second, to)};
}

// A paragraph: from after a line break to after the next one (or the end).
Span paragraphAt(QStringView text, qsizetype offset)
{
    const qsizetype start = text.first(offset).lastIndexOf(u'\n') + 1;
    const qsizetype lineBreak = text.indexOf(u'\n', offset);
    return {start, lineBreak < 0 ? text.size() : lineBreak + 1};
}

} // namespace

PTextViewAccessible::PTextViewAccessible(PTextView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

void PTextViewAccessible::install()
{
    PAccessibleFactory::install<PTextView, PTextViewAccessible>();
}

PTextView *PTextViewAccessible::view() const
{
    return static_cast<PTextView *>(widget());
}

void *PTextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::Role PTextViewAccessible::role() const
{
    return view()->isGrowing() ? QAccessible::StaticText : QAccessible::EditableText;
}

QAccessible::State PTextViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = view()->isSelectable();
    return state;
}

QString PTextViewAccessible::text(QAccessible::Text type) const
{
    // A growing view is named by its text; a scrolling one has it as its value.
    if (type == QAccessible::Value && !view()->isGrowing())
        return view()->text().left(characterCount());
    return QAccessibleWidget::text(type);
}

void PTextViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset = int(std::min<qsizetype>(view()->selectionStart(), characterCount()));
    *endOffset = int(std::min<qsizetype>(view()->selectionEnd(), characterCount()));
}

int PTextViewAccessible::selectionCount() const
{
    return view()->selectionEnd() > view()->selectionStart() ? 1 : 0;
}

void PTextViewAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection: a new one takes the place of the old.
    setSelection(0, startOffset, endOffset);
}

void PTextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->setSelection(view()->cursorPosition(), view()->cursorPosition());
}

void PTextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    view()->setSelection(startOffset, endOffset);
    view()->ensureVisible(view()->cursorPosition());
}

int PTextViewAccessible::cursorPosition() const
{
    return int(std::min<qsizetype>(view()->cursorPosition(), characterCount()));
}

void PTextViewAccessible::setCursorPosition(int position)
{
    view()->setCursorPosition(position);
}

QString PTextViewAccessible::text(int startOffset, int endOffset) const
{
    const qsizetype start = std::max(startOffset, 0);
    const qsizetype end = std::min(endOffset, characterCount());
    return end > start ? view()->text().mid(start, end - start) : QString();
}

int PTextViewAccessible::characterCount() const
{
    return int(std::min<qsizetype>(view()->text().size(), std::numeric_limits<int>::max()));
}

int PTextViewAccessible::resolved(int offset) const
{
    if (offset == -2)
        return cursorPosition();
    if (offset == -1)
        return characterCount();
    return offset;
}

QString PTextViewAccessible::spanText(qsizetype start, qsizetype end, int *startOffset, int *endOffset) const
{
    if (start < 0 || end < start) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    end = std::min<qsizetype>(end, characterCount());
    *startOffset = int(start);
    *endOffset = int(end);
    return view()->text().mid(start, end - start);
}

QString PTextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                          int *endOffset) const
{
    const int count = characterCount();
    offset = resolved(offset);
    if (offset < 0 || offset > count || (offset == count && boundaryType == QAccessible::CharBoundary))
        return spanText(-1, -1, startOffset, endOffset);
    return textBeside(offset, boundaryType, Side::At, startOffset, endOffset);
}

QString PTextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                              int *endOffset) const
{
    offset = resolved(offset);
    if (offset <= 0 || offset > characterCount())
        return spanText(-1, -1, startOffset, endOffset);
    return textBeside(offset, boundaryType, Side::Before, startOffset, endOffset);
}

QString PTextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                             int *endOffset) const
{
    offset = resolved(offset);
    if (offset < 0 || offset >= characterCount())
        return spanText(-1, -1, startOffset, endOffset);
    return textBeside(offset, boundaryType, Side::After, startOffset, endOffset);
}

// The item at `offset`, or the one that ends where it starts (before) or starts where it ends
// (after); rows come from the view, which steps from row to row.
QString PTextViewAccessible::textBeside(int offset, QAccessible::TextBoundaryType boundaryType, Side side,
                                        int *startOffset, int *endOffset) const
{
    const int count = characterCount();
    const QStringView text = QStringView(view()->text()).first(count);
    const auto beside = [&](auto &&at) {
        const Span current = at(qsizetype(offset));
        if (side == Side::Before)
            return current.first > 0 ? at(current.first - 1) : noSpan;
        if (side == Side::After)
            return current.second < count ? at(current.second) : noSpan;
        return current;
    };
    Span span = noSpan;
    switch (boundaryType) {
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        span = beside([&](qsizetype at) { return itemAt(text, at, finderType(boundaryType)); });
        break;
    case QAccessible::LineBoundary:
        span = side == Side::Before  ? view()->rowBefore(offset)
               : side == Side::After ? view()->rowAfter(offset)
                                     : view()->rowBounds(offset);
        break;
    case QAccessible::ParagraphBoundary:
        span = beside([&](qsizetype at) { return paragraphAt(text, at); });
        break;
    case QAccessible::NoBoundary:
        if (side == Side::At)
            span = {0, count};
        break;
    }
    return spanText(span.first, span.second, startOffset, endOffset);
}

QRect PTextViewAccessible::characterRect(int offset) const
{
    offset = resolved(offset);
    if (offset < 0 || offset > characterCount())
        return QRect();
    return view()->characterRect(offset).toAlignedRect().translated(view()->viewport()->mapToGlobal(QPoint(0, 0)));
}

int PTextViewAccessible::offsetAtPoint(const QPoint &point) const
{
    QWidget *surface = view()->viewport();
    const QPoint local = surface->mapFromGlobal(point);
    if (!surface->rect().contains(local))
        return -1;
    return int(std::min<qsizetype>(view()->offsetAt(local), characterCount()));
}

void PTextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The end first, then the start: the start shows in any case, the end too when both fit.
    view()->ensureVisible(std::clamp(endIndex, 0, characterCount()));
    view()->ensureVisible(std::clamp(startIndex, 0, characterCount()));
}

QString PTextViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One font and colour for the whole text: no attributes of its own.
    offset = resolved(offset);
    if (offset < 0 || offset > characterCount()) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}
