/*
 * An in-memory backend for tests, reached over HTTP as the fallback of a scripted server, that
 * answers auth, account-function, REST, RPC and public-storage paths from its own users, sessions,
 * one-time tokens and mail outbox. Every request goes through handle, which tries the test's
 * interceptors before answer picks a handler by path prefix. Auth handlers create users, mint
 * sessions through issueSession and sessionAnswer, and record mails whose one-time tokens are
 * later spent by verify, the pkce grant or the account functions. Test helpers such as
 * createOwner, call, followAuthLink and outbox work on that same state. requests() shows only what
 * arrived after the last clearRequests mark.
 */
#include "tests/support/fake_backend.h"

#include "tests/support/build_paths.h"
#include "tests/support/fake_backend_detail.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <atomic>

using namespace PFakeBackendDetail;

namespace {

// Builds the auth service's error shape, a JSON object with a machine-readable code and a human
// message, with the given HTTP status.
PScriptedReply authError(int status, const QString &code, const QString &message)
{
    return jsonReply(status, QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
}

// A password shorter than six characters, with the reason the service names.
PScriptedReply weakPassword()
{
    // Used by both signUp and updateUser for any password under six characters, so both refuse
    // with the same 422 body, including the reasons array naming "length".
    return jsonReply(422, QJsonObject{{QStringLiteral("code"), QStringLiteral("weak_password")},
                                      {QStringLiteral("message"), QStringLiteral("Password should be at least 6 characters.")},
                                      {QStringLiteral("weak_password"),
                                       QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}});
}

// Account functions answer errors as a bare {"error": message} object, not in the auth shape with
// a code.
PScriptedReply functionError(int status, const QString &message)
{
    return jsonReply(status, QJsonObject{{QStringLiteral("error"), message}});
}

// Accepts exactly one '@' that is neither the first nor the last character, and no space anywhere.
// For example "a@b" passes, while "@b", "a@", "a@@b" and "a b@c" all fail. No dot or domain form
// is checked.
bool isValidEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at > 0 && at == email.lastIndexOf(QLatin1Char('@')) && at < email.size() - 1
           && !email.contains(QLatin1Char(' '));
}

QString normalizedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

// Adds the items to whatever query the URL already has, so a redirect_to with its own parameters
// keeps them and gets these appended.
QString withQuery(const QString &url, const QList<QPair<QString, QString>> &items)
{
    QUrl result(url);
    QUrlQuery query(result);
    // The value is percent-encoded before it is added, so a value that is itself a URL, with its
    // own '?' and '&', survives as a single parameter.
    for (const auto &[key, value] : items)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    result.setQuery(query);
    return result.toString(QUrl::FullyEncoded);
}

// Same encoding as withQuery, but the items become the fragment, replacing any fragment the URL
// had. Redirects that hand tokens or errors to a page in the browser put them after '#'.
QString withFragment(const QString &url, const QList<QPair<QString, QString>> &items)
{
    QUrlQuery fragment;
    for (const auto &[key, value] : items)
        fragment.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QUrl result(url);
    // The fragment text is already fully encoded, so it is set in tolerant mode instead of being
    // parsed again.
    result.setFragment(fragment.toString(QUrl::FullyEncoded), QUrl::TolerantMode);
    return result.toString(QUrl::FullyEncoded);
}

// URL-safe base64 without '=' padding. This is the form the pkce grant compares against the stored
// code_challenge, for example 43 characters for a SHA-256 digest.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// Owns the scripted server, which is created on construction; the backend's URL is that server's
// URL.
PFakeBackend::PFakeBackend(QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<PScriptedHttpServer>())
{
    // Any request the server has no scripted reply for is passed to handle, so this class answers
    // everything not scripted otherwise.
    m_server->setFallback([this](const PRecordedRequest &request) { return handle(request); });
}

PFakeBackend::~PFakeBackend() = default;

QUrl PFakeBackend::url() const
{
    return m_server->url();
}

QString PFakeBackend::portalUrl() const
{
    // Base for the links in account-function mails; sendFunctionMail appends a page path and the
    // token to it.
    return m_server->url().toString() + QStringLiteral("/portal");
}

QString PFakeBackend::publicFilesUrl() const
{
    // Matches the prefix that answer sends to handleStorage, under the bucket name used here.
    return m_server->url().toString() + QStringLiteral("/storage/v1/object/public/parlivo_public");
}

QString PFakeBackend::uniqueEmail(const QString &prefix)
{
    // The counter is atomic, so calls from different threads still get distinct numbers.
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2-%3@example.com")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// ---- accounts

QJsonObject PFakeBackend::createOwner(const QString &email, const QString &password, const QJsonObject &metadata)
{
    // Makes an account that is already confirmed, with no mail and no token, and signs it in at
    // once. The returned session answer is the same shape the password grant gives.
    User user;
    user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    user.email = normalizedEmail(email);
    user.password = password;
    user.metadata = metadata;
    user.confirmed = true;
    user.createdAt = nextTimestamp();
    // Signed up and confirmed through the mailed link, as an owner's account is.
    user.confirmationSentAt = user.createdAt;
    // Taken as a separate call after createdAt's, so the two can differ.
    user.updatedAt = nextTimestamp();
    m_users.append(user);
    // Sets lastSignInAt as a side effect, as a real sign-in would.
    return issueSession(user.id);
}

// An unconfirmed account is refused even with the right password, matching the password grant's
// refusal.
bool PFakeBackend::acceptsPassword(const QString &email, const QString &password) const
{
    const User *user = findUser(email);
    return user && user->confirmed && user->password == password;
}

std::optional<QString> PFakeBackend::userIdOf(const QString &email) const
{
    const User *user = findUser(email);
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

// Returns an empty object for an unknown id; authCaller and others treat emptiness as "no such
// user".
QJsonObject PFakeBackend::user(const QString &userId) const
{
    for (const User &user : m_users) {
        if (user.id == userId)
            return userJson(user);
    }
    return {};
}

// Returns a pointer into m_users. Appending to or erasing from that list can move or remove the
// element, so the pointer must not be kept across such a change.
PFakeBackend::User *PFakeBackend::findUser(const QString &email)
{
    const QString wanted = normalizedEmail(email);
    for (User &user : m_users) {
        if (user.email == wanted)
            return &user;
    }
    return nullptr;
}

const PFakeBackend::User *PFakeBackend::findUser(const QString &email) const
{
    // The non-const lookup only reads, so the const overload reuses it instead of repeating the
    // loop.
    return const_cast<PFakeBackend *>(this)->findUser(email);
}

QJsonObject PFakeBackend::userJson(const User &user) const
{
    // As the auth service writes a user: the times it has (none of them null), and one e-mail identity.
    const QJsonValue lastSignIn = user.lastSignInAt.isEmpty() ? QJsonValue() : QJsonValue(user.lastSignInAt);
    // The single e-mail identity reuses the user id for identity_id, id, user_id and sub.
    // email_verified follows the confirmed flag. Its last_sign_in_at is JSON null until the first
    // sign-in.
    const QJsonObject identity{{QStringLiteral("identity_id"), user.id},
                               {QStringLiteral("id"), user.id},
                               {QStringLiteral("user_id"), user.id},
                               {QStringLiteral("identity_data"), QJsonObject{{QStringLiteral("email"), user.email},
                                                                             {QStringLiteral("email_verified"), user.confirmed},
                                                                             {QStringLiteral("phone_verified"), false},
                                                                             {QStringLiteral("sub"), user.id}}},
                               {QStringLiteral("provider"), QStringLiteral("email")},
                               {QStringLiteral("last_sign_in_at"), lastSignIn},
                               {QStringLiteral("created_at"), user.createdAt},
                               {QStringLiteral("updated_at"), user.updatedAt},
                               {QStringLiteral("email"), user.email}};
    // Top-level fields a client reads. app_metadata always names the e-mail provider, and
    // user_metadata is whatever sign-up and updateUser have stored.
    QJsonObject json{{QStringLiteral("id"), user.id},
                     {QStringLiteral("aud"), QStringLiteral("authenticated")},
                     {QStringLiteral("role"), QStringLiteral("authenticated")},
                     {QStringLiteral("email"), user.email},
                     {QStringLiteral("phone"), QString()},
                     {QStringLiteral("app_metadata"),
                      QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")},
                                  {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}}},
                     {QStringLiteral("user_metadata"), user.metadata},
                     {QStringLiteral("identities"), QJsonArray{identity}},
                     {QStringLiteral("created_at"), user.createdAt},
                     {QStringLiteral("updated_at"), user.updatedAt},
                     {QStringLiteral("is_anonymous"), false}};
    // Both confirmation times are reported as createdAt, not the moment the link was followed.
    if (user.confirmed) {
        json.insert(QStringLiteral("email_confirmed_at"), user.createdAt);
        json.insert(QStringLiteral("confirmed_at"), user.createdAt);
    }
    // These times are kept as text, and an empty string means "never". Those keys are then left
    // out of the answer rather than written as null.
    if (!user.confirmationSentAt.isEmpty())
        json.insert(QStringLiteral("confirmation_sent_at"), user.confirmationSentAt);
    if (!user.recoverySentAt.isEmpty())
        json.insert(QStringLiteral("recovery_sent_at"), user.recoverySentAt);
    if (!user.lastSignInAt.isEmpty())
        json.insert(QStringLiteral("last_sign_in_at"), user.lastSignInAt);
    return json;
}

// A session holds the user id, its current refresh token, an empty map of replaced tokens and
// refreshes not yet ended. Each refresh token is also indexed back to its session for refresh and
// endSessions. An unknown user id still gets a session; the loop then simply matches nobody.
QJsonObject PFakeBackend::issueSession(const QString &userId)
{
    const QString at = nextTimestamp();
    for (User &user : m_users) {
        if (user.id == userId)
            user.lastSignInAt = at;
    }
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString refresh = QStringLiteral("fake-refresh-") + newToken();
    m_sessions.insert(sessionId, Session{userId, refresh, {}, false});
    m_refreshTokens.insert(refresh, sessionId);
    return sessionAnswer(sessionId, refresh);
}

// Mints a new access token on every call, including refreshes, and older access tokens stay in
// m_accessTokens. expires_at is now plus 3600 seconds, so at 1,000,000 it reads 1,003,600. Nothing
// here checks it later; callerId only asks whether the session still exists.
QJsonObject PFakeBackend::sessionAnswer(const QString &sessionId, const QString &refreshToken)
{
    const QString userId = m_sessions.value(sessionId).userId;
    const QString access = QStringLiteral("fake-access-") + newToken();
    m_accessTokens.insert(access, AccessToken{userId, sessionId});
    return QJsonObject{{QStringLiteral("access_token"), access},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), 3600},
                       {QStringLiteral("expires_at"), QDateTime::currentSecsSinceEpoch() + 3600},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("user"), user(userId)}};
}

