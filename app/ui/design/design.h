#pragma once

#include "app/ui/design/theme.h"
#include "app/utils/parlivo_logger.h"

#include <functional>
#include <optional>

class QWidget;

// Builds the light and the dark theme once and hands one of them to the application.
class PDesign
{
public:
    PDesign();

    // Registers the Inter font files from the resources, then builds the light and the dark theme.
    // Runs once per object; a second call throws PStateError.
    void initialize(const ParlivoLoggerPtr &logger);
    bool isInitialized() const;

    // Both throw PStateError before initialize has run.
    const PTheme &lightTheme() const;
    const PTheme &darkTheme() const;
    const PTheme &theme(bool dark) const;

    // Shows the light or the dark theme: style, palette, font and style sheet go to the application,
    // every widget is polished again and receives the palette and style change events.
    void apply(bool dark) const;

    // Whether the theme shown has dark brightness: the theme applied last; before any is applied,
    // the system's appearance.
    static bool isDarkShown(const QWidget *context = nullptr);

    // Whether the system asks for a dark appearance: the brightness of the platform's window colour
    // (taken before the first theme replaces the application palette). Tests set an override;
    // an empty function restores the detection.
    static bool systemPrefersDark();
    static void setSystemDarkOverride(std::function<bool()> override);

    // Registers the bundled Inter fonts once per process; true when the family is available.
    static bool registerFonts();

private:
    const PTheme &checked(const std::optional<PTheme> &theme) const;

    ParlivoLoggerPtr m_logger;
    std::optional<PTheme> m_light;
    std::optional<PTheme> m_dark;
};
