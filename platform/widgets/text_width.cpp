/*
 * Measures text width in a font: setLines prepares a QTextLayout in which each "\n" is a line
 * separator, and natural lays it out unwrapped and keeps the widest line.
 */
#include "platform/widgets/text_width.h"

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <algorithm>

void PTextWidth::setLines(QTextLayout &layout, const QString &text, const QFont &font, QTextOption::WrapMode wrap)
{
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(flat);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
}

qreal PTextWidth::natural(const QString &text, const QFont &font)
{
    QTextLayout layout;
    setLines(layout, text, font, QTextOption::NoWrap);
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width far beyond any real line, so no line breaks before its own end.
        line.setLineWidth(1e6);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}