// Three outcomes. The session's current token rotates to a new one. A token replaced less than 10
// s ago, whose successor is still current, gets the current refresh token and a fresh access token
// without rotating. Any other reuse ends refreshing for the whole session. Example: A rotates to B
// at 0 s; A again at 4 s returns B; A at 12 s, or after B has rotated to C, fails, and from then
// on even C is refused.
PScriptedReply PFakeBackend::refresh(const QString &refreshToken)
{
    // How long a replaced refresh token still gets the session's current tokens (a refresh whose answer
    // was lost, or two refreshes at once).
    constexpr qint64 reuseIntervalMs = 10000;
    const auto found = m_refreshTokens.constFind(refreshToken);
    // A token that was never issued, or whose session has ended, gets the same not-found error.
    if (found == m_refreshTokens.constEnd() || !m_sessions.contains(*found))
        return authError(400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    const QString sessionId = *found;
    Session &session = m_sessions[sessionId];
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // Checking refreshesEnded first means that once reuse has been caught, even the current token
    // stops working.
    if (!session.refreshesEnded && refreshToken == session.refreshToken) {
        const QString successor = QStringLiteral("fake-refresh-") + newToken();
        // The old token stays in m_refreshTokens, so a later reuse still finds the session and
        // reaches the replaced-token rules below instead of the not-found error.
        session.replaced.insert(refreshToken, Session::Replaced{successor, nowMs});
        session.refreshToken = successor;
        m_refreshTokens.insert(successor, sessionId);
        return jsonReply(200, sessionAnswer(sessionId, successor));
    }
    const auto replaced = session.replaced.constFind(refreshToken);
    // Only the most recently replaced token can qualify, because its successor must still be the
    // current one. Anything older in the chain falls through to the reuse rule.
    if (!session.refreshesEnded && replaced != session.replaced.constEnd() && replaced->successor == session.refreshToken
        && nowMs - replaced->atMs < reuseIntervalMs)
        return jsonReply(200, sessionAnswer(sessionId, session.refreshToken));
    // Any other reuse may be a stolen token: nobody refreshes the session any more.
    session.refreshesEnded = true;
    // This sets refreshesEnded but keeps the session, so its access tokens still pass callerId.
    return authError(400, QStringLiteral("refresh_token_already_used"), QStringLiteral("Invalid Refresh Token: Already Used"));
}

// The predicate receives each session's id and owner. A matching session is removed together with
// every refresh token indexed to it. Its access tokens remain in m_accessTokens, which is why
// callerOf still recognises them while callerId, which needs the session, does not.
void PFakeBackend::endSessions(const std::function<bool(const QString &sessionId, const QString &userId)> &which)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (!which(it.key(), it->userId)) {
            ++it;
            continue;
        }
        const QString sessionId = it.key();
        // The refresh index maps token to session, so finding a session's tokens means scanning
        // the whole index.
        m_refreshTokens.removeIf([&](const auto &token) { return token.value() == sessionId; });
        // erase returns the next iterator, so removing during the walk skips nothing.
        it = m_sessions.erase(it);
    }
}

