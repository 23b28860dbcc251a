/*
 * Serves the /auth/v1 endpoints of a local development server: sign-up, the password,
 * refresh-token and PKCE token grants, verification of mailed links and codes, recovery, resend,
 * logout, and reading and updating the signed-in user. handle strips the path prefix, checks the
 * API key, picks a member handler from a route table, and turns a thrown PAuthError or PPgError
 * into an error answer. Handlers do their writes inside connection.transaction and lock the
 * account, by address or by signed-in user, before touching it. Request buckets, a shared mail
 * bucket, a per-address mail interval and a count of password failures are each checked at a fixed
 * point relative to hashing and mailing. Mailed secrets are stored only as SHA-256 hashes in
 * auth.one_time_tokens, optionally tied to a flow_state row for PKCE, and are consumed by
 * verifyPost or verifyRedirect through applyVerification and then issueSession.
 */
#include "auth_service.h"

#include "account_lock.h"
#include "auth_tokens.h"
#include "database.h"
#include "jwt.h"
#include "key_store.h"
#include "mail_outbox.h"
#include "pg_error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUuid>

namespace {

// The error every handler throws for a failure the client should see: HTTP status, a
// machine-readable code, a message and extra fields. The token grants and verifyPost keep one in a
// std::optional and throw it only after the transaction returns, so the writes done before the
// failure are kept.
class PAuthError
{
public:
    PAuthError(int status, QString code, QString message, QJsonObject extra = {})
        : status(status), code(std::move(code)), message(std::move(message)), extra(std::move(extra))
    {
    }
    int status;
    QString code;
    QString message;
    // Fields that errorAnswer copies into the body before anything else. The code and message keys
    // it inserts afterwards overwrite any key of the same name here.
    QJsonObject extra;
};

// Another mail of the same kind went out less than `intervalSeconds` ago.
PAuthError mailRateLimited(int intervalSeconds)
{
    // Status 429. An interval of 60 gives "...you can only request this after 60 seconds."
    return PAuthError(429, QStringLiteral("over_email_send_rate_limit"),
                      QStringLiteral("For security purposes, you can only request this after %1 seconds.").arg(intervalSeconds));
}

// Builds the error answer in one of two shapes. For a weak password, a versioned request gets
// {"code":"weak_password","message":...}, while any other request gets
// {"code":422,"error_code":"weak_password","msg":...}. In both shapes the body also holds the
// extra weak_password object.
PServerResponse errorAnswer(const PServerRequest& request, const PAuthError& error)
{
    QJsonObject body = error.extra;
    // A client that names the API version gets the newer error shape, and the answer says which version it
    // follows: clients read the error code only from answers that carry the header.
    const bool versioned = request.hasHeader("x-supabase-api-version");
    // Only the presence of the header is checked. Its value is never read.
    if (versioned) {
        body.insert(QStringLiteral("code"), error.code);
        body.insert(QStringLiteral("message"), error.message);
    } else {
        body.insert(QStringLiteral("code"), error.status);
        body.insert(QStringLiteral("error_code"), error.code);
        body.insert(QStringLiteral("msg"), error.message);
    }
    PServerResponse response = PServerResponse::json(error.status, body);
    if (versioned)
        response.setHeader("X-Supabase-Api-Version", "2024-01-01");
    return response;
}

// A body that is empty or only whitespace counts as an empty object, so the GET handlers and
// grants with optional fields need no body. Anything else must parse as a JSON object: an array, a
// scalar or broken text gives 400 bad_json.
QJsonObject jsonBody(const PServerRequest& request)
{
    if (request.body.trimmed().isEmpty())
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw PAuthError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
    return document.object();
}

// A field that is absent or JSON null comes back as an empty string, so callers cannot tell it
// apart from "" and treat empty as missing. A number, bool, array or object gives 400
// validation_failed, and the message names the key.
QString stringField(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key)));
    return value.toString();
}

QString normalizedEmail(const QString& email)
{
    // Every SQL lookup compares lower(email) = $1, so addresses must reach it already lowercased;
    // trimming also drops surrounding spaces a form may add.
    return email.trimmed().toLower();
}

// An empty address gets the caller's own message, so each endpoint can word the missing case. A
// non-empty address of bad form gets a shared message.
void requireValidEmail(const QString& email, const QString& missingMessage)
{
    if (email.isEmpty())
        throw PAuthError(400, QStringLiteral("validation_failed"), missingMessage);
    if (!PAuthTokens::isValidEmail(email))
        throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"));
}

void requireStrongPassword(const QString& password)
{
    // toUcs4 counts code points rather than UTF-16 units. "abc" followed by three emoji is 9 units
    // but 6 code points, so it passes; five emoji (10 units) fail. The extra field gives
    // weak_password.reasons = ["length"].
    if (password.toUcs4().size() < 6)
        throw PAuthError(422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters."),
                         QJsonObject{{QStringLiteral("weak_password"),
                                      QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}});
}

// Returns an empty object if the text does not parse or is not an object. It is used only on JSON
// text that database functions return.
QJsonObject jsonObject(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Stored token_type of the half of an e-mail change mailed to the current address. mailToken and
// applyVerification compare against it, and verifyPost compares it with the rows a lockout
// deletes.
const QString emailChangeCurrent = QStringLiteral("email_change_token_current");
// Stored token_type of the half mailed to the new address.
const QString emailChangeNew = QStringLiteral("email_change_token_new");

// The kinds of stored token that a verify type may name (as a PostgreSQL text array); empty for unknown types.
QString tokenTypesFor(const QString& verifyType)
{
    // The result is bound as $n::text[] in the token queries. For example, "magiclink" yields
    // "{recovery_token}", so a magic-link code can only match a token mailed as recovery.
    if (verifyType == QLatin1String("signup") || verifyType == QLatin1String("email"))
        return QStringLiteral("{confirmation_token}");
    if (verifyType == QLatin1String("recovery") || verifyType == QLatin1String("magiclink"))
        return QStringLiteral("{recovery_token}");
    if (verifyType == QLatin1String("email_change"))
        return QStringLiteral("{email_change_token_current,email_change_token_new}");
    return {};
}

// The answer to the first of the two confirmations of an e-mail change.
const QString singleConfirmationAccepted =
    QStringLiteral("Confirmation link accepted. Please proceed to confirm link sent to the other email");

// One answer for an unknown, expired, wrong or used secret, so none of these can be told apart.
// verifyRedirect recognises its code and answers with link-specific wording.
const PAuthError otpExpired(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));

// Wrong tries of a mailed six-digit code before the code is void.
constexpr int maxCodeAttempts = 5;
// A bcrypt salt of the cost the stored passwords have: a password grant of an address without an account hashes
// the password with it, so that it costs what a wrong password of an existing account costs.
const QString unknownAccountSalt = QStringLiteral("$2a$10$Q5rj1CpUkfGGz0ZrnWBc2e");
// Failed password grants of one address within the window before grants of it are refused with 429.
constexpr int maxPasswordFailures = 10;
// With 10 failures allowed within 300 s, the eleventh grant of an address within 300 s of the
// first recorded failure is refused before its password is checked. Once the oldest failures leave
// the window, grants are checked again.
constexpr int passwordFailureWindowSeconds = 300;

// Shared with user(), so the same token gets the same refusal from GET /user, logout and PUT
// /user.
const PAuthError userNotFound(403, QStringLiteral("user_not_found"), QStringLiteral("User from sub claim in JWT does not exist"));
const PAuthError sessionNotFound(403, QStringLiteral("session_not_found"),
                                 QStringLiteral("Session from session_id claim in JWT does not exist"));

// Locks the account of the caller, a signed-in user, for a flow that writes to it; the token of a user or
// session that no longer exists (a sign-out, a password change elsewhere, a deleted account) is refused as
// GET /user refuses it, also when that flow ended the session while this one waited for the lock.
void lockSignedInUser(PPgConnection& connection, const PRequestAuthenticator::Caller& caller)
{
    // The switch covers the three results. Only Yes lets the flow continue, and the account stays
    // locked for the rest of the caller's transaction.
    switch (PAccountLock::lockSignedIn(connection, caller.userId, caller.sessionId)) {
    case PAccountLock::SignedIn::Yes:
        return;
    case PAccountLock::SignedIn::NoUser:
        throw userNotFound;
    case PAccountLock::SignedIn::NoSession:
        throw sessionNotFound;
    }
}

using QueryItems = QList<QPair<QString, QString>>;

// Percent-encodes each key and value and joins the pairs with '&'. For example, ("a b", "x&y")
// becomes "a%20b=x%26y", so secrets and redirect targets cannot break the query structure.
QString formEncode(const QueryItems& items)
{
    QStringList parts;
    for (const auto& [key, value] : items)
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
    return parts.join(QLatin1Char('&'));
}

