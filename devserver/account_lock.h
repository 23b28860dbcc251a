#pragma once

#include "pg_connection.h"
#include "pg_result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// The one lock order of the account flows (sign-up, sign-in, refresh, verification, recovery, sign-out, a user's
// update and the account functions): a flow locks the row of the user first, and only then touches any other row
// of the account (one-time tokens, sessions and their refresh tokens, flow states). Two flows of one account then
// wait for each other instead of each holding a row the other one needs (which PostgreSQL ends as a deadlock). A
// flow that finds its account by a row of it (a mailed token, a refresh token, an auth code) reads that row again
// once the user is locked: the flow that held the lock before may have used it up or deleted it.
//
// An address that becomes an account's is locked as well (an advisory lock on the address): a sign-up locks it
// before any user's row, and then the row of the user who has the address, if any; a flow that gives its user a
// new address (claimAddress) holds that user's row already and locks the address after it. No circle comes of
// that: the user moving to an address does not have it, so the sign-up holding that address waits, if at all, for
// another user's row, never for this one's; and claimAddress never waits for an address another account has
// (two users swapping addresses while each address is signed up for would close one otherwise).
namespace PAccountLock {

// Holds an address until the transaction ends, for a flow that may make the account of it (a sign-up), before it
// looks the address up: two sign-ups of one new address then take turns, and the later one finds the account the
// first one made instead of making a second one. Taken before any user's row.
void lockAddress(PPgConnection& connection, const QString& email);

// For a flow that is about to give the address to the user `userId`, whose row it holds: locks the address (see
// lockAddress) and tells whether the user may have it, that is, no other account has it. The address stays locked
// until the transaction ends, so a sign-up of it takes its turn after this flow instead of colliding with it on
// the unique address; true when the user has the address already.
bool claimAddress(PPgConnection& connection, const QString& email, const QString& userId);

// Locks the user's row until the transaction ends (FOR NO KEY UPDATE: rows may still be written that name the
// user, their keys are not in question). False when there is no such user.
bool lockUser(PPgConnection& connection, const QString& userId);

// What lockSignedIn found.
enum class SignedIn { Yes, NoUser, NoSession };

// For a flow of a signed-in user that writes to the account (a user's update, a sign-out, the account
// functions): locks the user's row (lockUser) and then looks the caller's session up in a statement of its own.
// Under READ COMMITTED a statement sees what was committed when it began, and a row lock it waited for does not
// change that for the other rows it reads: a lookup in the statement that waited for the lock would not see what
// the flow that held it did (a password change that ended this session, a sign-out everywhere), and the flow
// would go on for a session that no longer exists. The user's row stays locked until the transaction ends.
SignedIn lockSignedIn(PPgConnection& connection, const QString& userId, const QString& sessionId);

// Locks the rows of the users whose ids `userIds` selects (one column, with `parameters`), in the order of their
// ids (one order for all, so that two such flows cannot hold each other up either), in one statement. Returns
// the ids of the users locked as the text of a uuid[] parameter ("{}" for none), for the statements that follow
// to touch rows of these users only.
QString lockUsers(PPgConnection& connection, const QByteArray& userIds, const QList<QVariant>& parameters);

// The first row that `select` finds (it is run with `limit 1`), read under the lock of its user: `select` names
// the user's id as its first column and is run once without a lock to find the user, then, with `rowLock`
// appended, again once the user's row is locked; no other row is locked. No rows when it finds none (or none
// with a user), or when the row it finds then is another user's or none (the row went while this flow waited
// for the lock).
PPgResult lockedRow(PPgConnection& connection, const QByteArray& select, const QList<QVariant>& parameters,
                    const QByteArray& rowLock = "for update");

}
