/*
 * Lays the text out with QTextLayout and reads back each line's range of characters, creating at
 * most maxLines lines.
 */
#include "app/ui/line_breaks.h"

#include "platform/widgets/text_width.h"

#include <QFont>
#include <QTextLayout>

QStringList PLineBreaks::lines(const QString &text, const QFont &font, qreal width, int maxLines, bool *leftOver)
{
    *leftOver = false;
    QTextLayout layout;
    PTextWidth::setLines(layout, text, font, QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The line starts and lengths index into the layout's copy of the text, so slices must be
    // taken from it and not from text.
    const QString flat = layout.text();
    QStringList result;
    layout.beginLayout();
    for (int number = 0; number < maxLines; ++number) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const int end = start + line.textLength();
        // On the last allowed line with text after it, the whole remainder is returned. For
        // example, with maxLines 2 and text that needs three lines, the second entry holds lines
        // two and three joined.
        if (number == maxLines - 1 && end < flat.size()) {
            QString rest = flat.mid(start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            result.append(rest);
            *leftOver = true;
        } else {
            QString part = flat.mid(start, end - start);
            part.remove(QChar::LineSeparator);
            result.append(part.trimmed());
        }
    }
    layout.endLayout();
    return result;
}