// Appends query items to a URL (before its fragment).
QString withQuery(const QString& url, const QueryItems& items)
{
    // Splits off the fragment at the first '#' and appends with '&' if the base already has '?'.
    // For example, "/cb?x=1#f" with code=abc gives "/cb?x=1&code=abc#f".
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    const QString base = hash < 0 ? url : url.left(hash);
    const QString fragment = hash < 0 ? QString() : url.mid(hash);
    return base + (base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + formEncode(items) + fragment;
}

// Replaces the fragment of a URL by the given items.
QString withFragment(const QString& url, const QueryItems& items)
{
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    // Any existing fragment is dropped. For example, "/cb#old" with message=hi gives
    // "/cb#message=hi".
    return (hash < 0 ? url : url.left(hash)) + QLatin1Char('#') + formEncode(items);
}

// Takes `count` tokens from the bucket `key` (created full), which holds up to `capacity` and refills at
// `perSecond`; false, and nothing taken, when it holds fewer. The bucket's row stays locked until the
// connection's transaction ends, so a transaction that fails gives its tokens back.
bool takeTokens(PPgConnection& connection, const QString& key, int count, int capacity, double perSecond)
{
    // A missing key is inserted holding capacity - count, but only if capacity >= count. An
    // existing row is first refilled by elapsed seconds × perSecond, capped at capacity, and count
    // is taken only if the refilled amount covers it. When the WHERE fails, nothing is written and
    // no row is returned. clock_timestamp() gives the real time even inside a long transaction.
    // Example: capacity 10, refill 10/300 per second, 0 tokens stored 60 s ago: 2 are available, 1
    // is taken and 1 is stored.
    const PPgResult taken = connection.exec(
        "insert into auth.rate_buckets as b (key, tokens, updated_at) "
        "select $1, $3::float8 - $2::float8, clock_timestamp() where $3::float8 >= $2::float8 "
        "on conflict (key) do update set "
        "tokens = least($3::float8, b.tokens + extract(epoch from clock_timestamp() - b.updated_at)::float8 * $4::float8) - $2::float8, "
        "updated_at = clock_timestamp() "
        "where least($3::float8, b.tokens + extract(epoch from clock_timestamp() - b.updated_at)::float8 * $4::float8) >= $2::float8 "
        "returning 1",
        {key, count, capacity, perSecond});
    // RETURNING yields a row only when the insert or update happened, so zero rows means the
    // bucket held too few.
    return taken.rowCount() > 0;
}

}

// Two separate keys are derived from the key store, one for hashing mailed codes and one for
// refresh tokens, so a value computed with one can never match the other.
PAuthService::PAuthService(const PDatabase& database, const PKeyStore& keys, const PRequestAuthenticator& authenticator,
                           const PMailOutbox& outbox, const PServiceConfig& config)
    : m_database(database)
    , m_keys(keys)
    , m_authenticator(authenticator)
    , m_outbox(outbox)
    , m_config(config)
    , m_codeKey(keys.derivedKey("mail-code"))
    , m_refreshKey(keys.derivedKey("refresh-token"))
{
}

PServerResponse PAuthService::handle(const PServerRequest& request) const
{
    // Drops as many characters as "/auth/v1" has, so "/auth/v1/token" becomes "/token". The routes
    // below compare this rest exactly.
    const QString path = request.path.mid(QStringLiteral("/auth/v1").size());
    const QByteArray& method = request.method;
    try {
        // GET /verify is answered before the API-key check: the link mailToken builds carries only
        // token, type and redirect_to, and is opened straight from a mail.
        if (path == QLatin1String("/verify") && method == "GET")
            return verifyRedirect(request);
        // Without the second argument, a missing or bad bearer token does not fail here. Only
        // handlers that call requireUser demand a user.
        const PRequestAuthenticator::Caller caller = m_authenticator.authenticate(request);
        if (caller.outcome == PRequestAuthenticator::Outcome::MissingApiKey
            || caller.outcome == PRequestAuthenticator::Outcome::InvalidApiKey)
            return PServerResponse::json(401, QJsonObject{{QStringLiteral("message"), caller.error}});

        if (path == QLatin1String("/health") && method == "GET")
            return PServerResponse::json(200, QJsonObject{{QStringLiteral("name"), QStringLiteral("parlivo-devserver auth")},
                                                          {QStringLiteral("description"), QStringLiteral("local development server")}});
        struct Route
        {
            QLatin1String path;
            const char* method;
            PServerResponse (PAuthService::*handler)(const PServerRequest&) const;
        };
        // Built once because it is static. The same path may appear with different methods, as
        // /user does.
        static const Route routes[] = {
            {QLatin1String("/signup"), "POST", &PAuthService::signUp},
            {QLatin1String("/token"), "POST", &PAuthService::token},
            {QLatin1String("/verify"), "POST", &PAuthService::verifyPost},
            {QLatin1String("/recover"), "POST", &PAuthService::recover},
            {QLatin1String("/resend"), "POST", &PAuthService::resend},
            {QLatin1String("/logout"), "POST", &PAuthService::logout},
            {QLatin1String("/user"), "GET", &PAuthService::user},
            {QLatin1String("/user"), "PUT", &PAuthService::updateUser},
        };
        // The first entry matching both path and method wins. A known path with another method
        // falls through to the 404 below.
        for (const Route& route : routes) {
            if (path == route.path && method == route.method)
                return (this->*route.handler)(request);
        }
        throw PAuthError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
    } catch (const PAuthError& error) {
        return errorAnswer(request, error);
    } catch (const PPgError& error) {
        // An unreachable database gives 503. SQLSTATE class 22, for data exceptions such as
        // malformed uuid text, gives 400 with the database's message. Any other database error
        // gives a generic 500 that does not reveal the SQL.
        if (error.isUnavailable())
            return errorAnswer(request, PAuthError(503, QStringLiteral("unexpected_failure"), QStringLiteral("Database is not available")));
        if (error.sqlState().startsWith(QLatin1String("22")))
            return errorAnswer(request, PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("Invalid input: ") + error.message()));
        return errorAnswer(request, PAuthError(500, QStringLiteral("unexpected_failure"), QStringLiteral("Database error")));
    }
}

