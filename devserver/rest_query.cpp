#include "rest_query.h"

#include "rest_error.h"

namespace {

const QStringList operators = {QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("gt"), QStringLiteral("gte"),
                               QStringLiteral("lt"), QStringLiteral("lte"), QStringLiteral("like"), QStringLiteral("ilike"),
                               QStringLiteral("in"), QStringLiteral("is")};

// Splits at top-level commas, keeping parenthesised groups and double-quoted text together.
QStringList splitTopLevel(const QString& text, const QString& context)
{
    QStringList parts;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth < 0)
            throw PRestError::badQuery(QStringLiteral("\"failed to parse %1\"").arg(context), QStringLiteral("unbalanced parentheses"));
        if (c == QLatin1Char(',') && depth == 0) {
            parts.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted || depth != 0)
        throw PRestError::badQuery(QStringLiteral("\"failed to parse %1\"").arg(context),
                                   quoted ? QStringLiteral("unterminated quote") : QStringLiteral("unbalanced parentheses"));
    parts.append(current);
    return parts;
}

QString unquote(const QString& value)
{
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return value;
    QString result;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\\') && i + 2 < value.size())
            ++i;
        result += value.at(i);
    }
    return result;
}

bool isIdentifier(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    }
    return true;
}

void requireIdentifier(const QString& name, const QString& context)
{
    if (!isIdentifier(name))
        throw PRestError::badQuery(QStringLiteral("\"failed to parse %1\"").arg(context),
                                   QStringLiteral("unexpected \"%1\"").arg(name));
}

qint64 nonNegative(const QString& value, const QString& name)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok || number < 0 || value.startsWith(QLatin1Char('+')))
        throw PRestError::badQuery(QStringLiteral("\"failed to parse %1 parameter (%2)\"").arg(name, value),
                                   QStringLiteral("expected a non-negative integer"));
    return number;
}

QList<PRestQuery::Condition> parseLogicItems(const QString& body, const QString& context);

PRestQuery::Condition parseLogicGroup(const QString& operatorText, const QString& listText, const QString& context)
{
    PRestQuery::Condition group;
    QString op = operatorText;
    if (op.startsWith(QLatin1String("not."))) {
        group.negated = true;
        op = op.mid(4);
    }
    if (op == QLatin1String("and"))
        group.kind = PRestQuery::Condition::Kind::And;
    else if (op == QLatin1String("or"))
        group.kind = PRestQuery::Condition::Kind::Or;
    else
        throw PRestError::badQuery(QStringLiteral("\"failed to parse logic tree (%1)\"").arg(context));
    if (!listText.startsWith(QLatin1Char('(')) || !listText.endsWith(QLatin1Char(')')))
        throw PRestError::badQuery(QStringLiteral("\"failed to parse logic tree (%1)\"").arg(context),
                                   QStringLiteral("expected a list in parentheses"));
    group.children = parseLogicItems(listText.mid(1, listText.size() - 2), context);
    return group;
}

QList<PRestQuery::Condition> parseLogicItems(const QString& body, const QString& context)
{
    QList<PRestQuery::Condition> conditions;
    for (const QString& rawItem : splitTopLevel(body, QStringLiteral("logic tree (%1)").arg(context))) {
        const QString item = rawItem.trimmed();
        const qsizetype paren = item.indexOf(QLatin1Char('('));
        const qsizetype dot = item.indexOf(QLatin1Char('.'));
        if (paren > 0 && (dot < 0 || paren < dot || item.startsWith(QLatin1String("not.and(")) || item.startsWith(QLatin1String("not.or(")))) {
            conditions.append(parseLogicGroup(item.left(paren), item.mid(paren), context));
            continue;
        }
        if (dot <= 0)
            throw PRestError::badQuery(QStringLiteral("\"failed to parse logic tree (%1)\"").arg(context),
                                       QStringLiteral("unexpected \"%1\"").arg(item));
        const QString column = item.left(dot);
        requireIdentifier(column, QStringLiteral("logic tree (%1)").arg(context));
        PRestQuery::Condition condition = PRestQuery::parseFilter(column, item.mid(dot + 1));
        if (condition.op != QLatin1String("in") && condition.op != QLatin1String("is"))
            condition.value = unquote(condition.value);
        conditions.append(condition);
    }
    return conditions;
}

}

