/*
 * Client for an HTTP auth service. Each operation builds a Call; rawCall turns it into a request
 * sent over the injected transport; call checks the status and parses the JSON answer, and
 * throwFor maps error answers to PAuth exceptions. The current session lives in m_session, is
 * written as compact JSON through the serialised storageWrite (the storage plug-in, or an
 * in-memory map without one), and each change is announced by notify, which also keeps the last
 * event for late subscribers. Refreshes of one refresh token are shared, backed off after
 * retryable failures, and started by a timer. Coroutines copy m_alive before awaiting and call
 * checkAlive afterwards, so a client destroyed meanwhile makes them throw instead of touching its
 * members.
 */
#include "platform/backend/auth_client.h"

#include "platform/backend/json_body.h"
#include "platform/backend/pkce.h"
#include "platform/errors/exceptions.h"
#include "platform/plugins/plugins.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPromise>
#include <QUrlQuery>

#include <QCoro/QCoroFuture>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBackendAuth, "parlivo.backend.auth")

namespace {

// Builds the text for an error message. It is the trimmed body, cut to 1000 characters plus "...".
// When the body is empty it is "HTTP 502" for a 502 with no body.
QString bodyText(const PHttpResponse &response)
{
    QString text = QString::fromUtf8(response.body).trimmed();
    if (text.size() > 1000)
        text = text.left(1000) + QStringLiteral("...");
    if (text.isEmpty())
        text = QStringLiteral("HTTP %1").arg(response.statusCode);
    return text;
}

// Returns the value of the first key, in the order given, that holds a non-empty string. Returns
// an empty string when no key does.
QString firstText(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

QString scopeName(PAuthClient::SignOutScope scope)
{
    switch (scope) {
    case PAuthClient::SignOutScope::Global:
        return QStringLiteral("global");
    case PAuthClient::SignOutScope::Others:
        return QStringLiteral("others");
    case PAuthClient::SignOutScope::Local:
        break;
    }
    // Local, and any value not listed above, send "local".
    return QStringLiteral("local");
}

// Query and fragment parameters of a link; the fragment's win.
QHash<QString, QString> linkParameters(const QUrl &url)
{
    QHash<QString, QString> parameters;
    const auto add = [&parameters](const QString &encoded) {
        const QUrlQuery query(encoded);
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
            parameters.insert(key, value);
    };
    // The query is read first and the fragment second, and insert overwrites. So ?code=a#code=b
    // yields "b".
    add(url.query(QUrl::FullyEncoded));
    add(url.fragment(QUrl::FullyEncoded));
    return parameters;
}

} // namespace

// Builds a POST call with a JSON body. Callers add the query and bearer token afterwards.
PAuthClient::Call PAuthClient::post(QString path, QJsonObject body)
{
    Call call;
    call.method = "POST";
    call.path = std::move(path);
    call.body = std::move(body);
    return call;
}

PAuthClient::PAuthClient(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_alive(std::make_shared<bool>(true))
{
    // A missing transport fails construction before any other setup.
    if (!m_options.transport)
        throw PArgumentError(QStringLiteral("The auth client needs a transport"), QStringLiteral("transport"));
    // The ticker only calls tick at this interval after startAutoRefresh starts it.
    m_ticker.setInterval(m_options.refreshTickInterval);
    connect(&m_ticker, &QTimer::timeout, this, &PAuthClient::tick);
}

// Clearing the shared flag makes every suspended coroutine that copied m_alive throw PStateError
// at its next checkAlive. This keeps them from reaching into the destroyed object.
PAuthClient::~PAuthClient()
{
    *m_alive = false;
    m_ticker.stop();
}

qint64 PAuthClient::nowMs() const
{
    // A clock in the options replaces the system time. Both give milliseconds since the epoch.
    return m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
}

std::optional<PAuthUser> PAuthClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

bool PAuthClient::isSessionExpired() const
{
    // No session at all counts as not expired.
    return m_session && m_session->isExpired(nowMs(), m_options.expiryMargin);
}

QMetaObject::Connection PAuthClient::subscribe(QObject *context, std::function<void(const PAuthEvent &)> listener)
{
    const auto connection = connect(this, &PAuthClient::authStateChanged, context, listener);
    // A late subscriber gets the latest event synchronously, before subscribe returns, and later
    // events through the signal while `context` lives. Before the first notify it gets nothing at
    // once.
    if (m_latest)
        listener(*m_latest);
    return connection;
}

void PAuthClient::checkAlive(const std::shared_ptr<bool> &alive) const
{
    if (!*alive)
        throw PStateError(QStringLiteral("The auth client was destroyed"));
}

void PAuthClient::notify(PAuthChangeEvent event)
{
    // The event carries a snapshot of m_session as it is now, and m_latest keeps that snapshot for
    // subscribe.
    m_latest = PAuthEvent{event, m_session};
    qCDebug(lcBackendAuth) << "auth event" << PAuthEvent::eventName(event);
    Q_EMIT authStateChanged(*m_latest);
}

// ---- storage -------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> PAuthClient::storageRead(QString key)
{
    const auto alive = m_alive;
    // Waits for the write queued last, so a read sees every write asked for before it. The read
    // itself does not join the queue.
    const QFuture<void> previous = m_storageTail;
    if (!previous.isFinished())
        co_await previous;
    // The client may have been destroyed while the earlier write was pending.
    checkAlive(alive);
    if (!m_options.storage)
        co_return m_memoryStorage.contains(key) ? std::optional<QString>(m_memoryStorage.value(key)) : std::nullopt;
    const auto storage = m_options.storage;
    co_return co_await storage->read(key);
}

QCoro::Task<void> PAuthClient::storageWrite(QString key, std::optional<QString> value)
{
    const auto alive = m_alive;
    // Writes run one after another, in the order they were asked for.
    QPromise<void> done;
    done.start();
    const QFuture<void> previous = m_storageTail;
    // Each write puts its own future in m_storageTail before waiting on the previous one. A write
    // asked for meanwhile therefore waits for this one, which keeps the writes in order.
    m_storageTail = done.future();
    if (!previous.isFinished())
        co_await previous;
    // A destroyed client still finishes its link, so a write queued behind it is not left waiting
    // forever.
    if (!*alive) {
        done.finish();
        co_return;
    }
    if (!m_options.storage) {
        if (value)
            m_memoryStorage.insert(key, *value);
        else
            m_memoryStorage.remove(key);
        done.finish();
        co_return;
    }
    const auto storage = m_options.storage;
    // A storage failure is logged and swallowed, and `done` still finishes. A failing write
    // therefore neither fails its caller nor blocks later writes.
    try {
        if (value)
            co_await storage->write(key, *value);
        else
            co_await storage->remove(key);
    } catch (const std::exception &error) {
        // The session stays usable in memory; the storage plug-in reports its own state.
        qCWarning(lcBackendAuth) << "could not update the secure storage:" << error.what();
    }
    done.finish();
}

QCoro::Task<void> PAuthClient::saveSession(PAuthSession session)
{
    // m_session changes before the write is even queued, so code running during the write already
    // sees the new session.
    m_session = session;
    const QString json = QString::fromUtf8(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact));
    co_await storageWrite(m_options.storageKey, json);
}

QCoro::Task<void> PAuthClient::removeSession()
{
    // The session is gone in memory at once; the stored copy is removed when its turn in the write
    // queue comes.
    m_session.reset();
    co_await storageWrite(m_options.storageKey, std::nullopt);
}

QCoro::Task<QString> PAuthClient::storeCodeVerifier(std::optional<PAuthChangeEvent> event)
{
    const QString verifier = PPkce::generateVerifier();
    // With an event, the stored value is the verifier, a '/' and the event's name.
    // exchangeCodeForSession splits at that first slash to pick the event it emits. Only the
    // challenge leaves this method; the verifier stays in storage.
    const QString stored = event ? verifier + QLatin1Char('/') + PAuthEvent::eventName(*event) : verifier;
    co_await storageWrite(m_options.codeVerifierKey, stored);
    co_return PPkce::challengeFor(verifier);
}

// ---- HTTP ----------------------------------------------------------------------------------

QCoro::Task<PHttpResponse> PAuthClient::rawCall(Call call)
{
    const auto alive = m_alive;
    PHttpRequest request;
    request.method = call.method;
    // Paths are given with a leading slash ("/token"), which mid(1) drops before appending to
    // authUrl.
    request.url = PUrlEncoding::withQuery(PUrlEncoding::appendPath(m_options.authUrl, call.path.mid(1)), call.query);
    request.setHeader("apikey", m_options.anonKey.toUtf8());
    // A call without its own bearer token authorises with the anon key.
    request.setHeader("Authorization", "Bearer " + (call.bearer.isEmpty() ? m_options.anonKey : call.bearer).toUtf8());
    request.setHeader("X-Supabase-Api-Version", apiVersion);
    request.setHeader("Accept", "application/json");
    if (call.body) {
        request.setHeader("Content-Type", "application/json");
        request.body = QJsonDocument(*call.body).toJson(QJsonDocument::Compact);
    }
    // Transport failures pass through as they are: one network failure reads the same through
    // every client.
    const auto transport = m_options.transport;
    auto sent = transport->send(std::move(request));
    PHttpResponse response = co_await std::move(sent);
    // Checked after the send, so a client destroyed during the request fails the call with
    // PStateError.
    checkAlive(alive);
    co_return response;
}

void PAuthClient::throwFor(const PHttpResponse &response)
{
    const int status = response.statusCode;
    // Order of the checks: a 5xx is retryable and its body is never parsed. A non-object body is
    // unknown. Then a weak password, then session_not_found. Anything else becomes
    // PAuthApiException with its code and message.
    if (status >= 500)
        throw PAuthRetryableFetchException(bodyText(response), status);
    const auto json = PJsonBody::tryParse(response.body);
    if (!json || !json->isObject())
        throw PAuthUnknownException(bodyText(response), status);
    const QJsonObject error = json->toObject();
    // "code" is used when it is a string, otherwise "error_code". The result is empty when neither
    // is present.
    QString code = error.value(QLatin1String("code")).isString() ? error.value(QLatin1String("code")).toString()
                                                                  : error.value(QLatin1String("error_code")).toString();
    QString message = firstText(error, {"msg", "message", "error_description", "error"});
    if (message.isEmpty())
        message = bodyText(response);
    const QJsonValue weak = error.value(QLatin1String("weak_password"));
    // A weak password is recognised by its code, or by a weak_password object when no code is
    // given. Reasons that are not strings become empty strings.
    if (code == QLatin1String("weak_password") || (code.isEmpty() && weak.isObject())) {
        QStringList reasons;
        for (const QJsonValue &reason : weak.toObject().value(QLatin1String("reasons")).toArray())
            reasons.append(reason.toString());
        throw PAuthWeakPasswordException(message, status, reasons);
    }
    if (code == QLatin1String("session_not_found"))
        throw PAuthSessionMissingException();
    throw PAuthApiException(message, status, code);
}

QCoro::Task<QJsonObject> PAuthClient::call(Call call)
{
    const PHttpResponse response = co_await rawCall(std::move(call));
    // Any status outside 200..299 ends in an exception from throwFor.
    if (response.statusCode < 200 || response.statusCode > 299)
        throwFor(response);
    // An empty body, such as a 204 answer, gives an empty object rather than a parse failure.
    if (response.body.trimmed().isEmpty())
        co_return QJsonObject();
    const auto type = PJsonBody::mediaType(response);
    const auto json = PJsonBody::tryParse(response.body);
    // A non-empty body must be JSON by its content type and must parse as an object. Otherwise the
    // error message names the content type received.
    if (!type || !PJsonBody::isJsonContentType(type->toLatin1()) || !json || !json->isObject())
        throw PAuthUnknownException(QStringLiteral("Unexpected answer from the auth service: %1")
                                        .arg(type.value_or(QStringLiteral("no content type"))),
                                    response.statusCode);
    co_return json->toObject();
}

PAuthSession PAuthClient::sessionFrom(const QJsonObject &json) const
{
    try {
        // Example: expires_in 3600 at nowMs 5,000,000 sets the expiry to 5,000 + 3,600 = 8,600
        // seconds.
        PAuthSession session = PAuthSession::fromJson(json, nowMs() / 1000);
        // A session just received lives expires_in seconds from now by this machine's clock: the
        // server's expires_at would be wrong by however far the two clocks disagree.
        if (session.expiresIn > 0)
            session.expiresAt = nowMs() / 1000 + session.expiresIn;
        return session;
    } catch (const PException &error) {
        // The HTTP call itself succeeded, so a malformed session is reported as unknown with
        // status 200.
        throw PAuthUnknownException(error.message(), 200);
    }
}

PAuthClient::Response PAuthClient::responseFrom(const QJsonObject &json) const
{
    Response response;
    // An access_token means a full session, and its user is copied into the response.
    if (json.value(QLatin1String("access_token")).isString()) {
        response.session = sessionFrom(json);
        response.user = response.session->user;
        return response;
    }
    // Otherwise the user sits either under "user" or at the top level. Without a string id,
    // response.user stays empty rather than failing.
    const QJsonObject user = json.value(QLatin1String("user")).isObject()
                                 ? json.value(QLatin1String("user")).toObject()
                                 : json;
    if (user.value(QLatin1String("id")).isString()) {
        try {
            response.user = PAuthUser::fromJson(user);
        } catch (const PException &error) {
            throw PAuthUnknownException(error.message(), 200);
        }
    }
    return response;
}

// ---- start ---------------------------------------------------------------------------------

QCoro::Task<void> PAuthClient::initialize()
{
    // The flag is set before the first await. A second call made while the first is still
    // restoring returns at once.
    if (m_initialized)
        co_return;
    m_initialized = true;
    const auto alive = m_alive;

    std::optional<QString> stored;
    try {
        // A failed read is logged and treated as no stored session.
        stored = co_await storageRead(m_options.storageKey);
    } catch (const std::exception &error) {
        qCWarning(lcBackendAuth) << "could not read the stored session:" << error.what();
    }
    checkAlive(alive);

    // An unreadable stored value is removed so the next start does not parse it again; m_session
    // stays empty.
    bool unreadable = false;
    if (stored) {
        const auto json = PJsonBody::tryParse(stored->toUtf8());
        try {
            if (!json || !json->isObject())
                throw PFormatException(QStringLiteral("not a JSON object"));
            m_session = PAuthSession::fromJson(json->toObject(), nowMs() / 1000);
        } catch (const PException &error) {
            qCWarning(lcBackendAuth) << "the stored session is unreadable and is dropped:" << error.toText();
            unreadable = true;
        }
    }
    if (unreadable) {
        co_await storageWrite(m_options.storageKey, std::nullopt);
        checkAlive(alive);
    }
    // InitialSession is emitted whether or not a session was restored, so subscribers always get a
    // first state.
    notify(PAuthChangeEvent::InitialSession);
    // The first tick refreshes an expired restored session without holding up the start.
    if (m_options.autoRefreshToken)
        startAutoRefresh();
}

// ---- operations ----------------------------------------------------------------------------

QCoro::Task<PAuthClient::Response> PAuthClient::signInWithPassword(QString email, QString password)
{
    const auto alive = m_alive;
    Call request = post(QStringLiteral("/token"), QJsonObject{{QStringLiteral("email"), email},
                                                            {QStringLiteral("password"), password}});
    request.query = {{QStringLiteral("grant_type"), QStringLiteral("password")}};
    const QJsonObject json = co_await call(std::move(request));
    Response response = responseFrom(json);
    // A 2xx answer without an access_token is treated as a failed sign-in, not as a signed-in
    // user.
    if (!response.session)
        throw PAuthUnknownException(QStringLiteral("The sign-in answer carries no session"), 200);
    // Saved before notify, so listeners read the new session from m_session.
    co_await saveSession(*response.session);
    checkAlive(alive);
    notify(PAuthChangeEvent::SignedIn);
    co_return response;
}

QCoro::Task<PAuthClient::Response> PAuthClient::signUp(QString email, QString password, QJsonObject data,
                                                       QString emailRedirectTo)
{
    const auto alive = m_alive;
    // A verifier is stored before the request, so a code from the confirmation link can later go
    // through exchangeCodeForSession.
    const QString challenge = co_await storeCodeVerifier(std::nullopt);
    checkAlive(alive);
    Call request = post(QStringLiteral("/signup"), QJsonObject{
                                                       {QStringLiteral("email"), email},
                                                       {QStringLiteral("password"), password},
                                                       {QStringLiteral("data"), data},
                                                       {QStringLiteral("code_challenge"), challenge},
                                                       {QStringLiteral("code_challenge_method"), QLatin1String(PPkce::challengeMethod)},
                                                   });
    if (!emailRedirectTo.isEmpty())
        request.query = {{QStringLiteral("redirect_to"), emailRedirectTo}};
    const QJsonObject json = co_await call(std::move(request));
    Response response = responseFrom(json);
    // An answer without a session returns only the user, emits nothing and leaves m_session
    // unchanged.
    if (response.session) {
        co_await saveSession(*response.session);
        checkAlive(alive);
        notify(PAuthChangeEvent::SignedIn);
    }
    co_return response;
}

QCoro::Task<void> PAuthClient::signOut(SignOutScope scope)
{
    const auto alive = m_alive;
    // The token is taken before the session is cleared, because the server call below still needs
    // it.
    const std::optional<QString> accessToken = m_session ? std::optional<QString>(m_session->accessToken) : std::nullopt;
    // Local and Global clear the session and the stored verifier, and emit SignedOut, before the
    // server is told. Others leaves the local session alone.
    if (scope != SignOutScope::Others) {
        co_await removeSession();
        checkAlive(alive);
        co_await storageWrite(m_options.codeVerifierKey, std::nullopt);
        checkAlive(alive);
        notify(PAuthChangeEvent::SignedOut);
    }
    // Without a session there is no token to revoke, so nothing is sent.
    if (!accessToken)
        co_return;
    Call request;
    request.method = "POST";
    request.path = QStringLiteral("/logout");
    request.query = {{QStringLiteral("scope"), scopeName(scope)}};
    request.bearer = *accessToken;
    const PHttpResponse response = co_await rawCall(std::move(request));
    const int status = response.statusCode;
    // An invalid or expired token, or a user that no longer exists: signed out all the same.
    if ((status >= 200 && status <= 299) || status == 401 || status == 403 || status == 404)
        co_return;
    // Other statuses throw, but the local sign-out above has already happened.
    throwFor(response);
}

QCoro::Task<void> PAuthClient::resetPasswordForEmail(QString email, QString redirectTo)
{
    const auto alive = m_alive;
    // Marking the verifier with PasswordRecovery makes the later code exchange emit
    // PasswordRecovery instead of SignedIn.
    const QString challenge = co_await storeCodeVerifier(PAuthChangeEvent::PasswordRecovery);
    checkAlive(alive);
    Call request = post(QStringLiteral("/recover"), QJsonObject{
                                                        {QStringLiteral("email"), email},
                                                        {QStringLiteral("code_challenge"), challenge},
                                                        {QStringLiteral("code_challenge_method"), QLatin1String(PPkce::challengeMethod)},
                                                    });
    if (!redirectTo.isEmpty())
        request.query = {{QStringLiteral("redirect_to"), redirectTo}};
    co_await call(std::move(request));
}

QCoro::Task<void> PAuthClient::resend(QString email, QString type, QString emailRedirectTo)
{
    const auto alive = m_alive;
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("type"), type}};
    // Only a signup resend stores a fresh verifier and sends a challenge. Other types send the
    // email and type alone.
    if (type == QLatin1String("signup")) {
        const QString challenge = co_await storeCodeVerifier(std::nullopt);
        checkAlive(alive);
        body.insert(QStringLiteral("code_challenge"), challenge);
        body.insert(QStringLiteral("code_challenge_method"), QLatin1String(PPkce::challengeMethod));
    }
    Call request = post(QStringLiteral("/resend"), body);
    if (!emailRedirectTo.isEmpty())
        request.query = {{QStringLiteral("redirect_to"), emailRedirectTo}};
    co_await call(std::move(request));
}

