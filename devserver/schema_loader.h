#pragma once

#include <QByteArray>

class PPgConnection;

// The SQL files under sql/ (built into the executable), applied in file-name order in one transaction.
// The bundle's hash is kept in devserver.meta, so a start re-applies it only when the files changed; the
// files themselves are written to be safe to run again.
class PSchemaLoader
{
public:
    static QByteArray bundle();
    static QByteArray hash();
    // Applies the bundle unless the cluster already holds this version. Throws PPgError on failure.
    static void apply(PPgConnection& connection);
};
