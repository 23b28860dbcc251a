#pragma once

#include "platform/backend/filter_builder.h"

#include <QJsonValue>
#include <QString>

#include <memory>

class PRestClient;

// The start of a REST query on one table: choose the operation, then filter and shape it with the
// returned PFilterBuilder.
//   co_await client.from("restaurant_tables").select("id,label").eq("restaurant_id", id).list();
class PQueryBuilder
{
public:
    PQueryBuilder(std::shared_ptr<PRestClient> client, QString table);

    // GET with the column list (white space outside quotes removed); "*" for all columns.
    [[nodiscard]] PFilterBuilder select(const QString &columns = QStringLiteral("*")) const;

    // POST of one row (an object) or several (an array; "columns" lists their keys). Without a
    // following select() the backend returns nothing (return=minimal).
    [[nodiscard]] PFilterBuilder insert(const QJsonValue &values) const;

    struct UpsertOptions
    {
        QString onConflict = {};        // the unique columns, e.g. "user_id"
        bool ignoreDuplicates = false;  // resolution=ignore-duplicates instead of merge-duplicates
    };
    // POST with a conflict resolution: an existing row takes the values of the columns the body names.
    [[nodiscard]] PFilterBuilder upsert(const QJsonValue &values, const UpsertOptions &options) const;
    [[nodiscard]] PFilterBuilder upsert(const QJsonValue &values) const { return upsert(values, UpsertOptions{}); }

    // PATCH of the rows the filters select.
    [[nodiscard]] PFilterBuilder update(const QJsonObject &values) const;

    // DELETE of the rows the filters select.
    [[nodiscard]] PFilterBuilder remove() const;

private:
    PRestRequest baseRequest(const QByteArray &method) const;

    std::shared_ptr<PRestClient> m_client;
    QString m_table;
};
