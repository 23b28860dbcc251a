/*
 * Keeps every outgoing message as a row of devserver.outbox, written on the caller's connection,
 * and send also prints a short summary to standard output. handle serves the development endpoint,
 * open to loopback peers only. DELETE removes all rows. GET returns them as one JSON array ordered
 * by id, filtered by an optional recipient (case-insensitive) and an optional kind. Database
 * errors become 503 when the database is unavailable, otherwise 500.
 */
#include "mail_outbox.h"

#include "database.h"
#include "pg_error.h"

#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

PMailOutbox::PMailOutbox(const PDatabase& database)
    : m_database(database)
{
}

void PMailOutbox::send(PPgConnection& connection, const Message& message) const
{
    // Stored first: if the insert throws, the exception leaves before anything is printed, so the
    // console never shows a mail that has no row.
    store(connection, message);
    // The lock covers only the printing, so that lines from concurrent senders do not interleave;
    // the insert runs outside it.
    QMutexLocker locker(&m_printLock);
    QTextStream out(stdout);
    out << "[mail] to " << message.recipient << " (" << message.kind << "): " << message.subject << '\n';
    if (!message.link.isEmpty())
        out << "       " << message.link << '\n';
    out.flush();
}

void PMailOutbox::store(PPgConnection& connection, const Message& message) const
{
    // Empty optional fields become SQL null, so GET reports them as null rather than as empty
    // strings.
    const auto orNull = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    connection.exec("insert into devserver.outbox (recipient, kind, subject, body, link, token, token_hash, otp, "
                    "redirect_to, language) values ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                    {message.recipient, message.kind, message.subject, message.body, orNull(message.link),
                     orNull(message.token), orNull(message.tokenHash), orNull(message.otp), orNull(message.redirectTo),
                     orNull(message.language)});
}

PServerResponse PMailOutbox::handle(const PServerRequest& request) const
{
    // Refused before any database work.
    if (!request.peerAddress.isLoopback())
        return PServerResponse::json(403, QJsonObject{{QStringLiteral("message"), QStringLiteral("loopback only")}});
    try {
        PPgConnection& connection = m_database.connection();
        // DELETE ignores the email and kind filters and empties the whole outbox.
        if (request.method == "DELETE") {
            connection.exec("delete from devserver.outbox");
            return PServerResponse::empty(204);
        }
        if (request.method != "GET")
            return PServerResponse::json(405, QJsonObject{{QStringLiteral("message"), QStringLiteral("use GET or DELETE")}});
        const QString email = request.queryValue(QStringLiteral("email"));
        const QString kind = request.queryValue(QStringLiteral("kind"));
        const PPgResult rows = connection.exec(
            "select coalesce(json_agg(json_build_object('id', o.id, 'to', o.recipient, 'kind', o.kind, 'subject', o.subject, "
            "'body', o.body, 'link', o.link, 'token', o.token, 'token_hash', o.token_hash, 'otp', o.otp, "
            "'redirect_to', o.redirect_to, 'language', o.language, 'created_at', o.created_at) order by o.id), '[]')::text "
            "from devserver.outbox o where ($1::text is null or lower(o.recipient) = lower($1)) "
            "and ($2::text is null or o.kind = $2)",
            {email.isEmpty() ? QVariant() : QVariant(email), kind.isEmpty() ? QVariant() : QVariant(kind)});
        // The query always yields one row with one text column, which is sent unchanged as the
        // JSON body.
        return PServerResponse::json(200, rows.bytes(0, 0));
    } catch (const PPgError& error) {
        return PServerResponse::json(error.isUnavailable() ? 503 : 500,
                                     QJsonObject{{QStringLiteral("message"), error.message()}});
    }
}
