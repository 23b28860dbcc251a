#include "app/features/qr_codes/domain/qr_code_design_record.h"

#include "platform/errors/exceptions.h"

#include <QDebug>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

const QString defaultRecordName = QStringLiteral("QR design");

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
    throw PTypeError(
        QStringLiteral("restaurant_qr_designs.%1: expected %2, got %3").arg(key, expected, kindName(value)));
}

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        throwTypeError(key, QStringLiteral("text"), value);
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key, const QString &where)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        throwTypeError(where, QStringLiteral("text or nothing"), value);
    return value.toString();
}

PUtcTimestamp requiredTime(const QJsonObject &json, const QString &key)
{
    const QString text = requiredText(json, key);
    const std::optional<PUtcTimestamp> time = PUtcTimestamp::parse(text);
    if (!time)
        throw PFormatException(QStringLiteral("restaurant_qr_designs.%1: invalid date format").arg(key), text);
    return *time;
}

} // namespace

PQrCodeDesignRecord::PQrCodeDesignRecord(QString id, QString restaurantId, QString name, PQrCodeDesign design,
                                         bool isDefault, PUtcTimestamp createdAt, PUtcTimestamp updatedAt)
    : m_id(std::move(id))
    , m_restaurantId(std::move(restaurantId))
    , m_name(std::move(name))
    , m_design(std::move(design))
    , m_isDefault(isDefault)
    , m_createdAt(createdAt)
    , m_updatedAt(updatedAt)
{
}

PQrCodeDesignRecord PQrCodeDesignRecord::fromJson(const QJsonObject &json)
{
    const QJsonValue designValue = json.value(QStringLiteral("design"));
    const QJsonObject designMap = designValue.isObject() ? designValue.toObject() : QJsonObject();

    const QString id = requiredText(json, QStringLiteral("id"));
    const QString restaurantId = requiredText(json, QStringLiteral("restaurant_id"));
    const std::optional<QString> rowName = optionalText(json, QStringLiteral("name"), QStringLiteral("name"));
    const QJsonValue isDefaultValue = json.value(QStringLiteral("is_default"));
    if (!isAbsent(isDefaultValue) && !isDefaultValue.isBool())
        throwTypeError(QStringLiteral("is_default"), QStringLiteral("a boolean or nothing"), isDefaultValue);
    const PUtcTimestamp createdAt = requiredTime(json, QStringLiteral("created_at"));
    const PUtcTimestamp updatedAt = requiredTime(json, QStringLiteral("updated_at"));

    const std::optional<QString> designName =
        rowName ? rowName : optionalText(designMap, QStringLiteral("name"), QStringLiteral("design.name"));
    const PQrCodeDesign design = PQrCodeDesign::fromJson(designMap).copyWith({.id = id, .name = designName});
    return PQrCodeDesignRecord(id, restaurantId, rowName.value_or(defaultRecordName), design,
                               isDefaultValue.isBool() && isDefaultValue.toBool(), createdAt, updatedAt);
}

QJsonObject PQrCodeDesignRecord::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), m_id},
                       {QStringLiteral("restaurant_id"), m_restaurantId},
                       {QStringLiteral("name"), m_name},
                       {QStringLiteral("design"), m_design.toJson(true)},
                       {QStringLiteral("is_default"), m_isDefault},
                       {QStringLiteral("created_at"), m_createdAt.toIsoString()},
                       {QStringLiteral("updated_at"), m_updatedAt.toIsoString()}};
}

size_t qHash(const PQrCodeDesignRecord &record, size_t seed) noexcept
{
    return qHashMulti(seed, record.id(), record.restaurantId(), record.name(), record.design(), record.isDefault(),
                      record.createdAt(), record.updatedAt());
}

QDebug operator<<(QDebug debug, const PQrCodeDesignRecord &record)
{
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "PQrCodeDesignRecord(" << QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact)
                              << ')';
    return debug;
}
