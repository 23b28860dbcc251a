#pragma once

#include "pg_connection.h"

#include <QByteArray>

// The server's access to its PostgreSQL cluster: one connection per thread, connected as the cluster's
// superuser over the private socket. Requests switch to the caller's role inside their transaction.
class PDatabase
{
public:
    explicit PDatabase(QByteArray connectionInfo);

    // The calling thread's connection (created on first use).
    PPgConnection& connection() const;

private:
    QByteArray m_connectionInfo;
};