PRestQuery::Condition PRestQuery::parseFilter(const QString& column, const QString& expression)
{
    Condition condition;
    condition.column = column;
    QString rest = expression;
    if (rest.startsWith(QLatin1String("not."))) {
        condition.negated = true;
        rest = rest.mid(4);
    }
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        throw PRestError::badQuery(QStringLiteral("\"failed to parse filter (%1)\"").arg(expression),
                                   QStringLiteral("expected an operator such as eq. or in."));
    condition.op = rest.left(dot);
    const QString operand = rest.mid(dot + 1);
    if (!operators.contains(condition.op))
        throw PRestError::badQuery(QStringLiteral("\"failed to parse filter (%1)\"").arg(expression),
                                   QStringLiteral("unknown operator \"%1\"").arg(condition.op));
    if (condition.op == QLatin1String("in")) {
        if (!operand.startsWith(QLatin1Char('(')) || !operand.endsWith(QLatin1Char(')')))
            throw PRestError::badQuery(QStringLiteral("\"failed to parse filter (%1)\"").arg(expression),
                                       QStringLiteral("in. expects a list in parentheses"));
        const QString inner = operand.mid(1, operand.size() - 2);
        if (!inner.isEmpty()) {
            for (const QString& value : splitTopLevel(inner, QStringLiteral("filter (%1)").arg(expression)))
                condition.values.append(unquote(value));
        }
    } else if (condition.op == QLatin1String("is")) {
        const QString lowered = operand.toLower();
        if (lowered != QLatin1String("null") && lowered != QLatin1String("true") && lowered != QLatin1String("false")
            && lowered != QLatin1String("unknown"))
            throw PRestError::badQuery(QStringLiteral("\"failed to parse filter (%1)\"").arg(expression),
                                       QStringLiteral("is. expects null, true, false or unknown"));
        condition.value = lowered;
    } else {
        condition.value = operand;
    }
    return condition;
}

PRestQuery PRestQuery::parse(const QList<QPair<QString, QString>>& items)
{
    PRestQuery query;
    for (const auto& [key, value] : items) {
        if (key == QLatin1String("select")) {
            query.select.clear();
            for (const QString& rawItem : splitTopLevel(value, QStringLiteral("select parameter (%1)").arg(value))) {
                const QString item = rawItem.trimmed();
                if (item.isEmpty())
                    continue;
                SelectItem selectItem;
                if (item == QLatin1String("*")) {
                    selectItem.star = true;
                } else {
                    const qsizetype colon = item.indexOf(QLatin1Char(':'));
                    selectItem.column = colon < 0 ? item : item.mid(colon + 1).trimmed();
                    selectItem.alias = colon < 0 ? QString() : item.left(colon).trimmed();
                    if (selectItem.column.contains(QLatin1Char('(')))
                        throw PRestError::badQuery(QStringLiteral("\"failed to parse select parameter (%1)\"").arg(value),
                                                   QStringLiteral("embedded resources are not supported"));
                    requireIdentifier(selectItem.column, QStringLiteral("select parameter (%1)").arg(value));
                    if (colon >= 0)
                        requireIdentifier(selectItem.alias, QStringLiteral("select parameter (%1)").arg(value));
                }
                query.select.append(selectItem);
            }
        } else if (key == QLatin1String("order")) {
            query.order.clear();
            for (const QString& rawTerm : splitTopLevel(value, QStringLiteral("order (%1)").arg(value))) {
                const QStringList parts = rawTerm.trimmed().split(QLatin1Char('.'));
                OrderTerm term;
                term.column = parts.value(0);
                requireIdentifier(term.column, QStringLiteral("order (%1)").arg(value));
                for (qsizetype i = 1; i < parts.size(); ++i) {
                    const QString& modifier = parts.at(i);
                    if (modifier == QLatin1String("asc"))
                        term.descending = false;
                    else if (modifier == QLatin1String("desc"))
                        term.descending = true;
                    else if (modifier == QLatin1String("nullsfirst"))
                        term.nullsFirst = true;
                    else if (modifier == QLatin1String("nullslast"))
                        term.nullsFirst = false;
                    else
                        throw PRestError::badQuery(QStringLiteral("\"failed to parse order (%1)\"").arg(value),
                                                   QStringLiteral("unexpected \"%1\"").arg(modifier));
                }
                query.order.append(term);
            }
        } else if (key == QLatin1String("limit")) {
            query.limit = nonNegative(value, key);
        } else if (key == QLatin1String("offset")) {
            query.offset = nonNegative(value, key);
        } else if (key == QLatin1String("on_conflict") || key == QLatin1String("columns")) {
            QStringList names;
            for (const QString& name : value.split(QLatin1Char(','))) {
                requireIdentifier(name.trimmed(), QStringLiteral("%1 parameter (%2)").arg(key, value));
                names.append(name.trimmed());
            }
            (key == QLatin1String("columns") ? query.columns : query.onConflict) = names;
        } else if (key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not.or")
                   || key == QLatin1String("not.and")) {
            query.filters.append(parseLogicGroup(key, value, value));
        } else if (key == QLatin1String("apikey")) {
            continue;
        } else {
            requireIdentifier(key, QStringLiteral("filter (%1=%2)").arg(key, value));
            query.filters.append(parseFilter(key, value));
        }
    }
    return query;
}
