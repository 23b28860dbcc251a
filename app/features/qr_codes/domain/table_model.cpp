/*
 * Converts a restaurant_tables row between JSON and an immutable TableModel value, and derives the
 * table's guest link. fromJson reads each column through helpers that throw a typed error naming
 * the column. toJson writes the same five keys back, with the time as ISO text. qrUrl rebuilds a
 * URL from only the scheme, host and port of a base, and qHash and operator<< cover all five
 * fields.
 */
#include "app/features/qr_codes/domain/table_model.h"

#include "platform/errors/exceptions.h"

#include <QDebug>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

QString kindName(const QJsonValue &value)
{
    // Gives the type names used in PTypeError messages. A missing key reads as Undefined and is
    // reported as "nothing".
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

QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    // A missing key and a non-string value both end here, for example "restaurant_tables.label:
    // expected text, got number".
    if (!value.isString())
        throw PTypeError(QStringLiteral("restaurant_tables.%1: expected text, got %2").arg(key, kindName(value)));
    return value.toString();
}

PUtcTimestamp requiredTime(const QJsonObject &json, const QString &key)
{
    const QString text = requiredText(json, key);
    // Text that is present but is not a time fails separately, with PFormatException carrying the
    // offending text.
    const std::optional<PUtcTimestamp> time = PUtcTimestamp::parse(text);
    if (!time)
        throw PFormatException(QStringLiteral("restaurant_tables.%1: invalid date format").arg(key), text);
    return *time;
}

// The port a scheme uses when none is written.
int defaultPort(const QString &scheme)
{
    if (scheme == QStringLiteral("http"))
        return 80;
    if (scheme == QStringLiteral("https"))
        return 443;
    // -1 is what QUrl::port() returns when no port is set, so for any other scheme a real port is
    // never treated as the default.
    return -1;
}

} // namespace

TableModel::TableModel(QString id, QString restaurantId, QString label, QString qrCodeToken, PUtcTimestamp createdAt)
    : m_id(std::move(id))
    , m_restaurantId(std::move(restaurantId))
    , m_label(std::move(label))
    , m_qrCodeToken(std::move(qrCodeToken))
    , m_createdAt(createdAt)
{
}

TableModel TableModel::fromJson(const QJsonObject &json)
{
    // The order in which C++ evaluates arguments is unspecified. When several columns are bad,
    // which error is thrown is not fixed.
    return TableModel(requiredText(json, QStringLiteral("id")), requiredText(json, QStringLiteral("restaurant_id")),
                      requiredText(json, QStringLiteral("label")), requiredText(json, QStringLiteral("qr_code_token")),
                      requiredTime(json, QStringLiteral("created_at")));
}

QJsonObject TableModel::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), m_id},
                       {QStringLiteral("restaurant_id"), m_restaurantId},
                       {QStringLiteral("label"), m_label},
                       {QStringLiteral("qr_code_token"), m_qrCodeToken},
                       {QStringLiteral("created_at"), m_createdAt.toIsoString()}};
}

QString TableModel::qrUrl(const QUrl &guestFeedbackBase) const
{
    // The link is built fresh from parts, so the base's path, query, fragment and user info never
    // reach it.
    QUrl link;
    const QString scheme = guestFeedbackBase.scheme();
    link.setScheme(scheme);
    link.setHost(guestFeedbackBase.host());
    const int port = guestFeedbackBase.port();
    if (port != -1 && port != defaultPort(scheme))
        link.setPort(port);
    // Percent-encoding the token first keeps a "/" or "?" inside the one path segment.
    // TolerantMode then keeps those escapes as they are instead of encoding the "%" again.
    const QString token = QString::fromLatin1(QUrl::toPercentEncoding(m_qrCodeToken));
    link.setPath(QStringLiteral("/feedback/") + token, QUrl::TolerantMode);
    // FullyEncoded returns the link with spaces, non-ASCII characters and delimiters encoded.
    return link.toString(QUrl::FullyEncoded);
}

size_t qHash(const TableModel &table, size_t seed) noexcept
{
    // Hashes the same five fields that operator== compares, so equal tables hash equally.
    return qHashMulti(seed, table.id(), table.restaurantId(), table.label(), table.qrCodeToken(), table.createdAt());
}

QDebug operator<<(QDebug debug, const TableModel &table)
{
    // Restores the stream's spacing and quoting after nospace and noquote.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "TableModel(" << QJsonDocument(table.toJson()).toJson(QJsonDocument::Compact) << ')';
    return debug;
}
