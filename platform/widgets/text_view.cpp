/*
 * Shows a read-only, selectable plain text, either scrolling inside a frame or growing to its
 * text's height as a label does. The text is cut into pieces, each a line or a part of at most
 * pieceLimit characters of a long line. Only every blockSize-th piece start is stored, and a small
 * cache recomputes the starts of a whole block on demand. Each piece gets a QTextLayout only when
 * it is painted or measured, and layouts beyond layoutBudget are dropped again, least recently
 * used first. Until a layout counts a piece's rows they are estimated, and per-block sums in a
 * Fenwick tree map between scroll-bar rows and (piece, line) positions.
 */
#include "platform/widgets/text_view.h"

#include "platform/widgets/text_view_accessible.h"
#include "platform/widgets/text_width.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// A line longer than this (UTF-16 units) is shown in pieces of at most this many characters, so
// that no layout grows with the text.
constexpr qsizetype pieceLimit = 4096;
// Characters kept laid out beyond those in sight (a layout counts as its text and 64 more).
constexpr qsizetype layoutBudget = 256 * 1024;
constexpr qsizetype layoutOverhead = 64;
// Offsets are stored as quint32; staying one below the maximum leaves room for m_size + 1, the
// start that follows the last piece.
constexpr qsizetype sizeLimit = std::numeric_limits<quint32>::max() - 1;
constexpr QChar ellipsis(0x2026);

// An offset as the accessibility interfaces count them.
int accessibleOffset(qsizetype offset)
{
    // Offsets beyond int's range are reported as the largest int.
    return int(std::min<qsizetype>(offset, std::numeric_limits<int>::max()));
}

// Where a piece that reached the limit at `at` ends: after the last space in its last quarter,
// else at the last character boundary before `at`.
qsizetype cutBefore(QStringView text, qsizetype start, qsizetype at)
{
    // Example: with start 0 and at 4096, the space is searched for in [3072, 4096). A space at
    // 4000 ends the piece at 4001, so the piece keeps its space and the next one starts with the
    // following word.
    const qsizetype from = start + pieceLimit * 3 / 4;
    const qsizetype space = text.sliced(from, at - from).lastIndexOf(u' ');
    if (space >= 0)
        return from + space + 1;
    // Without a space, a grapheme boundary is looked for within 32 units on either side of `at`,
    // so that the cut does not land inside a character made of several units.
    const qsizetype windowStart = std::max(start, at - 32);
    const qsizetype windowEnd = std::min(text.size(), at + 32);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + windowStart, windowEnd - windowStart);
    finder.setPosition(at - windowStart);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    if (finder.position() > 0)
        return windowStart + finder.position();
    // A cluster longer than the window: at least never split a surrogate pair.
    return text[at - 1].isHighSurrogate() && text[at].isLowSurrogate() ? at - 1 : at;
}

} // namespace

PTextView::PTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    PTextViewAccessible::install();
    // Even an empty text has one piece, so the pieces are indexed before anything asks for them.
    index();
    // The text wraps to the viewport's width, so there is never anything to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A new view scrolls; setGrowing also sets its frame, focus policy, size policy and cursor.
    setGrowing(false);
}

PTextView::~PTextView() = default;

void PTextView::setText(const QString &text)
{
    // Offsets into the old text mean nothing in the new one, so the selection and caret go back to
    // 0 first.
    setSelection(0, 0);
    // Screen readers are told what was there before (the text is shared, not copied).
    const QString before = QAccessible::isActive() ? m_text : QString();
    m_text = text;
    index();
    // The layouts of the old text are dropped, and the view returns to its top.
    m_laid.clear();
    m_top = {};
    updateAccessibleName();
    invalidate();
    // Only a real change is announced.
    if (QAccessible::isActive() && before != m_text) {
        QAccessibleTextUpdateEvent event(this, 0, before, m_text);
        QAccessible::updateAccessibility(&event);
    }
}

void PTextView::updateAccessibleName()
{
    // A growing view reads as a label does, by its text (a short one); a scrolling view is named
    // by what is around it.
    setAccessibleName(m_growing ? m_text : QString());
}

void PTextView::setElided(bool elided)
{
    if (elided == m_elided)
        return;
    m_elided = elided;
    // The ellipsis is part of the last piece's layout, so the layouts are made again.
    invalidate();
}

void PTextView::setGrowing(bool growing)
{
    m_growing = growing;
    setFrameShape(growing ? QFrame::NoFrame : QFrame::StyledPanel);
    setVerticalScrollBarPolicy(growing ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    QSizePolicy policy(growing ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                       growing ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    // Only a growing view asks for a height for its width; a scrolling one takes the space it is
    // given.
    policy.setHeightForWidth(growing);
    setSizePolicy(policy);
    // Without the fill, a growing view shows what is behind it, as a label does.
    viewport()->setAutoFillBackground(!growing);
    // The focus policy depends on m_growing, so it is set again with the current selectability.
    setSelectable(m_selectable);
    m_top = {};
    updateAccessibleName();
    invalidate();
}

void PTextView::setSelectable(bool selectable)
{
    m_selectable = selectable;
    // A scrolling view always takes the focus, so that its keys can scroll it. A growing view
    // takes it only by click, and only when its text can be selected.
    setFocusPolicy(!m_growing ? Qt::StrongFocus : selectable ? Qt::ClickFocus : Qt::NoFocus);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!selectable)
        setSelection(0, 0);
}

QString PTextView::selectedText() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void PTextView::setSelection(qsizetype anchor, qsizetype cursor)
{
    const qsizetype oldStart = selectionStart();
    const qsizetype oldEnd = selectionEnd();
    const qsizetype oldCursor = m_cursor;
    // Both ends are clamped to 0..m_size, so callers may pass any offset.
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_size);
    m_cursor = std::clamp<qsizetype>(cursor, 0, m_size);
    // This drops the column kept by vertical caret moves; moveCaret sets it again after its own
    // call.
    m_goalX = -1;
    // Every selection change shows the caret at once and restarts its blinking.
    showCaret();
    viewport()->update();
    if (!QAccessible::isActive())
        return;
    if (m_cursor != oldCursor) {
        QAccessibleTextCursorEvent event(this, accessibleOffset(m_cursor));
        QAccessible::updateAccessibility(&event);
    }
    // A selection event goes out only when the range changed and was or has become non-empty.
    // Moving a bare caret sends just the cursor event above.
    if ((oldEnd > oldStart || selectionEnd() > selectionStart()) && (selectionStart() != oldStart || selectionEnd() != oldEnd)) {
        QAccessibleTextSelectionEvent event(this, accessibleOffset(selectionStart()), accessibleOffset(selectionEnd()));
        event.setCursorPosition(accessibleOffset(m_cursor));
        QAccessible::updateAccessibility(&event);
    }
}

