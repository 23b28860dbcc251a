#include "account_lock.h"

namespace PAccountLock {

void lockAddress(PPgConnection& connection, const QString& email)
{
    // Addresses whose keys collide only take turns as well.
    connection.exec("select pg_advisory_xact_lock(hashtextextended('auth.users.email:' || lower($1), 0))", {email});
}

namespace {

bool takenByAnother(PPgConnection& connection, const QString& email, const QString& userId)
{
    return connection.exec("select 1 from auth.users where lower(email) = lower($1) and id <> $2", {email, userId}).rowCount() > 0;
}

}

bool claimAddress(PPgConnection& connection, const QString& email, const QString& userId)
{
    if (takenByAnother(connection, email, userId))
        return false;
    lockAddress(connection, email);
    // Looked up again under the lock: a sign-up that held it may have made the account of it meanwhile.
    return !takenByAnother(connection, email, userId);
}

bool lockUser(PPgConnection& connection, const QString& userId)
{
    return connection.exec("select 1 from auth.users where id = $1 for no key update", {userId}).rowCount() > 0;
}

SignedIn lockSignedIn(PPgConnection& connection, const QString& userId, const QString& sessionId)
{
    if (!lockUser(connection, userId))
        return SignedIn::NoUser;
    const PPgResult session = connection.exec("select 1 from auth.sessions where id::text = $1 and user_id = $2", {sessionId, userId});
    return session.rowCount() > 0 ? SignedIn::Yes : SignedIn::NoSession;
}

QString lockUsers(PPgConnection& connection, const QByteArray& userIds, const QList<QVariant>& parameters)
{
    // The locking clause of the inner select locks the rows as its sort hands them on: in the order of the ids.
    return connection
        .exec("select coalesce(array_agg(id order by id), '{}')::text from (select id from auth.users where id in ("
                  + userIds + ") order by id for no key update) locked",
              parameters)
        .text(0, 0);
}

PPgResult lockedRow(PPgConnection& connection, const QByteArray& select, const QList<QVariant>& parameters,
                    const QByteArray& rowLock)
{
    const PPgResult found = connection.exec(select + " limit 1", parameters);
    if (found.rowCount() == 0 || found.isNull(0, 0))
        return {};
    const QString userId = found.text(0, 0);
    if (!lockUser(connection, userId))
        return {};
    const PPgResult locked = connection.exec(select + " limit 1 " + rowLock, parameters);
    // The user of a row never changes; a row of another user found now is none of this flow's.
    if (locked.rowCount() > 0 && locked.text(0, 0) != userId)
        return {};
    return locked;
}

}
