#pragma once

#include <QAccessibleWidget>

class PTextView;

// What assistive technology sees of a PTextView, as it sees Qt's own text views: a read-only,
// multi-line text (a growing view, which stands for a label, as static text) with its characters,
// the caret and the selection, the character under a point and the rectangle of a character, and
// the text by characters, words, sentences, rows and paragraphs around an offset.
//
// Nothing here walks the text: words and sentences are found within a few thousand characters of
// the offset asked (a longer one comes in parts), rows from the layout of the rows asked. Only a
// question for the whole text (the value, text(0, characterCount())) or a whole paragraph gets as
// much as it asks for.
class PTextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit PTextViewAccessible(PTextView *view);

    // Makes Qt ask here for the interface of every PTextView; PTextView calls it, once is enough.
    static void install();

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    enum class Side { Before, At, After };

    PTextView *view() const;
    // -2 stands for the caret, -1 for the end of the text.
    int resolved(int offset) const;
    QString spanText(qsizetype start, qsizetype end, int *startOffset, int *endOffset) const;
    QString textBeside(int offset, QAccessible::TextBoundaryType boundaryType, Side side, int *startOffset,
                       int *endOffset) const;
};
