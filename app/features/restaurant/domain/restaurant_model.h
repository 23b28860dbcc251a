#pragma once

#include "platform/time/utc_timestamp.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class QDebug;

// One restaurant: a row of the backend table restaurants. Everything else the owner sees (tables,
// QR designs, feedback, statistics, summaries) belongs to one restaurant id. An immutable value.
class RestaurantModel
{
public:
    RestaurantModel(QString id, QString ownerId, QString name, std::optional<QString> logoUrl,
                    std::optional<QJsonObject> settings, PUtcTimestamp createdAt, PUtcTimestamp updatedAt);

    // Reads a row. "id", "owner_id" and "name" must be texts; "logo_url" is a text or null and
    // "settings" an object or null (either may be left out); "created_at" and "updated_at" must be
    // ISO-8601 texts. A missing or mistyped required key fails with PTypeError, a time that is not
    // ISO-8601 with PFormatException; nothing is defaulted.
    static RestaurantModel fromJson(const QJsonObject &json);
    // The row's seven columns; the times as ISO-8601 texts in UTC, absent optional values as null.
    QJsonObject toJson() const;

    const QString &id() const { return m_id; }
    const QString &ownerId() const { return m_ownerId; }
    const QString &name() const { return m_name; }
    const std::optional<QString> &logoUrl() const { return m_logoUrl; }
    // The row's free-form settings object; carried and compared, never interpreted here.
    const std::optional<QJsonObject> &settings() const { return m_settings; }
    const PUtcTimestamp &createdAt() const { return m_createdAt; }
    const PUtcTimestamp &updatedAt() const { return m_updatedAt; }

    // Over all seven fields; the settings object by content.
    bool operator==(const RestaurantModel &other) const = default;

private:
    QString m_id;
    QString m_ownerId;
    QString m_name;
    std::optional<QString> m_logoUrl;
    std::optional<QJsonObject> m_settings;
    PUtcTimestamp m_createdAt;
    PUtcTimestamp m_updatedAt;
};

size_t qHash(const RestaurantModel &restaurant, size_t seed = 0) noexcept;
// For test output and logs.
QDebug operator<<(QDebug debug, const RestaurantModel &restaurant);