void PTextView::setCursorPosition(qsizetype offset)
{
    setSelection(offset, offset);
    ensureVisible(m_cursor);
}

void PTextView::selectAll()
{
    setSelection(0, m_size);
}

void PTextView::copy() const
{
    if (selectionEnd() > selectionStart())
        QGuiApplication::clipboard()->setText(selectedText());
}

// ---- pieces ----

void PTextView::index()
{
    // Text beyond sizeLimit is left out of everything.
    m_size = std::min(m_text.size(), sizeLimit);
    m_blockStarts.clear();
    // The old starts and every cached block describe the old text.
    m_blockStarts.shrink_to_fit();
    for (CachedBlock &cached : m_blockCache)
        cached.block = -1;
    m_pieceCount = 0;
    // Walks every piece once; after the last piece nextPieceStart returns m_size + 1, which ends
    // the loop. "a\nb" gives pieces at 0 and 2, and "a\n" also gives two, the second one empty at
    // 2. An empty text gives one piece.
    for (qsizetype start = 0; start <= m_size; start = nextPieceStart(start)) {
        // Only the start of each blockSize-th piece is kept; blockStarts recomputes the others.
        if (m_pieceCount % blockSize == 0)
            m_blockStarts.push_back(quint32(start));
        ++m_pieceCount;
    }
}

qsizetype PTextView::nextPieceStart(qsizetype start) const
{
    // A line break within the piece's limit (or right after it) ends the piece; else it is cut.
    const char16_t *data = QStringView(m_text).utf16();
    // Searching one unit past the limit lets a piece of exactly pieceLimit characters end on its
    // own line break instead of being cut.
    const qsizetype end = std::min(m_size, start + pieceLimit + 1);
    const qsizetype lineBreak = std::find(data + start, data + end, u'\n') - data;
    if (lineBreak < end)
        return lineBreak + 1;
    // The rest of the text fits, so this is the last piece, and m_size + 1 marks that.
    if (end == m_size)
        return m_size + 1;
    return cutBefore(QStringView(data, m_size), start, start + pieceLimit);
}

const PTextView::BlockStarts &PTextView::blockStarts(qsizetype block) const
{
    // There is one slot per block number modulo the cache size. When another block is in the slot,
    // it is replaced by walking nextPieceStart from the block's stored start.
    CachedBlock &cached = m_blockCache[size_t(block) % m_blockCache.size()];
    if (cached.block != block) {
        const qsizetype count = std::min(blockSize, m_pieceCount - block * blockSize);
        qsizetype start = m_blockStarts[size_t(block)];
        for (qsizetype i = 0; i < count; ++i) {
            cached.starts[size_t(i)] = quint32(start);
            start = nextPieceStart(start);
        }
        // The array holds one entry more than the block has pieces: the start of the piece after
        // the block's last one, so that the last piece's end can be read from the same array.
        cached.starts[size_t(count)] = quint32(start);
        cached.block = block;
    }
    return cached.starts;
}

qsizetype PTextView::pieceEnd(qsizetype piece) const
{
    const qsizetype next = pieceAfter(piece);
    // After the last piece the next start is m_size + 1, which gives m_size. A piece ended by a
    // line break ends before the break, and a cut piece ends where the next one begins. For
    // "a\nb", piece 0 ends at 1 and piece 1 at 3.
    return next > m_size || m_text[next - 1] == u'\n' ? next - 1 : next;
}

bool PTextView::endsLine(qsizetype piece) const
{
    const qsizetype end = pieceEnd(piece);
    // True only for a piece followed by its own line break; neither the last piece nor a piece cut
    // from a long line ends a line.
    return pieceAfter(piece) == end + 1 && end < m_size;
}

qsizetype PTextView::shownEnd(qsizetype piece) const
{
    const qsizetype end = pieceEnd(piece);
    // The '\r' of a "\r\n" is not shown either, so such a line end shows nothing.
    return end > pieceStart(piece) && endsLine(piece) && m_text[end - 1] == u'\r' ? end - 1 : end;
}

qsizetype PTextView::pieceAt(qsizetype offset) const
{
    // The last stored block start at or before the offset picks the block, and the same search
    // over that block's starts picks the piece. An offset on a line break belongs to the piece
    // that the break ends, and m_size belongs to the last piece.
    const qsizetype block = std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), quint32(offset)) - m_blockStarts.begin() - 1;
    if (block < 0)
        return 0;
    const BlockStarts &starts = blockStarts(block);
    const qsizetype count = std::min(blockSize, m_pieceCount - block * blockSize);
    const qsizetype inBlock = std::upper_bound(starts.begin(), starts.begin() + count, quint32(offset)) - starts.begin() - 1;
    return block * blockSize + std::max<qsizetype>(0, inBlock);
}

// ---- layouts ----

qreal PTextView::textWidthFor(int width) const
{
    // Never narrower than 1, so the row estimates never divide by zero.
    return std::max<qreal>(1, width - 2 * margin());
}

