/*
 * Turns the decoded key/value pairs of a REST query string into a PRestQuery. The keys select,
 * order, limit, offset, on_conflict and columns fill their own fields, and a later key of each
 * kind replaces an earlier one. Every or/and key and every other key appends to filters, apart
 * from apikey, which is ignored. Logic groups go through parseLogicGroup and parseLogicItems,
 * which call each other once per nesting level, and their leaf items reuse parseFilter.
 * splitTopLevel is the shared tokenizer for comma lists, and unquote strips double quotes and
 * backslash escapes. Any malformed part throws a bad-query PRestError whose message holds the
 * offending text, shortened by shown.
 */
#include "rest_query.h"

#include "rest_error.h"

namespace {

// Operator names parseFilter accepts between the optional not. and the operand. Any other word
// before the first dot is refused.
const QStringList operators = {QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("gt"), QStringLiteral("gte"),
                               QStringLiteral("lt"), QStringLiteral("lte"), QStringLiteral("like"), QStringLiteral("ilike"),
                               QStringLiteral("in"), QStringLiteral("is")};

// Logic trees (or=, and=, and their nested groups) deeper than this are refused. The parser recurses once per
// level and works on views of the query text, so no level copies the rest of the text.
constexpr int maxLogicDepth = 32;

// Longer query texts are shortened in error messages.
QString shown(QStringView text)
{
    // Example: a 250-character query text appears as its first 200 characters followed by an
    // ellipsis.
    return text.size() <= 200 ? text.toString() : text.left(200).toString() + QStringLiteral("…");
}

// Builds the message as a double-quoted string, "failed to parse <what> (<context>)", and passes
// the optional details on to badQuery.
PRestError parseError(const QString& what, QStringView context, const QString& details = {})
{
    return PRestError::badQuery(QStringLiteral("\"failed to parse %1 (%2)\"").arg(what, shown(context)), details);
}

// Splits at top-level commas, keeping parenthesised groups and double-quoted text together.
QList<QStringView> splitTopLevel(QStringView text, const QString& what, QStringView context)
{
    // Parts are views into text, so text must outlive the returned list. An empty text yields one
    // empty part, "a,,b" yields an empty middle part, and a trailing comma yields an empty last
    // part.
    QList<QStringView> parts;
    qsizetype start = 0;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a backslash skips the next character, so \" does not close the quote.
            // Commas and parentheses inside quotes are never counted.
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth < 0)
            throw parseError(what, context, QStringLiteral("unbalanced parentheses"));
        else if (c == QLatin1Char(',') && depth == 0) {
            parts.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // Reaching the end still inside a quote or a group is an error. For example, "1,(2" ends at
    // depth 1.
    if (quoted || depth != 0)
        throw parseError(what, context, quoted ? QStringLiteral("unterminated quote") : QStringLiteral("unbalanced parentheses"));
    parts.append(text.mid(start));
    return parts;
}

QString unquote(QStringView value)
{
    // The text is returned as it is unless it is at least two characters long and starts and ends
    // with a quote. For example, "abc with only a leading quote stays unchanged.
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return value.toString();
    QString result;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        // A backslash escapes the next character, except when that character is the closing quote.
        // So "a\"b" becomes a"b, while a backslash directly before the final quote is kept
        // literally.
        if (value.at(i) == QLatin1Char('\\') && i + 2 < value.size())
            ++i;
        result += value.at(i);
    }
    return result;
}

// Accepts a non-empty run of Unicode letters, digits and underscores. Dots, spaces, quotes and
// parentheses all fail.
bool isIdentifier(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    }
    return true;
}

void requireIdentifier(QStringView name, const QString& context)
{
    if (!isIdentifier(name))
        throw PRestError::badQuery(QStringLiteral("\"failed to parse %1\"").arg(context),
                                   QStringLiteral("unexpected \"%1\"").arg(shown(name)));
}

// The leading '+' check refuses values such as "+5", which toLongLong would otherwise parse. Empty
// text, non-digits and "-1" fail the other tests.
qint64 nonNegative(const QString& value, const QString& name)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok || number < 0 || value.startsWith(QLatin1Char('+')))
        throw PRestError::badQuery(QStringLiteral("\"failed to parse %1 parameter (%2)\"").arg(name, shown(value)),
                                   QStringLiteral("expected a non-negative integer"));
    return number;
}

// Declared ahead because parseLogicGroup and parseLogicItems recurse into each other.
QList<PRestQuery::Condition> parseLogicItems(QStringView body, QStringView context, int depth);