// The strict caller check: a Bearer access token that was issued, whose session still exists and
// whose user still exists. The anon key is not an access token, so it yields nullopt. Account
// functions and authCaller's session check rely on this.
std::optional<QString> PFakeBackend::callerId(const PRecordedRequest &request) const
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    // Drops the 7 characters of "Bearer " to get the token itself.
    const QString token = QString::fromUtf8(authorization.mid(7));
    const auto found = m_accessTokens.constFind(token);
    if (found == m_accessTokens.constEnd() || !m_sessions.contains(found->sessionId))
        return std::nullopt;
    const bool exists = std::any_of(m_users.begin(), m_users.end(), [&](const User &user) { return user.id == found->userId; });
    // A deleted user's tokens survive in the maps, so the user list is checked too.
    return exists ? std::optional<QString>(found->userId) : std::nullopt;
}

// Fills caller and returns a refusal, or nullopt to go ahead. Checks run in this order: no
// Authorization header, or the anon key, gives 401; an unknown token gives 403 bad_jwt. When a
// session is required, a missing user gives user_not_found, then an ended session gives
// session_not_found. With session false, the token of a signed-out session passes.
std::optional<PScriptedReply> PFakeBackend::authCaller(const PRecordedRequest &request, bool session, Caller &caller) const
{
    caller = callerOf(request);
    // This looks at the Authorization header itself, so a request carrying only apikey gets 401
    // even though callerOf falls back to that key.
    if (request.header("Authorization").isEmpty() || caller.kind == Caller::Kind::anonymous)
        return authError(401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a Bearer token"));
    if (caller.kind == Caller::Kind::invalid)
        return authError(403, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT: unable to parse or verify signature"));
    if (!session)
        return std::nullopt;
    if (user(caller.userId).isEmpty())
        return authError(403, QStringLiteral("user_not_found"), QStringLiteral("User from sub claim in JWT does not exist"));
    if (!callerId(request))
        return authError(403, QStringLiteral("session_not_found"), QStringLiteral("Session from session_id claim in JWT does not exist"));
    return std::nullopt;
}

PFakeBackend::Caller PFakeBackend::callerOf(const PRecordedRequest &request) const
{
    // Without an Authorization header, the apikey value is read as if it were the bearer token.
    QByteArray authorization = request.header("Authorization");
    if (authorization.isEmpty())
        authorization = "Bearer " + request.header("apikey");
    // mid(7) runs before the prefix test, but the token is only used once that test has passed.
    const QString token = QString::fromUtf8(authorization.mid(7));
    // Non-Bearer schemes and the anon key both give a default Caller, which is not a user.
    if (!authorization.startsWith("Bearer ") || token == anonKey())
        return Caller{};
    // A signed-out session's token stays valid for REST until it expires, as a JWT does.
    const auto found = m_accessTokens.constFind(token);
    if (found != m_accessTokens.constEnd())
        return Caller{Caller::Kind::user, found->userId, found->sessionId};
    // A well-formed Bearer value this backend never issued; its session id stays empty.
    return Caller{Caller::Kind::invalid, {}};
}

// A clock that never repeats or goes back. If the wall clock has not moved, or moved back, it
// steps 1 microsecond past the last value. For example, last value 1000 with the wall clock at
// 1000 gives 1001, and the wall clock at 5000 gives 5000.
PUtcTimestamp PFakeBackend::now()
{
    m_clock = std::max(m_clock + 1, PUtcTimestamp::now().microsecondsSinceEpoch());
    return PUtcTimestamp::fromMicrosecondsSinceEpoch(m_clock);
}

// Example: a time part "05.120000+00:00" becomes "05.12+00:00", and "05.000000+00:00" becomes
// "05+00:00". Text without a '.' or without a '+' after it is returned unchanged.
QString PFakeBackend::timestampText(const PUtcTimestamp &time)
{
    // As PostgreSQL writes a timestamptz: the fraction without trailing zeros, none when zero.
    QString text = time.toIsoString(PUtcTimestamp::ZoneStyle::Offset);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const qsizetype zone = text.indexOf(QLatin1Char('+'), dot);
    if (dot < 0 || zone < 0)
        return text;
    QString fraction = text.mid(dot + 1, zone - dot - 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return text.left(dot) + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction) + text.mid(zone);
}


// The instance counter alone keeps tokens distinct. It is followed by a random 64-bit number
// written in base 36, for example "7-" and then those digits.
QString PFakeBackend::newToken()
{
    return QString::number(++m_counter) + QLatin1Char('-')
           + QString::number(QRandomGenerator::global()->generate64(), 36);
}

// ---- mail

QJsonArray PFakeBackend::outbox(const QString &email, const QString &kind) const
{
    // An empty email or kind matches any mail. Recipients are stored normalized, so the email
    // argument is normalized before comparing. Mails come back in the order they were sent.
    QJsonArray result;
    for (const QJsonValue &value : m_outbox) {
        const QJsonObject mail = value.toObject();
        if (!email.isEmpty() && mail.value(QStringLiteral("recipient")).toString() != normalizedEmail(email))
            continue;
        if (!kind.isEmpty() && mail.value(QStringLiteral("kind")).toString() != kind)
            continue;
        result.append(mail);
    }
    return result;
}

QJsonObject PFakeBackend::lastMail(const QString &email, const QString &kind) const
{
    // The last match is the most recent, since mails are only ever appended; an empty object means
    // none.
    const QJsonArray mails = outbox(email, kind);
    return mails.isEmpty() ? QJsonObject() : mails.last().toObject();
}

// With a type, only that user's tokens of that type go. With an empty type, all of the user's
// tokens go, and then every auth code whose token no longer exists. Auth codes map a code to a
// token secret.
void PFakeBackend::forgetTokens(const QString &userId, const QString &type)
{
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it->userId == userId && (type.isEmpty() || it->type == type))
            it = m_tokens.erase(it);
        else
            ++it;
    }
    if (!type.isEmpty())
        return;
    // Every link of the user is void, and so are the sign-in codes its links handed out.
    for (auto it = m_authCodes.begin(); it != m_authCodes.end();) {
        if (!m_tokens.contains(*it))
            it = m_authCodes.erase(it);
        else
            ++it;
    }
}