QCoro::Task<PAuthClient::Response> PAuthClient::verifyOtp(QString type, QString tokenHash)
{
    const auto alive = m_alive;
    Call request = post(QStringLiteral("/verify"), QJsonObject{{QStringLiteral("type"), type},
                                                             {QStringLiteral("token_hash"), tokenHash}});
    const QJsonObject json = co_await call(std::move(request));
    Response response = responseFrom(json);
    if (!response.session)
        throw PAuthUnknownException(QStringLiteral("The verification answer carries no session"), 200);
    co_await saveSession(*response.session);
    checkAlive(alive);
    // Type "recovery" emits PasswordRecovery; any other type emits SignedIn.
    notify(type == QLatin1String("recovery") ? PAuthChangeEvent::PasswordRecovery : PAuthChangeEvent::SignedIn);
    co_return response;
}

QCoro::Task<PAuthUser> PAuthClient::updateUser(UserAttributes attributes, QString emailRedirectTo)
{
    const auto alive = m_alive;
    if (!m_session)
        throw PAuthSessionMissingException();
    // The token is captured so that a session change during the awaits below can be detected.
    const QString accessToken = m_session->accessToken;
    QJsonObject body;
    if (attributes.email) {
        body.insert(QStringLiteral("email"), *attributes.email);
        // An email change stores a verifier marked UserUpdated. exchangeCodeForSession only looks
        // for the PasswordRecovery mark, so a code from this link emits SignedIn.
        const QString challenge = co_await storeCodeVerifier(PAuthChangeEvent::UserUpdated);
        checkAlive(alive);
        body.insert(QStringLiteral("code_challenge"), challenge);
        body.insert(QStringLiteral("code_challenge_method"), QLatin1String(PPkce::challengeMethod));
    }
    if (attributes.password)
        body.insert(QStringLiteral("password"), *attributes.password);
    if (attributes.data)
        body.insert(QStringLiteral("data"), *attributes.data);
    Call request;
    request.method = "PUT";
    request.path = QStringLiteral("/user");
    request.body = body;
    request.bearer = accessToken;
    if (!emailRedirectTo.isEmpty())
        request.query = {{QStringLiteral("redirect_to"), emailRedirectTo}};
    const QJsonObject json = co_await call(std::move(request));
    const Response response = responseFrom(json);
    if (!response.user)
        throw PAuthUnknownException(QStringLiteral("The user update answer carries no user"), 200);
    // When the session was dropped or replaced while the request ran, the answer is not merged
    // into the newer session.
    if (!m_session || m_session->accessToken != accessToken)
        throw PAuthSessionMissingException();
    // Only the user is replaced; the tokens and expiry of the session stay.
    PAuthSession session = *m_session;
    session.user = *response.user;
    co_await saveSession(session);
    checkAlive(alive);
    notify(PAuthChangeEvent::UserUpdated);
    co_return *response.user;
}

