#include "platform/widgets/text_view.h"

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
constexpr qsizetype sizeLimit = std::numeric_limits<quint32>::max() - 1;
constexpr QChar ellipsis(0x2026);

// Where a piece that reached the limit at `at` ends: after the last space in its last quarter,
// else at the last character boundary before `at`.
qsizetype cutBefore(QStringView text, qsizetype start, qsizetype at)
{
    const qsizetype from = start + pieceLimit * 3 / 4;
    const qsizetype space = text.sliced(from, at - from).lastIndexOf(u' ');
    if (space >= 0)
        return from + space + 1;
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
    index();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setGrowing(false);
}

PTextView::~PTextView() = default;

void PTextView::setText(const QString &text)
{
    m_text = text;
    index();
    m_laid.clear();
    m_anchor = m_cursor = 0;
    m_top = {};
    updateAccessibleName();
    invalidate();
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
    invalidate();
}

void PTextView::setGrowing(bool growing)
{
    m_growing = growing;
    setFrameShape(growing ? QFrame::NoFrame : QFrame::StyledPanel);
    setVerticalScrollBarPolicy(growing ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    QSizePolicy policy(growing ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                       growing ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    policy.setHeightForWidth(growing);
    setSizePolicy(policy);
    viewport()->setAutoFillBackground(!growing);
    setSelectable(m_selectable);
    m_top = {};
    updateAccessibleName();
    invalidate();
}

void PTextView::setSelectable(bool selectable)
{
    m_selectable = selectable;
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
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_size);
    m_cursor = std::clamp<qsizetype>(cursor, 0, m_size);
    viewport()->update();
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
    m_size = std::min(m_text.size(), sizeLimit);
    m_blockStarts.clear();
    m_blockStarts.shrink_to_fit();
    for (CachedBlock &cached : m_blockCache)
        cached.block = -1;
    m_pieceCount = 0;
    for (qsizetype start = 0; start <= m_size; start = nextPieceStart(start)) {
        if (m_pieceCount % blockSize == 0)
            m_blockStarts.push_back(quint32(start));
        ++m_pieceCount;
    }
}

qsizetype PTextView::nextPieceStart(qsizetype start) const
{
    // A line break within the piece's limit (or right after it) ends the piece; else it is cut.
    const char16_t *data = QStringView(m_text).utf16();
    const qsizetype end = std::min(m_size, start + pieceLimit + 1);
    const qsizetype lineBreak = std::find(data + start, data + end, u'\n') - data;
    if (lineBreak < end)
        return lineBreak + 1;
    if (end == m_size)
        return m_size + 1;
    return cutBefore(QStringView(data, m_size), start, start + pieceLimit);
}

const PTextView::BlockStarts &PTextView::blockStarts(qsizetype block) const
{
    CachedBlock &cached = m_blockCache[size_t(block) % m_blockCache.size()];
    if (cached.block != block) {
        const qsizetype count = std::min(blockSize, m_pieceCount - block * blockSize);
        qsizetype start = m_blockStarts[size_t(block)];
        for (qsizetype i = 0; i < count; ++i) {
            cached.starts[size_t(i)] = quint32(start);
            start = nextPieceStart(start);
        }
        cached.starts[size_t(count)] = quint32(start);
        cached.block = block;
    }
    return cached.starts;
}

qsizetype PTextView::pieceEnd(qsizetype piece) const
{
    const qsizetype next = pieceAfter(piece);
    return next > m_size || m_text[next - 1] == u'\n' ? next - 1 : next;
}

bool PTextView::endsLine(qsizetype piece) const
{
    const qsizetype end = pieceEnd(piece);
    return pieceAfter(piece) == end + 1 && end < m_size;
}

qsizetype PTextView::shownEnd(qsizetype piece) const
{
    const qsizetype end = pieceEnd(piece);
    return end > pieceStart(piece) && endsLine(piece) && m_text[end - 1] == u'\r' ? end - 1 : end;
}

qsizetype PTextView::pieceAt(qsizetype offset) const
{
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
    return std::max<qreal>(1, width - 2 * margin());
}

std::unique_ptr<QTextLayout> PTextView::layOut(qsizetype piece, qreal width, qreal *height) const
{
    const qsizetype start = pieceStart(piece);
    QString shown = m_text.mid(start, shownEnd(piece) - start);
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
        laid.layout = layOut(piece, m_rowWidth, &laid.height);
        countRows(piece, quint32(laid.layout->lineCount()));
        found = m_laid.emplace(piece, std::move(laid)).first;
    }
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
        if (laid.used != m_paints)
            old.emplace_back(laid.used, piece);
    }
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
    return width <= m_rowWidth ? 1 : quint32(std::ceil(width / m_rowWidth));
}

quint32 PTextView::rows(qsizetype piece) const
{
    const auto counted = m_countedRows.constFind(quint32(piece));
    return counted != m_countedRows.constEnd() ? *counted : estimatedRows(pieceAfter(piece) - pieceStart(piece));
}

void PTextView::countRows(qsizetype piece, quint32 count)
{
    const quint32 before = rows(piece);
    if (count == before)
        return;
    if (count == estimatedRows(pieceAfter(piece) - pieceStart(piece)))
        m_countedRows.remove(quint32(piece));
    else
        m_countedRows.insert(quint32(piece), count);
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
    for (qsizetype start = 0; start <= m_size; ++piece) {
        const qsizetype next = nextPieceStart(start);
        m_blockRows[size_t(piece / blockSize)] += estimatedRows(next - start);
        start = next;
    }
    // The sums of the Fenwick tree, built in place.
    for (size_t i = 1; i <= blocks; ++i) {
        const size_t parent = i + (i & -i);
        if (parent <= blocks)
            m_blockRows[parent - 1] += m_blockRows[i - 1];
    }
}

