/*
 * Builds the type scale and tags widgets with the dynamic properties that the application style
 * sheet matches on. kScale holds the size, weight, letter spacing, line height and colour choice
 * of each of the fifteen styles. textTheme turns the whole table into a PTextTheme, while setStyle
 * reads only the letter spacing from it. Every setter writes a property and then repolishes the
 * widget, because Qt re-evaluates style sheet rules on dynamic properties only when a widget is
 * polished.
 */
#include "app/ui/design/typography.h"

#include <QStyle>
#include <QWidget>

const char *const PTypography::styleProperty = "pTextStyle";
const char *const PTypography::weightProperty = "pTextWeight";
const char *const PTypography::colorProperty = "pTextColor";

namespace {

// One row of the scale. lineHeight is a factor rather than pixels (64/57 ≈ 1.12 for DisplayLarge).
struct Scale
{
    PTextTheme::Style style;
    int size;
    int weight;
    qreal letterSpacing;
    qreal lineHeight;
    // True for BodySmall, LabelMedium and LabelSmall, which take the secondary text colour in
    // textTheme.
    bool secondary;
};

// Letter spacing and line height follow the toolkit's defaults for the scale.
constexpr Scale kScale[] = {
    {PTextTheme::Style::DisplayLarge, 32, 700, -0.25, 64.0 / 57.0, false},
    {PTextTheme::Style::DisplayMedium, 28, 700, 0.0, 52.0 / 45.0, false},
    {PTextTheme::Style::DisplaySmall, 24, 700, 0.0, 44.0 / 36.0, false},
    {PTextTheme::Style::HeadlineLarge, 22, 600, 0.0, 40.0 / 32.0, false},
    {PTextTheme::Style::HeadlineMedium, 20, 600, 0.0, 36.0 / 28.0, false},
    {PTextTheme::Style::HeadlineSmall, 18, 600, 0.0, 32.0 / 24.0, false},
    {PTextTheme::Style::TitleLarge, 16, 600, 0.0, 28.0 / 22.0, false},
    {PTextTheme::Style::TitleMedium, 14, 600, 0.15, 24.0 / 16.0, false},
    {PTextTheme::Style::TitleSmall, 12, 600, 0.1, 20.0 / 14.0, false},
    {PTextTheme::Style::BodyLarge, 16, 400, 0.5, 24.0 / 16.0, false},
    {PTextTheme::Style::BodyMedium, 14, 400, 0.25, 20.0 / 14.0, false},
    {PTextTheme::Style::BodySmall, 12, 400, 0.4, 16.0 / 12.0, true},
    {PTextTheme::Style::LabelLarge, 14, 500, 0.1, 20.0 / 14.0, false},
    {PTextTheme::Style::LabelMedium, 12, 500, 0.5, 16.0 / 12.0, true},
    {PTextTheme::Style::LabelSmall, 10, 500, 0.5, 16.0 / 11.0, true},
};

// Unpolish followed by polish makes the style apply rules that select on the changed property.
// update then repaints the widget.
void repolish(QWidget *widget)
{
    QStyle *style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    widget->update();
}

} // namespace

PTextTheme PTypography::textTheme(const QColor &primary, const QColor &secondary)
{
    PTextTheme theme;
    for (const Scale &entry : kScale) {
        PTextStyle style;
        style.pixelSize = entry.size;
        style.weight = entry.weight;
        style.letterSpacing = entry.letterSpacing;
        style.lineHeight = entry.lineHeight;
        // The colour is fixed when the theme is built, so a theme built with new colours is needed
        // for a colour change to show.
        style.color = entry.secondary ? secondary : primary;
        theme.setStyle(entry.style, style);
    }
    return theme;
}

void PTypography::setStyle(QWidget *widget, PTextTheme::Style style)
{
    if (!widget)
        return;
    // A style missing from kScale keeps a spacing of 0.
    qreal spacing = 0;
    for (const Scale &entry : kScale) {
        if (entry.style == style)
            spacing = entry.letterSpacing;
    }
    // A default-constructed font replaces the widget's font, so only the letter spacing is set
    // here. Size and weight come from the style sheet rule that matches the property below.
    QFont font;
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    widget->setFont(font);
    widget->setProperty(styleProperty, PTextTheme::name(style));
    repolish(widget);
}

void PTypography::setWeight(QWidget *widget, int weight)
{
    if (!widget)
        return;
    // A weight of zero or less stores an invalid QVariant, which removes the property. For
    // example, 600 sets the override and 0 clears it.
    widget->setProperty(weightProperty, weight > 0 ? QVariant(weight) : QVariant());
    repolish(widget);
}

void PTypography::setColor(QWidget *widget, TextColor color)
{
    if (!widget)
        return;
    // The style sheet matches the role name, such as "onPrimary", and not the enum value.
    widget->setProperty(colorProperty, colorName(color));
    repolish(widget);
}

void PTypography::clearColor(QWidget *widget)
{
    if (!widget)
        return;
    // An invalid QVariant removes the property, so the style's own colour applies again.
    widget->setProperty(colorProperty, QVariant());
    repolish(widget);
}

QString PTypography::colorName(TextColor color)
{
    switch (color) {
    case TextColor::Primary:
        return QStringLiteral("primary");
    case TextColor::Secondary:
        return QStringLiteral("secondary");
    case TextColor::Accent:
        return QStringLiteral("accent");
    case TextColor::Error:
        return QStringLiteral("error");
    case TextColor::OnPrimary:
        return QStringLiteral("onPrimary");
    }
    // Reached only for a value outside the enumerators.
    return {};
}