QCoro::Task<PAuthUser> PAuthClient::getUser(QString accessToken)
{
    // An empty token means the current session's token, and with no session the call throws.
    if (accessToken.isEmpty()) {
        if (!m_session)
            throw PAuthSessionMissingException();
        accessToken = m_session->accessToken;
    }
    Call request;
    request.method = "GET";
    request.path = QStringLiteral("/user");
    request.bearer = accessToken;
    const QJsonObject json = co_await call(std::move(request));
    const Response response = responseFrom(json);
    if (!response.user)
        throw PAuthUnknownException(QStringLiteral("The answer carries no user"), 200);
    co_return *response.user;
}

// ---- refresh -------------------------------------------------------------------------------

QCoro::Task<PAuthSession> PAuthClient::refreshSession()
{
    if (!m_session)
        throw PAuthSessionMissingException();
    // Goes through callRefreshToken so that concurrent callers share one request.
    co_return co_await callRefreshToken(m_session->refreshToken);
}

QCoro::Task<PAuthSession> PAuthClient::callRefreshToken(QString refreshToken)
{
    // A running refresh of the same token is joined by awaiting its QFuture instead of sending a
    // second request with that token.
    if (m_refresh && m_refresh->refreshToken == refreshToken) {
        const QFuture<PAuthSession> pending = m_refresh->result;
        co_return co_await pending;
    }
    const auto alive = m_alive;
    QPromise<PAuthSession> promise;
    promise.start();
    m_refresh = Refresh{refreshToken, promise.future()};

    std::exception_ptr failure;
    PAuthSession session;
    try {
        session = co_await requestRefresh(refreshToken);
    } catch (...) {
        failure = std::current_exception();
    }
    // m_refresh is cleared only while the client lives and the entry still belongs to this token;
    // a refresh of a newer token may have replaced it.
    if (*alive && m_refresh && m_refresh->refreshToken == refreshToken)
        m_refresh.reset();
    // The joined callers receive the same exception, or the same session, through the promise as
    // this caller does.
    if (failure) {
        promise.setException(failure);
        promise.finish();
        std::rethrow_exception(failure);
    }
    promise.addResult(session);
    promise.finish();
    co_return session;
}

