/*
 * Maps one user_settings row to and from an immutable value. The constructor sets every optional
 * column to its default, and fromJson overwrites each one from the row through PJsonReader,
 * normalising the weekly-summary fields. toJson writes all the fields back out. The with… setters
 * all go through one member-pointer template that copies the object and replaces one field.
 */
#include "app/data/user_settings.h"

#include "app/utils/weekly_summary_schedule.h"
#include "app/ui/locale/localization.h"
#include "app/utils/json_reader.h"

#include <QDebug>
#include <QJsonDocument>

namespace {

// The language a row gets when the column is absent or null.
const QString defaultLanguage = PLocalization::defaultLocaleTag.toString();

} // namespace

// m_weeklySummaryTimeMinutes has no in-class default, so this constructor is where it gets one;
// fromJson also starts from this state.
UserSettings::UserSettings(QString userId, PUtcTimestamp updatedAt)
    : m_userId(std::move(userId))
    , m_language(defaultLanguage)
    , m_weeklySummaryWeekday(QString::fromLatin1(defaultWeeklySummaryWeekday))
    , m_weeklySummaryTimeMinutes(defaultWeeklySummaryTimeMinutes)
    , m_updatedAt(updatedAt)
{
}

UserSettings UserSettings::fromJson(const QJsonObject &json)
{
    const PJsonReader row(json, QStringLiteral("user_settings"));
    const QString userId = row.text(QStringLiteral("user_id"));
    // user_id and updated_at are read with the required accessors, so a row without them throws
    // before any optional column is looked at.
    UserSettings settings(userId, row.timestamp(QStringLiteral("updated_at")));
    settings.m_language = row.optionalText(QStringLiteral("language")).value_or(defaultLanguage);
    // These fallbacks match the in-class defaults (false, true, true), so a row missing a column
    // reads the same as a freshly constructed value.
    settings.m_newsletterSubscribed = row.optionalBool(QStringLiteral("newsletter_subscribed")).value_or(false);
    settings.m_emailWeeklySummary = row.optionalBool(QStringLiteral("email_weekly_summary")).value_or(true);
    settings.m_emailCriticalAlerts = row.optionalBool(QStringLiteral("email_critical_alerts")).value_or(true);
    // An absent weekday reaches the normaliser as an empty string, and the normaliser decides what
    // that becomes.
    settings.m_weeklySummaryWeekday =
        normalizeWeeklySummaryWeekday(row.optionalText(QStringLiteral("weekly_summary_weekday")).value_or(QString()));
    settings.m_weeklySummaryTimeMinutes =
        normalizeWeeklySummaryTimeMinutes(json.value(QStringLiteral("weekly_summary_time_minutes")));
    settings.m_timezone = row.optionalText(QStringLiteral("timezone")).value_or(QString()).trimmed();
    // A fractional threshold is truncated toward zero (2.9 gives 2), and a number outside the int
    // range is clamped rather than rejected.
    settings.m_criticalRatingThreshold =
        row.optionalTruncatedInt(QStringLiteral("critical_rating_threshold"), PJsonReader::OutOfRange::clamp)
            .value_or(defaultCriticalRatingThreshold);
    // Absent or null yields nullopt, which toJson writes back as JSON null.
    settings.m_selectedRestaurantId = row.optionalText(QStringLiteral("selected_restaurant_id"));
    return settings;
}

QJsonObject UserSettings::toJson() const
{
    // No normalisation happens here, so values set through the with… functions are written exactly
    // as given.
    return QJsonObject{
        {QStringLiteral("user_id"), m_userId},
        {QStringLiteral("language"), m_language},
        {QStringLiteral("newsletter_subscribed"), m_newsletterSubscribed},
        {QStringLiteral("email_weekly_summary"), m_emailWeeklySummary},
        {QStringLiteral("email_critical_alerts"), m_emailCriticalAlerts},
        {QStringLiteral("weekly_summary_weekday"), m_weeklySummaryWeekday},
        {QStringLiteral("weekly_summary_time_minutes"), m_weeklySummaryTimeMinutes},
        {QStringLiteral("timezone"), m_timezone},
        {QStringLiteral("critical_rating_threshold"), m_criticalRatingThreshold},
        {QStringLiteral("selected_restaurant_id"),
         m_selectedRestaurantId ? QJsonValue(*m_selectedRestaurantId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("updated_at"), m_updatedAt.toIsoString(PUtcTimestamp::ZoneStyle::Offset)},
    };
}

// The copy is taken first and then one field is assigned through the member pointer, so the
// original stays unchanged.
template<typename Field>
UserSettings UserSettings::with(Field UserSettings::*field, Field value) const
{
    UserSettings copy = *this;
    copy.*field = std::move(value);
    return copy;
}

UserSettings UserSettings::withUserId(QString userId) const
{
    return with(&UserSettings::m_userId, std::move(userId));
}

UserSettings UserSettings::withLanguage(QString language) const
{
    return with(&UserSettings::m_language, std::move(language));
}

UserSettings UserSettings::withNewsletterSubscribed(bool subscribed) const
{
    return with(&UserSettings::m_newsletterSubscribed, std::move(subscribed));
}

UserSettings UserSettings::withEmailWeeklySummary(bool enabled) const
{
    return with(&UserSettings::m_emailWeeklySummary, std::move(enabled));
}

UserSettings UserSettings::withEmailCriticalAlerts(bool enabled) const
{
    return with(&UserSettings::m_emailCriticalAlerts, std::move(enabled));
}

UserSettings UserSettings::withWeeklySummaryWeekday(QString weekday) const
{
    return with(&UserSettings::m_weeklySummaryWeekday, std::move(weekday));
}

UserSettings UserSettings::withWeeklySummaryTimeMinutes(int minutes) const
{
    return with(&UserSettings::m_weeklySummaryTimeMinutes, std::move(minutes));
}

UserSettings UserSettings::withTimezone(QString timezone) const
{
    return with(&UserSettings::m_timezone, std::move(timezone));
}

UserSettings UserSettings::withCriticalRatingThreshold(int threshold) const
{
    return with(&UserSettings::m_criticalRatingThreshold, std::move(threshold));
}

UserSettings UserSettings::withSelectedRestaurantId(std::optional<QString> restaurantId) const
{
    return with(&UserSettings::m_selectedRestaurantId, std::move(restaurantId));
}

UserSettings UserSettings::withUpdatedAt(PUtcTimestamp updatedAt) const
{
    return with(&UserSettings::m_updatedAt, std::move(updatedAt));
}

QDebug operator<<(QDebug debug, const UserSettings &settings)
{
    QDebugStateSaver saver(debug);
    // The saver restores the stream's spacing and quoting once the compact JSON has been written.
    debug.nospace().noquote() << "UserSettings(" << QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact)
                              << ')';
    return debug;
}
