#pragma once

#include "rest_query.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Turns a parsed REST query into SQL fragments over the relation alias pgrst_t. Identifiers are checked
// against the relation's columns and quoted; every value becomes a parameter ($n).
class PRestSqlBuilder
{
public:
    PRestSqlBuilder(QStringList columns, QString relationName);

    QString addParameter(const QVariant& value);
    const QList<QVariant>& parameters() const { return m_parameters; }

    QString selectList(const QList<PRestQuery::SelectItem>& items) const;
    QString whereClause(const QList<PRestQuery::Condition>& filters);
    QString orderClause(const QList<PRestQuery::OrderTerm>& order) const;
    void requireColumn(const QString& column) const;

    static QString quoteIdentifier(const QString& name);

private:
    QString condition(const PRestQuery::Condition& condition);

    QStringList m_columns;
    QString m_relationName;
    QList<QVariant> m_parameters;
};
