#pragma once

#include "app/ui/design/text_theme.h"

#include <QColor>

class QWidget;

// The type scale, and the way a widget takes one of its styles.
class PTypography
{
public:
    // Colour roles a widget can take instead of its style's colour.
    enum class TextColor { Primary, Secondary, Accent, Error, OnPrimary };

    // The fifteen styles with the given main and secondary text colours.
    static PTextTheme textTheme(const QColor &primary, const QColor &secondary);

    // Gives `widget` a style of the scale. Size, weight and colour come from the application style
    // sheet and so follow the theme; the letter spacing is set on the widget's font (which replaces
    // any font set on the widget before).
    static void setStyle(QWidget *widget, PTextTheme::Style style);
    // Overrides the weight of the widget's style (100 … 900; 0 removes the override).
    static void setWeight(QWidget *widget, int weight);
    // Overrides the colour of the widget's style.
    static void setColor(QWidget *widget, TextColor color);
    static void clearColor(QWidget *widget);

    static QString colorName(TextColor color);

    // Dynamic property names the style sheet matches on.
    static const char *const styleProperty;
    static const char *const weightProperty;
    static const char *const colorProperty;
};
