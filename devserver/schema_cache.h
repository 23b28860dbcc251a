#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class PPgConnection;

// What the REST gateway may name: the tables and functions of the public schema with their columns and
// arguments, read from the catalog at start. Every identifier of a request is checked against it.
class PSchemaCache
{
public:
    struct Column
    {
        QString name;
        QString type;
    };

    struct Table
    {
        QString name;
        QList<Column> columns;
        QStringList primaryKey;
        bool hasColumn(const QString& column) const;
        QStringList columnNames() const;
    };

    enum class ReturnKind { Void, Scalar, Composite };

    struct Function
    {
        QString name;
        QStringList argumentNames;
        QStringList argumentTypes;
        int defaultCount = 0;
        bool returnsSet = false;
        ReturnKind returnKind = ReturnKind::Scalar;
        QList<Column> resultColumns;
        bool isVolatile = true;
        int requiredCount() const { return int(argumentNames.size()) - defaultCount; }
        bool hasResultColumn(const QString& column) const;
        QStringList resultColumnNames() const;
    };

    void load(PPgConnection& connection);

    const Table* table(const QString& name) const;
    QList<Function> functions(const QString& name) const;

private:
    QHash<QString, Table> m_tables;
    QHash<QString, QList<Function>> m_functions;
};
