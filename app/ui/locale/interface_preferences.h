#pragma once

#include "app/ui/design/theme_mode.h"
#include "platform/state/state.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class PSharedPrefsDataSource;

// The two preferences of the interface that the device keeps, so they hold before anyone signs in:
// the language ("app_language", a locale tag) and the theme mode ("app_theme_mode": "system",
// "light" or "dark"). Writes complete once stored; their failures reach the caller.
class PInterfacePreferences
{
public:
    static constexpr const char *languageKey = "app_language";
    static constexpr const char *themeModeKey = "app_theme_mode";

    explicit PInterfacePreferences(std::shared_ptr<PSharedPrefsDataSource> prefs);

    // The stored tag, or none when it was never set; a stored value that is not text is a PTypeError.
    std::optional<QString> language() const;
    QCoro::Task<void> setLanguage(QString localeTag);

    // "light" → Light, "dark" → Dark (exact, case-sensitive), any other text or nothing → System; a
    // stored value that is not text is a PTypeError.
    ThemeMode themeMode() const;
    QCoro::Task<void> setThemeMode(ThemeMode mode);

    // "system", "light" or "dark".
    static QString themeModeName(ThemeMode mode);

private:
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
};

// Over sharedPrefsDataSourceProvider.
extern const Provider<std::shared_ptr<PInterfacePreferences>> interfacePreferencesProvider;