std::unique_ptr<QTextLayout> PTextView::layOut(qsizetype piece, qreal width, qreal *height) const
{
    const qsizetype start = pieceStart(piece);
    // The layout holds only the shown part of the piece, without its line break, so layout
    // positions are offsets from the piece's start.
    QString shown = m_text.mid(start, shownEnd(piece) - start);
    // The layout's text can be one character longer than the piece shows, so callers clamp cursor
    // positions to shownEnd.
    if (m_elided && piece == pieceCount() - 1)
        shown += ellipsis;
    auto layout = std::make_unique<QTextLayout>(shown, font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Lines include the font's leading and are stacked without gaps, and their total becomes
        // *height.
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    *height = y;
    return layout;
}

PTextView::Laid &PTextView::laidOut(qsizetype piece)
{
    auto found = m_laid.find(piece);
    if (found == m_laid.end()) {
        Laid laid;
        // Every layout is made at m_rowWidth and reports its real line count, which may change the
        // scroll bar's range.
        laid.layout = layOut(piece, m_rowWidth, &laid.height);
        countRows(piece, quint32(laid.layout->lineCount()));
        found = m_laid.emplace(piece, std::move(laid)).first;
    }
    // Stamped with the current pass, so that trimLayouts keeps it.
    found->second.used = m_paints;
    return found->second;
}

void PTextView::trimLayouts()
{
    qsizetype held = 0;
    for (const auto &[piece, laid] : m_laid)
        held += laid.layout->text().size() + layoutOverhead;
    if (held <= layoutBudget)
        return;
    std::vector<std::pair<quint64, qsizetype>> old;
    for (const auto &[piece, laid] : m_laid) {
        // Layouts used in the current pass are never dropped, so the budget stays exceeded while a
        // single pass needs more than it allows.
        if (laid.used != m_paints)
            old.emplace_back(laid.used, piece);
    }
    // The oldest passes come first.
    std::sort(old.begin(), old.end());
    for (const auto &[used, piece] : old) {
        if (held <= layoutBudget)
            break;
        held -= m_laid.at(piece).layout->text().size() + layoutOverhead;
        m_laid.erase(piece);
    }
}

// ---- rows ----

quint32 PTextView::estimatedRows(qsizetype length) const
{
    // From the piece's length with the line break after it, as wide as average characters.
    const qreal width = length * m_charWidth;
    // Example: with characters 7 wide on average and rows 700 wide, a 250-unit piece is 1750 wide,
    // which is 2.5 rows and so 3. An empty piece still counts as 1.
    return width <= m_rowWidth ? 1 : quint32(std::ceil(width / m_rowWidth));
}

quint32 PTextView::rows(qsizetype piece) const
{
    // m_countedRows holds only the counts that differ from their estimates, so a piece's rows are
    // its entry or else its estimate.
    const auto counted = m_countedRows.constFind(quint32(piece));
    return counted != m_countedRows.constEnd() ? *counted : estimatedRows(pieceAfter(piece) - pieceStart(piece));
}

void PTextView::countRows(qsizetype piece, quint32 count)
{
    const quint32 before = rows(piece);
    if (count == before)
        return;
    // A count equal to the estimate needs no entry, which keeps the map small.
    if (count == estimatedRows(pieceAfter(piece) - pieceStart(piece)))
        m_countedRows.remove(quint32(piece));
    else
        m_countedRows.insert(quint32(piece), count);
    // The block's sum changes by the difference, and m_rowsChanged tells painting and
    // ensureVisible that the scroll bar's range is out of date.
    addToBlock(piece / blockSize, qint64(count) - qint64(before));
    m_rowsChanged = true;
}

void PTextView::estimateRows()
{
    m_countedRows.clear();
    const qsizetype pieces = pieceCount();
    const size_t blocks = size_t((pieces + blockSize - 1) / blockSize);
    m_blockRows.assign(blocks, 0);
    qsizetype piece = 0;
    // The pieces are walked anew, not through the block cache, and each estimate is added to its
    // block's sum.
    for (qsizetype start = 0; start <= m_size; ++piece) {
        const qsizetype next = nextPieceStart(start);
        m_blockRows[size_t(piece / blockSize)] += estimatedRows(next - start);
        start = next;
    }
    // The sums of the Fenwick tree, built in place.
    for (size_t i = 1; i <= blocks; ++i) {
        // Each node adds its sum to the node that covers it, i plus i's lowest set bit. With 4
        // blocks, node 2 ends up holding blocks 1 and 2, and node 4 all four.
        const size_t parent = i + (i & -i);
        if (parent <= blocks)
            m_blockRows[parent - 1] += m_blockRows[i - 1];
    }
}

quint64 PTextView::rowsBeforeBlock(qsizetype block) const
{
    quint64 sum = 0;
    // The sum over the blocks before `block`, which is 0 for block 0.
    for (size_t i = size_t(block); i > 0; i -= i & -i)
        sum += m_blockRows[i - 1];
    return sum;
}

void PTextView::addToBlock(qsizetype block, qint64 delta)
{
    // A negative delta wraps in unsigned arithmetic, which still subtracts correctly modulo 2^64.
    for (size_t i = size_t(block) + 1; i <= m_blockRows.size(); i += i & -i)
        m_blockRows[i - 1] += quint64(delta);
}

quint64 PTextView::firstRowOf(qsizetype piece) const
{
    const qsizetype block = piece / blockSize;
    quint64 row = rowsBeforeBlock(block);
    // Within the block, the rows of the pieces before this one are added one by one, at most
    // blockSize - 1 of them.
    for (qsizetype before = block * blockSize; before < piece; ++before)
        row += rows(before);
    return row;
}

PTextView::Row PTextView::rowAt(quint64 row) const
{
    const size_t blocks = m_blockRows.size();
    if (blocks == 0)
        return {};
    // The last block whose rows before it are at most `row`.
    size_t block = 0;
    // A binary descent through the Fenwick tree: each step takes a node whose sum still fits in
    // what is left of `row`, so at the end `row` is the row within the block found.
    for (size_t step = std::bit_floor(blocks); step > 0; step >>= 1) {
        if (block + step <= blocks && m_blockRows[block + step - 1] <= row) {
            block += step;
            row -= m_blockRows[block - 1];
        }
    }
    const qsizetype last = pieceCount() - 1;
    // A row past the total lands on the last row of the last piece.
    if (block >= blocks)
        return {last, int(rows(last)) - 1};
    for (qsizetype piece = qsizetype(block) * blockSize; piece <= last; ++piece) {
        const quint32 count = rows(piece);
        if (row < count)
            return {piece, int(row)};
        row -= count;
    }
    return {last, int(rows(last)) - 1};
}

// ---- layout of the whole ----

void PTextView::invalidate()
{
    m_dirty = true;
    // The cached heights for widths go out of date as well. The layouts stay until relayout, which
    // needs them to find the text at the top.
    m_heights.clear();
    updateGeometry();
    viewport()->update();
    // Once the events of the moment (a text, a style, a size) are handled, the rows are counted
    // again, once.
    if (!m_syncPending) {
        // Several invalidations before the queued call runs share one relayout.
        m_syncPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_syncPending = false;
                ensureLaidOut();
            },
            Qt::QueuedConnection);
    }
}

