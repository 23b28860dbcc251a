#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QString>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QTextLayout;

// A read-only view of a plain text of any length, up to megabytes and millions of lines. It wraps
// each line to its width (between words, and anywhere in a word longer than a line) and lays out
// only the lines in sight: a new text or width costs a pass over the characters to find the
// lines and one to count their rows, and the layout of a screenful, however long the text.
// What is selected (with the mouse, or all of it) and copied is the text's own characters, exactly:
// the view breaks lines for display only. A line longer than a few thousand characters is shown
// in pieces, each starting on a new row.
//
// It scrolls by rows. Made to grow (setGrowing), it has no scroll bars and is as high as its text
// at its width, like a wrapped label: the form for a short text inside a page that scrolls. A
// growing view lays its whole text out.
//
// A scrolling view that is selectable has a keyboard caret, drawn while it has the focus: the
// arrows, Home and End (of a row), Page Up and Down, Ctrl with the arrows (by words) and with
// Home and End (of the text) move it; with Shift they extend the selection. A move lays out no
// more than the rows it passes and those in sight. Screen readers read the text, the caret and
// the selection through PTextViewAccessible; the view tells them of every change.
//
// Texts longer than 4 G characters are shown up to there.
class PTextView : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(qlonglong laidOutPieceCount READ laidOutPieceCount)