// Issues one link per call. Earlier tokens of the same type for this user are dropped first, so
// only the newest mail works. The secret is the 56-hex-digit SHA-224 of the address plus a new
// token. When the request carried a code_challenge, the secret is prefixed "pkce_", which
// verifyGet uses to choose its error form.
void PFakeBackend::sendAuthMail(const User &user, const QString &type, const QString &redirectTo, const QJsonObject &body)
{
    OneTimeToken token;
    token.userId = user.id;
    token.type = type;
    token.relatesTo = user.email;
    token.codeChallenge = body.value(QStringLiteral("code_challenge")).toString();
    QString secret = QString::fromLatin1(
        QCryptographicHash::hash((user.email + newToken()).toUtf8(), QCryptographicHash::Sha224).toHex());
    if (!token.codeChallenge.isEmpty())
        secret = QStringLiteral("pkce_") + secret;
    // Forgetting happens before the insert, so the token just made survives.
    forgetTokens(user.id, type);
    m_tokens.insert(secret, token);

    // Confirmation mails send the browser through this server's verify path with redirect_to
    // attached. Recovery mails instead point straight at redirectTo with token_hash, for the
    // client page to verify by POST.
    const QString verifyLink = withQuery(url().toString() + QStringLiteral("/auth/v1/verify"),
                                         {{QStringLiteral("token"), secret},
                                          {QStringLiteral("type"), type},
                                          {QStringLiteral("redirect_to"), redirectTo}});
    // token and token_hash carry the same secret, and verifyPost looks it up under token_hash.
    QJsonObject mail{{QStringLiteral("recipient"), user.email},
                     {QStringLiteral("token"), secret},
                     {QStringLiteral("token_hash"), secret},
                     {QStringLiteral("redirect_to"), redirectTo},
                     {QStringLiteral("language"), body.value(QStringLiteral("language")).toString()}};
    if (type == QLatin1String("recovery")) {
        mail.insert(QStringLiteral("kind"), QStringLiteral("recovery"));
        mail.insert(QStringLiteral("link"), withQuery(redirectTo, {{QStringLiteral("token_hash"), secret},
                                                                   {QStringLiteral("type"), QStringLiteral("recovery")}}));
    } else {
        mail.insert(QStringLiteral("kind"), QStringLiteral("confirmation"));
        mail.insert(QStringLiteral("link"), verifyLink);
    }
    m_outbox.append(mail);
}

// Account-function mails link to a portal page with the token in the query. The token records the
// recipient in relatesTo, which complete-email-change uses as the new address, and it has no code
// challenge. Sending again voids the user's earlier token of the same kind.
void PFakeBackend::sendFunctionMail(const QString &userId, const QString &recipient, const QString &kind,
                                    const QString &path, const QJsonObject &body)
{
    forgetTokens(userId, kind);
    const QString secret = newToken();
    m_tokens.insert(secret, OneTimeToken{userId, kind, recipient, {}});
    m_outbox.append(QJsonObject{{QStringLiteral("recipient"), recipient},
                                {QStringLiteral("kind"), kind},
                                {QStringLiteral("token"), secret},
                                {QStringLiteral("link"), withQuery(portalUrl() + path, {{QStringLiteral("token"), secret}})},
                                {QStringLiteral("language"), body.value(QStringLiteral("language")).toString()}});
}