void PTextView::ensureLaidOut()
{
    // A change of width rewraps everything, even without an invalidate.
    if (m_dirty || viewport()->width() != m_laidOutWidth)
        relayout();
}

void PTextView::relayout()
{
    m_dirty = false;
    // The text at the top stays at the top.
    qsizetype topOffset = 0;
    // The top row's text offset is its piece's start plus, when that piece's layout is still held,
    // the start of its line.
    if (!m_growing && m_top.piece < pieceCount()) {
        topOffset = pieceStart(m_top.piece);
        const auto found = m_laid.find(m_top.piece);
        if (found != m_laid.end() && m_top.line < found->second.layout->lineCount())
            topOffset += found->second.layout->lineAt(m_top.line).textStart();
    }
    m_laid.clear();
    m_heights.clear();
    // estimatedRows uses the average character width and the row width, so both are set before
    // estimateRows runs.
    m_charWidth = QFontMetricsF(font(), viewport()).averageCharWidth();
    m_laidOutWidth = viewport()->width();
    m_rowWidth = textWidthFor(m_laidOutWidth);
    estimateRows();
    m_top = {};
    // After the rows are estimated again, the row that holds that offset in the new wrapping
    // becomes the top.
    if (!m_growing && topOffset > 0) {
        const qsizetype piece = pieceAt(topOffset);
        const QTextLayout &layout = *laidOut(piece).layout;
        const QTextLine line = layout.lineForTextPosition(int(topOffset - pieceStart(piece)));
        m_top = {piece, line.isValid() ? line.lineNumber() : 0};
    }
    updateScrollBar();
    viewport()->update();
}

void PTextView::updateScrollBar()
{
    m_rowsChanged = false;
    if (m_growing || pieceCount() == 0)
        return;
    // The rows that fit at the end of the text, the last one whole.
    const qreal room = viewport()->height() - 2 * margin();
    qreal left = room;
    quint64 rowsAtEnd = 0;
    // The layouts made here count the real rows of the last pieces, and the first row that would
    // overflow ends the count.
    for (qsizetype piece = pieceCount() - 1; piece >= 0 && left > 0; --piece) {
        const QTextLayout &layout = *laidOut(piece).layout;
        for (int line = layout.lineCount() - 1; line >= 0; --line) {
            left -= layout.lineAt(line).height();
            if (left < 0)
                break;
            ++rowsAtEnd;
        }
    }
    const quint64 total = totalRows();
    // Example: with 100 rows of which 20 fit at the end, the maximum is 80, where the last row
    // sits at the bottom; when all of them fit it is 0. The range is capped to int.
    const quint64 maximum = std::min<quint64>(total - std::min(total, std::max<quint64>(rowsAtEnd, 1)),
                                              std::numeric_limits<int>::max());
    // A top row beyond the new maximum is pulled back to it.
    if (firstRowOf(m_top.piece) + quint64(m_top.line) > maximum)
        m_top = rowAt(maximum);
    QScrollBar *bar = verticalScrollBar();
    // setValue below reaches scrollContentsBy, which must not recompute m_top from it meanwhile.
    m_updatingBar = true;
    bar->setRange(0, int(maximum));
    bar->setSingleStep(1);
    // A page is as many rows as the room holds at the font's line spacing, and at least 1.
    bar->setPageStep(std::max(1, int(room / QFontMetricsF(font(), viewport()).lineSpacing())));
    bar->setValue(int(std::min(firstRowOf(m_top.piece) + quint64(m_top.line), maximum)));
    m_updatingBar = false;
    // The layouts made in the loop may have counted rows, but total was read after them, so
    // nothing is left out of date.
    m_rowsChanged = false;
}

void PTextView::scrollContentsBy(int, int)
{
    // The scroll bar's value is the row number of the top, so m_top is found again from it; dx and
    // dy are not used.
    if (m_updatingBar || m_growing)
        return;
    ensureLaidOut();
    m_top = rowAt(quint64(verticalScrollBar()->value()));
    viewport()->update();
}

int PTextView::heightForWidth(int width) const
{
    const auto cached = m_heights.constFind(width);
    if (cached != m_heights.constEnd())
        return *cached;
    const int viewportWidth = width - 2 * frameWidth();
    qreal height = 0;
    for (qsizetype piece = 0; piece < pieceCount(); ++piece) {
        const auto laid = m_laid.find(piece);
        // Held layouts are used only when they are current and were made at this viewport width.
        // Otherwise each piece is laid out again and thrown away, which costs a pass over the
        // whole text.
        if (!m_dirty && viewportWidth == m_laidOutWidth && laid != m_laid.end()) {
            height += laid->second.height;
        } else {
            qreal pieceHeight = 0;
            layOut(piece, textWidthFor(viewportWidth), &pieceHeight);
            height += pieceHeight;
        }
    }
    // Margins and frame count on both sides, and the result is cached for this width until the
    // next invalidate.
    const int result = int(std::ceil(height)) + 2 * margin() + 2 * frameWidth();
    m_heights.insert(width, result);
    return result;
}

