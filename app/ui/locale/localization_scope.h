#pragma once

#include "app/ui/locale/locale.h"
#include "app/ui/locale/localization.h"

#include <optional>

// The localization that the application provides to every screen: one for the whole process, as
// the interface has one language at a time. The locale notifier (through the application root)
// sets it whenever the chosen locale changes; screens reach it with PLocalization::of.
//
// Use from the GUI thread only.
class PLocalizationScope
{
public:
    // The localization in scope; nothing before a locale has been set (PLocalization::of then
    // gives en-US).
    static std::optional<PLocalization> current();

    // Makes the delegate's localization of `locale` (resolved to a supported locale) current and
    // QLocale's default, so that numbers and dates follow the interface language, and loads Qt's own
    // translations of that language (standard buttons, file and print dialogs). When the
    // language in effect changes (the one of `of` before the call), every top-level widget gets
    // QEvent::LanguageChange, which QWidget passes down to all its children, so every open
    // screen renders its texts again. Returns the resolved locale.
    static PLocale setLocale(const PLocale &locale);

    // Removes the localization in scope and Qt's translations; QLocale's default is left as it is.
    // For tests.
    static void clear();

    // Sends QEvent::LanguageChange once to every widget, through the windows without a parent
    // (nothing without a QApplication).
    static void retranslateTopLevelWidgets();
};
