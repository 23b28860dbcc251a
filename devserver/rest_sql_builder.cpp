/*
 * Builds SQL fragments for one relation from parsed query parts, each column qualified with the
 * alias pgrst_t. Every column a query names is checked by requireColumn against the list given to
 * the constructor; an unknown one throws status 400 with code 42703. Values are appended to
 * m_parameters by addParameter, which returns the next $n placeholder. whereClause and condition
 * therefore change the builder, and placeholder numbers follow the order of calls, which callers
 * must keep when they add their own parameters and bind parameters().
 */
#include "rest_sql_builder.h"

#include "rest_error.h"

PRestSqlBuilder::PRestSqlBuilder(QStringList columns, QString relationName)
    : m_columns(std::move(columns))
    , m_relationName(std::move(relationName))
{
}

QString PRestSqlBuilder::quoteIdentifier(const QString& name)
{
    QString quoted = name;
    // Embedded quotes are doubled. For example, a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString PRestSqlBuilder::addParameter(const QVariant& value)
{
    m_parameters.append(value);
    // The number is the list size after the append, so the first call returns $1 and the third
    // returns $3.
    return QLatin1Char('$') + QString::number(m_parameters.size());
}

void PRestSqlBuilder::requireColumn(const QString& column) const
{
    if (!m_columns.contains(column))
        throw PRestError(400, QStringLiteral("42703"),
                         QStringLiteral("column %1.%2 does not exist").arg(m_relationName, column));
}

QString PRestSqlBuilder::selectList(const QList<PRestQuery::SelectItem>& items) const
{
    QStringList parts;
    for (const PRestQuery::SelectItem& item : items) {
        if (item.star) {
            // A star expands to every column in constructor order. Combined with named items it
            // can repeat a column, as "*,id" does.
            for (const QString& column : m_columns)
                parts.append(QStringLiteral("pgrst_t.") + quoteIdentifier(column));
            continue;
        }
        requireColumn(item.column);
        QString part = QStringLiteral("pgrst_t.") + quoteIdentifier(item.column);
        if (!item.alias.isEmpty())
            part += QStringLiteral(" AS ") + quoteIdentifier(item.alias);
        parts.append(part);
    }
    // An empty item list selects every column.
    if (parts.isEmpty()) {
        for (const QString& column : m_columns)
            parts.append(QStringLiteral("pgrst_t.") + quoteIdentifier(column));
    }
    return parts.join(QStringLiteral(", "));
}

QString PRestSqlBuilder::condition(const PRestQuery::Condition& condition)
{
    QString sql;
    if (condition.kind != PRestQuery::Condition::Kind::Leaf) {
        QStringList parts;
        for (const PRestQuery::Condition& child : condition.children)
            parts.append(this->condition(child));
        // A group with no children becomes true for AND and false for OR, the neutral value of
        // each.
        if (parts.isEmpty())
            sql = condition.kind == PRestQuery::Condition::Kind::And ? QStringLiteral("true") : QStringLiteral("false");
        else
            sql = QLatin1Char('(')
                + parts.join(condition.kind == PRestQuery::Condition::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "))
                + QLatin1Char(')');
    } else {
        requireColumn(condition.column);
        const QString column = QStringLiteral("pgrst_t.") + quoteIdentifier(condition.column);
        const QString& op = condition.op;
        if (op == QLatin1String("is")) {
            // The value is emitted as a keyword, not a parameter. parseFilter limits it to null,
            // true, false or unknown, so is.null becomes IS NULL.
            sql = column + QStringLiteral(" IS ") + condition.value.toUpper();
        } else if (op == QLatin1String("in")) {
            QStringList placeholders;
            for (const QString& value : condition.values)
                placeholders.append(addParameter(value));
            // An empty in list becomes false, because IN () is not valid SQL.
            sql = placeholders.isEmpty() ? QStringLiteral("false")
                                         : column + QStringLiteral(" IN (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
        } else if (op == QLatin1String("like") || op == QLatin1String("ilike")) {
            QString pattern = condition.value;
            // * is the wildcard in the REST syntax. For example, ab* becomes the pattern ab%, and
            // the ::text cast lets the pattern match columns that are not text.
            pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
            sql = column + QStringLiteral("::text ") + (op == QLatin1String("like") ? QStringLiteral("LIKE ") : QStringLiteral("ILIKE "))
                + addParameter(pattern);
        } else {
            static const QHash<QString, QString> comparisons = {
                {QStringLiteral("eq"), QStringLiteral("=")},  {QStringLiteral("neq"), QStringLiteral("<>")},
                {QStringLiteral("gt"), QStringLiteral(">")},  {QStringLiteral("gte"), QStringLiteral(">=")},
                {QStringLiteral("lt"), QStringLiteral("<")},  {QStringLiteral("lte"), QStringLiteral("<=")}};
            // Covers the six comparison operators. parseFilter lets no other operator through to
            // this branch.
            sql = column + QLatin1Char(' ') + comparisons.value(op) + QLatin1Char(' ') + addParameter(condition.value);
        }
    }
    // not. wraps the finished expression, groups included, in NOT ( ).
    return condition.negated ? QStringLiteral("NOT (") + sql + QLatin1Char(')') : sql;
}

QString PRestSqlBuilder::whereClause(const QList<PRestQuery::Condition>& filters)
{
    // With no filters the result is empty, so callers can append it without a check. Otherwise it
    // starts with a space.
    if (filters.isEmpty())
        return {};
    QStringList parts;
    for (const PRestQuery::Condition& filter : filters)
        parts.append(condition(filter));
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString PRestSqlBuilder::orderClause(const QList<PRestQuery::OrderTerm>& order) const
{
    if (order.isEmpty())
        return {};
    QStringList parts;
    for (const PRestQuery::OrderTerm& term : order) {
        requireColumn(term.column);
        // The direction is always written out, defaulting to ASC.
        QString part = QStringLiteral("pgrst_t.") + quoteIdentifier(term.column) + (term.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        // A NULLS clause is added only when the query set nullsfirst or nullslast.
        if (term.nullsFirst)
            part += *term.nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
        parts.append(part);
    }
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}
