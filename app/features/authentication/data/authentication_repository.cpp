/*
 * Wraps the Supabase data source for authentication work: session checks, sign-in, sign-up and
 * password calls go through its auth client, while email change and account deletion go through
 * backend functions. Each async method logs start, awaits one client call and logs done. Failures
 * propagate to the caller, except in clearLocalSession and the session checks, which fall back.
 * postFunction builds every function request with the caller's key order, a single attempt and the
 * chosen authorization, and appActionUrl builds the web-portal links carried in emails.
 */
#include "app/features/authentication/data/authentication_repository.h"

#include "app/app_config.h"
#include "app/data/supabase_data_source.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/functions_client.h"
#include "platform/backend/json_body.h"
#include "platform/errors/exceptions.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

// The margin handed to PAuthSession::isExpired by both expiry checks here, so the two checks
// agree.
constexpr std::chrono::milliseconds sessionExpiryMargin = 30s;

} // namespace

PAuthenticationRepository::PAuthenticationRepository(std::shared_ptr<PSupabaseDataSource> supabase,
                                                     ParlivoLoggerPtr logger, Options options)
    : m_supabase(std::move(supabase))
    , m_logger(std::move(logger))
    , m_functionTimeout(options.functionTimeout)
    , m_webPortalUrl(options.webPortalUrl.isEmpty() ? QString::fromUtf8(ParlivoConfig::webPortalUrl)
                                                    : options.webPortalUrl)
{
    // Every method dereferences m_supabase, so a missing data source fails at construction; a
    // missing logger is replaced with a default one.
    if (!m_supabase)
        throw PArgumentError(QStringLiteral("PAuthenticationRepository needs a data source"),
                             QStringLiteral("supabase"));
    if (!m_logger)
        m_logger = std::make_shared<ParlivoLogger>();
}

PAuthenticationRepository::~PAuthenticationRepository() = default;

std::optional<PAuthUser> PAuthenticationRepository::getCurrentUser() const
{
    std::optional<PAuthUser> user = m_supabase->currentUser();
    // Logs the user's id, or the literal "null" when there is no user.
    const QString id = user ? user->id : QStringLiteral("null");
    m_logger->d(QStringLiteral("PAuthenticationRepository.getCurrentUser ") + id);
    return user;
}

bool PAuthenticationRepository::hasCurrentSession() const
{
    // First attempt: true only for a session that exists and is not expired by the auth client's
    // own clock.
    try {
        const PAuthClient &auth = m_supabase->auth();
        const std::optional<PAuthSession> session = auth.currentSession();
        const bool exists = session.has_value();
        const bool expired = exists && session->isExpired(auth.nowMs(), sessionExpiryMargin);
        const bool result = exists && !expired;
        m_logger->d(QStringLiteral("PAuthenticationRepository.hasCurrentSession session=%1 expired=%2 result=%3")
                        .arg(ParlivoLogger::boolText(exists), ParlivoLogger::boolText(expired), ParlivoLogger::boolText(result)));
        return result;
    } catch (...) {
        // Any exception from the client is logged with its type, and the method then falls back to
        // whether a current user exists.
        m_logger->w(QStringLiteral("PAuthenticationRepository.hasCurrentSession fallback (")
                    + PErrors::typeName(std::current_exception()) + QLatin1Char(')'));
    }
    // The fallback can throw as well; that case counts as no session.
    try {
        return getCurrentUser().has_value();
    } catch (...) {
        // Without a usable backend client there is no user either.
        return false;
    }
}

bool PAuthenticationRepository::isSessionExpired(const PAuthSession &session) const
{
    // Prefers the auth client's clock, so this check matches hasCurrentSession; if reading it
    // throws, the system clock is used instead.
    qint64 nowMs = 0;
    try {
        nowMs = m_supabase->auth().nowMs();
    } catch (...) {
        nowMs = QDateTime::currentMSecsSinceEpoch();
    }
    return session.isExpired(nowMs, sessionExpiryMargin);
}

QMetaObject::Connection PAuthenticationRepository::onAuthStateChange(
    QObject *context, std::function<void(const PAuthEvent &)> listener) const
{
    // Forwards to the data source; the returned connection is the caller's to disconnect.
    return m_supabase->onAuthStateChange(context, std::move(listener));
}

QCoro::Task<void> PAuthenticationRepository::signIn(QString email, QString password)
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.signIn start"));
    // Errors from the auth call propagate to the caller, and "done" is logged only on success.
    auto authCall = m_supabase->auth().signInWithPassword(std::move(email), std::move(password));
    co_await std::move(authCall);
    m_logger->d(QStringLiteral("PAuthenticationRepository.signIn done"));
}