PRequestAuthenticator::Caller PAuthService::requireUser(const PServerRequest& request) const
{
    // Passing true asks the authenticator to examine the Authorization header as well. Whether the
    // caller is a user is checked here.
    const PRequestAuthenticator::Caller caller = m_authenticator.authenticate(request, true);
    switch (caller.outcome) {
    case PRequestAuthenticator::Outcome::Ok:
        // A request that passes but carries no user, such as one with only the API key, falls
        // through and is refused like one without any bearer token.
        if (caller.isUser())
            return caller;
        [[fallthrough]];
    case PRequestAuthenticator::Outcome::MissingAuthorization:
        throw PAuthError(401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a Bearer token"));
    case PRequestAuthenticator::Outcome::Expired:
        throw PAuthError(403, QStringLiteral("bad_jwt"),
                         QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"));
    default:
        // The authenticator's own reason is appended after the fixed prefix, so clients see why
        // the JWT was refused.
        throw PAuthError(403, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT: unable to parse or verify signature, ") + caller.error);
    }
}

QString PAuthService::refreshTokenFromSeed(const QString& seed) const
{
    // HMAC-SHA256 of the seed under m_refreshKey gives 32 bytes, or 43 base64url characters
    // without padding. Because the result is deterministic, the reuse path in token() can give a
    // client the same child token again from its stored seed.
    return QString::fromLatin1(QMessageAuthenticationCode::hash(seed.toLatin1(), m_refreshKey, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString PAuthService::newRefreshToken(PPgConnection& connection, const QString& userId, const QString& sessionId,
                                      const QString& parentHash) const
{
    // Only the hex SHA-256 of the token and its seed go into the row; the token text itself is
    // never stored.
    const QString seed = PAuthTokens::randomToken(24);
    const QString token = refreshTokenFromSeed(seed);
    connection.exec("insert into auth.refresh_tokens (token_hash, parent_hash, session_id, user_id, token_seed) "
                    "values ($1, $2, $3, $4, $5)",
                    {PAuthTokens::sha256Hex(token), parentHash.isEmpty() ? QVariant() : QVariant(parentHash), sessionId, userId,
                     seed});
    return token;
}

QJsonObject PAuthService::sessionFor(PPgConnection& connection, const QString& userId, const QString& sessionId,
                                     const QString& method) const
{
    // The user's JSON from the database feeds both the claims and the "user" field of the answer.
    const PPgResult userRow = connection.exec("select auth.user_json($1)::text", {userId});
    const QJsonObject user = jsonObject(userRow.bytes(0, 0));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // With jwtExpirySeconds 3600, a token issued at time t carries exp t+3600, and the answer
    // gives expires_in 3600 and expires_at t+3600.
    const qint64 expiresAt = now + m_config.jwtExpirySeconds;
    const QJsonObject claims{
        {QStringLiteral("iss"), m_config.baseUrl + QStringLiteral("/auth/v1")},
        {QStringLiteral("sub"), userId},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("exp"), double(expiresAt)},
        {QStringLiteral("iat"), double(now)},
        {QStringLiteral("email"), user.value(QLatin1String("email"))},
        {QStringLiteral("phone"), QStringLiteral("")},
        {QStringLiteral("app_metadata"), user.value(QLatin1String("app_metadata"))},
        {QStringLiteral("user_metadata"), user.value(QLatin1String("user_metadata"))},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aal"), QStringLiteral("aal1")},
        {QStringLiteral("amr"), QJsonArray{QJsonObject{{QStringLiteral("method"), method}, {QStringLiteral("timestamp"), double(now)}}}},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("is_anonymous"), false}};
    // The access token is signed with the key store's JWT secret. The refresh token is not added
    // here: issueSession and the refresh grant add their own.
    return QJsonObject{{QStringLiteral("access_token"), PJwt::sign(claims, m_keys.jwtSecret())},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), m_config.jwtExpirySeconds},
                       {QStringLiteral("expires_at"), double(expiresAt)},
                       {QStringLiteral("user"), user}};
}

QJsonObject PAuthService::issueSession(PPgConnection& connection, const QString& userId, const QString& method) const
{
    // Every new session also stamps last_sign_in_at. amr_method is kept on the session so that
    // later refreshes put the same method into the claims.
    connection.exec("update auth.users set last_sign_in_at = now() where id = $1", {userId});
    const PPgResult session = connection.exec("insert into auth.sessions (user_id, amr_method) values ($1, $2) returning id",
                                              {userId, method});
    const QString sessionId = session.text(0, 0);
    QJsonObject result = sessionFor(connection, userId, sessionId, method);
    result.insert(QStringLiteral("refresh_token"), newRefreshToken(connection, userId, sessionId, {}));
    return result;
}

QString PAuthService::safeRedirect(const QString& redirectTo) const
{
    // An empty or rejected target falls back to the portal URL, so every mailed link and redirect
    // lands on a known origin.
    return isAllowedRedirect(redirectTo) ? redirectTo : m_config.portalUrl;
}

// Accepts three kinds of target: anything with the app's own scheme; an http(s) target with the
// same origin as the portal or the site; and a target matched by one of the configured prefixes.
bool PAuthService::isAllowedRedirect(const QString& redirectTo) const
{
    if (redirectTo.isEmpty())
        return false;
    // In strict mode, malformed text such as a bad percent escape makes the URL invalid, and it is
    // then refused.
    const QUrl url(redirectTo, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    // The custom scheme is accepted whatever follows it.
    if (scheme == QLatin1String("parlivo"))
        return true;
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // A web address is compared by its parts, so "http://allowed@elsewhere/" or another port never passes.
    const auto sameOrigin = [&url, &scheme](const QUrl& other) {
        const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
        return other.scheme().toLower() == scheme && other.host().toLower() == url.host().toLower()
            && other.port(defaultPort) == url.port(defaultPort);
    };
    // A web target with user info is refused before any origin comparison.
    if (web && !url.userInfo().isEmpty())
        return false;
    // The application puts its own pages (/verify-email, /password-reset/update) on the portal's origin.
    for (const QString& own : {m_config.portalUrl, m_config.siteUrl}) {
        // Any path on the portal's or site's origin is accepted.
        if (web && !own.isEmpty() && sameOrigin(QUrl(own)))
            return true;
    }
    for (const QString& prefix : m_config.redirectAllowPrefixes) {
        const QUrl allowed(prefix, QUrl::StrictMode);
        const QString allowedScheme = allowed.scheme().toLower();
        // A prefix that is not http(s) is matched as plain text, and only against targets that are
        // not web addresses.
        if (allowedScheme != QLatin1String("http") && allowedScheme != QLatin1String("https")) {
            if (!prefix.isEmpty() && !web && redirectTo.startsWith(prefix))
                return true;
            continue;
        }
        // A web prefix requires the target to have the same origin before its path is considered.
        if (!web || !allowed.isValid() || !sameOrigin(allowed))
            continue;
        const QString path = url.path();
        const QString allowedPath = allowed.path();
        // A prefix path ending in '/' (or empty) admits anything below it, plus the path without
        // that slash. Otherwise it admits the exact path or anything below it plus '/'. For
        // example, prefix /cb admits /cb and /cb/x but not /cbx, and prefix /cb/ admits /cb/x and
        // /cb.
        const bool below = allowedPath.isEmpty() || allowedPath.endsWith(QLatin1Char('/'))
            ? path.startsWith(allowedPath) || path + QLatin1Char('/') == allowedPath
            : path == allowedPath || path.startsWith(allowedPath + QLatin1Char('/'));
        if (below)
            return true;
    }
    return false;
}

QVariant PAuthService::createFlowState(PPgConnection& connection, const QString& userId, const QString& verifyType,
                                       const QJsonObject& body) const
{
    // Without a code_challenge, the mail is not PKCE, and the null QVariant that is returned
    // leaves flow_state_id NULL on the token.
    const QString challenge = stringField(body, "code_challenge");
    QString challengeMethod = stringField(body, "code_challenge_method").toLower();
    if (challenge.isEmpty())
        return {};
    // A missing method defaults to s256. Both fields are lowercased, so "S256" and "PLAIN" are
    // accepted too.
    if (challengeMethod.isEmpty())
        challengeMethod = QStringLiteral("s256");
    if (challengeMethod != QLatin1String("s256") && challengeMethod != QLatin1String("plain"))
        throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("code challenge method must be s256 or plain"));
    // The pkce grant later maps "recovery" to the amr method recovery and every other value to
    // otp.
    const QString authenticationMethod = verifyType == QLatin1String("recovery")       ? QStringLiteral("recovery")
                                         : verifyType == QLatin1String("email_change") ? QStringLiteral("email_change")
                                                                                        : QStringLiteral("email/signup");
    const PPgResult flow = connection.exec(
        "insert into auth.flow_state (user_id, code_challenge, code_challenge_method, authentication_method) "
        "values ($1, $2, $3, $4) returning id",
        {userId, challenge, challengeMethod, authenticationMethod});
    // The returned id is stored on every token mailed for this flow, and the link's secret gets
    // the pkce_ prefix.
    return flow.text(0, 0);
}

void PAuthService::takeRequest(PPgConnection& connection, const PServerRequest& request, const QString& kind) const
{
    // All three request kinds share the same capacity setting, which refills over 300 s. A
    // capacity of 30 allows a burst of 30, then one more request every 10 s from that peer. Zero
    // or less turns the limit off.
    const int capacity = m_config.signUpsPer5Minutes;
    if (capacity <= 0)
        return;
    // Outside the request's transaction, so that it counts whatever the outcome.
    if (!takeTokens(connection, kind + QLatin1Char(':') + request.peerAddress.toString(), 1, capacity, capacity / 300.0))
        throw PAuthError(429, QStringLiteral("over_request_rate_limit"), QStringLiteral("Request rate limit reached"));
}

void PAuthService::takeMails(PPgConnection& connection, int mails) const
{
    if (m_config.mailsPerHour <= 0)
        return;
    // One bucket named "mail" is shared by every address and kind. Callers run this inside their
    // transaction, so a refused or failed request gives its tokens back. With 30 mails per hour,
    // one token returns every 120 s, and an e-mail change needs 2.
    if (!takeTokens(connection, QStringLiteral("mail"), mails, m_config.mailsPerHour, m_config.mailsPerHour / 3600.0))
        throw PAuthError(429, QStringLiteral("over_email_send_rate_limit"), QStringLiteral("Email rate limit exceeded"));
}

void PAuthService::noteMail(PPgConnection& connection, const QString& address, const QString& kind) const
{
    // Zero or less turns off the per-address interval.
    if (m_config.mailIntervalSeconds <= 0)
        return;
    // Rows older than the interval can no longer refuse anything, so they are cleared first to
    // keep the table small.
    connection.exec("delete from auth.mail_sends where sent_at < now() - make_interval(secs => $1::int)",
                    {m_config.mailIntervalSeconds});
    // The key is the address together with the kind, so a recovery mail does not hold up a sign-up
    // mail to the same address. With an interval of 60, a row stamped 30 s ago fails the WHERE,
    // nothing is returned, and the request gets a 429.
    const PPgResult noted = connection.exec(
        "insert into auth.mail_sends as m (address, kind, sent_at) values ($1, $2, now()) "
        "on conflict (address, kind) do update set sent_at = now() "
        "where m.sent_at <= now() - make_interval(secs => $3::int) returning 1",
        {address, kind, m_config.mailIntervalSeconds});
    if (noted.rowCount() == 0)
        throw mailRateLimited(m_config.mailIntervalSeconds);
}

void PAuthService::sendLinkMail(PPgConnection& connection, const QString& userId, const QString& email,
                                const QString& tokenType, const QString& verifyType, const QString& redirectTo,
                                const QJsonObject& body, Delivery delivery) const
{
    // The flow state is created first, because its id goes into the stored token and decides the
    // secret's prefix.
    const QVariant flowStateId = createFlowState(connection, userId, verifyType, body);
    mailToken(connection, userId, email, tokenType, verifyType, redirectTo, flowStateId, delivery);
}

void PAuthService::sendEmailChangeMails(PPgConnection& connection, const QString& userId, const QString& currentEmail,
                                        const QString& newEmail, const QString& redirectTo, const QJsonObject& body,
                                        Delivery delivery) const
{
    // One flow for both links: the second confirmation, whichever it is, completes it.
    const QVariant flowStateId = createFlowState(connection, userId, QStringLiteral("email_change"), body);
    mailToken(connection, userId, currentEmail, emailChangeCurrent, QStringLiteral("email_change"), redirectTo, flowStateId, delivery);
    mailToken(connection, userId, newEmail, emailChangeNew, QStringLiteral("email_change"), redirectTo, flowStateId, delivery);
}

// Runs the send inside a savepoint. With a real user, the work is kept by releasing the savepoint.
// With none, a throwaway user with a random address in the .invalid domain goes through the same
// send as a rehearsal, storing the message instead of sending it, and is then rolled back together
// with its token, flow state, stored message and any answer rows. Buckets and intervals taken
// before the savepoint stay taken.
void PAuthService::sendOrRehearse(PPgConnection& connection, const QString& userId, const QVariant& passwordHash,
                                  const QByteArray& metadata, const std::function<void(const QString&, Delivery)>& send) const
{
    connection.exec("savepoint mail");
    if (!userId.isEmpty()) {
        send(userId, Delivery::Send);
        connection.exec("release savepoint mail");
        return;
    }
    // Made up as a sign-up of a new address makes its user.
    const PPgResult madeUp = connection.exec("insert into auth.users (email, encrypted_password, raw_user_meta_data) "
                                             "values (gen_random_uuid() || '@rehearsal.invalid', $1, $2::jsonb) returning id",
                                             {passwordHash, metadata});
    // Whatever the callback builds from the made-up id, such as signUp's answer, is built before
    // the rollback and so still names an id that no longer exists.
    send(madeUp.text(0, 0), Delivery::Rehearse);
    connection.exec("rollback to savepoint mail");
}

void PAuthService::mailToken(PPgConnection& connection, const QString& userId, const QString& email,
                             const QString& tokenType, const QString& verifyType, const QString& redirectTo,
                             const QVariant& flowStateId, Delivery delivery) const
{
    const QString otp = PAuthTokens::otp();
    // The code hash is keyed by the address as well as the code, so a code entered with another
    // address hashes differently and cannot match.
    QString secret = PAuthTokens::codeHash(m_codeKey, email, otp);
    if (!flowStateId.isNull())
        secret = QStringLiteral("pkce_") + secret;
    // Only the latest token of each type per user stays valid: a resend or a new sign-up makes
    // earlier links and codes useless.
    connection.exec("delete from auth.one_time_tokens where user_id = $1 and token_type = $2", {userId, tokenType});
    connection.exec("insert into auth.one_time_tokens (user_id, token_type, secret_hash, relates_to, flow_state_id) "
                    "values ($1, $2, $3, $4, $5)",
                    {userId, tokenType, PAuthTokens::sha256Hex(secret), email, flowStateId});

    // The redirect is checked here, so the verify link and any later redirect never carry an
    // unchecked target.
    const QString redirect = safeRedirect(redirectTo);
    const QString verifyLink = withQuery(m_config.baseUrl + QStringLiteral("/auth/v1/verify"),
                                         {{QStringLiteral("token"), secret},
                                          {QStringLiteral("type"), verifyType},
                                          {QStringLiteral("redirect_to"), redirect}});

    PMailOutbox::Message message;
    message.recipient = email;
    message.tokenHash = secret;
    message.otp = otp;
    message.redirectTo = redirect;
    // Recovery is tested first. The two e-mail change halves share a verify type, so the
    // current-address half is recognised by its token type, and any other email_change is the
    // new-address half. Everything else is a sign-up confirmation.
    if (verifyType == QLatin1String("recovery")) {
        // The reset page reads the token hash from its own link and verifies it itself.
        message.kind = QStringLiteral("recovery");
        message.subject = QStringLiteral("Reset your password");
        // A recovery mail links directly to the redirect target with token_hash and type, instead
        // of to /verify.
        message.link = withQuery(redirect, {{QStringLiteral("token_hash"), secret}, {QStringLiteral("type"), QStringLiteral("recovery")}});
        message.body = QStringLiteral("Follow this link to reset the password of your account:\n%1\n\nOr open:\n%2\n\nCode: %3\n")
                           .arg(message.link, verifyLink, otp);
    } else if (tokenType == emailChangeCurrent) {
        message.kind = QStringLiteral("email_change");
        message.subject = QStringLiteral("Confirm the change of your e-mail address");
        message.link = verifyLink;
        message.body = QStringLiteral("Someone asked to change the e-mail address of your account. If it was you, confirm it here "
                                      "(the new address gets a mail of its own to confirm as well):\n%1\n\nCode: %2\n")
                           .arg(verifyLink, otp);
    } else if (verifyType == QLatin1String("email_change")) {
        message.kind = QStringLiteral("email_change");
        message.subject = QStringLiteral("Confirm your new e-mail address");
        message.link = verifyLink;
        message.body = QStringLiteral("Follow this link to confirm the change of your e-mail address to %1:\n%2\n\nCode: %3\n")
                           .arg(email, verifyLink, otp);
    } else {
        message.kind = QStringLiteral("confirmation");
        message.subject = QStringLiteral("Confirm your sign-up");
        message.link = verifyLink;
        message.body = QStringLiteral("Follow this link to confirm your e-mail address:\n%1\n\nCode: %2\n").arg(verifyLink, otp);
    }
    // Rehearse stores the message instead of sending it, so the made-up user's mail is rolled back
    // with the rest.
    if (delivery == Delivery::Send)
        m_outbox.send(connection, message);
    else
        m_outbox.store(connection, message);
}

PServerResponse PAuthService::signUp(const PServerRequest& request) const
{
    const QJsonObject body = jsonBody(request);
    PPgConnection& connection = m_database.connection();
    // Counted after the body is parsed but before the fields are checked: malformed JSON is not
    // counted, but an invalid address or weak password is.
    takeRequest(connection, request, QStringLiteral("signup"));
    const QString email = normalizedEmail(stringField(body, "email"));
    const QString password = stringField(body, "password");
    requireValidEmail(email, QStringLiteral("To signup, please provide your email"));
    if (password.isEmpty())
        throw PAuthError(422, QStringLiteral("validation_failed"), QStringLiteral("Signup requires a valid password"));
    requireStrongPassword(password);
    const QJsonValue data = body.value(QLatin1String("data"));
    if (!data.isUndefined() && !data.isNull() && !data.isObject())
        throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("\"data\" must be an object"));
    // An absent or null data field becomes "{}".
    const QByteArray metadata = QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
    // redirect_to is read from the query string, not the body.
    const QString redirectTo = request.queryValue(QStringLiteral("redirect_to"));

    PServerResponse response;
    connection.transaction([&] {
        // Locking the address makes two sign-ups of one address take turns, so they cannot both
        // find no row and both insert.
        PAccountLock::lockAddress(connection, email);
        const PPgResult existing = connection.exec(
            "select id, email_confirmed_at is not null from auth.users where lower(email) = $1 for no key update", {email});
        // With autoConfirm, an existing address, confirmed or not, is refused with 422.
        if (existing.rowCount() > 0 && m_config.autoConfirm)
            throw PAuthError(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
        // Only a server that confirms sign-ups at once tells that an address is taken; otherwise a sign-up
        // answers alike whether the address is new, waits for its confirmation or has an account, down to the
        // mail interval and the mail budget, which it takes as if the mail went out.
        if (!m_config.autoConfirm)
            noteMail(connection, email, QStringLiteral("signup"));
        // The password is hashed whatever the address turns out to be, so that a sign-up of an address that has
        // an account costs what one of a new address costs; but not for a request refused before. The mail
        // budget, whose row every sign-up takes, is taken after it, so that no hash holds up the others.
        const QString passwordHash = connection.exec("select crypt($1, gen_salt('bf', 10))", {password}).text(0, 0);
        if (!m_config.autoConfirm)
            takeMails(connection, 1);
        // userId stays empty for a confirmed account, so sendOrRehearse rehearses instead of
        // mailing its owner.
        const bool confirmed = existing.rowCount() > 0 && existing.boolean(0, 1);
        QString userId;
        if (existing.rowCount() == 0) {
            userId = connection
                         .exec("insert into auth.users (email, encrypted_password, raw_user_meta_data) values ($1, $2, $3::jsonb) "
                               "returning id",
                               {email, passwordHash, metadata})
                         .text(0, 0);
            if (m_config.autoConfirm) {
                connection.exec("update auth.users set email_confirmed_at = now() where id = $1", {userId});
                // With autoConfirm, a new address is confirmed and signed in at once, with no
                // mail, interval or mail bucket.
                response = PServerResponse::json(200, issueSession(connection, userId, QStringLiteral("password")));
                return;
            }
        } else if (!confirmed) {
            userId = existing.text(0, 0);
        }
        // A new address gets its user and the mail; an address still waiting for its confirmation gets the mail
        // again and its user as the answer, and the password and data of this sign-up then replace those of
        // earlier ones, whose links are void from now on: confirming this mail activates what this sign-up gave,
        // nothing an earlier one set. A confirmed account gets nothing, and the answer is a user that does not
        // exist (a new id, no identities), shaped like the answer to a new address; it costs what that answer
        // costs, too (see sendOrRehearse), so that its time tells nothing either.
        sendOrRehearse(connection, userId, passwordHash, metadata, [&](const QString& mailedId, Delivery delivery) {
            sendLinkMail(connection, mailedId, email, QStringLiteral("confirmation_token"), QStringLiteral("signup"), redirectTo, body,
                         delivery);
            connection.exec("update auth.users set confirmation_sent_at = now() where id = $1", {mailedId});
            // A confirmed account gets a stub answer built from the rehearsal's id. A new or
            // waiting account gets its real user JSON.
            const PPgResult answer = confirmed
                ? connection.exec("select auth.signup_stub_json($1, $2)::text", {mailedId, email})
                : connection.exec("select auth.user_json($1)::text", {mailedId});
            response = PServerResponse::json(200, answer.bytes(0, 0));
            // Runs after sendLinkMail has replaced the earlier token, so only the mail of this
            // sign-up can activate the new password and data.
            if (existing.rowCount() > 0 && !confirmed) {
                connection.exec("update auth.users set encrypted_password = $2, raw_user_meta_data = $3::jsonb, updated_at = now() "
                                "where id = $1",
                                {mailedId, passwordHash, metadata});
            }
        });
    });
    return response;
}

PServerResponse PAuthService::token(const PServerRequest& request) const
{
    // grant_type is read from the query string, and each grant reads its fields from the JSON
    // body.
    const QString grantType = request.queryValue(QStringLiteral("grant_type"));
    const QJsonObject body = jsonBody(request);
    PServerResponse response;
    PPgConnection& connection = m_database.connection();

    if (grantType == QLatin1String("password")) {
        const QString email = normalizedEmail(stringField(body, "email"));
        const QString password = stringField(body, "password");
        if (email.isEmpty() || password.isEmpty())
            throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("Missing email or password"));
        std::optional<PAuthError> failure;
        connection.transaction([&] {
            // Failed grants of one address take turns and are counted; past the limit every grant of that
            // address is refused for a while, the right password too, so passwords cannot be tried in bulk.
            connection.exec("select pg_advisory_xact_lock(hashtext('password:' || $1))", {email});
            const PPgResult recent = connection.exec(
                "select count(*) from auth.password_failures where email = $1 "
                "and failed_at > now() - make_interval(secs => $2::int)",
                {email, passwordFailureWindowSeconds});
            if (recent.integer(0, 0) >= maxPasswordFailures)
                throw PAuthError(429, QStringLiteral("over_request_rate_limit"), QStringLiteral("Request rate limit reached"));
            // The password is compared inside SQL, so the stored hash never leaves the database. A
            // NULL stored password never matches.
            const PPgResult user = connection.exec(
                "select id, encrypted_password is not null and crypt($2, encrypted_password) = encrypted_password, "
                "email_confirmed_at is not null from auth.users where lower(email) = $1 for no key update",
                {email, password});
            if (user.rowCount() == 0) {
                // No account: the password is hashed all the same, so a wrong password of an existing account
                // takes no longer to refuse than any password of an unknown address.
                connection.exec("select crypt($1, $2)", {password, unknownAccountSalt});
            }
            // An unknown address and a wrong password take the same path and are recorded alike.
            // Old failures of all addresses are pruned first.
            if (user.rowCount() == 0 || !user.boolean(0, 1)) {
                connection.exec("delete from auth.password_failures where failed_at < now() - make_interval(secs => $1::int)",
                                {passwordFailureWindowSeconds});
                connection.exec("insert into auth.password_failures (email) values ($1)", {email});
                failure = PAuthError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
                // Returning instead of throwing lets the transaction finish with the failure row
                // written. The stored error is thrown after it.
                return;
            }
            // Failures are cleared only by a right password, even one whose address is not
            // confirmed yet.
            connection.exec("delete from auth.password_failures where email = $1", {email});
            if (!user.boolean(0, 2)) {
                // Given only after the right password, so this answer needs both a known address
                // and its password.
                failure = PAuthError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
                return;
            }
            response = PServerResponse::json(200, issueSession(connection, user.text(0, 0), QStringLiteral("password")));
        });
        if (failure)
            throw *failure;
        return response;
    }

    if (grantType == QLatin1String("refresh_token")) {
        const QString refreshToken = stringField(body, "refresh_token");
        if (refreshToken.isEmpty())
            throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("refresh_token required"));
        std::optional<PAuthError> failure;
        connection.transaction([&] {
            const QString hash = PAuthTokens::sha256Hex(refreshToken);
            // Column 5 tells whether the token row changed within the reuse interval. The row is
            // locked with "for update of r", so two refreshes with one token take turns.
            const PPgResult row = PAccountLock::lockedRow(
                connection,
                "select r.user_id, r.id, r.session_id, r.revoked, s.amr_method, "
                "r.updated_at > now() - make_interval(secs => $2::int) from auth.refresh_tokens r "
                "left join auth.sessions s on s.id = r.session_id where r.token_hash = $1",
                {hash, m_config.refreshReuseIntervalSeconds}, "for update of r");
            if (row.rowCount() == 0)
                throw PAuthError(400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
            // The left join makes amr_method NULL when the session is gone, for example after a
            // logout.
            if (row.isNull(0, 4))
                throw PAuthError(400, QStringLiteral("session_not_found"), QStringLiteral("Invalid Refresh Token: Session Not Found"));
            const QString userId = row.text(0, 0);
            const QString sessionId = row.text(0, 2);
            if (row.boolean(0, 3)) {
                // A token rotated away moments ago, whose child is the session's token in use, is the answer of a
                // refresh that did not reach its client (or two refreshes at once): it gets the current tokens.
                const PPgResult current = connection.exec(
                    "select token_seed from auth.refresh_tokens where session_id = $1 and parent_hash = $2 and not revoked "
                    "and token_seed is not null",
                    {sessionId, hash});
                // With a reuse interval of 10 s, suppose a token rotated at time t and the client
                // retries at t+3. Its unrevoked child is found and the same child token is rebuilt
                // from its seed. A retry at t+20, or one whose child was itself revoked, revokes
                // the whole session instead.
                if (row.boolean(0, 5) && current.rowCount() > 0) {
                    connection.exec("update auth.sessions set refreshed_at = now(), updated_at = now() where id = $1", {sessionId});
                    QJsonObject session = sessionFor(connection, userId, sessionId, row.text(0, 4));
                    session.insert(QStringLiteral("refresh_token"), refreshTokenFromSeed(current.text(0, 0)));
                    response = PServerResponse::json(200, session);
                    return;
                }
                // Any other reuse may be a stolen token: every token of the session is revoked, so neither the
                // thief nor the owner can refresh it any more.
                connection.exec("update auth.refresh_tokens set revoked = true, updated_at = now() "
                                "where session_id = $1 and not revoked",
                                {sessionId});
                failure = PAuthError(400, QStringLiteral("refresh_token_already_used"), QStringLiteral("Invalid Refresh Token: Already Used"));
                return;
            }
            // A normal rotation revokes the presented token and issues a child whose parent_hash
            // is that token's hash, which the reuse branch looks up.
            connection.exec("update auth.refresh_tokens set revoked = true, updated_at = now() where id = $1", {row.text(0, 1)});
            connection.exec("update auth.sessions set refreshed_at = now(), updated_at = now() where id = $1", {sessionId});
            QJsonObject session = sessionFor(connection, userId, sessionId, row.text(0, 4));
            session.insert(QStringLiteral("refresh_token"), newRefreshToken(connection, userId, sessionId, hash));
            response = PServerResponse::json(200, session);
        });
        if (failure)
            throw *failure;
        return response;
    }

    if (grantType == QLatin1String("pkce")) {
        const QString authCode = stringField(body, "auth_code");
        const QString verifier = stringField(body, "code_verifier");
        if (authCode.isEmpty() || verifier.isEmpty())
            throw PAuthError(400, QStringLiteral("validation_failed"),
                             QStringLiteral("invalid request: both auth code and code verifier should be non-empty"));
        std::optional<PAuthError> failure;
        connection.transaction([&] {
            // The auth code was set by verifyRedirect. Column 5 checks its age against
            // flowStateTtlSeconds.
            const PPgResult flow = PAccountLock::lockedRow(
                connection,
                "select user_id, id, code_challenge, code_challenge_method, authentication_method, "
                "auth_code_issued_at > now() - make_interval(secs => $2::int) "
                "from auth.flow_state where auth_code = $1",
                {authCode, m_config.flowStateTtlSeconds});
            if (flow.rowCount() == 0)
                throw PAuthError(404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found"));
            if (!flow.boolean(0, 5)) {
                // Expired flows are removed; the error is answered after that removal is committed.
                connection.exec("delete from auth.flow_state where id = $1", {flow.text(0, 1)});
                failure = PAuthError(422, QStringLiteral("flow_state_expired"), QStringLiteral("invalid flow state, flow state has expired"));
                return;
            }
            const QString challenge = flow.text(0, 2);
            // "plain" compares the verifier directly. Any other stored method compares its S256
            // challenge.
            const bool matches = flow.text(0, 3) == QLatin1String("plain") ? verifier == challenge
                                                                           : PAuthTokens::s256Challenge(verifier) == challenge;
            // The flow is deleted only after a match, so a wrong verifier can be retried while the
            // code is fresh.
            if (!matches)
                throw PAuthError(400, QStringLiteral("bad_code_verifier"),
                                 QStringLiteral("code challenge does not match previously saved code verifier"));
            // Deleting the flow makes the auth code single-use.
            connection.exec("delete from auth.flow_state where id = $1", {flow.text(0, 1)});
            // Recovery flows get the amr method recovery, and every other flow gets otp.
            const QString method = flow.text(0, 4) == QLatin1String("recovery") ? QStringLiteral("recovery") : QStringLiteral("otp");
            response = PServerResponse::json(200, issueSession(connection, flow.text(0, 0), method));
        });
        if (failure)
            throw *failure;
        return response;
    }

    throw PAuthError(400, QStringLiteral("unsupported_grant_type"),
                     QStringLiteral("unsupported_grant_type"));
}

// Returns false only when the first half of an e-mail change has been noted. Callers then answer
// with singleConfirmationAccepted instead of a session.
bool PAuthService::applyVerification(PPgConnection& connection, const QString& tokenType, const QString& userId) const
{
    if (tokenType == emailChangeCurrent || tokenType == emailChangeNew) {
        // The change needs the confirmation of both addresses, each by its own link or code: the first one
        // is noted, the second completes it. Nothing else counts: a code locked out by wrong tries ends the
        // whole change (see verifyPost), it never stands in for a confirmation.
        const PPgResult change = connection.exec(
            "select email_change, email_change_confirmed from auth.users where id = $1 and email_change is not null for no key update",
            {userId});
        // No pending change, for example one ended by a password change or a lockout, voids the
        // token.
        if (change.rowCount() == 0)
            throw otpExpired;
        if (change.isNull(0, 1)) {
            // The first half records its own token type, for example email_change_token_current,
            // as the half confirmed.
            connection.exec("update auth.users set email_change_confirmed = $2, updated_at = now() where id = $1", {userId, tokenType});
            return false;
        }
        // A second token of the half already noted does not count as the other half.
        if (change.text(0, 1) == tokenType)
            throw otpExpired;
        const QString newEmail = change.text(0, 0);
        // Another account may have taken the new address since the change began. It is checked
        // again here, and the change does not complete.
        if (!PAccountLock::claimAddress(connection, newEmail, userId))
            throw PAuthError(422, QStringLiteral("email_exists"),
                             QStringLiteral("A user with this email address has already been registered"));
        connection.exec("select auth.complete_email_change($1, $2)", {userId, newEmail});
        return true;
    }
    // coalesce keeps the time of the first confirmation, so later recovery or sign-up links do not
    // move it.
    connection.exec("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() "
                    "where id = $1",
                    {userId});
    // Whoever can read the account's mail may have taken over its password: a change of address asked for
    // before ends here.
    if (tokenType == QLatin1String("recovery_token"))
        connection.exec("select auth.cancel_email_change($1)", {userId});
    return true;
}

PServerResponse PAuthService::verifyPost(const PServerRequest& request) const
{
    const QJsonObject body = jsonBody(request);
    const QString type = stringField(body, "type");
    // An unknown type gives an empty string and is refused before any lookup.
    const QString tokenTypes = tokenTypesFor(type);
    if (tokenTypes.isEmpty())
        throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires a verification type"));
    QStringList secrets;
    QString codeEmail;
    const QString tokenHash = stringField(body, "token_hash");
    if (!tokenHash.isEmpty()) {
        // A token_hash is the secret from a link, with its pkce_ prefix if any, and is hashed once
        // to match the stored hash.
        secrets << PAuthTokens::sha256Hex(tokenHash);
    } else {
        const QString token = stringField(body, "token");
        codeEmail = normalizedEmail(stringField(body, "email"));
        // Without a token_hash, both a code and an address are needed. A missing one gets this
        // message before the address format is checked.
        if (token.isEmpty() || codeEmail.isEmpty())
            throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires either a token or a token hash"));
        requireValidEmail(codeEmail, QStringLiteral("Verify requires an email"));
        const QString hash = PAuthTokens::codeHash(m_codeKey, codeEmail, token);
        // A typed code does not say whether its mail was PKCE, so both the plain and the pkce_
        // forms of the secret are tried.
        secrets << PAuthTokens::sha256Hex(hash) << PAuthTokens::sha256Hex(QStringLiteral("pkce_") + hash);
    }

    PServerResponse response;
    bool wrongCode = false;
    PPgConnection& connection = m_database.connection();
    connection.transaction([&] {
        // A code counts only for the address it was mailed to.
        const PPgResult row = PAccountLock::lockedRow(
            connection,
            "select user_id, id, token_type from auth.one_time_tokens "
            "where secret_hash in ($1, $2) and token_type = any ($3::text[]) "
            "and created_at > now() - make_interval(secs => $4::int) and ($5::text is null or lower(relates_to) = $5)",
            {secrets.value(0), secrets.value(1, secrets.value(0)), tokenTypes, m_config.otpTtlSeconds,
             codeEmail.isEmpty() ? QVariant() : QVariant(codeEmail)});
        if (row.rowCount() == 0) {
            // Only typed codes count wrong tries. A wrong token_hash changes nothing.
            if (!codeEmail.isEmpty()) {
                // A six-digit code could be guessed: every wrong try counts against the codes of this kind
                // mailed to that address, and the last allowed wrong try voids them. The accounts they belong to
                // are locked first, as every account flow does.
                const QString lockedUsers = PAccountLock::lockUsers(
                    connection,
                    "select user_id from auth.one_time_tokens where token_type = any ($2::text[]) and lower(relates_to) = $1",
                    {codeEmail, tokenTypes});
                // Every matching token of that address and type is counted, whichever account it
                // belongs to, as long as that account was locked above. With 5 tries allowed, the
                // fifth wrong try brings the count to 5 and the delete below removes those tokens.
                connection.exec("update auth.one_time_tokens set failed_attempts = failed_attempts + 1 "
                                "where token_type = any ($2::text[]) and lower(relates_to) = $1 and user_id = any ($3::uuid[])",
                                {codeEmail, tokenTypes, lockedUsers});
                const PPgResult locked = connection.exec(
                    "delete from auth.one_time_tokens where token_type = any ($2::text[]) and lower(relates_to) = $1 "
                    "and user_id = any ($4::uuid[]) and failed_attempts >= $3 returning user_id, token_type",
                    {codeEmail, tokenTypes, maxCodeAttempts, lockedUsers});
                // A half of an e-mail change locked out by wrong codes ends the whole change: otherwise the
                // other half alone would complete it.
                for (int i = 0; i < locked.rowCount(); ++i) {
                    if (locked.text(i, 1) == emailChangeCurrent || locked.text(i, 1) == emailChangeNew)
                        connection.exec("select auth.cancel_email_change($1)", {locked.text(i, 0)});
                }
            }
            // Returning normally keeps the counts and deletions. otpExpired is thrown after the
            // transaction.
            wrongCode = true;
            return;
        }
        const QString userId = row.text(0, 0);
        const QString tokenType = row.text(0, 2);
        // The token is deleted before it is applied, so each link or code works once.
        connection.exec("delete from auth.one_time_tokens where id = $1", {row.text(0, 1)});
        if (!applyVerification(connection, tokenType, userId)) {
            response = PServerResponse::json(200, QJsonObject{{QStringLiteral("msg"), singleConfirmationAccepted},
                                                              {QStringLiteral("code"), 200}});
            return;
        }
        // Recovery tokens give the amr method recovery, and every other token gives otp.
        const QString method = tokenType == QLatin1String("recovery_token") ? QStringLiteral("recovery") : QStringLiteral("otp");
        response = PServerResponse::json(200, issueSession(connection, userId, method));
    });
    if (wrongCode)
        throw otpExpired;
    return response;
}

// Opened from a mailed link without any API key. Every outcome is a 303 redirect to the checked
// target, so errors never show the browser a JSON page.
PServerResponse PAuthService::verifyRedirect(const PServerRequest& request) const
{
    const QString secret = request.queryValue(QStringLiteral("token"));
    const QString type = request.queryValue(QStringLiteral("type"));
    const QString target = safeRedirect(request.queryValue(QStringLiteral("redirect_to")));
    const QString tokenTypes = tokenTypesFor(type);
    // The prefix that mailToken adds says whether the client reads results from the query, as PKCE
    // clients do, as well as from the fragment.
    const bool pkce = secret.startsWith(QLatin1String("pkce_"));

    const auto redirectTo = [](const QString& url) {
        PServerResponse response = PServerResponse::empty(303);
        response.setHeader("Location", url.toUtf8());
        return response;
    };
    const auto failWith = [&](const QString& code, const QString& description) {
        const QueryItems error{{QStringLiteral("error"), QStringLiteral("access_denied")},
                               {QStringLiteral("error_code"), code},
                               {QStringLiteral("error_description"), description}};
        // Errors always go into the fragment. For PKCE they also go into the query, so a target
        // /cb becomes /cb?error=access_denied&error_code=...#error=access_denied&error_code=....
        const QString url = pkce ? withQuery(target, error) : target;
        return redirectTo(withFragment(url, error));
    };

    // A missing token or an unknown type is answered as an expired link without touching the
    // database.
    if (secret.isEmpty() || tokenTypes.isEmpty())
        return failWith(QStringLiteral("otp_expired"), QStringLiteral("Email link is invalid or has expired"));

    try {
        PServerResponse response;
        PPgConnection& connection = m_database.connection();
        connection.transaction([&] {
            const PPgResult row = PAccountLock::lockedRow(
                connection,
                "select user_id, id, token_type, flow_state_id from auth.one_time_tokens "
                "where secret_hash = $1 and token_type = any ($2::text[]) and created_at > now() - make_interval(secs => $3::int)",
                {PAuthTokens::sha256Hex(secret), tokenTypes, m_config.otpTtlSeconds});
            if (row.rowCount() == 0)
                throw otpExpired;
            const QString userId = row.text(0, 0);
            connection.exec("delete from auth.one_time_tokens where id = $1", {row.text(0, 1)});
            if (!applyVerification(connection, row.text(0, 2), userId)) {
                const QueryItems message{{QStringLiteral("message"), singleConfirmationAccepted}};
                response = redirectTo(withFragment(pkce ? withQuery(target, message) : target, message));
                return;
            }
            // A PKCE flow gets a one-time auth code instead of tokens. The client exchanges it
            // through the pkce grant with its verifier.
            if (!row.isNull(0, 3)) {
                const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
                const PPgResult flow = connection.exec(
                    "update auth.flow_state set auth_code = $2, auth_code_issued_at = now(), updated_at = now() "
                    "where id = $1 returning id",
                    {row.text(0, 3), code});
                // The flow row may be gone, for example deleted by a password change, and the link
                // then fails as expired.
                if (flow.rowCount() == 0)
                    throw otpExpired;
                response = redirectTo(withQuery(target, {{QStringLiteral("code"), code}}));
                return;
            }
            const QString method = row.text(0, 2) == QLatin1String("recovery_token") ? QStringLiteral("recovery") : QStringLiteral("otp");
            const QJsonObject session = issueSession(connection, userId, method);
            // Without PKCE, the session goes in the fragment, which a browser does not send to the
            // server. expires_at is written as whole seconds.
            response = redirectTo(withFragment(
                target,
                {{QStringLiteral("access_token"), session.value(QLatin1String("access_token")).toString()},
                 {QStringLiteral("expires_at"), QString::number(qint64(session.value(QLatin1String("expires_at")).toDouble()))},
                 {QStringLiteral("expires_in"), QString::number(session.value(QLatin1String("expires_in")).toInt())},
                 {QStringLiteral("refresh_token"), session.value(QLatin1String("refresh_token")).toString()},
                 {QStringLiteral("token_type"), QStringLiteral("bearer")},
                 {QStringLiteral("type"), type}}));
        });
        return response;
    } catch (const PAuthError& error) {
        if (error.code == QLatin1String("otp_expired"))
            return failWith(error.code, QStringLiteral("Email link is invalid or has expired"));
        return failWith(error.code, error.message);
    }
}

PServerResponse PAuthService::recover(const PServerRequest& request) const
{
    const QJsonObject body = jsonBody(request);
    PPgConnection& connection = m_database.connection();
    // Counted per peer before the address is checked, as in signUp.
    takeRequest(connection, request, QStringLiteral("recover"));
    const QString email = normalizedEmail(stringField(body, "email"));
    requireValidEmail(email, QStringLiteral("Password recovery requires an email"));
    const QString redirectTo = request.queryValue(QStringLiteral("redirect_to"));
    connection.transaction([&] {
        // Locks the account row, if there is one, so that recovery and other account flows take
        // turns.
        const PPgResult user = connection.exec("select id from auth.users where lower(email) = $1 for no key update", {email});
        // Unknown addresses are answered alike, the mail interval and the mail budget included, and cost alike
        // (see sendOrRehearse).
        noteMail(connection, email, QStringLiteral("recovery"));
        takeMails(connection, 1);
        sendOrRehearse(connection, user.rowCount() > 0 ? user.text(0, 0) : QString(), {}, "{}",
                       [&](const QString& userId, Delivery delivery) {
                           sendLinkMail(connection, userId, email, QStringLiteral("recovery_token"), QStringLiteral("recovery"),
                                        redirectTo, body, delivery);
                           connection.exec("update auth.users set recovery_sent_at = now() where id = $1", {userId});
                       });
    });
    // Always an empty 200 once the checks pass, whether or not an account exists.
    return PServerResponse::json(200, QJsonObject());
}

PServerResponse PAuthService::resend(const PServerRequest& request) const
{
    const QJsonObject body = jsonBody(request);
    PPgConnection& connection = m_database.connection();
    takeRequest(connection, request, QStringLiteral("resend"));
    const QString type = stringField(body, "type");
    // Only these two types can be resent. Recovery is asked for again through /recover.
    if (type != QLatin1String("signup") && type != QLatin1String("email_change"))
        throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("Missing one of these types: signup, email_change"));
    const QString email = normalizedEmail(stringField(body, "email"));
    requireValidEmail(email, QStringLiteral("Resend requires an email"));
    const QString redirectTo = request.queryValue(QStringLiteral("redirect_to"));
    connection.transaction([&] {
        // Whether there is anything to send or not, the request is answered alike, the mail interval and the
        // mail budget included, and costs alike (see sendOrRehearse).
        if (type == QLatin1String("signup")) {
            const PPgResult user = connection.exec(
                "select id from auth.users where lower(email) = $1 and email_confirmed_at is null for no key update", {email});
            noteMail(connection, email, QStringLiteral("signup"));
            takeMails(connection, 1);
            sendOrRehearse(connection, user.rowCount() > 0 ? user.text(0, 0) : QString(), {}, "{}",
                           [&](const QString& userId, Delivery delivery) {
                               sendLinkMail(connection, userId, email, QStringLiteral("confirmation_token"), QStringLiteral("signup"),
                                            redirectTo, body, delivery);
                               connection.exec("update auth.users set confirmation_sent_at = now() where id = $1", {userId});
                           });
            return;
        }
        const PPgResult user = connection.exec(
            "select id, email_change, email from auth.users where lower(email) = $1 and email_change is not null for no key update",
            {email});
        // The interval key is the current address, the same key updateUser uses when it starts a
        // change.
        noteMail(connection, email, QStringLiteral("email_change"));
        // Two mails, one to each address, are taken from the bucket together.
        takeMails(connection, 2);
        // Both halves go out anew; a half confirmed before has to be confirmed again.
        sendOrRehearse(connection, user.rowCount() > 0 ? user.text(0, 0) : QString(), {}, "{}",
                       [&](const QString& userId, Delivery delivery) {
                           // Clearing email_change_confirmed voids a half confirmed before. The
                           // new tokens replace the old ones of each type.
                           connection.exec("update auth.users set email_change_confirmed = null, email_change_sent_at = now() "
                                           "where id = $1",
                                           {userId});
                           // A rehearsal has no pending change, so both halves are addressed to
                           // the given address.
                           sendEmailChangeMails(connection, userId, user.rowCount() > 0 ? user.text(0, 2) : email,
                                                user.rowCount() > 0 ? user.text(0, 1) : email, redirectTo, body, delivery);
                       });
    });
    return PServerResponse::json(200, QJsonObject());
}

PServerResponse PAuthService::logout(const PServerRequest& request) const
{
    // The token is checked before any database work, so a bad or missing bearer token never opens
    // a transaction.
    const PRequestAuthenticator::Caller caller = requireUser(request);
    const QString scope = request.queryValue(QStringLiteral("scope"));
    PPgConnection& connection = m_database.connection();
    connection.transaction([&] {
        // The sessions' rows (and their refresh tokens) after the user's, as in every account flow. Only a
        // session that is still there may sign out: the token of one that ended (signed out here, or by a
        // password change elsewhere) must not end the sessions that remain. That is checked first, as for any
        // call with a user's token.
        lockSignedInUser(connection, caller);
        // The scope is checked after the lock, so the token of an ended session is refused as such
        // whatever scope it names. An empty scope acts as local.
        if (!scope.isEmpty() && scope != QLatin1String("global") && scope != QLatin1String("others") && scope != QLatin1String("local"))
            throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported logout scope \"%1\"").arg(scope));
        if (scope == QLatin1String("global")) {
            // Signing out everywhere is what an owner does who fears someone else is in: a change of address
            // asked for before ends as well.
            connection.exec("delete from auth.sessions where user_id = $1", {caller.userId});
            connection.exec("select auth.cancel_email_change($1)", {caller.userId});
        } else if (scope == QLatin1String("others")) {
            // "others" keeps only the caller's session. Session ids are compared as text because
            // the caller's id comes from the JWT as a string.
            connection.exec("delete from auth.sessions where user_id = $1 and id::text <> $2", {caller.userId, caller.sessionId});
        } else {
            // Both an empty scope and "local" end only the caller's session.
            connection.exec("delete from auth.sessions where user_id = $1 and id::text = $2", {caller.userId, caller.sessionId});
        }
    });
    // 204 with no body for every scope.
    return PServerResponse::empty(204);
}

