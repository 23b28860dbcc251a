#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QPainter;

// A row of connected segments of equal width inside one stadium outline; exactly one segment is
// selected once any is (the selected one carries a check mark). Assistive technology sees a group
// (named by setAccessibleName, else after the selected segment) of radio buttons, one per segment,
// each with its whole text, checked when selected and pressed by its action.
class PSegmentedButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor foreground READ foreground WRITE setForeground)
    Q_PROPERTY(QColor selectedBackground READ selectedBackground WRITE setSelectedBackground)
    Q_PROPERTY(QColor selectedForeground READ selectedForeground WRITE setSelectedForeground)

public:
    explicit PSegmentedButton(QWidget *parent = nullptr);

    int addSegment(const QString &text);
    void setSegments(const QStringList &texts);
    int count() const { return static_cast<int>(m_segments.size()); }
    QString segmentText(int index) const;
    void setSegmentText(int index, const QString &text);

    // -1 when none is selected.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // Picks a segment as a click on it does: selects it and emits activated, also when it was
    // selected already.
    void clickSegment(int index);

    // Where a segment is drawn, in widget coordinates.
    QRect segmentRect(int index) const;
    // The text a segment shows: its own, cut with "…" only where it does not fit the segment
    // (the selected segment's check mark is left out before its text is cut).
    QString shownText(int index) const;
    // Whether the segment shows the check mark: check marks are on, it is selected and its whole
    // text fits beside the mark.
    bool showsCheckMark(int index) const;
    // Check marks on the selected segment (on by default); off, the colours alone show it.
    void setCheckMarks(bool shown);

    // Colours left invalid fall back to the palette.
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor foreground() const { return m_foreground; }
    void setForeground(const QColor &color);
    QColor selectedBackground() const { return m_selectedBackground; }
    void setSelectedBackground(const QColor &color);
    QColor selectedForeground() const { return m_selectedForeground; }
    void setSelectedForeground(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Emitted whenever the selection changes, by the user or in code.
    void currentIndexChanged(int index);
    // Emitted when the user picks a segment (also the one already selected).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

    // The ring around the segment the keyboard is on, while the widget has the focus: over
    // `surface`, the segment's fill, where `text` is written.
    void paintFocusRing(QPainter &painter, const QColor &surface, const QColor &text) const;

private:
    int segmentAt(const QPoint &pos) const;

    QStringList m_segments;
    int m_current = -1;
    int m_pressed = -1;
    int m_hovered = -1;
    bool m_checkMarks = true;
    QColor m_borderColor;
    QColor m_foreground;
    QColor m_selectedBackground;
    QColor m_selectedForeground;
};
