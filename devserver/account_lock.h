#pragma once

#include "pg_connection.h"
#include "pg_result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The one lock order of the account flows (sign-up, sign-in, refresh, verification, recovery, sign-out, a user's
// update and the account functions): a flow locks the row of the user first, and only then touches any other row
// of the account (one-time tokens, sessions and their refresh tokens, flow states). Two flows of one account then
// wait for each other instead of each holding a row the other one needs (which PostgreSQL ends as a deadlock). A
// flow that finds its account by a row of it (a mailed token, a refresh token, an auth code) reads that row again
// once the user is locked: the flow that held the lock before may have used it up or deleted it.
namespace PAccountLock {

// Holds an address until the transaction ends, for a flow that may make the account of it (a sign-up), before it
// looks the address up: two sign-ups of one new address then take turns, and the later one finds the account the
// first one made instead of making a second one. Taken before any user's row.
void lockAddress(PPgConnection& connection, const QString& email);

// Locks the user's row until the transaction ends (FOR NO KEY UPDATE: rows may still be written that name the
// user, their keys are not in question). False when there is no such user.
bool lockUser(PPgConnection& connection, const QString& userId);

// Locks the rows of several users, in the order of their ids (one order for all, so that two such flows cannot
// hold each other up either).
void lockUsers(PPgConnection& connection, QStringList userIds);

// The first row that `select` finds, read under the lock of its user: `select` names the user's id as its first
// column and is run once without a lock to find the user, then, with `rowLock` appended, again once the user's
// row is locked. No rows when it finds none (or none with a user), or when the row went while this flow waited
// for the lock.
PPgResult lockedRow(PPgConnection& connection, const QByteArray& select, const QList<QVariant>& parameters,
                    const QByteArray& rowLock = "for update");

}
