#include "app/features/qr_codes/domain/table_model.h"

#include "app/utils/json_reader.h"

#include <QDebug>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// The port a scheme uses when none is written.
int defaultPort(const QString &scheme)
{
    if (scheme == QStringLiteral("http"))
        return 80;
    if (scheme == QStringLiteral("https"))
        return 443;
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
    const PJsonReader row(json, QStringLiteral("restaurant_tables"));
    return TableModel(row.text(QStringLiteral("id")), row.text(QStringLiteral("restaurant_id")),
                      row.text(QStringLiteral("label")), row.text(QStringLiteral("qr_code_token")),
                      row.timestamp(QStringLiteral("created_at")));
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
    QUrl link;
    const QString scheme = guestFeedbackBase.scheme();
    link.setScheme(scheme);
    link.setHost(guestFeedbackBase.host());
    const int port = guestFeedbackBase.port();
    if (port != -1 && port != defaultPort(scheme))
        link.setPort(port);
    const QString token = QString::fromLatin1(QUrl::toPercentEncoding(m_qrCodeToken));
    link.setPath(QStringLiteral("/feedback/") + token, QUrl::TolerantMode);
    return link.toString(QUrl::FullyEncoded);
}

size_t qHash(const TableModel &table, size_t seed) noexcept
{
    return qHashMulti(seed, table.id(), table.restaurantId(), table.label(), table.qrCodeToken(), table.createdAt());
}

QDebug operator<<(QDebug debug, const TableModel &table)
{
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "TableModel(" << QJsonDocument(table.toJson()).toJson(QJsonDocument::Compact) << ')';
    return debug;
}