// Acts like a browser opening a mailed link. It calls verifyGet directly, not through handle, so
// the offline switch and interceptors do not apply, and it returns the redirect's Location or an
// empty string. Only the link's query is read; its path is not checked.
QString PFakeBackend::followAuthLink(const QString &link)
{
    const QUrl target(link);
    PRecordedRequest request;
    request.method = "GET";
    request.path = target.path();
    request.query = QUrlQuery(target);
    const PScriptedReply reply = verifyGet(request);
    for (const auto &[name, value] : reply.headers) {
        if (name.compare("Location", Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(value);
    }
    return {};
}

// ---- calls by another client

QByteArray PFakeBackend::Reply::header(const QByteArray &name) const
{
    // Header names are compared case-insensitively and the first match wins; a missing header
    // gives an empty array.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Lets a test act as another client against the same state. The request carries the anon key as
// apikey and a Bearer token: the given access token, or the anon key when none is given. It runs
// through handle, so interceptors and offline apply, but it never reaches the scripted server.
PFakeBackend::Reply PFakeBackend::call(const QByteArray &method, const QString &pathAndQuery, const QJsonObject &body,
                                       const QString &accessToken, const PHeaderList &headers)
{
    // pathAndQuery is appended to the base URL as it stands, for example
    // "/rest/v1/restaurants?select=*".
    const QUrl target = QUrl(url().toString() + pathAndQuery);
    PRecordedRequest request;
    request.method = method;
    request.path = target.path();
    request.query = QUrlQuery(target);
    request.headers << qMakePair(QByteArray("apikey"), anonKey().toUtf8());
    request.headers << qMakePair(QByteArray("Authorization"),
                                 QByteArray("Bearer ") + (accessToken.isEmpty() ? anonKey() : accessToken).toUtf8());
    // Extra headers are added after the defaults, so both sets are present in the request.
    request.headers << headers;
    // A JSON content type is only added when there is a body; an empty object sends none.
    if (!body.isEmpty()) {
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        request.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"));
    }
    const PScriptedReply answer = handle(request);
    // When offline, the reply drops the connection and call returns a default-built Reply.
    if (answer.dropConnection)
        return Reply{};
    return Reply{answer.status, answer.body, answer.headers};
}

// ---- tables

QJsonObject PFakeBackend::restaurantRow(const QString &id, const QString &ownerId, const QString &name)
{
    // A restaurant row with fixed created_at and updated_at strings and null logo and settings.
    // Nothing is stored; it only builds the object.
    return QJsonObject{{"id", id}, {"owner_id", ownerId}, {"name", name}, {"logo_url", QJsonValue::Null},
                       {"settings", QJsonValue::Null}, {"created_at", "2026-01-02T03:04:05.000001Z"},
                       {"updated_at", "2026-01-02T03:04:05.000001Z"}};
}

QJsonObject PFakeBackend::insertRestaurant(const QString &ownerId, const QString &name)
{
    // Only owner and name are given; any other column is left to insertRow.
    return insertRow(QStringLiteral("restaurants"), {{QStringLiteral("owner_id"), ownerId}, {QStringLiteral("name"), name}});
}

// Makes a signed-up owner with one restaurant and one table labelled "Table 1", and returns the
// qr_code_token the inserted table row carries.
QString PFakeBackend::createOwnerWithTable(const QString &email, const QString &password, const QString &restaurant)
{
    const QString ownerId =
        createOwner(email, password).value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    const QString restaurantId = insertRestaurant(ownerId, restaurant).value(QStringLiteral("id")).toString();
    return insertRow(QStringLiteral("restaurant_tables"),
                     {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("label"), QStringLiteral("Table 1")}})
        .value(QStringLiteral("qr_code_token"))
        .toString();
}

QList<QJsonObject> PFakeBackend::restaurants(const QString &ownerId) const
{
    // An empty owner id lists every restaurant rather than none.
    if (ownerId.isEmpty())
        return rows(QStringLiteral("restaurants"));
    return rows(QStringLiteral("restaurants"), QStringLiteral("owner_id"), ownerId);
}

void PFakeBackend::deleteRestaurant(const QString &id)
{
    deleteRow(QStringLiteral("restaurants"), id);
}

std::optional<QJsonObject> PFakeBackend::settingsRow(const QString &userId) const
{
    return row(QStringLiteral("user_settings"), userId);
}

// An upsert keyed by user id. updated_at is stamped on every write. If no row exists, the same
// fields plus user_id are inserted, and the answer is the resulting row either way.
QJsonObject PFakeBackend::writeSettings(const QString &userId, const QJsonObject &fields)
{
    QJsonObject touched = fields;
    touched.insert(QStringLiteral("updated_at"), nextTimestamp());
    if (updateRow(QStringLiteral("user_settings"), userId, touched))
        return *settingsRow(userId);
    touched.insert(QStringLiteral("user_id"), userId);
    return insertRow(QStringLiteral("user_settings"), touched);
}

QJsonObject PFakeBackend::guestFeedback(const QString &qrCodeToken, int rating, const QString &comment,
                                        const QJsonObject &analysis)
{
    // The token is lower-cased before matching, so only tables whose stored token is lower-case
    // can be found. An unknown token gives an empty object and no insert.
    const QList<QJsonObject> tables = rows(QStringLiteral("restaurant_tables"), QStringLiteral("qr_code_token"), qrCodeToken.toLower());
    if (tables.isEmpty())
        return {};
    // An empty comment or analysis is stored as JSON null. ip_hash is the SHA-256 of a fresh
    // token, so each feedback gets a distinct value.
    return insertRow(QStringLiteral("feedbacks"),
                     {{QStringLiteral("restaurant_id"), tables.first().value(QStringLiteral("restaurant_id"))},
                      {QStringLiteral("table_id"), tables.first().value(QStringLiteral("id"))},
                      {QStringLiteral("rating"), rating},
                      {QStringLiteral("comment"), comment.isEmpty() ? QJsonValue() : QJsonValue(comment)},
                      {QStringLiteral("ai_analysis"), analysis.isEmpty() ? QJsonValue() : QJsonValue(analysis)},
                      {QStringLiteral("ip_hash"), QString::fromLatin1(QCryptographicHash::hash(newToken().toUtf8(),
                                                                                               QCryptographicHash::Sha256)
                                                                          .toHex())}});
}

// ---- what the client sent

QList<PRecordedRequest> PFakeBackend::requests() const
{
    // The server keeps every request. The mark set by clearRequests hides the earlier ones without
    // deleting them.
    return m_server->requests().mid(m_requestMark);
}

QList<QJsonObject> PFakeBackend::writes(const QString &table) const
{
    // Collects the JSON bodies of POST and PATCH requests to /rest/v1/<table>, in order. user_id
    // and updated_at are removed first, so a test compares only the fields the client chose to
    // write.
    QList<QJsonObject> result;
    const QString path = QStringLiteral("/rest/v1/") + table;
    for (const PRecordedRequest &request : requests()) {
        if (request.path != path || (request.method != "POST" && request.method != "PATCH"))
            continue;
        QJsonObject fields = request.json().object();
        fields.remove(QStringLiteral("user_id"));
        fields.remove(QStringLiteral("updated_at"));
        result.append(fields);
    }
    return result;
}

QList<PRecordedRequest> PFakeBackend::requests(const QByteArray &method, const QString &path) const
{
    QList<PRecordedRequest> result;
    for (const PRecordedRequest &request : requests()) {
        // An empty method matches any method, but the path must match exactly and the query is not
        // compared.
        if ((method.isEmpty() || request.method == method) && request.path == path)
            result.append(request);
    }
    return result;
}

int PFakeBackend::requestCount(const QByteArray &method, const QString &path) const
{
    return int(requests(method, path).size());
}

PRecordedRequest PFakeBackend::lastRequest(const QByteArray &method, const QString &path) const
{
    // Unlike requests(method, path), an empty method here matches only requests whose method is
    // empty. A default-built request comes back when none match.
    const QList<PRecordedRequest> all = requests();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->method == method && it->path == path)
            return *it;
    }
    return {};
}

void PFakeBackend::clearRequests()
{
    // Later requests() calls start from the server's count at this moment, so requests arriving
    // afterwards stay visible.
    m_requestMark = m_server->requestCount();
}

void PFakeBackend::intercept(const QByteArray &method, const QString &path, Interceptor interceptor)
{
    // Methods are stored upper-cased. An empty method registers an interceptor for any method on
    // that path, and a second registration for the same pair replaces the first.
    m_interceptors.insert({method.toUpper(), path}, std::move(interceptor));
}

// ---- dispatch

PScriptedReply PFakeBackend::handle(const PRecordedRequest &request)
{
    // Offline wins over everything, interceptors included.
    if (m_offline)
        return PScriptedReply::dropped();
    // First an interceptor for this exact method, then one for any method. An interceptor that
    // returns nullopt declines, so the next one, and finally the normal answer, get their turn.
    for (const QByteArray &method : {request.method.toUpper(), QByteArray()}) {
        const auto interceptor = m_interceptors.constFind({method, request.path});
        if (interceptor == m_interceptors.constEnd())
            continue;
        if (std::optional<PScriptedReply> reply = (*interceptor)(request))
            return *reply;
    }
    return answer(request);
}

PScriptedReply PFakeBackend::answer(const PRecordedRequest &request)
{
    // Public files are served before the key check, so they need no apikey.
    if (request.path.startsWith(QLatin1String("/storage/v1/object/public/")))
        return handleStorage(request);
    // A mailed link is opened by the browser, which sends no key.
    if (request.path == QLatin1String("/auth/v1/verify") && request.method.toUpper() == "GET")
        return verifyGet(request);
    // The key may come as a header or as an apikey query parameter; either passes, whatever its
    // value.
    if (request.header("apikey").isEmpty() && !request.query.hasQueryItem(QStringLiteral("apikey")))
        return jsonReply(401, QJsonObject{{QStringLiteral("message"), QStringLiteral("No API key found in request")}});

    const QString path = request.path;
    // mid(8) keeps the leading slash, so "/auth/v1/signup" becomes "/signup". mid(14) keeps none,
    // so "/functions/v1/x" becomes "x".
    if (path.startsWith(QLatin1String("/auth/v1/")))
        return handleAuth(request, path.mid(8));
    if (path.startsWith(QLatin1String("/functions/v1/")))
        return handleFunction(request, path.mid(14));
    // RPC is tested before REST because its prefix also starts with /rest/v1/. mid(13) leaves the
    // function name and mid(9) the table name.
    if (path.startsWith(QLatin1String("/rest/v1/rpc/")))
        return handleRpc(request, path.mid(13));
    if (path.startsWith(QLatin1String("/rest/v1/")))
        return handleRest(request, path.mid(9));
    return restError(404, QStringLiteral("PGRST205"), QStringLiteral("Not found"));
}