bool PAuthClient::isDeadRefreshToken(const std::exception_ptr &failure)
{
    // Otherwise only a 400, 401 or 403 answer with a listed code, or with a message starting
    // "Invalid Refresh Token", counts as dead. A 429, whatever its code, never does.
    if (PErrors::as<PAuthSessionMissingException>(failure))
        return true; // the service's "session_not_found"
    const auto *error = PErrors::as<PAuthApiException>(failure);
    if (!error)
        return false;
    const int status = error->statusCode();
    if (status != 400 && status != 401 && status != 403)
        return false;
    static const QStringList deadCodes{QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
                                       QStringLiteral("session_not_found"), QStringLiteral("session_expired"),
                                       QStringLiteral("user_not_found"), QStringLiteral("user_banned"),
                                       QStringLiteral("invalid_grant")};
    return deadCodes.contains(error->code()) || error->message().startsWith(QLatin1String("Invalid Refresh Token"));
}

QCoro::Task<PAuthSession> PAuthClient::requestRefresh(QString refreshToken)
{
    const auto alive = m_alive;
    Call request = post(QStringLiteral("/token"), QJsonObject{{QStringLiteral("refresh_token"), refreshToken}});
    request.query = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};

    // An answer that yields no session it can go on with, whatever its status (an empty 200, a
    // session without its refresh token), is a failed refresh like any other.
    std::exception_ptr failure;
    PAuthSession session;
    try {
        const QJsonObject json = co_await call(std::move(request));
        session = sessionFrom(json);
        if (session.refreshToken.isEmpty())
            throw PAuthUnknownException(QStringLiteral("The refresh answer carries no refresh token"), 200);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before any member is read, since the client may be gone after the request.
    checkAlive(alive);
    // False when the session was signed out or replaced while the request ran.
    const bool stillCurrent = m_session && m_session->refreshToken == refreshToken;
    if (failure) {
        const PAuthException *error = PErrors::as<PAuthException>(failure);
        // Only the auth service's own JSON answer that the refresh token is dead ends the session;
        // a captive portal's page, a rate limit or a proxy's refusal is tried again later.
        if (error && isDeadRefreshToken(failure) && stillCurrent) {
            // Another refresh of the same token won: the session in hand is still good until it expires.
            if (error->code() == QLatin1String("refresh_token_already_used") && !m_session->isExpired(nowMs(), {}))
                co_return PAuthSession(*m_session); // a copy: QCoro moves from a co_returned lvalue
            // A dead token of the current session ends it: the session is removed and SignedOut
            // emitted, then the failure is rethrown to the caller.
            co_await removeSession();
            checkAlive(alive);
            notify(PAuthChangeEvent::SignedOut);
        } else {
            // A retryable failure, or a dead token that is no longer current, is handed to
            // backOffRefresh; that method ignores tokens that are no longer current.
            backOffRefresh(refreshToken, failure);
        }
        std::rethrow_exception(failure);
    }
    // Signed out or signed in anew while the refresh ran: its answer belongs to nobody.
    if (!stillCurrent)
        throw PAuthSessionMissingException();
    // Recording the new token and the time lets wasRefreshedRecently skip refreshing it again at
    // once.
    m_lastRefresh = LastRefresh{session.refreshToken, nowMs()};
    co_await saveSession(session);
    checkAlive(alive);
    notify(PAuthChangeEvent::TokenRefreshed);
    co_return session;
}

