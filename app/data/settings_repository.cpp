/*
 * Keeps the user's backend settings row and two device preferences. The row is read with
 * maybeSingle and written with an upsert keyed on user_id. The language and the theme mode go
 * through the shared-preferences data source, whose reads are synchronous from its in-memory copy
 * and whose writes are coroutines that wait for the store. Each step logs at debug level, and the
 * injected clock supplies the updated_at stamp.
 */
#include "app/data/settings_repository.h"

#include "app/data/shared_prefs_data_source.h"
#include "app/data/supabase_data_source.h"
#include "platform/backend/backend_client.h"

#include <QJsonDocument>

namespace {

const QString table = QStringLiteral("user_settings");

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString orNull(const std::optional<QString> &value)
{
    // Absent preferences are logged as "null", so they differ from an empty stored text.
    return value ? *value : QStringLiteral("null");
}

} // namespace

PSettingsRepository::PSettingsRepository(std::shared_ptr<PSupabaseDataSource> supabase,
                                         std::shared_ptr<PSharedPrefsDataSource> prefs, ParlivoLoggerPtr logger,
                                         Clock clock)
    : m_supabase(std::move(supabase))
    , m_prefs(std::move(prefs))
    , m_logger(std::move(logger))
    , m_clock(clock ? std::move(clock) : Clock(&PUtcTimestamp::now))
{
}

PSettingsRepository::~PSettingsRepository() = default;

// The coroutines copy what they need before the first suspension, so they do not touch the
// repository after it.

QCoro::Task<std::optional<UserSettings>> PSettingsRepository::getUserSettings(QString userId)
{
    const ParlivoLoggerPtr logger = m_logger;
    logger->d(QStringLiteral("PSettingsRepository.getUserSettings: userId=") + userId);
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    const std::optional<QJsonObject> row =
        co_await client->from(table).select().eq(QStringLiteral("user_id"), userId).maybeSingle();
    std::optional<UserSettings> settings;
    if (row)
        settings = UserSettings::fromJson(*row);
    logger->d(QStringLiteral("PSettingsRepository.getUserSettings: done userId=%1 found=%2")
                  .arg(userId, ParlivoLogger::boolText(settings.has_value())));
    co_return settings;
}

QCoro::Task<UserSettings> PSettingsRepository::updateSettings(QString userId, QJsonObject fields)
{
    const ParlivoLoggerPtr logger = m_logger;
    logger->d(QStringLiteral("PSettingsRepository.updateSettings: userId=%1 fields=%2").arg(userId, compact(fields)));

    // user_id goes in first and the loop can overwrite it: fields {"user_id":"b"} with userId "a"
    // write the row of "b".
    QJsonObject body{{QStringLiteral("user_id"), userId}};
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        body.insert(it.key(), it.value());
    // In UTC with its offset: a time without a zone would be stored shifted by the device's offset.
    body.insert(QStringLiteral("updated_at"), m_clock().toIsoString(PUtcTimestamp::ZoneStyle::Offset));

    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    PQueryBuilder::UpsertOptions upsert;
    // A conflict on user_id turns the insert into an update of that row, so only the columns in
    // body change; select().single() then returns the stored row.
    upsert.onConflict = QStringLiteral("user_id");
    const QJsonObject row = co_await client->from(table).upsert(body, upsert).select().single();
    UserSettings settings = UserSettings::fromJson(row);
    logger->d(QStringLiteral("PSettingsRepository.updateSettings: done userId=") + userId);
    co_return settings;
}

QCoro::Task<void> PSettingsRepository::setLanguage(QString localeTag)
{
    const ParlivoLoggerPtr logger = m_logger;
    logger->d(QStringLiteral("PSettingsRepository.setLanguage: ") + localeTag);
    const std::shared_ptr<PSharedPrefsDataSource> prefs = m_prefs;
    co_await prefs->setString(QString::fromLatin1(languageKey), localeTag);
    logger->d(QStringLiteral("PSettingsRepository.setLanguage: done ") + localeTag);
}

std::optional<QString> PSettingsRepository::getStoredLanguage() const
{
    // getString reads memory only, and it throws PStateError when the data source was never
    // initialized.
    const std::optional<QString> tag = m_prefs->getString(QString::fromLatin1(languageKey));
    m_logger->d(QStringLiteral("PSettingsRepository.getStoredLanguage: ") + orNull(tag));
    return tag;
}

ThemeMode PSettingsRepository::getThemeMode() const
{
    const std::optional<QString> stored = m_prefs->getString(QString::fromLatin1(themeModeKey));
    m_logger->d(QStringLiteral("PSettingsRepository.getThemeMode: ") + orNull(stored));
    // An empty optional compared with the literal is false, so nothing stored falls through to
    // System.
    if (stored == QLatin1String("light"))
        return ThemeMode::Light;
    if (stored == QLatin1String("dark"))
        return ThemeMode::Dark;
    // Example: both "Dark" and "system" read back as System.
    return ThemeMode::System;
}

QCoro::Task<void> PSettingsRepository::setThemeMode(ThemeMode mode)
{
    const ParlivoLoggerPtr logger = m_logger;
    const QString name = themeModeName(mode);
    logger->d(QStringLiteral("PSettingsRepository.setThemeMode: ") + name);
    const std::shared_ptr<PSharedPrefsDataSource> prefs = m_prefs;
    // A theme stored here is always one of the three texts that getThemeMode reads back; "system"
    // reaches System through the final return.
    co_await prefs->setString(QString::fromLatin1(themeModeKey), name);
    logger->d(QStringLiteral("PSettingsRepository.setThemeMode: done ") + name);
}

QString PSettingsRepository::themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    // System leaves the switch, so the one return below also covers any enum value outside the
    // three cases.
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}
