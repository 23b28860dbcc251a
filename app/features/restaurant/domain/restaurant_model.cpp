/*
 * Converts restaurant rows between JSON and RestaurantModel and gives the model a hash and a debug
 * form. toJson writes every field, absent optionals as null, in a shape that fromJson reads back.
 * qHash mixes the same seven fields that operator== compares, so equal models hash equally.
 */
#include "app/features/restaurant/domain/restaurant_model.h"

#include "app/utils/json_reader.h"

#include <QDebug>
#include <QHashFunctions>
#include <QJsonDocument>

RestaurantModel::RestaurantModel(QString id, QString ownerId, QString name, std::optional<QString> logoUrl,
                                 std::optional<QJsonObject> settings, PUtcTimestamp createdAt,
                                 PUtcTimestamp updatedAt)
    : m_id(std::move(id))
    , m_ownerId(std::move(ownerId))
    , m_name(std::move(name))
    , m_logoUrl(std::move(logoUrl))
    , m_settings(std::move(settings))
    , m_createdAt(createdAt)
    , m_updatedAt(updatedAt)
{
}

RestaurantModel RestaurantModel::fromJson(const QJsonObject &json)
{
    const PJsonReader row(json, QStringLiteral("restaurants"));
    // Arguments follow the constructor's order: id, owner, name, logo, settings, created, updated.
    return RestaurantModel(row.text(QStringLiteral("id")), row.text(QStringLiteral("owner_id")),
                           row.text(QStringLiteral("name")), row.optionalText(QStringLiteral("logo_url")),
                           row.optionalObject(QStringLiteral("settings")), row.timestamp(QStringLiteral("created_at")),
                           row.timestamp(QStringLiteral("updated_at")));
}

QJsonObject RestaurantModel::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), m_id);
    json.insert(QStringLiteral("owner_id"), m_ownerId);
    json.insert(QStringLiteral("name"), m_name);
    // Written as null rather than left out, so every key is present in the output.
    json.insert(QStringLiteral("logo_url"), m_logoUrl ? QJsonValue(*m_logoUrl) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("settings"), m_settings ? QJsonValue(*m_settings) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("created_at"), m_createdAt.toIsoString());
    json.insert(QStringLiteral("updated_at"), m_updatedAt.toIsoString());
    return json;
}

size_t qHash(const RestaurantModel &restaurant, size_t seed) noexcept
{
    seed = qHashMulti(seed, restaurant.id(), restaurant.ownerId(), restaurant.name());
    // Presence is mixed in as well, so an absent logo and a present empty one hash apart.
    seed = qHashMulti(seed, restaurant.logoUrl().has_value(), restaurant.logoUrl().value_or(QString()));
    seed = qHashMulti(seed, restaurant.settings().has_value());
    // Settings are hashed by content, matching their comparison by content.
    if (restaurant.settings())
        seed = qHash(*restaurant.settings(), seed);
    return qHashMulti(seed, restaurant.createdAt(), restaurant.updatedAt());
}

QDebug operator<<(QDebug debug, const RestaurantModel &restaurant)
{
    // Restores the stream's spacing and quoting on return, so nospace and noquote stay local.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "RestaurantModel("
                              << QJsonDocument(restaurant.toJson()).toJson(QJsonDocument::Compact) << ')';
    return debug;
}
