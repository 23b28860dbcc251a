/*
 * Converts a settings row between JSON and UserSettings. fromJson requires a text user_id and a
 * parseable updated_at. It reads every other column through helpers that use a default when the
 * key is absent or null, and that throw PTypeError, naming the key and the kind found, when the
 * kind is wrong. toJson writes every column back under the same keys. Each with… method returns a
 * changed copy through one member-pointer template and leaves the original unchanged.
 */
#include "app/features/settings/domain/user_settings.h"

#include "app/features/settings/domain/weekly_summary_schedule.h"
#include "app/ui/locale/localization.h"
#include "platform/errors/exceptions.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// Built once at static initialisation; it serves as the constructor's language and as the fallback
// when a row has no language.
const QString defaultLanguage = PLocalization::defaultLocaleTag.toString();

QString kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    // Undefined is what QJsonObject::value returns for an absent key, so a missing key is reported
    // as "nothing" rather than "null".
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

[[noreturn]] void throwTypeError(const QString &key, const QString &expected, const QJsonValue &value)
{
    throw PTypeError(QStringLiteral("user_settings.%1: expected %2, got %3").arg(key, expected, kindName(value)));
}

// Null and absent are treated alike, so a column sent as null falls back to its default just like
// an omitted one.
bool isMissing(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

// Unlike the optional readers, a null or absent value fails here too, for example
// "user_settings.user_id: expected text, got nothing".
QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        throwTypeError(key, QStringLiteral("text"), value);
    return value.toString();
}

// The key's value, nothing when it is missing; a value that is not of the kind `isKind` accepts
// fails with PTypeError naming `expected`.
std::optional<QJsonValue> optionalValue(const QJsonObject &json, const QString &key, bool (QJsonValue::*isKind)() const,
                                        const QString &expected)
{
    const QJsonValue value = json.value(key);
    if (isMissing(value))
        return std::nullopt;
    // Calls the predicate through the member pointer, for example &QJsonValue::isBool, so this one
    // helper checks every kind.
    if (!(value.*isKind)())
        throwTypeError(key, expected, value);
    return value;
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const std::optional<QJsonValue> value = optionalValue(json, key, &QJsonValue::isString, QStringLiteral("text"));
    if (!value)
        return std::nullopt;
    return value->toString();
}

bool optionalBool(const QJsonObject &json, const QString &key, bool fallback)
{
    const std::optional<QJsonValue> value = optionalValue(json, key, &QJsonValue::isBool, QStringLiteral("a boolean"));
    return value ? value->toBool() : fallback;
}

// Any number truncated toward zero; a value beyond the int range saturates.
int optionalTruncatedInt(const QJsonObject &json, const QString &key, int fallback)
{
    const std::optional<QJsonValue> found = optionalValue(json, key, &QJsonValue::isDouble, QStringLiteral("a number"));
    if (!found)
        return fallback;
    const QJsonValue &value = *found;
    // Truncation happens before the range checks: 3.9 gives 3 and -3.9 gives -3, while 1e10 gives
    // INT_MAX and -1e10 gives INT_MIN.
    const double number = std::trunc(value.toDouble());
    // Infinity or NaN has no int to saturate to, so it fails instead.
    if (!std::isfinite(number))
        throwTypeError(key, QStringLiteral("a finite number"), value);
    if (number <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (number >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(number);
}

} // namespace

// Sets only the id, the timestamp, the language and the weekly summary weekday and time; fromJson
// overwrites the other columns it reads right after.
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
    // The two required fields are checked first and in this order, so a row missing both reports
    // user_id.
    const QString userId = requiredText(json, QStringLiteral("user_id"));
    const QString updatedAtText = requiredText(json, QStringLiteral("updated_at"));
    const std::optional<PUtcTimestamp> updatedAt = PUtcTimestamp::parse(updatedAtText);
    // A text updated_at that does not parse fails with PFormatException carrying that text, not
    // with PTypeError.
    if (!updatedAt)
        throw PFormatException(QStringLiteral("Invalid date format"), updatedAtText);

    UserSettings settings(userId, *updatedAt);
    settings.m_language = optionalText(json, QStringLiteral("language")).value_or(defaultLanguage);
    settings.m_newsletterSubscribed = optionalBool(json, QStringLiteral("newsletter_subscribed"), false);
    settings.m_emailWeeklySummary = optionalBool(json, QStringLiteral("email_weekly_summary"), true);
    settings.m_emailCriticalAlerts = optionalBool(json, QStringLiteral("email_critical_alerts"), true);
    // An absent or null weekday is passed on as an empty string for normalizeWeeklySummaryWeekday
    // to settle.
    settings.m_weeklySummaryWeekday =
        normalizeWeeklySummaryWeekday(optionalText(json, QStringLiteral("weekly_summary_weekday")).value_or(QString()));
    // The raw value goes to normalizeWeeklySummaryTimeMinutes whatever its kind, so this function
    // raises no PTypeError for this column.
    settings.m_weeklySummaryTimeMinutes =
        normalizeWeeklySummaryTimeMinutes(json.value(QStringLiteral("weekly_summary_time_minutes")));
    // Absent, null and whitespace-only zones all end up as an empty string.
    settings.m_timezone = optionalText(json, QStringLiteral("timezone")).value_or(QString()).trimmed();
    settings.m_criticalRatingThreshold =
        optionalTruncatedInt(json, QStringLiteral("critical_rating_threshold"), defaultCriticalRatingThreshold);
    // Stays an empty optional when absent or null, unlike the text columns above, which fall back
    // to a value.
    settings.m_selectedRestaurantId = optionalText(json, QStringLiteral("selected_restaurant_id"));
    return settings;
}

QJsonObject UserSettings::toJson() const
{
    // Writes every column, including user_id and updated_at, so the result is the full row, not a
    // patch.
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

template<typename Field>
UserSettings UserSettings::with(Field UserSettings::*field, Field value) const
{
    // Each withX call leaves *this untouched and returns this copy with one member replaced.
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
    // The saver restores the stream's spacing and quoting when this call returns, so nospace and
    // noquote do not leak to later output.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "UserSettings(" << QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact)
                              << ')';
    return debug;
}