QSize PTextView::sizeHint() const
{
    if (!m_growing)
        return QAbstractScrollArea::sizeHint();
    // As wide as the text on one row, but never more than a column: the layout gives the width.
    const qreal natural = PTextWidth::natural(m_text.left(400), font());
    // Only the first 400 characters are measured, and the text's own width is capped at 360
    // pixels.
    const int width = std::min(int(std::ceil(natural)), 360) + 2 * margin() + 2 * frameWidth();
    return {width, heightForWidth(width)};
}

QSize PTextView::minimumSizeHint() const
{
    if (!m_growing)
        return QAbstractScrollArea::minimumSizeHint();
    // As narrow as a layout makes it, as low as its text at any width (its height for a width is
    // what a layout gives it): a minimum that does not follow the width stays true.
    return {0, heightForWidth(QWIDGETSIZE_MAX)};
}

// ---- painting ----

void PTextView::paintEvent(QPaintEvent *event)
{
    ensureLaidOut();
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    // A new pass starts, and the layouts stamped with it survive the trimLayouts call at the end.
    ++m_paints;
    const qsizetype selectedFrom = selectionStart();
    const qsizetype selectedTo = selectionEnd();
    const qsizetype caretPiece = hasCaret() ? pieceAt(m_cursor) : -1;
    m_caretRect = {};
    const QRectF clip = event->rect();
    const QFontMetricsF metrics(font(), viewport());
    QPointF at(margin(), margin());
    // A growing view always shows its text from the start.
    const Row top = m_growing ? Row{} : m_top;
    for (qsizetype piece = top.piece; piece < pieceCount() && at.y() < viewport()->height(); ++piece) {
        const Laid &laid = laidOut(piece);
        const QTextLayout &layout = *laid.layout;
        // The top piece moves up by its top line's y, so that this line starts at the margin.
        if (piece == top.piece)
            at.ry() -= layout.lineAt(std::min(top.line, layout.lineCount() - 1)).y();
        const qsizetype start = pieceStart(piece);
        const qsizetype end = shownEnd(piece);
        QList<QTextLayout::FormatRange> selections;
        // The selection is clipped to what the piece shows and converted to the layout's offsets.
        if (selectedFrom < end && selectedTo > start) {
            QTextLayout::FormatRange range;
            range.start = int(std::max(selectedFrom, start) - start);
            range.length = int(std::min(selectedTo, end) - start) - range.start;
            range.format.setBackground(palette().highlight());
            range.format.setForeground(palette().highlightedText());
            selections.append(range);
        }
        layout.draw(&painter, at, selections, clip);
        // A selected line break: a mark the width of a space at the end of the line.
        if (endsLine(piece) && selectedFrom <= end && selectedTo > end) {
            // The break counts as selected when the selection includes the offset just past the
            // shown text, where the '\n' or "\r\n" is.
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            const qreal x = last.cursorToX(last.textStart() + last.textLength());
            painter.fillRect(QRectF(at.x() + x, at.y() + last.y(), metrics.horizontalAdvance(u' '), last.height()),
                             palette().highlight());
        }
        if (piece == caretPiece) {
            // A caret between '\r' and '\n' is drawn at the shown end.
            const int local = int(std::min(m_cursor, end) - start);
            const QTextLine line = layout.lineAt(caretRow(m_cursor).line);
            const int width = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
            // The caret's rectangle is kept even while the blink hides it, so that updateCaret can
            // repaint just that area.
            m_caretRect = QRectF(at.x() + line.cursorToX(local), at.y() + line.y(), width, line.height());
            if (m_caretOn && hasFocus())
                painter.fillRect(m_caretRect, palette().color(QPalette::Text));
        }
        at.ry() += laid.height;
    }
    trimLayouts();
    // Rows counted while painting (where there were estimates) move the scroll bar's range.
    if (m_rowsChanged && !m_growing)
        QTimer::singleShot(0, this, [this] {
            // Queued so that the range changes after this paint. A relayout may have updated it by
            // then, hence the second check.
            ensureLaidOut();
            if (m_rowsChanged)
                updateScrollBar();
        });
}

void PTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width rewraps the text. A new height only changes how many rows fit at the end, and so
    // the range.
    if (viewport()->width() != m_laidOutWidth)
        invalidate();
    else if (!m_dirty)
        updateScrollBar();
}

void PTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        invalidate();
}

// ---- selecting ----

qsizetype PTextView::offsetAt(const QPointF &point)
{
    ensureLaidOut();
    if (pieceCount() == 0)
        return 0;
    const Row top = m_growing ? Row{} : m_top;
    // Outside a scrolling view, the row at its edge.
    const qreal y = m_growing ? point.y() : std::clamp<qreal>(point.y(), 0, viewport()->height() - 1);
    qreal pieceTop = margin();
    for (qsizetype piece = top.piece; piece < pieceCount(); ++piece) {
        const QTextLayout &layout = *laidOut(piece).layout;
        const qreal height = laidOut(piece).height;
        if (piece == top.piece)
            pieceTop -= layout.lineAt(std::min(top.line, layout.lineCount() - 1)).y();
        // The last piece takes any point below the text.
        if (y < pieceTop + height || piece == pieceCount() - 1) {
            // The line defaults to the piece's last line, and in the top piece the lines above the
            // top row are skipped.
            int line = layout.lineCount() - 1;
            for (int i = piece == top.piece ? std::min(top.line, line) : 0; i < layout.lineCount(); ++i) {
                if (y < pieceTop + layout.lineAt(i).y() + layout.lineAt(i).height()) {
                    line = i;
                    break;
                }
            }
            // x is taken from the margin, and the result stays within the shown text, off any
            // ellipsis or line break.
            const int cursor = layout.lineAt(line).xToCursor(point.x() - margin());
            return std::min(pieceStart(piece) + cursor, shownEnd(piece));
        }
        pieceTop += height;
    }
    return m_size;
}

