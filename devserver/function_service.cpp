/*
 * Serves the /functions/v1 endpoints. handle finds the function name in the path and authenticates
 * the caller. It then rejects calls that are not POST, returns any scripted answer and parses the
 * JSON body. Last, it runs the chosen function inside one database transaction, with a
 * per-statement timeout. The account functions chain through one-time tokens: createToken stores
 * only a SHA-256 hash of a random token, mailTokenLink mails a portal link carrying the plain
 * token, and findToken later looks the hash up by type and age under the user's lock. Functions
 * abort by throwing PFunctionError, and handle turns that, and any database error, into an
 * {"error": …} response.
 */
#include "function_service.h"

#include "account_lock.h"
#include "auth_tokens.h"
#include "database.h"
#include "function_script.h"
#include "mail_outbox.h"
#include "pg_error.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUuid>

namespace {

// Thrown by the helpers and functions below to abort a call with an HTTP status. handle catches it
// outside the transaction lambda, so a throw also leaves that lambda before response is assigned.
class PFunctionError
{
public:
    PFunctionError(int status, QString message)
        : status(status), message(std::move(message))
    {
    }
    int status;
    QString message;
};

// A missing or null key gives an empty string, so callers treat absent and empty alike. Any other
// non-string value, e.g. {"token": 5}, aborts with 400 naming the key.
QString stringArgument(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw PFunctionError(400, QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key)));
    return value.toString();
}

// A fingerprint names a period, a category, a count and a time: far less than this.
constexpr int maxFingerprintLength = 256;

// handle lets callers through when authentication succeeds even if they are not users, so each
// function bound to a user calls this first and answers 401 otherwise.
void requireUser(const PRequestAuthenticator::Caller& caller)
{
    if (!caller.isUser())
        throw PFunctionError(401, QStringLiteral("Not authenticated"));
}

// The e-mail address of a signed-in user.
QString userEmail(PPgConnection& connection, const QString& userId)
{
    // A missing user aborts with 404 instead of returning an empty address, so no mail is queued
    // for an empty recipient.
    const PPgResult user = connection.exec("select email from auth.users where id = $1", {userId});
    if (user.rowCount() == 0)
        throw PFunctionError(404, QStringLiteral("User not found"));
    return user.text(0, 0);
}

// The UUID check runs before the ::uuid casts, so an empty or malformed id gives 400 rather than a
// database error. A restaurant owned by someone else gives the same 404 as one that does not
// exist.
QString requireRestaurant(PPgConnection& connection, const QJsonObject& body, const QString& ownerId)
{
    const QString restaurantId = stringArgument(body, "restaurantId").trimmed();
    if (QUuid::fromString(restaurantId).isNull())
        throw PFunctionError(400, QStringLiteral("restaurantId must be a restaurant id"));
    const PPgResult owned = connection.exec("select 1 from public.restaurants where id = $1::uuid and owner_id = $2::uuid",
                                            {restaurantId, ownerId});
    if (owned.rowCount() == 0)
        throw PFunctionError(404, QStringLiteral("Restaurant not found"));
    return restaurantId;
}

}

PFunctionService::PFunctionService(const PDatabase& database, const PRequestAuthenticator& authenticator,
                                   const PMailOutbox& outbox, PFunctionScript& script, const PServiceConfig& config)
    : m_database(database)
    , m_authenticator(authenticator)
    , m_outbox(outbox)
    , m_script(script)
    , m_config(config)
{
}

// Built once on first use. handle checks the path against this list before authenticating, so an
// unknown name gets 404 even without credentials.
const QStringList& PFunctionService::names()
{
    static const QStringList known = {QStringLiteral("account-request-email-change"),
                                      QStringLiteral("account-verify-email-change"),
                                      QStringLiteral("account-complete-email-change"),
                                      QStringLiteral("account-request-account-deletion"),
                                      QStringLiteral("account-complete-account-deletion"),
                                      QStringLiteral("dashboard-issue-theme"),
                                      QStringLiteral("summary-generate-weekly-trigger")};
    return known;
}