QCoro::Task<PAuthSession> PAuthClient::refreshUnlessBackingOff()
{
    // A refresh already running is joined even during a backoff. Otherwise the backoff rethrows
    // the last failure without sending a request.
    if (!m_refresh && isRefreshBackingOff())
        std::rethrow_exception(m_refreshBackoff.failure);
    co_return co_await refreshSession();
}

bool PAuthClient::wasRefreshedRecently() const
{
    // Keeps a token that still looks expired just after its refresh (an expires_in shorter than
    // expiryMargin) from being refreshed at every check. Example: refreshed at atMs 1,000 with a
    // 30,000 ms interval gives true until nowMs reaches 31,000.
    return m_session && m_lastRefresh && m_lastRefresh->refreshToken == m_session->refreshToken
           && nowMs() - m_lastRefresh->atMs < m_options.minRefreshInterval.count();
}

QCoro::Task<void> PAuthClient::endRefusedSession(QString accessToken)
{
    const auto alive = m_alive;
    // The session ends only if it still carries the refused token; a session refreshed since then
    // is kept.
    if (!m_session || m_session->accessToken != accessToken)
        co_return;
    qCInfo(lcBackendAuth) << "the backend refused the token of a session just refreshed: the session ends";
    co_await removeSession();
    checkAlive(alive);
    notify(PAuthChangeEvent::SignedOut);
}

