#pragma once

#include "platform/time/utc_timestamp.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Everything a user sets, apart from the interface language of the device and the theme mode: one
// row of the backend table user_settings, keyed by the user's id. An immutable value; the with…
// functions return a modified copy.
class UserSettings
{
public:
    static constexpr int defaultCriticalRatingThreshold = 2;

    // A row with the defaults of every optional column.
    UserSettings(QString userId, PUtcTimestamp updatedAt);

    // Reads a row. Absent or null optional columns take their defaults; the weekday, the time of day
    // and the zone are normalised as the weekly summary schedule reads them; the threshold is any
    // number truncated toward zero. A value of the wrong type, or a missing "user_id" or
    // "updated_at", fails with PTypeError; an "updated_at" that is not ISO-8601 with PFormatException.
    static UserSettings fromJson(const QJsonObject &json);
    // The row's 11 columns: minutes and threshold as integers, "updated_at" as ISO-8601 text in UTC
    // with its offset, "selected_restaurant_id" null when there is none.
    QJsonObject toJson() const;

    const QString &userId() const { return m_userId; }
    const QString &language() const { return m_language; }
    bool newsletterSubscribed() const { return m_newsletterSubscribed; }
    bool emailWeeklySummary() const { return m_emailWeeklySummary; }
    bool emailCriticalAlerts() const { return m_emailCriticalAlerts; }
    const QString &weeklySummaryWeekday() const { return m_weeklySummaryWeekday; }
    int weeklySummaryTimeMinutes() const { return m_weeklySummaryTimeMinutes; }
    // Trimmed; empty or "Etc/UTC" while the user has not chosen a zone.
    const QString &timezone() const { return m_timezone; }
    int criticalRatingThreshold() const { return m_criticalRatingThreshold; }
    const std::optional<QString> &selectedRestaurantId() const { return m_selectedRestaurantId; }
    const PUtcTimestamp &updatedAt() const { return m_updatedAt; }

    // Copies with one field changed, taken as given (no normalisation).
    [[nodiscard]] UserSettings withUserId(QString userId) const;
    [[nodiscard]] UserSettings withLanguage(QString language) const;
    [[nodiscard]] UserSettings withNewsletterSubscribed(bool subscribed) const;
    [[nodiscard]] UserSettings withEmailWeeklySummary(bool enabled) const;
    [[nodiscard]] UserSettings withEmailCriticalAlerts(bool enabled) const;
    [[nodiscard]] UserSettings withWeeklySummaryWeekday(QString weekday) const;
    [[nodiscard]] UserSettings withWeeklySummaryTimeMinutes(int minutes) const;
    [[nodiscard]] UserSettings withTimezone(QString timezone) const;
    [[nodiscard]] UserSettings withCriticalRatingThreshold(int threshold) const;
    // nullopt clears the selection.
    [[nodiscard]] UserSettings withSelectedRestaurantId(std::optional<QString> restaurantId) const;
    [[nodiscard]] UserSettings withUpdatedAt(PUtcTimestamp updatedAt) const;

    bool operator==(const UserSettings &other) const = default;

private:
    // A copy with one field set to `value`.
    template<typename Field>
    UserSettings with(Field UserSettings::*field, Field value) const;

    QString m_userId;
    QString m_language;
    bool m_newsletterSubscribed = false;
    bool m_emailWeeklySummary = true;
    bool m_emailCriticalAlerts = true;
    QString m_weeklySummaryWeekday;
    int m_weeklySummaryTimeMinutes;
    QString m_timezone;
    int m_criticalRatingThreshold = defaultCriticalRatingThreshold;
    std::optional<QString> m_selectedRestaurantId;
    PUtcTimestamp m_updatedAt;
};

// For test output and logs.
QDebug operator<<(QDebug debug, const UserSettings &settings);