void PTextView::selectWordAt(qsizetype offset)
{
    const qsizetype piece = pieceAt(offset);
    const qsizetype start = pieceStart(piece);
    const qsizetype length = shownEnd(piece) - start;
    // The boundaries are searched within the piece only. At a boundary the selection starts there
    // and runs to the next one, so a double click on a word's start selects that word. When the
    // finder finds none (-1), the piece's ends are used.
    const qsizetype local = std::min(offset - start, length);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_text.constData() + start, length);
    finder.setPosition(local);
    qsizetype to = finder.toNextBoundary();
    if (to < 0)
        to = length;
    finder.setPosition(local);
    qsizetype from = finder.isAtBoundary() ? local : finder.toPreviousBoundary();
    if (from < 0)
        from = 0;
    setSelection(start + from, start + to);
}

void PTextView::mousePressEvent(QMouseEvent *event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype offset = offsetAt(event->position());
    // Shift extends the selection from the old anchor; otherwise the click starts a new, empty
    // selection.
    setSelection(event->modifiers() & Qt::ShiftModifier ? m_anchor : offset, offset);
    m_dragging = true;
    m_dragPoint = event->position();
    event->accept();
}

void PTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_dragPoint = event->position();
    const bool outside = m_dragPoint.y() < 0 || m_dragPoint.y() >= viewport()->height();
    // While the pointer is above or below a scrolling view, a 50 ms timer keeps scrolling; moving
    // back inside stops it.
    if (outside && !m_growing && !m_autoScroll.isActive())
        m_autoScroll.start(50, this);
    else if (!outside)
        m_autoScroll.stop();
    setSelection(m_anchor, offsetAt(m_dragPoint));
    event->accept();
}

void PTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    m_autoScroll.stop();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Where the platform has a primary selection, the selected text goes there on release.
    if (clipboard->supportsSelection() && selectionEnd() > selectionStart())
        clipboard->setText(selectedText(), QClipboard::Selection);
    event->accept();
}

void PTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    selectWordAt(offsetAt(event->position()));
    event->accept();
}

void PTextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        // Each tick flips the caret and repaints only its area.
        m_caretOn = !m_caretOn;
        updateCaret();
        return;
    }
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Each tick scrolls one row towards the pointer, and the selection then follows the offset now
    // under it.
    verticalScrollBar()->triggerAction(m_dragPoint.y() < 0 ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderSingleStepAdd);
    setSelection(m_anchor, offsetAt(m_dragPoint));
}

void PTextView::keyPressEvent(QKeyEvent *event)
{
    // Copy is handled before the growing check, so a selectable growing view still copies.
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll && m_selectable) {
        selectAll();
        event->accept();
        return;
    }
    if (m_growing) {
        // A growing view leaves every other key to the widgets around it.
        event->ignore();
        return;
    }
    ensureLaidOut();
    if (hasCaret() && moveCaret(event)) {
        event->accept();
        return;
    }
    // Without a caret, the document start and end keys still scroll the view to its start or end.
    if (event == QKeySequence::MoveToStartOfDocument || event == QKeySequence::MoveToEndOfDocument) {
        verticalScrollBar()->triggerAction(event == QKeySequence::MoveToStartOfDocument ? QAbstractSlider::SliderToMinimum
                                                                                       : QAbstractSlider::SliderToMaximum);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PTextView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_selectable) {
        event->ignore();
        return;
    }
    // Qt's own texts, in the interface language where Qt has a translation.
    auto *menu = new QMenu(this);
    // The menu deletes itself once it is closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copying = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this, [this] { copy(); });
    copying->setShortcut(QKeySequence::Copy);
    copying->setEnabled(selectionEnd() > selectionStart());
    menu->addSeparator();
    QAction *all = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this, [this] { selectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    menu->popup(event->globalPos());
    event->accept();
}

void PTextView::wheelEvent(QWheelEvent *event)
{
    // A growing view leaves the wheel to the page around it.
    if (m_growing) {
        event->ignore();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PTextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    showCaret();
    viewport()->update();
}

void PTextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    m_caretOn = false;
    viewport()->update();
}

// ---- the caret ----

void PTextView::showCaret()
{
    m_caretOn = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // Blinking needs a caret, the focus and a positive flash time. The timer fires twice per flash
    // period, for example every 500 ms for a period of 1000; otherwise the caret stays on.
    if (hasCaret() && hasFocus() && flashTime > 0)
        m_blink.start(flashTime / 2, this);
    else
        m_blink.stop();
    updateCaret();
}

void PTextView::updateCaret()
{
    // The rectangle is padded by a pixel all round for the rounding of a fractional rectangle.
    if (!m_caretRect.isEmpty())
        viewport()->update(m_caretRect.toAlignedRect().adjusted(-1, -1, 1, 1));
}

bool PTextView::moveCaret(QKeyEvent *event)
{
    struct Key
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Step step;
    };
    static constexpr Key keys[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Step::PreviousChar},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Step::NextChar},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Step::PreviousWord},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Step::NextWord},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Step::PreviousRow},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Step::NextRow},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Step::PreviousPage},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Step::NextPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Step::RowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Step::RowEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Step::Start},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Step::End},
    };
    for (const Key &key : keys) {
        const bool selecting = event == key.select;
        if (!selecting && event != key.move)
            continue;
        const bool vertical = key.step == Step::PreviousRow || key.step == Step::NextRow || key.step == Step::PreviousPage
                              || key.step == Step::NextPage;
        // Vertical steps aim at one x: the kept m_goalX when one vertical step follows another,
        // else the caret's own x. Other steps keep no goal.
        const qreal goal = !vertical ? -1 : m_goalX >= 0 ? m_goalX : caretX(m_cursor);
        const qsizetype to = stepped(m_cursor, key.step, goal);
        setSelection(selecting ? m_anchor : to, to);
        // Set after setSelection, which clears it, so that a run of up and down steps keeps the
        // first column even through short rows.
        m_goalX = goal;
        ensureVisible(m_cursor);
        return true;
    }
    return false;
}