PServerResponse PFunctionService::handle(const PServerRequest& request) const
{
    // The name is whatever follows the prefix, e.g. /functions/v1/dashboard-issue-theme gives
    // dashboard-issue-theme. A deeper path such as /functions/v1/a/b keeps its slash and fails the
    // lookup.
    const QString name = request.path.mid(QStringLiteral("/functions/v1/").size());
    if (!names().contains(name))
        return PServerResponse::json(404, QJsonObject{{QStringLiteral("code"), QStringLiteral("NOT_FOUND")},
                                                      {QStringLiteral("message"), QStringLiteral("Requested function was not found")}});

    // Each outcome maps to a 401 body of its own shape. Every outcome besides Ok and the three
    // named ones falls to the default Invalid JWT answer.
    const Caller caller = m_authenticator.authenticate(request, true);
    switch (caller.outcome) {
    case PRequestAuthenticator::Outcome::Ok:
        break;
    case PRequestAuthenticator::Outcome::MissingApiKey:
    case PRequestAuthenticator::Outcome::InvalidApiKey:
        return PServerResponse::json(401, QJsonObject{{QStringLiteral("message"), caller.error}});
    case PRequestAuthenticator::Outcome::MissingAuthorization:
        return PServerResponse::json(401, QJsonObject{{QStringLiteral("code"), 401},
                                                      {QStringLiteral("message"), QStringLiteral("Missing authorization header")}});
    default:
        return PServerResponse::json(401, QJsonObject{{QStringLiteral("code"), 401}, {QStringLiteral("message"), QStringLiteral("Invalid JWT")}});
    }

    try {
        // The method is checked only after authentication, so an unauthenticated GET gets 401
        // rather than 405.
        if (request.method != "POST")
            throw PFunctionError(405, QStringLiteral("Method not allowed"));
        // A scripted answer is taken before the body is parsed and before any database work. It
        // therefore replaces even the answer to a malformed body, and each call consumes one
        // queued entry.
        if (std::optional<PServerResponse> scripted = m_script.take(name))
            return *scripted;
        QJsonObject body;
        // An empty or whitespace-only body counts as {}. Any other body must be a JSON object, so
        // an array or broken JSON gives 400.
        if (!request.body.trimmed().isEmpty()) {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
            if (parseError.error != QJsonParseError::NoError || !document.isObject())
                throw PFunctionError(400, QStringLiteral("Invalid JSON body"));
            body = document.object();
        }
        PServerResponse response;
        PPgConnection& connection = m_database.connection();
        // The session check and all reads and writes of the function share this transaction.
        // response is assigned inside it and returned once transaction comes back.
        connection.transaction([&] {
            // The same bound on each statement as a REST request has.
            connection.exec("select set_config('statement_timeout', $1, true)",
                            {QStringLiteral("%1s").arg(m_config.statementTimeoutSeconds)});
            // The functions ask the auth service for the caller's user, which fails once the session is gone.
            // A request about the caller's own account locks the user's row first, as every account flow does,
            // and looks for the session after it (see account_lock.h): a password change that ended the session
            // while this request waited for it then refuses the request, as if it had come after.
            if (caller.isUser()) {
                // Only these two functions act on the caller's own account. The others check the
                // session with a plain read, and callers that are not users skip the check.
                const bool ownAccount = name == QLatin1String("account-request-email-change")
                    || name == QLatin1String("account-request-account-deletion");
                const bool signedIn = ownAccount
                    ? PAccountLock::lockSignedIn(connection, caller.userId, caller.sessionId) == PAccountLock::SignedIn::Yes
                    : connection.exec("select 1 from auth.sessions where id::text = $1 and user_id::text = $2",
                                      {caller.sessionId, caller.userId}).rowCount() > 0;
                if (!signedIn)
                    throw PFunctionError(401, QStringLiteral("Session not found: sign in again"));
            }
            // names() was already checked, so the final else is reached only by
            // summary-generate-weekly-trigger.
            if (name == QLatin1String("account-request-email-change"))
                response = requestEmailChange(connection, caller, body);
            else if (name == QLatin1String("account-verify-email-change"))
                response = verifyEmailChange(connection, body);
            else if (name == QLatin1String("account-complete-email-change"))
                response = completeEmailChange(connection, body);
            else if (name == QLatin1String("account-request-account-deletion"))
                response = requestAccountDeletion(connection, caller, body);
            else if (name == QLatin1String("account-complete-account-deletion"))
                response = completeAccountDeletion(connection, body);
            else if (name == QLatin1String("dashboard-issue-theme"))
                response = issueTheme(connection, caller, body);
            else
                response = weeklySummaryTrigger(connection, caller, body);
        });
        return response;
    } catch (const PFunctionError& error) {
        return PServerResponse::json(error.status, QJsonObject{{QStringLiteral("error"), error.message}});
    } catch (const PPgError& error) {
        // SQLSTATE class 22 is the data exception class, e.g. text that is not a valid uuid for a
        // cast. It is reported as 400 with the database's message, while other errors hide their
        // message behind 500, or 503 when the database is unavailable.
        if (error.sqlState().startsWith(QLatin1String("22")))
            return PServerResponse::json(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("Invalid input: ") + error.message()}});
        return PServerResponse::json(error.isUnavailable() ? 503 : 500,
                                     QJsonObject{{QStringLiteral("error"), error.isUnavailable() ? QStringLiteral("Database is not available")
                                                                                                 : QStringLiteral("Database error")}});
    }
}