QCoro::Task<QString> PAuthClient::validAccessToken()
{
    const auto alive = m_alive;
    // No session gives an empty token, not an error.
    if (!m_session)
        co_return QString();
    if (m_session->isExpired(nowMs(), m_options.expiryMargin) && !wasRefreshedRecently()) {
        std::exception_ptr failure;
        try {
            co_await refreshUnlessBackingOff();
        } catch (...) {
            failure = std::current_exception();
        }
        checkAlive(alive);
        // A failed refresh throws only when the session is gone or past its real expiry (zero
        // margin). A token still inside its margin is returned.
        if (failure && (!m_session || m_session->isExpired(nowMs(), {})))
            std::rethrow_exception(failure);
    }
    co_return m_session ? m_session->accessToken : QString();
}

QCoro::Task<bool> PAuthClient::renewRefusedSession()
{
    const auto alive = m_alive;
    if (!m_session)
        co_return false;
    const QString accessToken = m_session->accessToken;
    try {
        co_await refreshUnlessBackingOff();
    } catch (const std::exception &error) {
        qCInfo(lcBackendAuth) << "the session could not be renewed after a refusal:" << error.what();
    }
    // True only when a refresh actually replaced the access token. Failures are logged and give
    // false.
    co_return *alive && m_session && m_session->accessToken != accessToken;
}

