/*
 * Reads the public schema's relations and plain functions from the PostgreSQL catalogs into the
 * two hash maps that the lookups serve. load first clears both maps. It then runs one catalog
 * query for relations and one for functions, plus one columnsOf query per relation and per
 * function that returns a composite type. Functions are grouped by name, so overloads sit together
 * in one list. A function is left out when an input argument has no name, or when it returns a
 * pseudo type and has no output columns. table returns a pointer into m_tables that is invalidated
 * by the next load.
 */
#include "schema_cache.h"

#include "pg_connection.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonArray jsonArray(const QByteArray& text)
{
    // Invalid JSON or a non-array document gives an empty array, so the loops below simply do not
    // run.
    return QJsonDocument::fromJson(text).array();
}

QList<PSchemaCache::Column> columnsOf(PPgConnection& connection, const QString& relationId)
{
    // attnum > 0 leaves out system columns. Dropped columns are skipped, and the order matches the
    // relation's column order.
    const PPgResult rows = connection.exec(
        "select a.attname, format_type(a.atttypid, a.atttypmod) from pg_attribute a "
        "where a.attrelid = $1::oid and a.attnum > 0 and not a.attisdropped order by a.attnum",
        {relationId});
    QList<PSchemaCache::Column> columns;
    for (int row = 0; row < rows.rowCount(); ++row)
        columns.append({rows.text(row, 0), rows.text(row, 1)});
    return columns;
}

}

bool PSchemaCache::Table::hasColumn(const QString& column) const
{
    for (const Column& item : columns) {
        if (item.name == column)
            return true;
    }
    return false;
}

QStringList PSchemaCache::Table::columnNames() const
{
    QStringList names;
    for (const Column& item : columns)
        names.append(item.name);
    return names;
}

bool PSchemaCache::Function::hasResultColumn(const QString& column) const
{
    for (const Column& item : resultColumns) {
        if (item.name == column)
            return true;
    }
    return false;
}

QStringList PSchemaCache::Function::resultColumnNames() const
{
    QStringList names;
    for (const Column& item : resultColumns)
        names.append(item.name);
    return names;
}

void PSchemaCache::load(PPgConnection& connection)
{
    m_tables.clear();
    m_functions.clear();

    // relkind r, v, m, p and f cover tables, views, materialized views, partitioned tables and
    // foreign tables. The primary key comes as a JSON array in key order, such as ["id"], or []
    // when there is none.
    const PPgResult tables = connection.exec(
        "select c.oid::text, c.relname, "
        "  coalesce((select json_agg(a.attname order by k.ord) from pg_index i "
        "            cross join lateral unnest(i.indkey) with ordinality k(attnum, ord) "
        "            join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum "
        "            where i.indrelid = c.oid and i.indisprimary), '[]')::text "
        "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f')");
    for (int row = 0; row < tables.rowCount(); ++row) {
        Table table;
        table.name = tables.text(row, 1);
        // The relation's oid as text is passed to columnsOf, adding one round trip per relation.
        table.columns = columnsOf(connection, tables.text(row, 0));
        for (const QJsonValue& name : jsonArray(tables.bytes(row, 2)))
            table.primaryKey.append(name.toString());
        m_tables.insert(table.name, table);
    }

    // prokind 'f' keeps only plain functions. proallargtypes also lists output arguments when
    // there are any; otherwise proargtypes lists the inputs alone.
    const PPgResult functions = connection.exec(
        "select p.proname, p.proretset, p.provolatile::text, p.pronargdefaults, "
        "  to_json(coalesce(p.proargnames, '{}'::text[]))::text, "
        "  to_json(coalesce(p.proargmodes::text[], '{}'::text[]))::text, "
        "  (select json_agg(format_type(t, null) order by o) "
        "     from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality a(t, o))::text, "
        "  rt.typtype::text, rt.typrelid::text, format_type(p.prorettype, null) "
        "from pg_proc p join pg_namespace n on n.oid = p.pronamespace join pg_type rt on rt.oid = p.prorettype "
        "where n.nspname = 'public' and p.prokind = 'f'");
    for (int row = 0; row < functions.rowCount(); ++row) {
        Function function;
        function.name = functions.text(row, 0);
        function.returnsSet = functions.boolean(row, 1);
        function.isVolatile = functions.text(row, 2) == QLatin1String("v");
        function.defaultCount = functions.integer(row, 3);
        const QJsonArray names = jsonArray(functions.bytes(row, 4));
        const QJsonArray modes = jsonArray(functions.bytes(row, 5));
        const QJsonArray types = jsonArray(functions.bytes(row, 6));
        bool unnamedArgument = false;
        for (qsizetype i = 0; i < types.size(); ++i) {
            // An empty modes array means every argument is an input. A names array shorter than
            // types yields empty names, which mark the function as unnamed.
            const QString mode = modes.isEmpty() ? QStringLiteral("i") : modes.at(i).toString();
            const QString name = names.at(i).toString();
            const QString type = types.at(i).toString();
            // Modes i, b and v take input and o, b and t give output, so an INOUT argument is both
            // an argument and a result column.
            if (mode == QLatin1String("i") || mode == QLatin1String("b") || mode == QLatin1String("v")) {
                if (name.isEmpty())
                    unnamedArgument = true;
                function.argumentNames.append(name);
                function.argumentTypes.append(type);
            }
            if (mode == QLatin1String("o") || mode == QLatin1String("b") || mode == QLatin1String("t"))
                function.resultColumns.append({name, type});
        }
        if (unnamedArgument)
            continue;
        const QString returnTypeKind = functions.text(row, 7);
        const QString returnType = functions.text(row, 9);
        // The cases are tested in order. void comes first. A composite return type replaces the
        // output-argument columns with the type's columns. Remaining output columns still make the
        // function Composite. Any other pseudo type is skipped, and everything else is Scalar.
        if (returnType == QLatin1String("void")) {
            function.returnKind = ReturnKind::Void;
        } else if (returnTypeKind == QLatin1String("c")) {
            function.returnKind = ReturnKind::Composite;
            function.resultColumns = columnsOf(connection, functions.text(row, 8));
        } else if (!function.resultColumns.isEmpty()) {
            function.returnKind = ReturnKind::Composite;
        } else if (returnTypeKind == QLatin1String("p")) {
            continue; // record, trigger and other pseudo types are not callable over REST
        } else {
            function.returnKind = ReturnKind::Scalar;
        }
        // operator[] creates the list on first use, so each overload is appended to its name's
        // list.
        m_functions[function.name].append(function);
    }
}

const PSchemaCache::Table* PSchemaCache::table(const QString& name) const
{
    const auto it = m_tables.constFind(name);
    // Returns null for an unknown name.
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

QList<PSchemaCache::Function> PSchemaCache::functions(const QString& name) const
{
    // Returns a copy, which is empty for an unknown name.
    return m_functions.value(name);
}
