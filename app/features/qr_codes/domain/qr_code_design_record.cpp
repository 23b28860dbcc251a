/*
 * Reads and writes one saved design row as JSON, hashes it and prints it for debugging. fromJson
 * reads the row's columns first, then the nested "design" object, and replaces that design's id
 * and name with the row's so the record and its design agree. toJson writes the same seven columns
 * back in the shape fromJson reads. qHash and the debug output cover every field that the
 * defaulted equality compares, so equal records hash equally.
 */
#include "app/features/qr_codes/domain/qr_code_design_record.h"

#include "app/features/qr_codes/domain/qr_design_json.h"
#include "app/utils/json_reader.h"
#include "platform/errors/exceptions.h"

#include <QDebug>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// Name of a record whose row has no "name"; it is not given to the design, which keeps its own
// name instead.
const QString defaultRecordName = QStringLiteral("QR design");
// The design's bounds (PQrCodeDesign::normalizedForRendering).
constexpr int maxIdLength = 128;
// Names longer than this are cut to their first 100 code points; a 120-code-point name keeps 100.
constexpr int maxNameLength = 100;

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
    // Kept as an object even when "design" is missing, because it also feeds the design-name
    // fallback below.
    const QJsonObject designMap = designValue.isObject() ? designValue.toObject() : QJsonObject();

    const PJsonReader row(json, QStringLiteral("restaurant_qr_designs"));
    const QString id = row.text(QStringLiteral("id"));
    const QString restaurantId = row.text(QStringLiteral("restaurant_id"));
    const std::optional<QString> rowName = row.optionalText(QStringLiteral("name"));
    const bool isDefault = row.optionalBool(QStringLiteral("is_default")).value_or(false);
    const PUtcTimestamp createdAt = row.timestamp(QStringLiteral("created_at"));
    const PUtcTimestamp updatedAt = row.timestamp(QStringLiteral("updated_at"));

    // The design's own bounds hold for what the row sets too: its id names the design, and a name
    // is cut (not trimmed) to the design name's length.
    if (PQrDesignJson::truncateToCodePoints(id, maxIdLength) != id)
        throw PFormatException(QStringLiteral("restaurant_qr_designs.id is longer than %1 characters").arg(maxIdLength));
    // None stays none, so "no name" is never turned into an empty one.
    const auto bounded = [](const std::optional<QString> &name) -> std::optional<QString> {
        if (!name)
            return std::nullopt;
        return PQrDesignJson::truncateToCodePoints(*name, maxNameLength);
    };
    const std::optional<QString> recordName = bounded(rowName);
    // A row name that is present wins even when empty; the design's own "name" is read only
    // without one, which is why only then can it fail.
    const std::optional<QString> designName =
        recordName
            ? recordName
            : bounded(PJsonReader(designMap, QStringLiteral("restaurant_qr_designs.design")).optionalText(QStringLiteral("name")));
    // The row's id replaces any id inside the design object.
    const PQrCodeDesign design = PQrCodeDesign::fromJson(designMap).copyWith({.id = id, .name = designName});
    // Only the record falls back to "QR design"; the design may keep its own name or none.
    return PQrCodeDesignRecord(id, restaurantId, recordName.value_or(defaultRecordName), design,
                               isDefault, createdAt, updatedAt);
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

// Combines all seven fields, the same ones operator== compares.
size_t qHash(const PQrCodeDesignRecord &record, size_t seed) noexcept
{
    return qHashMulti(seed, record.id(), record.restaurantId(), record.name(), record.design(), record.isDefault(),
                      record.createdAt(), record.updatedAt());
}

QDebug operator<<(QDebug debug, const PQrCodeDesignRecord &record)
{
    // Restores the stream's spacing and quoting after the nospace/noquote below.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "PQrCodeDesignRecord(" << QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact)
                              << ')';
    return debug;
}