public:
    explicit PTextView(QWidget *parent = nullptr);
    ~PTextView() override;

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // Draws "…" after the text, to tell that it goes on; the mark is not part of the text.
    void setElided(bool elided);
    bool isElided() const { return m_elided; }
    void setGrowing(bool growing);
    bool isGrowing() const { return m_growing; }
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }

    // The selection, as offsets into text(); empty when start == end. The caret is its moving end.
    qsizetype selectionStart() const { return std::min(m_anchor, m_cursor); }
    qsizetype selectionEnd() const { return std::max(m_anchor, m_cursor); }
    QString selectedText() const;
    void setSelection(qsizetype anchor, qsizetype cursor);
    void selectAll();
    qsizetype cursorPosition() const { return m_cursor; }
    // Puts the caret at `offset`, without a selection, and scrolls it into sight.
    void setCursorPosition(qsizetype offset);
    // Scrolls the least that brings the row holding `offset` into sight.
    void ensureVisible(qsizetype offset);
    // Puts the selected text on the clipboard (nothing when the selection is empty).
    void copy() const;

    // The offset in text() nearest to a point of the viewport.
    qsizetype offsetAt(const QPointF &point);
    // Where the character at `offset` is drawn, in viewport coordinates (at the end of the text, or
    // on a line break, a box the width of a space); rows more than a few screens away are placed
    // at the font's line spacing.
    QRectF characterRect(qsizetype offset);
    // The row the caret stands on at `offset`, as [start, end) in text(): rows follow one another
    // without gaps, a row holding the line break (or the blank) after it.
    std::pair<qsizetype, qsizetype> rowBounds(qsizetype offset);
    // The rows before and after the one at `offset`; {-1, -1} when there is none.
    std::pair<qsizetype, qsizetype> rowBefore(qsizetype offset);
    std::pair<qsizetype, qsizetype> rowAfter(qsizetype offset);
    // How many pieces of the text are laid out now, and how many there are.
    qsizetype laidOutPieceCount() const { return qsizetype(m_laid.size()); }
    qsizetype pieceCount() const { return m_pieceCount; }

    bool hasHeightForWidth() const override { return m_growing; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Laid
    {
        std::unique_ptr<QTextLayout> layout;
        qreal height = 0;
        quint64 used = 0;
    };
    struct Row
    {
        qsizetype piece = 0;
        int line = 0;
    };

    // Pieces: [start, end) of the text, never holding a line break. Only the start of every
    // blockSize-th piece is kept; the others are found again from there when needed (a scan of at
    // most blockSize pieces), so that millions of lines take no memory of their own.
    static constexpr qsizetype blockSize = 64;
    using BlockStarts = std::array<quint32, blockSize + 1>;
    struct CachedBlock
    {
        qsizetype block = -1;
        BlockStarts starts{};
    };
    // Where the piece after the one that starts at `start` starts; the text's size + 1 after the
    // last one (as if a line break followed the text).
    qsizetype nextPieceStart(qsizetype start) const;
    // The starts of a block's pieces, then the start of the piece after them.
    const BlockStarts &blockStarts(qsizetype block) const;
    qsizetype pieceStart(qsizetype piece) const { return blockStarts(piece / blockSize)[size_t(piece % blockSize)]; }
    qsizetype pieceAfter(qsizetype piece) const { return blockStarts(piece / blockSize)[size_t(piece % blockSize) + 1]; }
    qsizetype pieceEnd(qsizetype piece) const;
    // Whether a line break follows the piece.
    bool endsLine(qsizetype piece) const;
    // The piece's characters as they are shown (without the carriage return of a "\r\n").
    qsizetype shownEnd(qsizetype piece) const;
    qsizetype pieceAt(qsizetype offset) const;
    void index();

    std::unique_ptr<QTextLayout> layOut(qsizetype piece, qreal width, qreal *height) const;
    Laid &laidOut(qsizetype piece);
    void trimLayouts();
    qreal textWidthFor(int width) const;
    int margin() const { return m_growing ? 0 : 4; }

    // Rows of every piece: counted where laid out, estimated from its length elsewhere; summed by
    // blocks of pieces in a Fenwick tree, so that a row number finds its piece in log time.
    quint32 estimatedRows(qsizetype length) const;
    quint32 rows(qsizetype piece) const;
    void countRows(qsizetype piece, quint32 count);
    void estimateRows();
    quint64 rowsBeforeBlock(qsizetype block) const;
    void addToBlock(qsizetype block, qint64 delta);
    quint64 firstRowOf(qsizetype piece) const;
    quint64 totalRows() const { return rowsBeforeBlock(qsizetype(m_blockRows.size())); }
    Row rowAt(quint64 row) const;

    // The caret: the row it is drawn on, the rows around one, offsets on a row.
    enum class Step { PreviousChar, NextChar, PreviousWord, NextWord, PreviousRow, NextRow, PreviousPage, NextPage, RowStart, RowEnd, Start, End };
    bool hasCaret() const { return m_selectable && !m_growing; }
    bool moveCaret(QKeyEvent *event);
    // Where a step takes the caret from `offset`; vertical steps aim at `goal` (an x in the row).
    qsizetype stepped(qsizetype offset, Step step, qreal goal);
    Row caretRow(qsizetype offset);
    bool previousRow(Row &row);
    bool nextRow(Row &row);
    std::pair<qsizetype, qsizetype> rowBeside(qsizetype offset, bool (PTextView::*step)(Row &));
    std::pair<qsizetype, qsizetype> bounds(Row row);
    qsizetype rowEnd(Row row);
    qsizetype offsetInRow(Row row, qreal x);
    qreal caretX(qsizetype offset);
    // The y of a piece's first row in the viewport.
    qreal pieceY(qsizetype piece);
    void scrollToRow(quint64 row);
    void showCaret();
    void updateCaret();

    // What follows the width, the font or the text is made again when next needed.
    void invalidate();
    void ensureLaidOut();
    void relayout();
    void updateScrollBar();
    void selectWordAt(qsizetype offset);
    void updateAccessibleName();

    QString m_text;
    qsizetype m_size = 0;
    qsizetype m_pieceCount = 0;
    // The start of every block's first piece.
    std::vector<quint32> m_blockStarts;
    // Blocks whose pieces were found, by block number modulo its size: the few blocks in sight.
    mutable std::array<CachedBlock, 64> m_blockCache;
    std::vector<quint64> m_blockRows;
    QHash<quint32, quint32> m_countedRows;
    std::unordered_map<qsizetype, Laid> m_laid;
    mutable QHash<int, int> m_heights;
    // The clock of the layouts' use: every paint, and every question from outside, ticks it.
    quint64 m_paints = 0;
    qreal m_charWidth = 7;
    // The width the rows are counted and laid out at (the viewport's at the last layout).
    qreal m_rowWidth = 1;
    int m_laidOutWidth = -1;
    Row m_top;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    QPointF m_dragPoint;
    QBasicTimer m_autoScroll;
    QBasicTimer m_blink;
    QRectF m_caretRect;
    // Where vertical moves keep the caret (-1: where it stands).
    qreal m_goalX = -1;
    bool m_caretOn = false;
    bool m_dragging = false;
    bool m_rowsChanged = false;
    bool m_updatingBar = false;
    bool m_dirty = true;
    bool m_syncPending = false;
    bool m_elided = false;
    bool m_growing = false;
    bool m_selectable = true;
};
