/*
 * Keeps the interface language and theme mode as strings in the shared preferences data source.
 * The provider builds one instance over sharedPrefsDataSourceProvider. Theme modes convert to and
 * from their stored text through a table of three entries.
 */
#include "app/ui/locale/interface_preferences.h"

#include "app/data/shared_prefs_data_source.h"
#include "app/providers/core_providers.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The stored name of each mode.
constexpr std::array<std::pair<ThemeMode, const char *>, 3> themeModeNames{{
    {ThemeMode::System, "system"},
    {ThemeMode::Light, "light"},
    {ThemeMode::Dark, "dark"},
}};

} // namespace

const Provider<std::shared_ptr<PInterfacePreferences>> interfacePreferencesProvider{
    QStringLiteral("interfacePreferencesProvider"),
    [](Ref &ref) { return std::make_shared<PInterfacePreferences>(ref.watch(sharedPrefsDataSourceProvider)); }};

PInterfacePreferences::PInterfacePreferences(std::shared_ptr<PSharedPrefsDataSource> prefs)
    : m_prefs(std::move(prefs))
{
}

std::optional<QString> PInterfacePreferences::language() const
{
    return m_prefs->getString(QString::fromLatin1(languageKey));
}

QCoro::Task<void> PInterfacePreferences::setLanguage(QString localeTag)
{
    // The data source's task is returned as is, so a write failure surfaces only when the caller
    // awaits it.
    return m_prefs->setString(QString::fromLatin1(languageKey), std::move(localeTag));
}

ThemeMode PInterfacePreferences::themeMode() const
{
    // A missing value becomes an empty string, which matches no entry.
    const QString stored = m_prefs->getString(QString::fromLatin1(themeModeKey)).value_or(QString());
    const auto found = std::find_if(themeModeNames.begin(), themeModeNames.end(),
                                    [&stored](const auto &entry) { return stored == QLatin1String(entry.second); });
    // The comparison is exact, so "Dark" or "" falls back to System.
    return found == themeModeNames.end() ? ThemeMode::System : found->first;
}

QCoro::Task<void> PInterfacePreferences::setThemeMode(ThemeMode mode)
{
    return m_prefs->setString(QString::fromLatin1(themeModeKey), themeModeName(mode));
}

QString PInterfacePreferences::themeModeName(ThemeMode mode)
{
    const auto found = std::find_if(themeModeNames.begin(), themeModeNames.end(),
                                    [mode](const auto &entry) { return entry.first == mode; });
    // The lookup is by enum value, and the table has an entry for each of System, Light and Dark.
    return QString::fromLatin1(found->second);
}