// Percent-encodes the token so it survives as a query value. The path is appended as given, e.g.
// portalUrl followed by /email-change?token=….
QString PFunctionService::portalLink(const QString& path, const QString& token) const
{
    return m_config.portalUrl + path + QStringLiteral("?token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

// Deleting the user's earlier tokens of the same type first means a new request makes the link
// mailed before it unusable. Only the hash is stored, and the plain token is returned for the
// mail.
QString PFunctionService::createToken(PPgConnection& connection, const QString& userId, const QString& type,
                                      const QString& relatesTo) const
{
    const QString token = PAuthTokens::randomToken(32);
    connection.exec("delete from auth.one_time_tokens where user_id = $1 and token_type = $2", {userId, type});
    connection.exec("insert into auth.one_time_tokens (user_id, token_type, secret_hash, relates_to) values ($1, $2, $3, $4)",
                    {userId, type, PAuthTokens::sha256Hex(token), relatesTo});
    return token;
}

void PFunctionService::mailTokenLink(PPgConnection& connection, const QString& userId, const QString& recipient,
                                     const QString& kind, const QString& subject, const QString& linkPath,
                                     const QJsonObject& body, const std::function<QString(const QString& link)>& text) const
{
    // The token row and the mail both go through the same connection, so they belong to the
    // caller's transaction.
    const QString token = createToken(connection, userId, kind, recipient);
    PMailOutbox::Message message;
    message.recipient = recipient;
    message.kind = kind;
    message.subject = subject;
    message.link = portalLink(linkPath, token);
    message.token = token;
    // language is read after the token row was written, so a non-string "language" aborts the call
    // with 400 at this point.
    message.language = stringArgument(body, "language");
    message.body = text(message.link);
    m_outbox.send(connection, message);
}

QStringList PFunctionService::findToken(PPgConnection& connection, const QString& token, const QString& type) const
{
    if (token.trimmed().isEmpty())
        throw PFunctionError(400, QStringLiteral("Missing token"));
    // The age bound uses otpTtlSeconds, e.g. 3600 rejects tokens created more than an hour before
    // now(). Reading under the user's lock makes concurrent uses of one token wait on each other.
    const PPgResult row = PAccountLock::lockedRow(
        connection,
        "select user_id, id, relates_to from auth.one_time_tokens where secret_hash = $1 and token_type = $2 "
        "and created_at > now() - make_interval(secs => $3::int)",
        {PAuthTokens::sha256Hex(token), type, m_config.otpTtlSeconds});
    if (row.rowCount() == 0)
        throw PFunctionError(400, QStringLiteral("Invalid or expired token"));
    // Callers use index 0 to delete the token, index 1 as the user and index 2 as the address it
    // relates to.
    return {row.text(0, 1), row.text(0, 0), row.text(0, 2)};
}

PServerResponse PFunctionService::requestEmailChange(PPgConnection& connection, const Caller& caller, const QJsonObject& body) const
{
    requireUser(caller);
    // The link goes to the account's current address, so only someone who reads that mailbox can
    // name a new address in the next step.
    mailTokenLink(connection, caller.userId, userEmail(connection, caller.userId), QStringLiteral("email_change_request"),
                  QStringLiteral("Change your e-mail address"), QStringLiteral("/email-change"), body,
                  [](const QString& link) {
                      return QStringLiteral("Someone asked to change the e-mail address of your account. To continue, open:\n%1\n"
                                            "If this was not you, ignore this message.\n").arg(link);
                  });
    return PServerResponse::json(200, QJsonObject{{QStringLiteral("success"), true}});
}

PServerResponse PFunctionService::verifyEmailChange(PPgConnection& connection, const QJsonObject& body) const
{
    const QString token = stringArgument(body, "token");
    const QString newEmail = stringArgument(body, "newEmail").trimmed().toLower();
    // Checked here as well as in findToken, so a missing token is reported before an invalid
    // address.
    if (token.trimmed().isEmpty())
        throw PFunctionError(400, QStringLiteral("Missing token"));
    if (!PAuthTokens::isValidEmail(newEmail))
        throw PFunctionError(400, QStringLiteral("Invalid email address"));
    const QStringList row = findToken(connection, token, QStringLiteral("email_change_request"));
    const QString userId = row.at(1);
    const PPgResult user = connection.exec("select lower(email) from auth.users where id = $1", {userId});
    if (user.rowCount() == 0)
        throw PFunctionError(400, QStringLiteral("Invalid or expired token"));
    if (user.text(0, 0) == newEmail)
        throw PFunctionError(400, QStringLiteral("The new email address is the current one"));
    // A taken address aborts before the token delete below runs, so the request token is not
    // consumed by this call.
    if (!PAccountLock::claimAddress(connection, newEmail, userId))
        throw PFunctionError(409, QStringLiteral("Email address already in use"));
    connection.exec("delete from auth.one_time_tokens where id = $1", {row.at(0)});
    // The new address replaces any change pending before, with the links mailed for it.
    connection.exec("select auth.begin_email_change($1, $2)", {userId, newEmail});
    // The confirm link goes to the new address and its token relates to that address, which
    // completeEmailChange reads back.
    mailTokenLink(connection, userId, newEmail, QStringLiteral("email_change_confirm"),
                  QStringLiteral("Confirm your new e-mail address"), QStringLiteral("/complete-email-change"), body,
                  [&newEmail](const QString& link) {
                      return QStringLiteral("To make %1 the e-mail address of your account, open:\n%2\n").arg(newEmail, link);
                  });
    return PServerResponse::json(200, QJsonObject{{QStringLiteral("success"), true}});
}

PServerResponse PFunctionService::completeEmailChange(PPgConnection& connection, const QJsonObject& body) const
{
    // The address comes from the token's relates_to, not from the body, so only the mailed address
    // can be confirmed. claimAddress runs again because another account may have claimed it
    // between the two steps.
    const QStringList row = findToken(connection, stringArgument(body, "token"), QStringLiteral("email_change_confirm"));
    const QString userId = row.at(1);
    const QString newEmail = row.at(2);
    if (!PAccountLock::claimAddress(connection, newEmail, userId))
        throw PFunctionError(409, QStringLiteral("Email address already in use"));
    connection.exec("delete from auth.one_time_tokens where id = $1", {row.at(0)});
    connection.exec("select auth.complete_email_change($1, $2)", {userId, newEmail});
    return PServerResponse::json(200, QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("email"), newEmail}});
}

