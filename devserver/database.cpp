/*
 * Gives each thread its own connection, opened on first use and kept in thread-local storage that
 * deletes it when the thread ends.
 */
#include "database.h"

#include <QThreadStorage>

namespace {
QThreadStorage<PPgConnection*> threadConnections;
}

PDatabase::PDatabase(QByteArray connectionInfo)
    : m_connectionInfo(std::move(connectionInfo))
{
}

PPgConnection& PDatabase::connection() const
{
    if (!threadConnections.hasLocalData())
        threadConnections.setLocalData(new PPgConnection(m_connectionInfo));
    return *threadConnections.localData();
}
