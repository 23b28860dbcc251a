/*
 * Keeps one process-wide list of string tables: add() appends a table unless its name is already
 * listed, and tables() returns a copy sorted by name.
 */
#include "app/ui/locale/string_table_registry.h"

#include <algorithm>

namespace {

// Filled during static initialisation: a function-local static is ready whenever the first
// table registers.
QList<PStringTableRegistry::Table> &registeredTables()
{
    static QList<PStringTableRegistry::Table> tables;
    return tables;
}

} // namespace

QList<PStringTableRegistry::Table> PStringTableRegistry::tables()
{
    // Sorting a copy leaves the shared list in registration order.
    QList<Table> tables = registeredTables();
    std::sort(tables.begin(), tables.end(), [](const Table &a, const Table &b) { return a.name < b.name; });
    return tables;
}

void PStringTableRegistry::add(const QString &name, RowsFunction rows, int keyCount)
{
    QList<Table> &tables = registeredTables();
    // A linear scan by name, so the first registration of a name keeps its rows and key count.
    const bool known = std::any_of(tables.cbegin(), tables.cend(), [&name](const Table &table) { return table.name == name; });
    if (!known)
        tables.append(Table{name, rows, keyCount});
}
