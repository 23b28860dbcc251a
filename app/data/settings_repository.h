#pragma once

#include "app/data/user_settings.h"
#include "app/ui/design/theme_mode.h"
#include "app/utils/parlivo_logger.h"
#include "platform/time/utc_timestamp.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PSharedPrefsDataSource;
class PSupabaseDataSource;

// Reads and writes the user's row of the backend table user_settings, and owns the two local
// preferences of the device: the interface language ("app_language") and the theme mode
// ("app_theme_mode"). It keeps no state of its own; backend failures and type errors reach the
// caller unchanged. The repository does not order concurrent writes.
class PSettingsRepository
{
public:
    using Clock = std::function<PUtcTimestamp()>;

    static constexpr const char *languageKey = "app_language";
    static constexpr const char *themeModeKey = "app_theme_mode";

    // clock: the time written as "updated_at"; the system clock when empty.
    PSettingsRepository(std::shared_ptr<PSupabaseDataSource> supabase, std::shared_ptr<PSharedPrefsDataSource> prefs,
                        ParlivoLoggerPtr logger, Clock clock = {});
    ~PSettingsRepository();

    PSettingsRepository(const PSettingsRepository &) = delete;
    PSettingsRepository &operator=(const PSettingsRepository &) = delete;

    // The user's row, or nullopt when there is none. Several rows fail with the backend client's
    // single-row error.
    QCoro::Task<std::optional<UserSettings>> getUserSettings(QString userId);

    // Writes the given columns into the user's row (creating it when there is none; other columns
    // keep their values) with "user_id" and "updated_at" = now in UTC, and returns the stored row.
    // A "user_id" among the fields replaces the given id; an "updated_at" among them is replaced by now.
    QCoro::Task<UserSettings> updateSettings(QString userId, QJsonObject fields);

    // Stores the locale tag under "app_language"; completes once it is written.
    QCoro::Task<void> setLanguage(QString localeTag);
    // The tag under "app_language", or nullopt when it was never set; a stored value that is not
    // text is a PTypeError.
    std::optional<QString> getStoredLanguage() const;

    // "light" → Light, "dark" → Dark (exact, case-sensitive), any other text or nothing → System.
    // A stored value that is not text is a PTypeError.
    ThemeMode getThemeMode() const;
    // Stores "system", "light" or "dark" under "app_theme_mode"; completes once it is written.
    QCoro::Task<void> setThemeMode(ThemeMode mode);

    // "system", "light" or "dark".
    static QString themeModeName(ThemeMode mode);

private:
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    std::shared_ptr<PSharedPrefsDataSource> m_prefs;
    ParlivoLoggerPtr m_logger;
    Clock m_clock;
};
