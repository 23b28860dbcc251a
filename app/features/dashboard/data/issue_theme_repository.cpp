/*
 * Asks a backend function for the theme of a restaurant's feedback in one category and period, and
 * turns the answer into an IssueTheme or an IssueThemeException. fetchTheme sends a
 * session-authorised call through the functions client over the bounded HTTP client, then sorts
 * the outcome. A missing session becomes a transport error, a failed session refresh is passed on
 * as thrown, and any other call failure is logged and becomes a transport error. A refused call's
 * status and body are checked like an answer's: 422 means too little evidence, any status but 200
 * is a transport error, and a 200 answer must be a JSON object with a non-empty headline.
 */
#include "app/features/dashboard/data/issue_theme_repository.h"

#include "app/data/supabase_data_source.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/bounded_http_client.h"
#include "platform/backend/functions_client.h"
#include "platform/errors/exceptions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace {

const QString themeFunction = u"dashboard-issue-theme"_s;

// The trimmed text under `key`; empty when absent or null; a value of another kind is a type error.
QString optionalTrimmedText(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return QString();
    // For example, a headline of " Slow service " gives "Slow service", and a headline of 3
    // throws.
    if (!value.isString())
        throw PTypeError(u"dashboard-issue-theme: "_s + key + u" is not text"_s);
    return value.toString().trimmed();
}

} // namespace

PIssueThemeRepository::PIssueThemeRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger,
                                             std::shared_ptr<PBoundedHttpClient> http, std::chrono::milliseconds timeout)
    : m_supabase(std::move(supabase))
    , m_logger(std::move(logger))
    , m_http(http ? std::move(http) : std::make_shared<PBoundedHttpClient>())
    , m_timeout(timeout)
{
}

PIssueThemeRepository::~PIssueThemeRepository() = default;

QCoro::Task<IssueTheme> PIssueThemeRepository::fetchTheme(IssueThemeRequest request, QFuture<void> cancel)
{
    // The coroutine's frame holds its own references to these across the co_await below.
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBoundedHttpClient> http = m_http;
    const std::shared_ptr<PSupabaseDataSource> supabase = m_supabase;
    if (logger)
        logger->d(u"PIssueThemeRepository.fetchTheme: restaurantId=%1 period=%2 category=%3 fingerprint=%4"_s.arg(
            request.restaurantId, DashboardPeriodX::name(request.period), FeedbackCategoryX::id(request.category),
            request.fingerprint));

    // Through the backend's authorised transport over the bounded client: the key and the user's
    // token (refreshed when due) come from there, and a rejected token gets one refresh and one
    // more try. One attempt, the client's default response cap, any content type.
    const PFunctionsClient functions = supabase->client().functionsOver(http);
    PFunctionsClient::Request call;
    call.body = QJsonObject{{u"restaurantId"_s, request.restaurantId},
                            {u"period"_s, DashboardPeriodX::name(request.period)},
                            {u"category"_s, FeedbackCategoryX::id(request.category)},
                            {u"fingerprint"_s, request.fingerprint}};
    // The body's keys in this order; a QJsonObject on its own keeps its keys sorted by name.
    call.keyOrder = QStringList{u"restaurantId"_s, u"period"_s, u"category"_s, u"fingerprint"_s};
    call.authorization = PBackendAuthorization::Session;
    call.options.timeout = m_timeout;
    call.options.cancelWhen = cancel;

    // The outcome is only recorded in the try block and handled after it, so that a refused call
    // (PFunctionException) goes through the same status checks as an answer.
    std::optional<PHttpResponse> response;
    std::optional<PFunctionException> refused;
    bool noSession = false;
    std::exception_ptr authFailure;
    std::exception_ptr failure;
    try {
        auto calling = functions.invoke(themeFunction, std::move(call));
        response = co_await std::move(calling);
    } catch (const PFunctionException &answer) {
        refused = answer;
    } catch (const PAuthSessionMissingException &) {
        noSession = true;
    } catch (const PAuthException &) {
        authFailure = std::current_exception(); // the session refresh failed: as it came
    } catch (...) {
        failure = std::current_exception();
    }
    if (noSession)
        throw IssueThemeException(IssueThemeError::transport, u"No valid Supabase session"_s);
    if (authFailure)
        std::rethrow_exception(authFailure);
    if (failure) {
        const QString text = PErrors::text(failure);
        if (logger)
            logger->e(u"PIssueThemeRepository.fetchTheme: transport error: "_s + text, failure);
        throw IssueThemeException(IssueThemeError::transport, text);
    }

    // Exactly one of refused and response is set here, because every other outcome has already
    // thrown above.
    const int status = refused ? refused->statusCode() : response->statusCode;
    const QByteArray body = refused ? refused->responseBody() : response->body;
    // A 422 is logged as a warning, not an error, and is thrown with no message.
    if (status == 422) {
        if (logger)
            logger->w(u"PIssueThemeRepository.fetchTheme: insufficient evidence for category="_s
                      + FeedbackCategoryX::id(request.category));
        throw IssueThemeException(IssueThemeError::insufficientEvidence, std::nullopt, status);
    }
    if (status != 200) {
        if (logger)
            logger->e(u"PIssueThemeRepository.fetchTheme: status=%1 body=%2"_s.arg(status).arg(QString::fromUtf8(body)));
        throw IssueThemeException(IssueThemeError::transport, u"status="_s + QString::number(status), status);
    }

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PFormatException(u"dashboard-issue-theme: the answer is not JSON: "_s + parseError.errorString());
    if (!document.isObject())
        throw PTypeError(u"dashboard-issue-theme: the answer is not a JSON object"_s);
    const QJsonObject answer = document.object();
    IssueTheme theme;
    theme.headline = optionalTrimmedText(answer, u"headline"_s);
    // A headline that is missing, null or only blanks fails here, while an empty description is
    // accepted.
    if (theme.headline.isEmpty())
        throw IssueThemeException(IssueThemeError::transport, u"Empty headline"_s);
    theme.description = optionalTrimmedText(answer, u"description"_s);
    // Only a JSON true counts: a missing field, false, or the text "true" all give false.
    theme.cached = answer.value(u"cached"_s) == QJsonValue(true);
    if (logger)
        logger->d(u"PIssueThemeRepository.fetchTheme: done cached=%1"_s.arg(ParlivoLogger::boolText(theme.cached)));
    co_return theme;
}