PRestQuery::Condition parseLogicGroup(QStringView operatorText, QStringView listText, QStringView context, int depth)
{
    // depth counts group levels. parse starts at 1, so 32 nested groups pass and a 33rd level
    // throws before anything below it is parsed.
    if (depth > maxLogicDepth)
        throw parseError(QStringLiteral("logic tree"), context,
                         QStringLiteral("logic trees may nest at most %1 levels").arg(maxLogicDepth));
    PRestQuery::Condition group;
    QStringView op = operatorText;
    // A not. prefix negates the whole group, not its members.
    if (op.startsWith(QLatin1String("not."))) {
        group.negated = true;
        op = op.mid(4);
    }
    if (op == QLatin1String("and"))
        group.kind = PRestQuery::Condition::Kind::And;
    else if (op == QLatin1String("or"))
        group.kind = PRestQuery::Condition::Kind::Or;
    else
        throw parseError(QStringLiteral("logic tree"), context);
    if (!listText.startsWith(QLatin1Char('(')) || !listText.endsWith(QLatin1Char(')')))
        throw parseError(QStringLiteral("logic tree"), context, QStringLiteral("expected a list in parentheses"));
    // The enclosing parentheses are stripped before the items are parsed. An empty list "()" gives
    // one empty item, which parseLogicItems refuses.
    group.children = parseLogicItems(listText.mid(1, listText.size() - 2), context, depth);
    return group;
}

QList<PRestQuery::Condition> parseLogicItems(QStringView body, QStringView context, int depth)
{
    QList<PRestQuery::Condition> conditions;
    for (const QStringView rawItem : splitTopLevel(body, QStringLiteral("logic tree"), context)) {
        const QStringView item = rawItem.trimmed();
        // Finds the first parenthesis and the first dot, which decide whether the item is a nested
        // group or a leaf.
        const qsizetype paren = item.indexOf(QLatin1Char('('));
        const qsizetype dot = item.indexOf(QLatin1Char('.'));
        // An item is a group when text comes before a '(' that precedes any dot, as in
        // or(a.eq.1,b.eq.2). not.and( and not.or( have their dot first, so they are matched by
        // name. A leaf such as a.in.(1,2) has its dot first and stays a leaf.
        if (paren > 0 && (dot < 0 || paren < dot || item.startsWith(QLatin1String("not.and(")) || item.startsWith(QLatin1String("not.or(")))) {
            conditions.append(parseLogicGroup(item.left(paren), item.mid(paren), context, depth + 1));
            continue;
        }
        // Refuses an item with no dot or with nothing before the first dot, such as an empty item
        // or ".eq.1".
        if (dot <= 0)
            throw parseError(QStringLiteral("logic tree"), context, QStringLiteral("unexpected \"%1\"").arg(shown(item)));
        const QStringView column = item.left(dot);
        requireIdentifier(column, QStringLiteral("logic tree (%1)").arg(shown(context)));
        // Everything after the column is handed to parseFilter as the expression. For example,
        // age.gte.18 gives column age and expression gte.18.
        PRestQuery::Condition condition = PRestQuery::parseFilter(column.toString(), item.mid(dot + 1).toString());
        // Inside logic trees a value may be quoted to carry commas or parentheses: name.eq."a,b"
        // compares with a,b. in lists are already unquoted element by element, and is values are
        // keywords.
        if (condition.op != QLatin1String("in") && condition.op != QLatin1String("is"))
            condition.value = unquote(condition.value);
        conditions.append(condition);
    }
    return conditions;
}

}

PRestQuery::Condition PRestQuery::parseFilter(const QString& column, const QString& expression)
{
    // A filter parsed here is always a leaf. Its operand starts after the first dot that follows
    // the optional not., so eq.1.5 gives the value 1.5.
    Condition condition;
    condition.column = column;
    QString rest = expression;
    if (rest.startsWith(QLatin1String("not."))) {
        condition.negated = true;
        rest = rest.mid(4);
    }
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    // Refuses a missing dot or an empty operator, such as "5" or ".5".
    if (dot <= 0)
        throw PRestError::badQuery(QStringLiteral("\"failed to parse filter (%1)\"").arg(shown(expression)),
                                   QStringLiteral("expected an operator such as eq. or in."));
    condition.op = rest.left(dot);
    const QString operand = rest.mid(dot + 1);
    // The operator is checked after the not. prefix is removed, so not.not.eq.1 fails with the
    // unknown operator "not".
    if (!operators.contains(condition.op))
        throw PRestError::badQuery(QStringLiteral("\"failed to parse filter (%1)\"").arg(shown(expression)),
                                   QStringLiteral("unknown operator \"%1\"").arg(condition.op));
    if (condition.op == QLatin1String("in")) {
        if (!operand.startsWith(QLatin1Char('(')) || !operand.endsWith(QLatin1Char(')')))
            throw PRestError::badQuery(QStringLiteral("\"failed to parse filter (%1)\"").arg(shown(expression)),
                                       QStringLiteral("in. expects a list in parentheses"));
        const QString inner = operand.mid(1, operand.size() - 2);
        // in.() gives an empty values list rather than one empty value.
        if (!inner.isEmpty()) {
            // Each list element may be quoted to hold commas. For example, in.("a,b",c) gives the
            // two values a,b and c.
            for (const QStringView value : splitTopLevel(inner, QStringLiteral("filter"), expression))
                condition.values.append(unquote(value));
        }
    } else if (condition.op == QLatin1String("is")) {
        // is operands are matched case-insensitively and stored in lower case. For example,
        // is.NULL is stored as null.
        const QString lowered = operand.toLower();
        if (lowered != QLatin1String("null") && lowered != QLatin1String("true") && lowered != QLatin1String("false")
            && lowered != QLatin1String("unknown"))
            throw PRestError::badQuery(QStringLiteral("\"failed to parse filter (%1)\"").arg(shown(expression)),
                                       QStringLiteral("is. expects null, true, false or unknown"));
        condition.value = lowered;
    } else {
        // Operands of the other operators are kept verbatim, quotes included, and eq. with nothing
        // after it gives an empty value.
        condition.value = operand;
    }
    return condition;
}

