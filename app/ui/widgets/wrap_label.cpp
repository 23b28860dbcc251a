/*
 * Makes a word-wrapping plain-text label ask for the one-line width of its text, and QLabel's
 * height at that width.
 */
#include "app/ui/widgets/wrap_label.h"

#include <QFontMetricsF>

#include <cmath>

PWrapLabel::PWrapLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QSize PWrapLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Adds the contents margins and the label margin on both sides.
    const int width = int(std::ceil(QFontMetricsF(font()).size(0, text()).width())) + margins.left() + margins.right()
                      + 2 * margin();
    return {width, heightForWidth(width)};
}