PServerResponse PFunctionService::requestAccountDeletion(PPgConnection& connection, const Caller& caller,
                                                         const QJsonObject& body) const
{
    requireUser(caller);
    mailTokenLink(connection, caller.userId, userEmail(connection, caller.userId), QStringLiteral("account_deletion"),
                  QStringLiteral("Confirm the deletion of your account"), QStringLiteral("/verify-delete-account"), body,
                  [](const QString& link) {
                      return QStringLiteral("To delete your account and all its data for good, open:\n%1\n"
                                            "If this was not you, ignore this message.\n").arg(link);
                  });
    return PServerResponse::json(200, QJsonObject{{QStringLiteral("success"), true}});
}

PServerResponse PFunctionService::completeAccountDeletion(PPgConnection& connection, const QJsonObject& body) const
{
    // No session or signed-in caller is required here; the mailed token alone names the user whose
    // row is deleted.
    const QStringList row = findToken(connection, stringArgument(body, "token"), QStringLiteral("account_deletion"));
    const QString userId = row.at(1);
    connection.exec("delete from auth.users where id = $1", {userId});
    return PServerResponse::json(200, QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("deletedUserId"), userId}});
}

PServerResponse PFunctionService::issueTheme(PPgConnection& connection, const Caller& caller, const QJsonObject& body) const
{
    requireUser(caller);
    const QString period = stringArgument(body, "period");
    const QString category = stringArgument(body, "category");
    const QString fingerprint = stringArgument(body, "fingerprint");
    static const QStringList periods = {QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly"), QStringLiteral("allTime")};
    static const QStringList categories = {QStringLiteral("food"), QStringLiteral("drinks"), QStringLiteral("service"),
                                           QStringLiteral("atmosphere"), QStringLiteral("value")};
    // period and category must match the fixed lists exactly and case-sensitively. fingerprint may
    // be empty when absent and is only bounded in length.
    if (!periods.contains(period))
        throw PFunctionError(400, QStringLiteral("period must be one of daily, weekly, monthly, allTime"));
    if (!categories.contains(category))
        throw PFunctionError(400, QStringLiteral("category must be one of food, drinks, service, atmosphere, value"));
    if (fingerprint.size() > maxFingerprintLength)
        throw PFunctionError(400, QStringLiteral("fingerprint must be at most %1 characters").arg(maxFingerprintLength));
    const QString restaurantId = requireRestaurant(connection, body, caller.userId);

    // The cache is keyed on all four values, so a changed fingerprint misses it and the theme is
    // computed anew.
    const PPgResult cached = connection.exec(
        "select headline, description from devserver.issue_theme_cache "
        "where restaurant_id = $1 and period = $2 and category = $3 and fingerprint = $4",
        {restaurantId, period, category, fingerprint});
    if (cached.rowCount() > 0)
        return PServerResponse::json(200, QJsonObject{{QStringLiteral("headline"), cached.text(0, 0)},
                                                      {QStringLiteral("description"), cached.text(0, 1)},
                                                      {QStringLiteral("cached"), true}});

    // Each period maps to a start time, e.g. weekly gives now() minus 7 days. allTime has no
    // branch, so the case yields null.
    const PPgResult theme = connection.exec(
        "select devserver.issue_theme($1::uuid, case $2 when 'daily' then now() - interval '24 hours' "
        "when 'weekly' then now() - interval '7 days' when 'monthly' then now() - interval '30 days' end, $3)::text",
        {restaurantId, period, category});
    const QJsonObject result = QJsonDocument::fromJson(theme.bytes(0, 0)).object();
    // A null headline answers 422 with the evidence count and stores nothing in the cache.
    if (result.value(QLatin1String("headline")).isNull())
        return PServerResponse::json(422, QJsonObject{{QStringLiteral("error"), QStringLiteral("insufficient_evidence")},
                                                      {QStringLiteral("evidenceCount"), result.value(QLatin1String("evidence_count"))}});
    const QString headline = result.value(QLatin1String("headline")).toString();
    const QString description = result.value(QLatin1String("description")).toString();
    // When the insert conflicts with a stored row it is skipped, yet this response still returns
    // the values computed by this call, with cached false.
    connection.exec("insert into devserver.issue_theme_cache (restaurant_id, period, category, fingerprint, headline, description) "
                    "values ($1, $2, $3, $4, $5, $6) on conflict do nothing",
                    {restaurantId, period, category, fingerprint, headline, description});
    return PServerResponse::json(200, QJsonObject{{QStringLiteral("headline"), headline},
                                                  {QStringLiteral("description"), description},
                                                  {QStringLiteral("cached"), false},
                                                  {QStringLiteral("evidenceCount"), result.value(QLatin1String("evidence_count"))}});
}

PServerResponse PFunctionService::weeklySummaryTrigger(PPgConnection& connection, const Caller& caller, const QJsonObject& body) const
{
    requireUser(caller);
    const QString restaurantId = requireRestaurant(connection, body, caller.userId);
    const PPgResult result = connection.exec("select devserver.trigger_weekly_summary($1::uuid, $2::uuid)::text",
                                             {restaurantId, caller.userId});
    // The SQL function's JSON text is passed through as the body unchanged, after the ownership
    // check above.
    return PServerResponse::json(200, result.bytes(0, 0));
}
