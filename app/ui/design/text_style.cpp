/*
 * Turns a text style into a QFont built on a caller's base font, and makes altered copies of a
 * style without touching the original.
 */
#include "app/ui/design/text_style.h"

QFont PTextStyle::font(const QFont &base) const
{
    QFont result = base;
    result.setPixelSize(pixelSize);
    result.setWeight(QFont::Weight(weight));
    result.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return result;
}

PTextStyle PTextStyle::withWeight(int value) const
{
    PTextStyle copy = *this;
    copy.weight = value;
    return copy;
}

PTextStyle PTextStyle::withColor(const QColor &value) const
{
    PTextStyle copy = *this;
    copy.color = value;
    return copy;
}
