#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

// The one text layout that the designer's preview, the card export and the frame growth share, so
// that a text wraps and cuts the same way at every size.
//
// Sizes are in design units that the caller picks (millimetres in the designer, pixels in an
// export): the font size and the width limit are given in them and every result comes back in
// them. The text is measured at a high fixed resolution and scaled, so the line breaks depend only
// on the ratio of the width limit to the font size, never on the screen or the output resolution.
//
// Lines wrap at word boundaries (a word wider than the limit anywhere); "\n" starts a new line. A
// text that needs more than maxLines lines ends its last line with a literal "..." and drops the
// rest; the cut falls between whole code points. Lines are centred, left to right.
//
// Reentrant: layouts may be made and painted on worker threads.
class PTextLayout
{
public:
    struct Style
    {
        double size = 0;  // the font size (em) in design units
        int weight = 700; // 100..900
        QString family;   // empty: the application's font (Inter)
    };

    // The family of the application's font.
    static QString defaultFamily();

    // An empty layout (no lines, size 0 × 0).
    PTextLayout() = default;
    // A font size or width limit that is not a positive finite number gives an empty layout, except
    // that an infinite width limit means no limit.
    PTextLayout(const QString &text, const Style &style, double maxWidth, int maxLines = 6);

    // The natural width of the longest line, at most the width limit.
    double width() const { return m_width * m_scale; }
    // The sum of the line heights.
    double height() const { return m_height * m_scale; }
    QSizeF size() const { return {width(), height()}; }

    int lineCount() const { return int(m_lines.size()); }
    // The lines as they are shown ("..." included).
    QStringList lines() const;
    bool isElided() const { return m_elided; }

    // Paints the lines with their top-left corner at `origin` (painter coordinates), in `color`.
    // `unitScale` is the number of painter units per design unit.
    void paint(QPainter &painter, const QPointF &origin, const QColor &color, double unitScale = 1.0) const;

private:
    struct Line
    {
        QString text;
        double x = 0;      // left edge within the layout (centred)
        double top = 0;
        double ascent = 0;
        double width = 0;
        double height = 0;
    };

    QFont m_font; // at the reference size
    QList<Line> m_lines;
    double m_width = 0;  // at the reference size
    double m_height = 0;
    double m_scale = 0;  // design units per reference pixel
    bool m_elided = false;
};
