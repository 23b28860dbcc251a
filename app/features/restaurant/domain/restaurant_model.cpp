#include "app/features/restaurant/domain/restaurant_model.h"

#include "platform/errors/exceptions.h"

#include <QDebug>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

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
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

[[noreturn]] void throwTypeError(const QString &key, const QString &expected, const QJsonValue &value)
{
    throw PTypeError(QStringLiteral("restaurants.%1: expected %2, got %3").arg(key, expected, kindName(value)));
}

QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        throwTypeError(key, QStringLiteral("text"), value);
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throwTypeError(key, QStringLiteral("text or null"), value);
    return value.toString();
}

std::optional<QJsonObject> optionalObject(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isObject())
        throwTypeError(key, QStringLiteral("an object or null"), value);
    return value.toObject();
}

PUtcTimestamp requiredTime(const QJsonObject &json, const QString &key)
{
    const QString text = requiredText(json, key);
    const std::optional<PUtcTimestamp> time = PUtcTimestamp::parse(text);
    if (!time)
        throw PFormatException(QStringLiteral("restaurants.%1: invalid date format").arg(key), text);
    return *time;
}

} // namespace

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
    return RestaurantModel(requiredText(json, QStringLiteral("id")), requiredText(json, QStringLiteral("owner_id")),
                           requiredText(json, QStringLiteral("name")), optionalText(json, QStringLiteral("logo_url")),
                           optionalObject(json, QStringLiteral("settings")),
                           requiredTime(json, QStringLiteral("created_at")),
                           requiredTime(json, QStringLiteral("updated_at")));
}

QJsonObject RestaurantModel::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), m_id);
    json.insert(QStringLiteral("owner_id"), m_ownerId);
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("logo_url"), m_logoUrl ? QJsonValue(*m_logoUrl) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("settings"), m_settings ? QJsonValue(*m_settings) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("created_at"), m_createdAt.toIsoString());
    json.insert(QStringLiteral("updated_at"), m_updatedAt.toIsoString());
    return json;
}

size_t qHash(const RestaurantModel &restaurant, size_t seed) noexcept
{
    seed = qHashMulti(seed, restaurant.id(), restaurant.ownerId(), restaurant.name());
    seed = qHashMulti(seed, restaurant.logoUrl().has_value(), restaurant.logoUrl().value_or(QString()));
    seed = qHashMulti(seed, restaurant.settings().has_value());
    if (restaurant.settings())
        seed = qHash(*restaurant.settings(), seed);
    return qHashMulti(seed, restaurant.createdAt(), restaurant.updatedAt());
}

QDebug operator<<(QDebug debug, const RestaurantModel &restaurant)
{
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "RestaurantModel("
                              << QJsonDocument(restaurant.toJson()).toJson(QJsonDocument::Compact) << ')';
    return debug;
}