QCoro::Task<void> PAuthenticationRepository::signUp(QString email, QString password, QString displayName,
                                                    QString languageTag, bool newsletterConsent)
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.signUp start (language ") + languageTag + QLatin1Char(')'));
    // Sent as the sign-up's user data alongside the credentials.
    const QJsonObject data{
        {QStringLiteral("name"), displayName},
        {QStringLiteral("language"), languageTag},
        {QStringLiteral("newsletter_consent"), newsletterConsent},
    };
    // The verification email links to /verify-email on the web portal, with tryApp=true.
    const QString redirect = appActionUrl(QStringLiteral("/verify-email"));
    auto authCall = m_supabase->auth().signUp(std::move(email), std::move(password), data, redirect);
    // Only whether a session came back is logged; the rest of the response is unused.
    const PAuthClient::Response response = co_await std::move(authCall);
    m_logger->d(QStringLiteral("PAuthenticationRepository.signUp done (session ")
                + ParlivoLogger::boolText(response.session.has_value()) + QLatin1Char(')'));
}

QCoro::Task<void> PAuthenticationRepository::signOut()
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.signOut start"));
    // Local scope; unlike clearLocalSession, a failure here propagates.
    auto authCall = m_supabase->auth().signOut(PAuthClient::SignOutScope::Local);
    co_await std::move(authCall);
    m_logger->d(QStringLiteral("PAuthenticationRepository.signOut done"));
}

QCoro::Task<void> PAuthenticationRepository::clearLocalSession()
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.clearLocalSession start"));
    // Same local sign-out, but any failure is logged and swallowed, so the caller can always carry
    // on.
    try {
        auto authCall = m_supabase->auth().signOut(PAuthClient::SignOutScope::Local);
        co_await std::move(authCall);
    } catch (...) {
        m_logger->w(QStringLiteral("PAuthenticationRepository.clearLocalSession ignored (")
                    + PErrors::typeName(std::current_exception()) + QLatin1Char(')'));
    }
    m_logger->d(QStringLiteral("PAuthenticationRepository.clearLocalSession done"));
}

QCoro::Task<void> PAuthenticationRepository::resetPassword(QString email)
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.resetPassword start"));
    // Reset emails link to /password-reset/update on the portal, with tryApp=true.
    const QString redirect = passwordResetRedirectUrl();
    auto authCall = m_supabase->auth().resetPasswordForEmail(std::move(email), redirect);
    co_await std::move(authCall);
    m_logger->d(QStringLiteral("PAuthenticationRepository.resetPassword done"));
}

QCoro::Task<void> PAuthenticationRepository::updatePassword(QString newPassword)
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.updatePassword start"));
    PAuthClient::UserAttributes attributes;
    attributes.password = std::move(newPassword);
    auto authCall = m_supabase->auth().updateUser(std::move(attributes));
    co_await std::move(authCall);
    m_logger->d(QStringLiteral("PAuthenticationRepository.updatePassword done"));
}

QCoro::Task<void> PAuthenticationRepository::verifyPasswordRecoveryToken(QString tokenHash)
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.verifyPasswordRecoveryToken start"));
    const QString type = QStringLiteral("recovery");
    // The token hash is checked as the "recovery" OTP type.
    auto authCall = m_supabase->auth().verifyOtp(type, std::move(tokenHash));
    co_await std::move(authCall);
    m_logger->d(QStringLiteral("PAuthenticationRepository.verifyPasswordRecoveryToken done"));
}

QCoro::Task<void> PAuthenticationRepository::requestEmailChange(QString languageTag)
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.requestEmailChange start"));
    // Throws "Not authenticated" before any request when there is no session with an access token;
    // the function is then called with the session authorization (true).
    requireSession();
    const QString name = QStringLiteral("account-request-email-change");
    FunctionBody body{{QStringLiteral("language"), languageTag}};
    auto postFunctionCall = postFunction(name, std::move(body), true);
    co_await std::move(postFunctionCall);
    m_logger->d(QStringLiteral("PAuthenticationRepository.requestEmailChange done"));
}

QCoro::Task<void> PAuthenticationRepository::requestEmailChangeVerification(QString token, QString newEmail,
                                                                           QString languageTag)
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.requestEmailChangeVerification start"));
    const QString name = QStringLiteral("account-verify-email-change");
    FunctionBody body{{QStringLiteral("token"), token},
                      {QStringLiteral("newEmail"), newEmail},
                      {QStringLiteral("language"), languageTag}};
    // The token calls skip requireSession and use the anonymous key (false), so they need no
    // signed-in user.
    auto postFunctionCall = postFunction(name, std::move(body), false);
    co_await std::move(postFunctionCall);
    m_logger->d(QStringLiteral("PAuthenticationRepository.requestEmailChangeVerification done"));
}

