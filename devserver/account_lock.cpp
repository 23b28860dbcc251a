#include "account_lock.h"

namespace PAccountLock {

void lockAddress(PPgConnection& connection, const QString& email)
{
    // Addresses whose keys collide only take turns as well.
    connection.exec("select pg_advisory_xact_lock(hashtextextended('auth.users.email:' || lower($1), 0))", {email});
}

bool lockUser(PPgConnection& connection, const QString& userId)
{
    return connection.exec("select 1 from auth.users where id = $1 for no key update", {userId}).rowCount() > 0;
}

void lockUsers(PPgConnection& connection, QStringList userIds)
{
    userIds.removeDuplicates();
    if (!userIds.isEmpty())
        connection.exec("select 1 from auth.users where id = any ($1::uuid[]) order by id for no key update",
                        {QLatin1Char('{') + userIds.join(QLatin1Char(',')) + QLatin1Char('}')});
}

PPgResult lockedRow(PPgConnection& connection, const QByteArray& select, const QList<QVariant>& parameters,
                    const QByteArray& rowLock)
{
    const PPgResult found = connection.exec(select, parameters);
    if (found.rowCount() == 0 || found.isNull(0, 0))
        return {};
    const QString userId = found.text(0, 0);
    if (!lockUser(connection, userId))
        return {};
    const PPgResult locked = connection.exec(select + ' ' + rowLock, parameters);
    // The user of a row never changes; a row of another user found now is none of this flow's.
    if (locked.rowCount() > 0 && locked.text(0, 0) != userId)
        return {};
    return locked;
}

}