PScriptedReply PFakeBackend::handleStorage(const PRecordedRequest &request)
{
    const PScriptedReply notFound = jsonReply(404, QJsonObject{{QStringLiteral("statusCode"), QStringLiteral("404")},
                                                               {QStringLiteral("error"), QStringLiteral("not_found")},
                                                               {QStringLiteral("message"), QStringLiteral("Object not found")}});
    // The first segment is the bucket and there must be at least one more. For example
    // ".../public/bucket" alone gives 404.
    const QStringList segments = request.path.mid(QStringLiteral("/storage/v1/object/public/").size()).split(QLatin1Char('/'));
    if (segments.size() < 2)
        return notFound;
    for (const QString &segment : segments) {
        // A segment that is empty, ".", ".." or holds a backslash gets 404. For example
        // ".../public/b/../x" and ".../public/b//x" both fail here.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..") || segment.contains(QLatin1Char('\\')))
            return notFound;
    }
    // The files the local backend serves, from its folder in the checkout.
    QFile file(PBuildPaths::sourceDirectory() + QStringLiteral("/devserver/storage/") + segments.join(QLatin1Char('/')));
    if (!file.open(QIODevice::ReadOnly))
        return notFound;
    QByteArray body = file.readAll();
    const QString suffix = QFileInfo(file.fileName()).suffix().toLower();
    // Types are chosen by file suffix only, and any suffix not listed is served as octet-stream.
    QByteArray type = "application/octet-stream";
    if (suffix == QLatin1String("png"))
        type = "image/png";
    else if (suffix == QLatin1String("xml"))
        type = "application/xml; charset=utf-8";
    else if (suffix == QLatin1String("html"))
        type = "text/html; charset=utf-8";
    // In XML and HTML files, the placeholder is replaced with this server's base URL, so the pages
    // point back at whatever port the server runs on.
    if (suffix == QLatin1String("xml") || suffix == QLatin1String("html"))
        body.replace("@BACKEND_URL@", url().toString().toUtf8());
    // The method is checked only after the file has been found, so a missing file gives 404 even
    // for a POST.
    if (request.method.toUpper() != "GET" && request.method.toUpper() != "HEAD")
        return jsonReply(405, QJsonObject{{QStringLiteral("statusCode"), QStringLiteral("405")},
                                          {QStringLiteral("error"), QStringLiteral("method_not_allowed")},
                                          {QStringLiteral("message"), QStringLiteral("Only GET and HEAD are served")}});
    // HEAD gets the same status and type with an empty body.
    return PScriptedReply::content(200, type, request.method.toUpper() == "HEAD" ? QByteArray() : body);
}


// ---- auth

PScriptedReply PFakeBackend::handleAuth(const PRecordedRequest &request, const QString &path)
{
    // path keeps its leading slash here, and each route needs both the exact path and the method;
    // anything else is an auth-style 404.
    const QByteArray method = request.method.toUpper();
    if (path == QLatin1String("/signup") && method == "POST")
        return signUp(request);
    if (path == QLatin1String("/token") && method == "POST")
        return token(request);
    if (path == QLatin1String("/verify") && method == "POST")
        return verifyPost(request);
    if (path == QLatin1String("/verify") && method == "GET")
        return verifyGet(request);
    if (path == QLatin1String("/recover") && method == "POST")
        return recover(request);
    if (path == QLatin1String("/resend") && method == "POST")
        return resend(request);
    if (path == QLatin1String("/logout") && method == "POST") {
        // Only a session that is still there signs out: the token of one that ended ends no other.
        Caller caller;
        if (std::optional<PScriptedReply> refused = authCaller(request, true, caller))
            return *refused;
        const QString &userId = caller.userId;
        const QString &sessionId = caller.sessionId;
        // global ends every session of the user, others all but the caller's own, and local or no
        // scope only the caller's. An unknown scope is refused only after the caller has passed
        // authCaller.
        const QString scope = request.query.queryItemValue(QStringLiteral("scope"));
        if (scope == QLatin1String("global"))
            endSessions([&](const QString &, const QString &owner) { return owner == userId; });
        else if (scope == QLatin1String("others"))
            endSessions([&](const QString &id, const QString &owner) { return owner == userId && id != sessionId; });
        else if (scope.isEmpty() || scope == QLatin1String("local"))
            endSessions([&](const QString &id, const QString &) { return id == sessionId; });
        else
            return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported logout scope \"%1\"").arg(scope));
        return emptyReply(204);
    }
    if (path == QLatin1String("/user") && method == "GET") {
        Caller caller;
        // Needs a live session, so the token of a signed-out session gets session_not_found.
        if (std::optional<PScriptedReply> refused = authCaller(request, true, caller))
            return *refused;
        return jsonReply(200, user(caller.userId));
    }
    if (path == QLatin1String("/user") && method == "PUT")
        return updateUser(request);
    return authError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

PScriptedReply PFakeBackend::signUp(const PRecordedRequest &request)
{
    // The address is normalized before validation and lookup, so stored addresses are always
    // normalized.
    const QJsonObject body = request.json().object();
    const QString email = normalizedEmail(body.value(QStringLiteral("email")).toString());
    const QString password = body.value(QStringLiteral("password")).toString();
    if (!isValidEmail(email))
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"));
    // The address is checked before the password, so a bad address with a short password reports
    // the address.
    if (password.size() < 6)
        return weakPassword();
    User *existing = findUser(email);
    // As the hosted service: only where sign-ups need no confirmation is a taken address told apart; otherwise
    // a confirmed account gets a made-up user and no mail, shaped like the answer to a new address but with no
    // identity.
    if (existing && (existing->confirmed || m_autoConfirm)) {
        // With auto-confirm on, any existing address, confirmed or not, is refused outright.
        if (m_autoConfirm)
            return authError(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
        User madeUp;
        madeUp.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        madeUp.email = email;
        madeUp.metadata = body.value(QStringLiteral("data")).toObject();
        // The fake user's times are all one fresh timestamp, and it is never stored.
        madeUp.createdAt = madeUp.updatedAt = madeUp.confirmationSentAt = nextTimestamp();
        QJsonObject answer = userJson(madeUp);
        answer.insert(QStringLiteral("identities"), QJsonArray()); // a made-up user has no identity
        return jsonReply(200, answer);
    }
    // A new address gets an unconfirmed user with no confirmation time yet; that is stamped below.
    if (!existing) {
        User user;
        user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        user.email = email;
        user.createdAt = nextTimestamp();
        user.password = password;
        user.metadata = body.value(QStringLiteral("data")).toObject();
        m_users.append(user);
        // The pointer is taken after the append, so it points at the stored copy.
        existing = &m_users.last();
    }
    existing->updatedAt = nextTimestamp();
    // With auto-confirm, the account is confirmed and signed in at once, and no mail goes out.
    if (m_autoConfirm) {
        existing->confirmed = true;
        return jsonReply(200, issueSession(existing->id));
    }
    existing->confirmationSentAt = nextTimestamp();
    // redirect_to is read fully decoded, so the mail's links carry the page address as the client
    // sent it.
    sendAuthMail(*existing, QStringLiteral("signup"), request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded), body);
    // The answer is the waiting user as it stood; the password and data of this sign-up then replace those of
    // earlier ones, whose mails are void: confirming this mail activates what this sign-up gave.
    const QJsonObject answer = userJson(*existing);
    // These are written after the answer is built, so the answer shows the account as it was
    // before this sign-up.
    existing->password = password;
    existing->metadata = body.value(QStringLiteral("data")).toObject();
    return jsonReply(200, answer);
}

