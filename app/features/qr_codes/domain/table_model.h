#pragma once

#include "platform/time/utc_timestamp.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

class QDebug;

// One table of a restaurant: a row of the backend table restaurant_tables. Its printed QR code
// carries its guest link (qrUrl), which ends in the table's random token. An immutable value.
class TableModel
{
public:
    TableModel(QString id, QString restaurantId, QString label, QString qrCodeToken, PUtcTimestamp createdAt);

    // Reads a row. "id", "restaurant_id", "label" and "qr_code_token" must be texts and
    // "created_at" an ISO-8601 text: a missing or mistyped value fails with PTypeError, a time that
    // does not read with PFormatException.
    static TableModel fromJson(const QJsonObject &json);
    // The row's five columns, the time as ISO-8601 text in UTC.
    QJsonObject toJson() const;

    // The guest link of the table: the scheme, host and port of the guest feedback base, then
    // "/feedback/" and the token as one path segment. The port is left out when it is the scheme's
    // own default (80 for http, 443 for https); the base's path, query and user are not used.
    // IPv6 hosts are bracketed and the token is percent-encoded.
    QString qrUrl(const QUrl &guestFeedbackBase) const;

    const QString &id() const { return m_id; }
    const QString &restaurantId() const { return m_restaurantId; }
    const QString &label() const { return m_label; }
    const QString &qrCodeToken() const { return m_qrCodeToken; }
    const PUtcTimestamp &createdAt() const { return m_createdAt; }

    // Over the five fields, in the order above.
    bool operator==(const TableModel &other) const = default;

private:
    QString m_id;
    QString m_restaurantId;
    QString m_label;
    QString m_qrCodeToken;
    PUtcTimestamp m_createdAt;
};

size_t qHash(const TableModel &table, size_t seed = 0) noexcept;
// For test output and logs.
QDebug operator<<(QDebug debug, const TableModel &table);