PServerResponse PAuthService::user(const PServerRequest& request) const
{
    const PRequestAuthenticator::Caller caller = requireUser(request);
    PPgConnection& connection = m_database.connection();
    // One query gives both the user and whether the caller's session still exists, without a
    // transaction or lock, since nothing is written.
    const PPgResult row = connection.exec(
        "select auth.user_json(u.id)::text, exists (select 1 from auth.sessions s where s.id::text = $2 and s.user_id = u.id) "
        "from auth.users u where u.id = $1",
        {caller.userId, caller.sessionId});
    if (row.rowCount() == 0)
        throw userNotFound;
    if (!row.boolean(0, 1))
        throw sessionNotFound;
    return PServerResponse::json(200, row.bytes(0, 0));
}

PServerResponse PAuthService::updateUser(const PServerRequest& request) const
{
    const PRequestAuthenticator::Caller caller = requireUser(request);
    const QJsonObject body = jsonBody(request);
    const QJsonValue data = body.value(QLatin1String("data"));
    if (!data.isUndefined() && !data.isNull() && !data.isObject())
        throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("\"data\" must be an object"));
    // Presence is checked separately, because stringField turns both absent and null into "". Thus
    // {"password": ""} is present and fails requireStrongPassword with 422, while an absent or
    // null password changes nothing.
    const bool hasPassword = body.contains(QLatin1String("password")) && !body.value(QLatin1String("password")).isNull();
    // A password or email that is not a string is refused here, before any lock is taken.
    const QString password = stringField(body, "password");
    const QString email = normalizedEmail(stringField(body, "email"));

    PServerResponse response;
    PPgConnection& connection = m_database.connection();
    connection.transaction([&] {
        // Two updates of one account at once take turns, and the later one sees what the first did: a password
        // change that ended its session refuses it as if it had come after.
        lockSignedInUser(connection, caller);
        // Read after the lock, so a change just completed by another request is seen.
        const PPgResult current = connection.exec("select email from auth.users where id = $1", {caller.userId});
        if (hasPassword) {
            requireStrongPassword(password);
            const PPgResult same = connection.exec(
                "select encrypted_password is not null and crypt($2, encrypted_password) = encrypted_password "
                "from auth.users where id = $1",
                {caller.userId, password});
            // Reusing the current password is refused before anything is written.
            if (same.boolean(0, 0))
                throw PAuthError(422, QStringLiteral("same_password"), QStringLiteral("New password should be different from the old password."));
            connection.exec("update auth.users set encrypted_password = crypt($2, gen_salt('bf', 10)), updated_at = now() where id = $1",
                            {caller.userId, password});
            // Whoever held the old password may hold another session or a mailed link: the other sessions end,
            // every link and code mailed before the change stops working (the account functions' included, and
            // the auth codes that links handed out), and a change of address asked for before ends.
            connection.exec("delete from auth.sessions where user_id = $1 and id::text <> $2", {caller.userId, caller.sessionId});
            connection.exec("select auth.cancel_email_change($1)", {caller.userId});
            connection.exec("delete from auth.one_time_tokens where user_id = $1", {caller.userId});
            connection.exec("delete from auth.flow_state where user_id = $1", {caller.userId});
        }
        if (data.isObject()) {
            // Merges the data into the stored metadata and then removes keys whose new value is
            // JSON null. For example, {"a":1,"b":2} merged with {"b":null,"c":3} becomes
            // {"a":1,"c":3}.
            connection.exec("update auth.users set raw_user_meta_data = (raw_user_meta_data || $2::jsonb) - "
                            "coalesce((select array_agg(key) from jsonb_each($2::jsonb) where value = 'null'::jsonb), '{}'::text[]), "
                            "updated_at = now() where id = $1",
                            {caller.userId, QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)});
        }
        // Both sides are lowercase, so the current address in another case is no change. Format is
        // checked only for a different address.
        if (!email.isEmpty() && email != current.text(0, 0).toLower()) {
            if (!PAuthTokens::isValidEmail(email))
                throw PAuthError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"));
            // The new address is claimed for this account before anything changes, so another
            // account holding it gives a 422.
            if (!PAccountLock::claimAddress(connection, email, caller.userId))
                throw PAuthError(422, QStringLiteral("email_exists"),
                                 QStringLiteral("A user with this email address has already been registered"));
            if (m_config.autoConfirm) {
                // A server that needs no confirmations changes the address at once.
                connection.exec("select auth.complete_email_change($1, $2)", {caller.userId, email});
            } else {
                // A new change replaces any pending one, with its links and a half confirmed already.
                noteMail(connection, current.text(0, 0).toLower(), QStringLiteral("email_change"));
                takeMails(connection, 2);
                connection.exec("select auth.begin_email_change($1, $2)", {caller.userId, email});
                sendEmailChangeMails(connection, caller.userId, current.text(0, 0), email,
                                     request.queryValue(QStringLiteral("redirect_to")), body);
            }
        }
        // Read last, so the answer shows the new password state, metadata and any pending or
        // completed change.
        const PPgResult user = connection.exec("select auth.user_json($1)::text", {caller.userId});
        response = PServerResponse::json(200, user.bytes(0, 0));
    });
    return response;
}
