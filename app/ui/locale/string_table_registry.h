#pragma once

#include "app/ui/locale/string_table_row.h"

#include <QList>
#include <QString>

// Every string table of the application, so that checks can walk all of them. Each table
// registers itself from its own source file, at load time, with one line:
//
//     namespace {
//     const PStringTableRegistry::Registration<PGeneralStrings> generalStringsRegistration;
//     }
class PStringTableRegistry
{
public:
    using RowsFunction = const QList<PStringTableRow> &(*)();

    struct Table
    {
        QString name;
        RowsFunction rows;
        int keyCount; // the number of keys the table declares
    };

    // The registered tables, sorted by name.
    static QList<Table> tables();
    // Registers a table once; a second registration under the same name is ignored.
    static void add(const QString &name, RowsFunction rows, int keyCount);

    template <typename StringTable>
    struct Registration
    {
        Registration()
        {
            PStringTableRegistry::add(StringTable::tableName.toString(), &StringTable::rows, StringTable::keyCount());
        }
    };
};
