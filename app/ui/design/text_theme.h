#pragma once

#include "app/ui/design/text_style.h"

#include <QString>

#include <array>
#include <optional>

// The fifteen styles of the type scale.
class PTextTheme
{
public:
    enum class Style {
        DisplayLarge,
        DisplayMedium,
        DisplaySmall,
        HeadlineLarge,
        HeadlineMedium,
        HeadlineSmall,
        TitleLarge,
        TitleMedium,
        TitleSmall,
        BodyLarge,
        BodyMedium,
        BodySmall,
        LabelLarge,
        LabelMedium,
        LabelSmall,
    };
    static constexpr int styleCount = 15;

    PTextTheme() = default;

    const PTextStyle &style(Style style) const;
    void setStyle(Style style, const PTextStyle &value);

    // All styles in the order of the scale.
    static std::array<Style, styleCount> styles();
    // The style's name in lower camel case ("displayLarge", "bodyMedium" …).
    static QString name(Style style);
    static std::optional<Style> fromName(const QString &name);

    bool operator==(const PTextTheme &other) const = default;

private:
    std::array<PTextStyle, styleCount> m_styles{};
};
