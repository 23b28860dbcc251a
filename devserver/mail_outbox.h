#pragma once

#include "server_request.h"
#include "server_response.h"

#include <QJsonArray>
#include <QMutex>
#include <QString>

class PDatabase;
class PPgConnection;

// Mail is never sent: each message is stored in devserver.outbox (in the caller's transaction) and printed to
// the console. Tests and developers read it through GET /_dev/outbox (loopback peers only).
class PMailOutbox
{
public:
    struct Message
    {
        QString recipient;
        QString kind;
        QString subject;
        QString body;
        QString link;
        QString token;
        QString tokenHash;
        QString otp;
        QString redirectTo;
        QString language;
    };

    explicit PMailOutbox(const PDatabase& database);

    void send(PPgConnection& connection, const Message& message) const;
    // The message stored as send() stores it, but not printed: for work that is only done to cost what sending a
    // mail costs, and then rolled back (see PAuthService::sendOrRehearse).
    void store(PPgConnection& connection, const Message& message) const;
    // GET /_dev/outbox?email=…&kind=… lists messages oldest first; DELETE /_dev/outbox empties it.
    PServerResponse handle(const PServerRequest& request) const;

private:
    const PDatabase& m_database;
    mutable QMutex m_printLock;
};