quint64 PTextView::rowsBeforeBlock(qsizetype block) const
{
    quint64 sum = 0;
    for (size_t i = size_t(block); i > 0; i -= i & -i)
        sum += m_blockRows[i - 1];
    return sum;
}

void PTextView::addToBlock(qsizetype block, qint64 delta)
{
    for (size_t i = size_t(block) + 1; i <= m_blockRows.size(); i += i & -i)
        m_blockRows[i - 1] += quint64(delta);
}

quint64 PTextView::firstRowOf(qsizetype piece) const
{
    const qsizetype block = piece / blockSize;
    quint64 row = rowsBeforeBlock(block);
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
    for (size_t step = std::bit_floor(blocks); step > 0; step >>= 1) {
        if (block + step <= blocks && m_blockRows[block + step - 1] <= row) {
            block += step;
            row -= m_blockRows[block - 1];
        }
    }
    const qsizetype last = pieceCount() - 1;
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
    m_heights.clear();
    updateGeometry();
    viewport()->update();
    // Once the events of the moment (a text, a style, a size) are handled, the rows are counted
    // again, once.
    if (!m_syncPending) {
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
    if (m_dirty || viewport()->width() != m_laidOutWidth)
        relayout();
}

void PTextView::relayout()
{
    m_dirty = false;
    // The text at the top stays at the top.
    qsizetype topOffset = 0;
    if (!m_growing && m_top.piece < pieceCount()) {
        topOffset = pieceStart(m_top.piece);
        const auto found = m_laid.find(m_top.piece);
        if (found != m_laid.end() && m_top.line < found->second.layout->lineCount())
            topOffset += found->second.layout->lineAt(m_top.line).textStart();
    }
    m_laid.clear();
    m_heights.clear();
    m_charWidth = QFontMetricsF(font(), viewport()).averageCharWidth();
    m_laidOutWidth = viewport()->width();
    m_rowWidth = textWidthFor(m_laidOutWidth);
    estimateRows();
    m_top = {};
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
    const quint64 maximum = std::min<quint64>(total - std::min(total, std::max<quint64>(rowsAtEnd, 1)),
                                              std::numeric_limits<int>::max());
    if (firstRowOf(m_top.piece) + quint64(m_top.line) > maximum)
        m_top = rowAt(maximum);
    QScrollBar *bar = verticalScrollBar();
    m_updatingBar = true;
    bar->setRange(0, int(maximum));
    bar->setSingleStep(1);
    bar->setPageStep(std::max(1, int(room / QFontMetricsF(font(), viewport()).lineSpacing())));
    bar->setValue(int(std::min(firstRowOf(m_top.piece) + quint64(m_top.line), maximum)));
    m_updatingBar = false;
    m_rowsChanged = false;
}

void PTextView::scrollContentsBy(int, int)
{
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
        if (!m_dirty && viewportWidth == m_laidOutWidth && laid != m_laid.end()) {
            height += laid->second.height;
        } else {
            qreal pieceHeight = 0;
            layOut(piece, textWidthFor(viewportWidth), &pieceHeight);
            height += pieceHeight;
        }
    }
    const int result = int(std::ceil(height)) + 2 * margin() + 2 * frameWidth();
    m_heights.insert(width, result);
    return result;
}

QSize PTextView::sizeHint() const
{
    if (!m_growing)
        return QAbstractScrollArea::sizeHint();
    // As wide as the text on one row, but never more than a column: the layout gives the width.
    const qreal natural = QFontMetricsF(font()).horizontalAdvance(m_text.left(400));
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
    ++m_paints;
    const qsizetype selectedFrom = selectionStart();
    const qsizetype selectedTo = selectionEnd();
    const QRectF clip = event->rect();
    const QFontMetricsF metrics(font(), viewport());
    QPointF at(margin(), margin());
    const Row top = m_growing ? Row{} : m_top;
    for (qsizetype piece = top.piece; piece < pieceCount() && at.y() < viewport()->height(); ++piece) {
        const Laid &laid = laidOut(piece);
        const QTextLayout &layout = *laid.layout;
        if (piece == top.piece)
            at.ry() -= layout.lineAt(std::min(top.line, layout.lineCount() - 1)).y();
        const qsizetype start = pieceStart(piece);
        const qsizetype end = shownEnd(piece);
        QList<QTextLayout::FormatRange> selections;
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
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            const qreal x = last.cursorToX(last.textStart() + last.textLength());
            painter.fillRect(QRectF(at.x() + x, at.y() + last.y(), metrics.horizontalAdvance(u' '), last.height()),
                             palette().highlight());
        }
        at.ry() += laid.height;
    }
    trimLayouts();
    // Rows counted while painting (where there were estimates) move the scroll bar's range.
    if (m_rowsChanged && !m_growing)
        QTimer::singleShot(0, this, [this] {
            ensureLaidOut();
            if (m_rowsChanged)
                updateScrollBar();
        });
}

void PTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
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
        if (y < pieceTop + height || piece == pieceCount() - 1) {
            int line = layout.lineCount() - 1;
            for (int i = piece == top.piece ? std::min(top.line, line) : 0; i < layout.lineCount(); ++i) {
                if (y < pieceTop + layout.lineAt(i).y() + layout.lineAt(i).height()) {
                    line = i;
                    break;
                }
            }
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
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    verticalScrollBar()->triggerAction(m_dragPoint.y() < 0 ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderSingleStepAdd);
    setSelection(m_anchor, offsetAt(m_dragPoint));
}

void PTextView::keyPressEvent(QKeyEvent *event)
{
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
        event->ignore();
        return;
    }
    ensureLaidOut();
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
