#pragma once

#include "app/features/qr_codes/domain/qr_code_design.h"
#include "platform/time/utc_timestamp.h"

#include <QJsonObject>
#include <QString>

class QDebug;

// A card design saved for a restaurant: one row of the backend table restaurant_qr_designs. At
// most one of a restaurant's designs is its default. An immutable value.
class PQrCodeDesignRecord
{
public:
    PQrCodeDesignRecord(QString id, QString restaurantId, QString name, PQrCodeDesign design, bool isDefault,
                        PUtcTimestamp createdAt, PUtcTimestamp updatedAt);

    // Reads a row. "id" and "restaurant_id" must be texts, "name" a text or absent ("QR design"),
    // "is_default" a boolean or absent (false), "created_at" and "updated_at" ISO-8601 texts; a
    // missing or mistyped value fails with PTypeError, a time that does not read with
    // PFormatException. The design is read from the "design" object (an empty one when it is not an
    // object) and never fails, except that without a row name a design "name" that is not text is a
    // PTypeError. The design takes the row's id, and the row's name or else the design's own; these
    // two are not normalised again, but kept within the design's bounds: a name is cut (not
    // trimmed) to 100 code points, and an id longer than 128 fails with PFormatException.
    static PQrCodeDesignRecord fromJson(const QJsonObject &json);
    // The row's seven columns; the design with its id, the times as ISO-8601 texts.
    QJsonObject toJson() const;

    const QString &id() const { return m_id; }
    const QString &restaurantId() const { return m_restaurantId; }
    const QString &name() const { return m_name; }
    const PQrCodeDesign &design() const { return m_design; }
    bool isDefault() const { return m_isDefault; }
    const PUtcTimestamp &createdAt() const { return m_createdAt; }
    const PUtcTimestamp &updatedAt() const { return m_updatedAt; }

    bool operator==(const PQrCodeDesignRecord &other) const = default;

private:
    QString m_id;
    QString m_restaurantId;
    QString m_name;
    PQrCodeDesign m_design;
    bool m_isDefault = false;
    PUtcTimestamp m_createdAt;
    PUtcTimestamp m_updatedAt;
};

size_t qHash(const PQrCodeDesignRecord &record, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const PQrCodeDesignRecord &record);