void PAuthClient::startAutoRefresh()
{
    m_ticker.start();
    // Ticking at once means an expired restored session is refreshed without waiting one interval.
    tick();
}

void PAuthClient::stopAutoRefresh()
{
    m_ticker.stop();
}

void PAuthClient::dispose()
{
    // Stopping the timer is all disposal does; the session and stored state stay.
    stopAutoRefresh();
}

void PAuthClient::tick()
{
    // Returns early when there is no session, a refresh is running, the token is not near expiry,
    // or it was just refreshed.
    if (!m_session || m_refresh || !m_session->isExpired(nowMs(), m_options.expiryMargin) || wasRefreshedRecently())
        return;
    if (isRefreshBackingOff())
        return; // no coroutine started for a refresh that would not go out
    // The task is not awaited; refreshInBackground catches and logs std::exception itself.
    refreshInBackground();
}

QCoro::Task<void> PAuthClient::refreshInBackground()
{
    try {
        co_await refreshUnlessBackingOff();
    } catch (const std::exception &error) {
        // Failures that keep the session are tried again after a pause; others have signed the
        // user out.
        qCInfo(lcBackendAuth) << "automatic session refresh failed:" << error.what();
    }
}

bool PAuthClient::isRefreshBackingOff() const
{
    return m_session && m_refreshBackoff.refreshToken == m_session->refreshToken
           && nowMs() < m_refreshBackoff.notBeforeMs;
}

void PAuthClient::backOffRefresh(const QString &refreshToken, std::exception_ptr failure)
{
    if (!m_session || m_session->refreshToken != refreshToken)
        return; // signed out, or a new session came meanwhile
    if (m_refreshBackoff.refreshToken != refreshToken)
        m_refreshBackoff = RefreshBackoff{refreshToken, 0, 0, nullptr};
    m_refreshBackoff.failure = std::move(failure);
    // Negative options are clamped to 0. A base delay of 0 never grows, so retries are then
    // allowed at once.
    const qint64 cap = std::max<qint64>(0, m_options.refreshRetryMaxDelay.count());
    qint64 delay = std::max<qint64>(0, m_options.refreshRetryDelay.count());
    // The delay doubles once per earlier failure of this token and stops at the cap. With base
    // 1,000 ms and cap 8,000 ms the successive delays are 1,000, 2,000, 4,000, 8,000, 8,000.
    for (int doubling = 0; doubling < m_refreshBackoff.failures && delay < cap; ++doubling)
        delay *= 2;
    delay = std::min(delay, cap);
    ++m_refreshBackoff.failures;
    m_refreshBackoff.notBeforeMs = nowMs() + delay;
}

// ---- PKCE and links ------------------------------------------------------------------------

