#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The query string of a REST request in parsed form: select list, filters (ANDed, with or/and/not groups),
// order, limit/offset, on_conflict and columns. Parsing throws PRestError PGRST100 for malformed parts.
class PRestQuery
{
public:
    struct SelectItem
    {
        QString column;
        QString alias;
        bool star = false;
    };

    struct Condition
    {
        enum class Kind { Leaf, And, Or };
        Kind kind = Kind::Leaf;
        bool negated = false;
        QString column;
        QString op;
        QString value;
        QStringList values;
        QList<Condition> children;
    };

    struct OrderTerm
    {
        QString column;
        bool descending = false;
        std::optional<bool> nullsFirst;
    };

    QList<SelectItem> select;
    QList<Condition> filters;
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    QStringList onConflict;
    QStringList columns;

    static PRestQuery parse(const QList<QPair<QString, QString>>& items);
    // The columns that filters, order and select name (for checking against the schema).
    static Condition parseFilter(const QString& column, const QString& expression);
};
