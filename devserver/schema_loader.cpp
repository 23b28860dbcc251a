/*
 * Concatenates the SQL resources under :/sql into one script, hashes it with SHA-256, and applies
 * it when the hash recorded in devserver.meta differs. apply compares first and only then runs the
 * script and records the new hash inside one transaction. bundle reads the resources on every
 * call, so apply reads them twice.
 */
#include "schema_loader.h"

#include "pg_connection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

QByteArray PSchemaLoader::bundle()
{
    QByteArray sql;
    const QDir dir(QStringLiteral(":/sql"));
    // Files run in name order, and each is preceded by a "-- name" line. A file that cannot be
    // opened is skipped without error.
    const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            sql += "-- " + name.toUtf8() + "\n" + file.readAll() + "\n";
    }
    return sql;
}

QByteArray PSchemaLoader::hash()
{
    return QCryptographicHash::hash(bundle(), QCryptographicHash::Sha256).toHex();
}

void PSchemaLoader::apply(PPgConnection& connection)
{
    const QByteArray version = hash();
    const PPgResult exists = connection.exec("select to_regclass('devserver.meta') is not null");
    // Without the meta table, or with no matching hash in it, the whole bundle runs.
    if (exists.boolean(0, 0)) {
        const PPgResult current = connection.exec("select value from devserver.meta where key = 'schema_hash'");
        if (current.rowCount() > 0 && current.bytes(0, 0) == version)
            return;
    }
    connection.transaction([&] {
        // A transaction-level advisory lock, released at commit, makes concurrent appliers run one
        // after another.
        connection.exec("select pg_advisory_xact_lock(4242)");
        connection.execScript(bundle());
        connection.exec("insert into devserver.meta (key, value) values ('schema_hash', $1) "
                        "on conflict (key) do update set value = excluded.value",
                        {QString::fromLatin1(version)});
    });
}