PScriptedReply PFakeBackend::token(const PRecordedRequest &request)
{
    // The grant type comes from the query string, the credentials from the JSON body.
    const QString grantType = request.query.queryItemValue(QStringLiteral("grant_type"));
    const QJsonObject body = request.json().object();
    if (grantType == QLatin1String("password")) {
        const User *user = findUser(body.value(QStringLiteral("email")).toString());
        // A wrong password is checked before confirmation, so an unconfirmed account with a wrong
        // password gets invalid_credentials, not email_not_confirmed.
        if (!user || user->password != body.value(QStringLiteral("password")).toString())
            return authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
        if (!user->confirmed)
            return authError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
        return jsonReply(200, issueSession(user->id));
    }
    if (grantType == QLatin1String("refresh_token")) {
        const QString refreshToken = body.value(QStringLiteral("refresh_token")).toString();
        if (refreshToken.isEmpty())
            return authError(400, QStringLiteral("validation_failed"), QStringLiteral("refresh_token required"));
        return refresh(refreshToken);
    }
    if (grantType == QLatin1String("pkce")) {
        const QString code = body.value(QStringLiteral("auth_code")).toString();
        // Auth codes come only from verifyGet for a link that carried a code challenge.
        const auto found = m_authCodes.constFind(code);
        if (found == m_authCodes.constEnd())
            return authError(404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found"));
        const QString secret = *found;
        const OneTimeToken flow = m_tokens.value(secret);
        // Code and token are both removed before the verifier is checked, so a wrong verifier also
        // spends the code and the link.
        m_authCodes.remove(code);
        m_tokens.remove(secret);
        const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
        // The stored challenge must equal the base64url, unpadded SHA-256 of the verifier; a
        // plain-text challenge never matches.
        if (base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)) != flow.codeChallenge)
            return authError(400, QStringLiteral("bad_code_verifier"), QStringLiteral("code challenge does not match previously saved code verifier"));
        return jsonReply(200, issueSession(flow.userId));
    }
    return authError(400, QStringLiteral("validation_failed"), QStringLiteral("unsupported_grant_type"));
}

PScriptedReply PFakeBackend::verifyPost(const PRecordedRequest &request)
{
    const QJsonObject body = request.json().object();
    const QString type = body.value(QStringLiteral("type")).toString();
    const QString hash = body.value(QStringLiteral("token_hash")).toString();
    const auto found = m_tokens.constFind(hash);
    // A body type of "email" is accepted for sign-up tokens; every other type must equal the
    // token's own type exactly, for example "recovery".
    if (found == m_tokens.constEnd() || found->type != (type == QLatin1String("email") ? QStringLiteral("signup") : type))
        return authError(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
    const QString userId = found->userId;
    // The token is spent before the session is made, so the same hash cannot be verified twice.
    m_tokens.remove(hash);
    // Any verified type confirms the user, recovery included.
    for (User &user : m_users) {
        if (user.id == userId)
            user.confirmed = true;
    }
    return jsonReply(200, issueSession(userId));
}

PScriptedReply PFakeBackend::verifyGet(const PRecordedRequest &request)
{
    const QString secret = request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    const QString type = request.query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
    const QString redirectTo = request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
    // Every outcome is a 303 whose Location carries either the error or the result.
    PScriptedReply reply = emptyReply(303);
    const auto found = m_tokens.constFind(secret);
    if (found == m_tokens.constEnd() || found->type != type) {
        const QList<QPair<QString, QString>> error{{QStringLiteral("error"), QStringLiteral("access_denied")},
                                                   {QStringLiteral("error_code"), QStringLiteral("otp_expired")},
                                                   {QStringLiteral("error_description"),
                                                    QStringLiteral("Email link is invalid or has expired")}};
        // For a pkce_ link the error goes into both the query and the fragment; other links get it
        // in the fragment only.
        const QString url = secret.startsWith(QLatin1String("pkce_")) ? withQuery(redirectTo, error) : redirectTo;
        reply.headers << qMakePair(QByteArray("Location"), withFragment(url, error).toUtf8());
        return reply;
    }
    for (User &user : m_users) {
        if (user.id == found->userId)
            user.confirmed = true;
    }
    // A pkce link keeps its token and hands back a one-time code in the query. The token is spent
    // later by the pkce grant, and the user is already confirmed at this point.
    if (!found->codeChallenge.isEmpty()) {
        const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_authCodes.insert(code, secret);
        reply.headers << qMakePair(QByteArray("Location"), withQuery(redirectTo, {{QStringLiteral("code"), code}}).toUtf8());
        return reply;
    }
    const QString userId = found->userId;
    // A plain link is spent here, and the new session's tokens go to the page in the fragment,
    // with the link's type.
    m_tokens.remove(secret);
    const QJsonObject session = issueSession(userId);
    reply.headers << qMakePair(
        QByteArray("Location"),
        withFragment(redirectTo, {{QStringLiteral("access_token"), session.value(QStringLiteral("access_token")).toString()},
                                  {QStringLiteral("refresh_token"), session.value(QStringLiteral("refresh_token")).toString()},
                                  {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                  {QStringLiteral("expires_at"), QString::number(session.value(QStringLiteral("expires_at")).toInteger())},
                                  {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                  {QStringLiteral("type"), type}})
            .toUtf8());
    return reply;
}

PScriptedReply PFakeBackend::recover(const PRecordedRequest &request)
{
    const QJsonObject body = request.json().object();
    const QString email = normalizedEmail(body.value(QStringLiteral("email")).toString());
    if (!isValidEmail(email))
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"));
    // An unknown address gets the same empty 200 as a known one, so the answer never tells whether
    // an account exists. Unconfirmed users get recovery mail too.
    if (User *user = findUser(email)) {
        user->recoverySentAt = nextTimestamp();
        sendAuthMail(*user, QStringLiteral("recovery"), request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded), body);
    }
    return jsonReply(200, QJsonObject());
}

PScriptedReply PFakeBackend::resend(const PRecordedRequest &request)
{
    const QJsonObject body = request.json().object();
    const QString email = normalizedEmail(body.value(QStringLiteral("email")).toString());
    if (!isValidEmail(email))
        return authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"));
    User *user = findUser(email);
    // Only a sign-up resend for an existing, unconfirmed account sends anything. Every other valid
    // request is answered with the same empty 200.
    if (user && !user->confirmed && body.value(QStringLiteral("type")).toString() == QLatin1String("signup")) {
        user->confirmationSentAt = nextTimestamp();
        sendAuthMail(*user, QStringLiteral("signup"), request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded), body);
    }
    return jsonReply(200, QJsonObject());
}

PScriptedReply PFakeBackend::updateUser(const PRecordedRequest &request)
{
    Caller who;
    // Needs a live session: a token whose session has ended cannot change the account.
    if (std::optional<PScriptedReply> refused = authCaller(request, true, who))
        return *refused;
    const QString &caller = who.userId;
    auto user = std::find_if(m_users.begin(), m_users.end(), [&](const User &candidate) { return candidate.id == caller; });
    const QJsonObject body = request.json().object();
    if (body.contains(QStringLiteral("password"))) {
        const QString password = body.value(QStringLiteral("password")).toString();
        if (password.size() < 6)
            return weakPassword();
        // The new password is compared with the one stored now, so setting the same value twice
        // gives 422.
        if (password == user->password)
            return authError(422, QStringLiteral("same_password"),
                             QStringLiteral("New password should be different from the old password."));
        user->password = password;
        // Whoever held the old password may hold another session or a mailed link: both end.
        endSessions([&](const QString &id, const QString &owner) { return owner == caller && id != who.sessionId; });
        forgetTokens(caller);
    }
    // Metadata is merged key by key: a null value removes the key and anything else sets it. For
    // example {a:1,b:2} with data {b:null,c:3} becomes {a:1,c:3}. A body without data leaves
    // metadata untouched.
    const QJsonObject data = body.value(QStringLiteral("data")).toObject();
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.value().isNull())
            user->metadata.remove(it.key());
        else
            user->metadata.insert(it.key(), it.value());
    }
    user->updatedAt = nextTimestamp();
    // updatedAt is stamped even when the body changed nothing.
    return jsonReply(200, userJson(*user));
}


