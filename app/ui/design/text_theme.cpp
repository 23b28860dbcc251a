/*
 * Keeps one PTextStyle per Style in a fixed array indexed by the enum's underlying value, and maps
 * each Style to and from a camel-case name. styles lists the enumerators in scale order and
 * fromName searches that list. The name table and the list must therefore stay in step for a name
 * to round-trip.
 */
#include "app/ui/design/text_theme.h"

namespace {

int indexOf(PTextTheme::Style style)
{
    return static_cast<int>(style);
}

} // namespace

const PTextStyle &PTextTheme::style(Style style) const
{
    return m_styles[indexOf(style)];
}

void PTextTheme::setStyle(Style style, const PTextStyle &value)
{
    m_styles[indexOf(style)] = value;
}

std::array<PTextTheme::Style, PTextTheme::styleCount> PTextTheme::styles()
{
    return {Style::DisplayLarge, Style::DisplayMedium, Style::DisplaySmall, Style::HeadlineLarge,
            Style::HeadlineMedium, Style::HeadlineSmall, Style::TitleLarge, Style::TitleMedium,
            Style::TitleSmall, Style::BodyLarge, Style::BodyMedium, Style::BodySmall,
            Style::LabelLarge, Style::LabelMedium, Style::LabelSmall};
}

QString PTextTheme::name(Style style)
{
    switch (style) {
    case Style::DisplayLarge:
        return QStringLiteral("displayLarge");
    case Style::DisplayMedium:
        return QStringLiteral("displayMedium");
    case Style::DisplaySmall:
        return QStringLiteral("displaySmall");
    case Style::HeadlineLarge:
        return QStringLiteral("headlineLarge");
    case Style::HeadlineMedium:
        return QStringLiteral("headlineMedium");
    case Style::HeadlineSmall:
        return QStringLiteral("headlineSmall");
    case Style::TitleLarge:
        return QStringLiteral("titleLarge");
    case Style::TitleMedium:
        return QStringLiteral("titleMedium");
    case Style::TitleSmall:
        return QStringLiteral("titleSmall");
    case Style::BodyLarge:
        return QStringLiteral("bodyLarge");
    case Style::BodyMedium:
        return QStringLiteral("bodyMedium");
    case Style::BodySmall:
        return QStringLiteral("bodySmall");
    case Style::LabelLarge:
        return QStringLiteral("labelLarge");
    case Style::LabelMedium:
        return QStringLiteral("labelMedium");
    case Style::LabelSmall:
        return QStringLiteral("labelSmall");
    }
    // Reached only for a value outside the enumerators; it yields an empty string, which no listed
    // style's name equals, so fromName never returns a style for it.
    return {};
}

std::optional<PTextTheme::Style> PTextTheme::fromName(const QString &name)
{
    // A linear scan over the listed styles with a case-sensitive comparison: "bodyMedium" gives
    // Style::BodyMedium, while "BodyMedium" or an empty string finds no match and gives
    // std::nullopt.
    for (Style style : styles()) {
        if (PTextTheme::name(style) == name)
            return style;
    }
    return std::nullopt;
}