qsizetype PTextView::stepped(qsizetype offset, Step step, qreal goal)
{
    const qsizetype piece = pieceAt(offset);
    const qsizetype start = pieceStart(piece);
    const int length = int(shownEnd(piece) - start);
    const int local = int(std::clamp<qsizetype>(offset - start, 0, length));
    const QTextLayout &layout = *laidOut(piece).layout;
    const QTextLayout::CursorMode mode = step == Step::PreviousWord || step == Step::NextWord ? QTextLayout::SkipWords
                                                                                              : QTextLayout::SkipCharacters;
    switch (step) {
    case Step::NextChar:
    case Step::NextWord:
        // The step is clamped to the piece's length, so the caret never enters an appended
        // ellipsis.
        if (local < length)
            return start + std::min(layout.nextCursorPosition(local, mode), length);
        // Over the line break, to the next line's start.
        return piece + 1 < pieceCount() ? pieceStart(piece + 1) : m_size;
    case Step::PreviousChar:
    case Step::PreviousWord: {
        if (local > 0)
            return start + layout.previousCursorPosition(local, mode);
        if (piece == 0)
            return 0;
        // When the previous piece ends a line, the caret goes to just before its line break and
        // any '\r'.
        if (endsLine(piece - 1))
            return shownEnd(piece - 1);
        // A piece of a long line: its end is this piece's start, the step goes on inside it.
        const qsizetype before = pieceStart(piece - 1);
        return before + laidOut(piece - 1).layout->previousCursorPosition(int(shownEnd(piece - 1) - before), mode);
    }
    case Step::PreviousRow:
    case Step::NextRow: {
        Row row = caretRow(offset);
        // On the first or last row, the step goes to the text's start or end.
        if (!(step == Step::NextRow ? nextRow(row) : previousRow(row)))
            return step == Step::NextRow ? m_size : 0;
        return offsetInRow(row, goal);
    }
    case Step::PreviousPage:
    case Step::NextPage: {
        const bool forward = step == Step::NextPage;
        Row row = caretRow(offset);
        const int page = std::max(1, verticalScrollBar()->pageStep());
        int moved = 0;
        // Moves up to a page of rows, fewer at either end of the text.
        while (moved < page && (forward ? nextRow(row) : previousRow(row)))
            ++moved;
        if (moved == 0)
            return forward ? m_size : 0;
        // The text moves by as many rows, so the caret keeps its place in the view.
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(forward ? bar->value() + std::min(moved, bar->maximum() - bar->value()) : bar->value() - std::min(moved, bar->value()));
        return offsetInRow(row, goal);
    }
    case Step::RowStart:
        // RowStart gives the row's first offset; RowEnd, through rowEnd, stops before a blank at
        // which the row wraps.
        return bounds(caretRow(offset)).first;
    case Step::RowEnd:
        return rowEnd(caretRow(offset));
    case Step::Start:
        return 0;
    case Step::End:
        return m_size;
    }
    return offset;
}

PTextView::Row PTextView::caretRow(qsizetype offset)
{
    const qsizetype piece = pieceAt(offset);
    const QTextLayout &layout = *laidOut(piece).layout;
    const int local = int(std::clamp<qsizetype>(offset - pieceStart(piece), 0, shownEnd(piece) - pieceStart(piece)));
    const QTextLine line = layout.lineForTextPosition(local);
    // A position past the layout's lines falls on the last line.
    return {piece, line.isValid() ? line.lineNumber() : layout.lineCount() - 1};
}

bool PTextView::nextRow(Row &row)
{
    if (row.line + 1 < laidOut(row.piece).layout->lineCount()) {
        ++row.line;
        return true;
    }
    // A step into the next piece lands on its first line; at the text's last row the function
    // returns false.
    if (row.piece + 1 >= pieceCount())
        return false;
    row = {row.piece + 1, 0};
    return true;
}

bool PTextView::previousRow(Row &row)
{
    if (row.line > 0) {
        --row.line;
        return true;
    }
    if (row.piece == 0)
        return false;
    // The previous piece's last line, after that piece is laid out if needed.
    row = {row.piece - 1, laidOut(row.piece - 1).layout->lineCount() - 1};
    return true;
}

std::pair<qsizetype, qsizetype> PTextView::bounds(Row row)
{
    const QTextLayout &layout = *laidOut(row.piece).layout;
    const qsizetype start = pieceStart(row.piece);
    const qsizetype from = std::min(start + layout.lineAt(row.line).textStart(), shownEnd(row.piece));
    // A row ends where the next row starts. The last row reaches the next piece's start, so the
    // line break belongs to it, capped at m_size.
    if (row.line + 1 < layout.lineCount())
        return {from, std::min(start + layout.lineAt(row.line + 1).textStart(), shownEnd(row.piece))};
    return {from, std::min(pieceAfter(row.piece), m_size)};
}

qsizetype PTextView::rowEnd(Row row)
{
    const QTextLayout &layout = *laidOut(row.piece).layout;
    if (row.line + 1 >= layout.lineCount())
        return shownEnd(row.piece);
    // A row broken after a blank ends before it, so that the caret stays on the row.
    const QTextLine line = layout.lineAt(row.line);
    const qsizetype start = pieceStart(row.piece) + line.textStart();
    const qsizetype end = std::min(start + line.textLength(), shownEnd(row.piece));
    // For a wrapped row that ends in a blank, the row's end offset lies on the next row, so
    // stepping back one unit keeps the caret on this row.
    return end > start && m_text.at(end - 1).isSpace() ? end - 1 : end;
}