PRestQuery PRestQuery::parse(const QList<QPair<QString, QString>>& items)
{
    PRestQuery query;
    for (const auto& [key, value] : items) {
        if (key == QLatin1String("select")) {
            // Clears any earlier select, so only the last select key counts.
            query.select.clear();
            for (const QStringView rawItem : splitTopLevel(value, QStringLiteral("select parameter"), value)) {
                const QString item = rawItem.trimmed().toString();
                // Empty items are skipped, so a trailing comma is harmless. An empty select leaves
                // the list empty.
                if (item.isEmpty())
                    continue;
                SelectItem selectItem;
                // Only a bare * is a star. "x:*" takes the alias path and then fails the
                // identifier check on *.
                if (item == QLatin1String("*")) {
                    selectItem.star = true;
                } else {
                    // The alias comes before the first colon. For example, "full:name" gives alias
                    // full and column name.
                    const qsizetype colon = item.indexOf(QLatin1Char(':'));
                    selectItem.column = colon < 0 ? item : item.mid(colon + 1).trimmed();
                    selectItem.alias = colon < 0 ? QString() : item.left(colon).trimmed();
                    // Checked before the identifier test so that the embedded-resource syntax,
                    // such as items(id), gets its own message.
                    if (selectItem.column.contains(QLatin1Char('(')))
                        throw PRestError::badQuery(QStringLiteral("\"failed to parse select parameter (%1)\"").arg(shown(value)),
                                                   QStringLiteral("embedded resources are not supported"));
                    requireIdentifier(selectItem.column, QStringLiteral("select parameter (%1)").arg(shown(value)));
                    // The alias is checked only when a colon is present, so ":name" fails on the
                    // empty alias.
                    if (colon >= 0)
                        requireIdentifier(selectItem.alias, QStringLiteral("select parameter (%1)").arg(shown(value)));
                }
                query.select.append(selectItem);
            }
        } else if (key == QLatin1String("order")) {
            query.order.clear();
            for (const QStringView rawTerm : splitTopLevel(value, QStringLiteral("order"), value)) {
                // Splits on every dot. For example, "age.desc.nullslast" gives column age,
                // descending, with nulls last. Later modifiers override earlier ones, and
                // nullsFirst stays unset unless given.
                const QStringList parts = rawTerm.trimmed().toString().split(QLatin1Char('.'));
                OrderTerm term;
                term.column = parts.value(0);
                // An empty term, such as one left by a trailing comma, fails here because its
                // column is empty.
                requireIdentifier(term.column, QStringLiteral("order (%1)").arg(shown(value)));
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
                        throw PRestError::badQuery(QStringLiteral("\"failed to parse order (%1)\"").arg(shown(value)),
                                                   QStringLiteral("unexpected \"%1\"").arg(modifier));
                }
                query.order.append(term);
            }
        } else if (key == QLatin1String("limit")) {
            // A repeated limit or offset replaces the earlier value.
            query.limit = nonNegative(value, key);
        } else if (key == QLatin1String("offset")) {
            query.offset = nonNegative(value, key);
        } else if (key == QLatin1String("on_conflict") || key == QLatin1String("columns")) {
            // Names may be double-quoted, as clients quote them ("a","b").
            QStringList names;
            for (const QStringView rawName : splitTopLevel(value, QStringLiteral("%1 parameter").arg(key), value)) {
                // Quotes are removed before the identifier test, so a quoted name must still
                // consist of letters, digits and underscores.
                const QString name = unquote(rawName.trimmed());
                requireIdentifier(name, QStringLiteral("%1 parameter (%2)").arg(key, shown(value)));
                names.append(name);
            }
            (key == QLatin1String("columns") ? query.columns : query.onConflict) = names;
        } else if (key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not.or")
                   || key == QLatin1String("not.and")) {
            // The key itself is the operator text and the value must be the parenthesised list.
            // The value doubles as the context shown in errors.
            query.filters.append(parseLogicGroup(key, value, value, 1));
        } else if (key == QLatin1String("apikey")) {
            continue;
        } else {
            // Any other key names a column, so dotted keys are refused. Repeated keys add one
            // filter each, and all filters are ANDed.
            requireIdentifier(key, QStringLiteral("filter (%1=%2)").arg(key, shown(value)));
            query.filters.append(parseFilter(key, value));
        }
    }
    return query;
}