// ---- account functions

PScriptedReply PFakeBackend::handleAccountFunction(const PRecordedRequest &request, const QString &name)
{
    const QJsonObject body = request.json().object();
    // The strict check is used, so a signed-out session's token counts as no caller.
    const std::optional<QString> caller = callerId(request);

    // Spends a one-time token taken from the body's "token". It must be non-blank, known and of
    // the given type; otherwise nullopt is returned and nothing is spent.
    const auto takeToken = [&](const QString &type) -> std::optional<OneTimeToken> {
        const QString token = body.value(QStringLiteral("token")).toString();
        const auto found = m_tokens.constFind(token);
        if (token.trimmed().isEmpty() || found == m_tokens.constEnd() || found->type != type)
            return std::nullopt;
        const OneTimeToken value = *found;
        m_tokens.remove(token);
        return value;
    };
    // Adds success: true to whatever extra fields are passed and answers 200.
    const auto success = [](QJsonObject extra = {}) {
        extra.insert(QStringLiteral("success"), true);
        return jsonReply(200, extra);
    };

    if (name == QLatin1String("account-request-email-change") || name == QLatin1String("account-request-account-deletion")) {
        if (!caller)
            return functionError(401, QStringLiteral("Not authenticated"));
        // The mail goes to the account's current address. Sending again voids the previous link of
        // the same kind.
        const QString email = user(*caller).value(QStringLiteral("email")).toString();
        if (name == QLatin1String("account-request-email-change"))
            sendFunctionMail(*caller, email, QStringLiteral("email_change_request"), QStringLiteral("/email-change"), body);
        else
            sendFunctionMail(*caller, email, QStringLiteral("account_deletion"), QStringLiteral("/verify-delete-account"), body);
        return success();
    }
    if (name == QLatin1String("account-verify-email-change")) {
        const QString newEmail = normalizedEmail(body.value(QStringLiteral("newEmail")).toString());
        // Input errors come before the token is looked at, so they spend nothing.
        if (body.value(QStringLiteral("token")).toString().trimmed().isEmpty())
            return functionError(400, QStringLiteral("Missing token"));
        if (!isValidEmail(newEmail))
            return functionError(400, QStringLiteral("Invalid email address"));
        const std::optional<OneTimeToken> token = takeToken(QStringLiteral("email_change_request"));
        if (!token)
            return functionError(400, QStringLiteral("Invalid or expired token"));
        // This check runs after takeToken, so an address that is already taken costs the token,
        // and another request mail is needed.
        if (findUser(newEmail))
            return functionError(409, QStringLiteral("Email address already in use"));
        // The confirmation goes to the new address, which the new token keeps in relatesTo.
        sendFunctionMail(token->userId, newEmail, QStringLiteral("email_change_confirm"),
                         QStringLiteral("/complete-email-change"), body);
        return success();
    }
    if (name == QLatin1String("account-complete-email-change")) {
        // No caller is checked here; the token alone decides which user changes.
        const std::optional<OneTimeToken> token = takeToken(QStringLiteral("email_change_confirm"));
        if (!token)
            return functionError(400, QStringLiteral("Invalid or expired token"));
        for (User &user : m_users) {
            if (user.id == token->userId) {
                user.email = token->relatesTo;
                user.updatedAt = nextTimestamp();
            }
        }
        // The answer echoes the new address.
        return success({{QStringLiteral("email"), token->relatesTo}});
    }
    // Any other function name ends up on this deletion path, and only an account_deletion token
    // lets it through.
    const std::optional<OneTimeToken> token = takeToken(QStringLiteral("account_deletion"));
    if (!token)
        return functionError(400, QStringLiteral("Invalid or expired token"));
    // All entries with the token's user id are removed at once with the erase-remove idiom.
    m_users.erase(std::remove_if(m_users.begin(), m_users.end(), [&](const User &user) { return user.id == token->userId; }),
                  m_users.end());
    // Sessions, the user's restaurants and the settings row go next. Access tokens stay in the
    // map, but callerId rejects them because both the user and the sessions are gone.
    endSessions([&](const QString &, const QString &owner) { return owner == token->userId; });
    for (const QJsonObject &row : restaurants(token->userId))
        deleteRestaurant(row.value(QStringLiteral("id")).toString());
    deleteRow(QStringLiteral("user_settings"), token->userId);
    return success({{QStringLiteral("deletedUserId"), token->userId}});
}