qsizetype PTextView::offsetInRow(Row row, qreal x)
{
    const QTextLayout &layout = *laidOut(row.piece).layout;
    const qsizetype start = pieceStart(row.piece);
    const QTextLine line = layout.lineAt(row.line);
    // The result is clamped to the row's own offsets, so an x beyond the row's text lands at the
    // row's end.
    return std::clamp<qsizetype>(start + line.xToCursor(x), start + line.textStart(), rowEnd(row));
}

qreal PTextView::caretX(qsizetype offset)
{
    const Row row = caretRow(offset);
    const qsizetype start = pieceStart(row.piece);
    const int local = int(std::clamp<qsizetype>(offset - start, 0, shownEnd(row.piece) - start));
    // A layout x, without the margin, as moveCaret's goal compares it.
    return laidOut(row.piece).layout->lineAt(row.line).cursorToX(local);
}

qreal PTextView::pieceY(qsizetype piece)
{
    const Row top = m_growing ? Row{} : m_top;
    const QTextLayout &topLayout = *laidOut(top.piece).layout;
    // The y of the top of the view's top piece, in viewport coordinates.
    qreal y = margin() - topLayout.lineAt(std::min(top.line, topLayout.lineCount() - 1)).y();
    // Pieces within a few screens are measured; the rows past them count at the font's line spacing.
    const qreal reach = 3.0 * std::max(viewport()->height(), 1);
    const qreal rowHeight = QFontMetricsF(font(), viewport()).lineSpacing();
    qsizetype at = top.piece;
    while (at < piece && y < reach)
        y += laidOut(at++).height;
    while (at > piece && y > -reach)
        y -= laidOut(--at).height;
    // The rows between the last measured piece and the target are estimated from their row
    // numbers.
    if (at < piece)
        y += qreal(firstRowOf(piece) - firstRowOf(at)) * rowHeight;
    else if (at > piece)
        y -= qreal(firstRowOf(at) - firstRowOf(piece)) * rowHeight;
    return y;
}

void PTextView::ensureVisible(qsizetype offset)
{
    if (m_growing)
        return;
    ensureLaidOut();
    const Row caret = caretRow(std::clamp<qsizetype>(offset, 0, m_size));
    // The highest row from which the caret's row shows whole: the rows above it that fit.
    const qreal room = viewport()->height() - 2 * margin();
    qreal used = laidOut(caret.piece).layout->lineAt(caret.line).height();
    Row first = caret;
    // Walks up from the caret's row while the rows still fit, never past the top row, so `first`
    // is the highest top row from which the caret's row is still shown whole.
    for (Row row = caret; !(row.piece == m_top.piece && row.line == m_top.line) && previousRow(row);) {
        used += laidOut(row.piece).layout->lineAt(row.line).height();
        if (used > room)
            break;
        first = row;
    }
    // Rows counted on the way move the scroll bar's range first.
    if (m_rowsChanged)
        updateScrollBar();
    const quint64 caretNumber = firstRowOf(caret.piece) + quint64(caret.line);
    const quint64 firstNumber = firstRowOf(first.piece) + quint64(first.line);
    const quint64 topNumber = firstRowOf(m_top.piece) + quint64(m_top.line);
    // A caret above the view scrolls to become the top row, and one below it scrolls until its row
    // is the last one shown; otherwise nothing moves.
    if (topNumber > caretNumber)
        scrollToRow(caretNumber);
    else if (topNumber < firstNumber)
        scrollToRow(firstNumber);
}

void PTextView::scrollToRow(quint64 row)
{
    QScrollBar *bar = verticalScrollBar();
    // The row is clamped to the range, and a changed value reaches scrollContentsBy, which sets
    // m_top from it.
    bar->setValue(int(std::min<quint64>(row, quint64(bar->maximum()))));
}

QRectF PTextView::characterRect(qsizetype offset)
{
    ensureLaidOut();
    // A new pass starts, so the layouts this query needs are not dropped by the trim at its end.
    ++m_paints;
    offset = std::clamp<qsizetype>(offset, 0, m_size);
    const Row row = caretRow(offset);
    const QTextLayout &layout = *laidOut(row.piece).layout;
    const qsizetype start = pieceStart(row.piece);
    const qsizetype length = shownEnd(row.piece) - start;
    const int local = int(std::min(offset - start, length));
    const QTextLine line = layout.lineAt(row.line);
    const qreal x = line.cursorToX(local);
    qreal width = QFontMetricsF(font(), viewport()).horizontalAdvance(u' ');
    if (local < length) {
        const int next = layout.nextCursorPosition(local);
        // The width runs to the next cursor position when that is on the same line, else to the
        // line's natural end. At a line break or the text's end, it is a space's width.
        width = next <= line.textStart() + line.textLength() ? std::abs(line.cursorToX(next) - x) : line.naturalTextWidth() - x;
    }
    // y comes from pieceY, which estimates distant pieces, so a rectangle far from the view is
    // approximate.
    const QRectF rect(margin() + x, pieceY(row.piece) + line.y(), std::max<qreal>(width, 1), line.height());
    trimLayouts();
    return rect;
}

std::pair<qsizetype, qsizetype> PTextView::rowBounds(qsizetype offset)
{
    return rowBeside(offset, nullptr);
}

std::pair<qsizetype, qsizetype> PTextView::rowBefore(qsizetype offset)
{
    return rowBeside(offset, &PTextView::previousRow);
}

std::pair<qsizetype, qsizetype> PTextView::rowAfter(qsizetype offset)
{
    return rowBeside(offset, &PTextView::nextRow);
}

// The row at `offset`, or the one `step` moves to from it ({-1, -1} when there is none).
std::pair<qsizetype, qsizetype> PTextView::rowBeside(qsizetype offset, bool (PTextView::*step)(Row &))
{
    ensureLaidOut();
    // A new pass starts, as in characterRect, so the layouts walked here survive the trim that
    // follows.
    ++m_paints;
    Row row = caretRow(std::clamp<qsizetype>(offset, 0, m_size));
    const auto found = !step || (this->*step)(row) ? bounds(row) : std::pair<qsizetype, qsizetype>{-1, -1};
    trimLayouts();
    return found;
}