QCoro::Task<PAuthSession> PAuthClient::exchangeCodeForSession(QString authCode)
{
    const auto alive = m_alive;
    const std::optional<QString> stored = co_await storageRead(m_options.codeVerifierKey);
    checkAlive(alive);
    if (!stored || stored->isEmpty())
        throw PAuthPKCEGrantCodeExchangeError(QStringLiteral("Code verifier could not be found in local storage."));
    // The stored value is split at the first slash. "abc/X" gives the verifier "abc" and the
    // marker "X"; a value without a slash is all verifier.
    const int slash = stored->indexOf(QLatin1Char('/'));
    const QString verifier = slash < 0 ? *stored : stored->left(slash);
    const QString marker = slash < 0 ? QString() : stored->mid(slash + 1);

    Call request = post(QStringLiteral("/token"), QJsonObject{{QStringLiteral("auth_code"), authCode},
                                                            {QStringLiteral("code_verifier"), verifier}});
    request.query = {{QStringLiteral("grant_type"), QStringLiteral("pkce")}};
    const QJsonObject json = co_await call(std::move(request));
    // The verifier is deleted only after a successful exchange; a failed exchange leaves it in
    // storage.
    co_await storageWrite(m_options.codeVerifierKey, std::nullopt);
    checkAlive(alive);
    const PAuthSession session = sessionFrom(json);
    co_await saveSession(session);
    checkAlive(alive);
    notify(marker == PAuthEvent::eventName(PAuthChangeEvent::PasswordRecovery) ? PAuthChangeEvent::PasswordRecovery
                                                                               : PAuthChangeEvent::SignedIn);
    co_return session;
}

bool PAuthClient::isAuthCallback(const QUrl &url)
{
    const auto parameters = linkParameters(url);
    // Any one of these keys, in the query or the fragment, marks the link as an auth callback.
    for (const char *key : {"access_token", "code", "error", "error_code", "error_description"}) {
        if (parameters.contains(QLatin1String(key)))
            return true;
    }
    return false;
}

QCoro::Task<PAuthSession> PAuthClient::getSessionFromUrl(QUrl url)
{
    const auto alive = m_alive;
    const auto parameters = linkParameters(url);
    // An error parameter throws PAuthException with status 0. The message is the description, or
    // else the code, where error_code wins over error.
    if (parameters.contains(QStringLiteral("error")) || parameters.contains(QStringLiteral("error_code"))
        || parameters.contains(QStringLiteral("error_description"))) {
        const QString description = parameters.value(QStringLiteral("error_description"));
        const QString code = parameters.value(QStringLiteral("error_code"), parameters.value(QStringLiteral("error")));
        throw PAuthException(description.isEmpty() ? code : description, 0, code);
    }
    const QString code = parameters.value(QStringLiteral("code"));
    // A PKCE code takes precedence over any tokens carried in the link.
    if (!code.isEmpty())
        co_return co_await exchangeCodeForSession(code);

    const QString accessToken = parameters.value(QStringLiteral("access_token"));
    if (accessToken.isEmpty())
        throw PAuthException(QStringLiteral("No access_token detected."));
    bool ok = false;
    // expires_in must parse as an integer, otherwise the link is rejected.
    const qint64 expiresIn = parameters.value(QStringLiteral("expires_in")).toLongLong(&ok);
    if (!ok)
        throw PAuthException(QStringLiteral("No expires_in detected."));
    const QString refreshToken = parameters.value(QStringLiteral("refresh_token"));
    if (refreshToken.isEmpty())
        throw PAuthException(QStringLiteral("No refresh_token detected."));
    const QString tokenType = parameters.value(QStringLiteral("token_type"));
    if (tokenType.isEmpty())
        throw PAuthException(QStringLiteral("No token_type detected."));

    // The user is fetched with the link's token before anything is saved. A failure here leaves
    // the current session untouched.
    const PAuthUser user = co_await getUser(accessToken);
    checkAlive(alive);
    PAuthSession session;
    session.accessToken = accessToken;
    session.tokenType = tokenType;
    session.refreshToken = refreshToken;
    session.expiresIn = expiresIn;
    const qint64 expiresAt = parameters.value(QStringLiteral("expires_at")).toLongLong(&ok);
    // Unlike sessionFrom, this keeps the link's expires_at when present, and falls back to the
    // local clock plus expires_in.
    session.expiresAt = ok ? expiresAt : nowMs() / 1000 + expiresIn;
    if (parameters.contains(QStringLiteral("provider_token")))
        session.providerToken = parameters.value(QStringLiteral("provider_token"));
    if (parameters.contains(QStringLiteral("provider_refresh_token")))
        session.providerRefreshToken = parameters.value(QStringLiteral("provider_refresh_token"));
    session.user = user;
    co_await saveSession(session);
    checkAlive(alive);
    // A link with type=recovery emits PasswordRecovery; any other link emits SignedIn.
    notify(parameters.value(QStringLiteral("type")) == QLatin1String("recovery") ? PAuthChangeEvent::PasswordRecovery
                                                                                 : PAuthChangeEvent::SignedIn);
    co_return session;
}
