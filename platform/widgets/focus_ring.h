#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QPainter;

// The ring that marks the keyboard's place, one look for every control: paint() draws it for a
// control that paints its own (a chip, a segment, a navigation entry, a card), and a PFocusRing
// widget draws it around a control that draws none itself (the icon button of a line edit's
// action): a widget of its own above the control, shown only while the control has the focus,
// transparent to the pointer, following the control's place and size and going with it.
class PFocusRing : public QWidget
{
    Q_OBJECT

public:
    // How wide the ring is, in pixels.
    static constexpr qreal ringWidth = 2.0;

    // Paints the ring inside `outer` (its outer edge), the corners rounded by `radius` (half the
    // height for a stadium), in `color`, else the highlight of `control`'s palette (the theme's
    // primary colour), opaque so that it shows on every surface. `control` may be null where a
    // colour is given (a painted part of a view).
    static void paint(QPainter &painter, const QWidget *control, const QRectF &outer, qreal radius,
                      const QColor &color = QColor());
    // The ring around `part` of a control outlined by `outer` with corners of `radius` (a segment
    // of a row of segments): inside both, so the row's round ends stay round.
    static void paintPart(QPainter &painter, const QWidget *control, const QRectF &outer, qreal radius, const QRectF &part,
                          const QColor &color = QColor());

    // The ring's colour over `surface`: `color` (the highlight of `control`'s palette when
    // invalid), or `text`, the colour of what is written on that surface, where the first does not
    // stand out from it by 3:1 (a selected segment's fill can be close to the theme's primary).
    static QColor colorOver(const QWidget *control, const QColor &surface, const QColor &text, const QColor &color = QColor());

    explicit PFocusRing(QWidget *control);

    QColor color() const { return m_color; }
    // Invalid: the palette's highlight.
    void setColor(const QColor &color);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_control;
    QColor m_color;
};