QCoro::Task<void> PAuthenticationRepository::completeEmailChange(QString token, QString languageTag)
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.completeEmailChange start"));
    const QString name = QStringLiteral("account-complete-email-change");
    FunctionBody body{{QStringLiteral("token"), token}, {QStringLiteral("language"), languageTag}};
    auto postFunctionCall = postFunction(name, std::move(body), false);
    co_await std::move(postFunctionCall);
    m_logger->d(QStringLiteral("PAuthenticationRepository.completeEmailChange done"));
}

QCoro::Task<void> PAuthenticationRepository::requestAccountDeletion(QString languageTag)
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.requestAccountDeletion start"));
    // Same guard and session authorization as requestEmailChange.
    requireSession();
    const QString name = QStringLiteral("account-request-account-deletion");
    FunctionBody body{{QStringLiteral("language"), languageTag}};
    auto postFunctionCall = postFunction(name, std::move(body), true);
    co_await std::move(postFunctionCall);
    m_logger->d(QStringLiteral("PAuthenticationRepository.requestAccountDeletion done"));
}

QCoro::Task<QString> PAuthenticationRepository::completeAccountDeletion(QString token)
{
    m_logger->d(QStringLiteral("PAuthenticationRepository.completeAccountDeletion start"));
    const QString name = QStringLiteral("account-complete-account-deletion");
    FunctionBody body{{QStringLiteral("token"), token}};
    auto postFunctionCall = postFunction(name, std::move(body), false);
    // The body must be a JSON object with a non-empty string deletedUserId; a parse failure, a
    // non-object and a missing or empty id each throw a different exception.
    const PHttpResponse response = co_await std::move(postFunctionCall);

    QJsonParseError parseError{};
    // The byte-order mark is stripped first, so a body that starts with one still parses.
    const QJsonDocument document = QJsonDocument::fromJson(PJsonBody::withoutByteOrderMark(response.body), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PFormatException(parseError.errorString(), QString::fromUtf8(response.body));
    if (!document.isObject())
        throw PTypeError(QStringLiteral("The account deletion response is not a JSON object"));
    const QJsonValue deletedUserId = document.object().value(QStringLiteral("deletedUserId"));
    if (!deletedUserId.isString() || deletedUserId.toString().isEmpty())
        throw PGeneralException(QStringLiteral("Invalid account deletion response"));
    const QString id = deletedUserId.toString();
    m_logger->d(QStringLiteral("PAuthenticationRepository.completeAccountDeletion done (") + id + QLatin1Char(')'));
    co_return id;
}

QCoro::Task<PHttpResponse> PAuthenticationRepository::postFunction(QString functionName, FunctionBody body,
                                                                   bool userSession)
{
    // The logger and client are copied into locals, so the coroutine holds its own references
    // across the await.
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBackendClient> client = m_supabase->sharedClient();
    PFunctionsClient::Request request;
    QJsonObject members;
    // Each key goes into the JSON object and also into keyOrder, since QJsonObject sorts its keys;
    // for example, token, newEmail, language keeps that order in keyOrder.
    for (const auto &[key, value] : body) {
        members.insert(key, value);
        request.keyOrder.append(key);
    }
    request.body = members;
    // true sends the user's session, false the anonymous key.
    request.authorization = userSession ? PBackendAuthorization::Session : PBackendAuthorization::AnonKey;
    // One attempt, never repeated: these calls are not safe to send twice.
    request.options.timeout = m_functionTimeout;
    request.options.safety = PHttpRequestSafety::unsafe;

    auto invokeCall = client->functions().invoke(functionName, std::move(request));
    // Function failures are logged with their message and rethrown; other exceptions pass through
    // unlogged.
    try {
        co_return co_await std::move(invokeCall);
    } catch (const PFunctionException &failure) {
        logger->e(failure.message());
        throw;
    }
}

void PAuthenticationRepository::requireSession() const
{
    const std::optional<PAuthSession> session = m_supabase->auth().currentSession();
    // A session with an empty access token counts as no session.
    if (!session || session->accessToken.isEmpty())
        throw PGeneralException(QStringLiteral("Not authenticated"));
}

QString PAuthenticationRepository::appActionUrl(const QString &path) const
{
    // Replaces the path and the whole query of the portal URL; for example, /verify-email gives
    // the portal's /verify-email?tryApp=true, and any query already in m_webPortalUrl is dropped.
    QUrl url(m_webPortalUrl);
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("tryApp"), QStringLiteral("true"));
    url.setQuery(query);
    return url.toString();
}

QString PAuthenticationRepository::passwordResetRedirectUrl() const
{
    return appActionUrl(QStringLiteral("/password-reset/update"));
}
