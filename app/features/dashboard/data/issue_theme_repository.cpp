#include "app/features/dashboard/data/issue_theme_repository.h"

#include "app/data/supabase_data_source.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/bounded_http_client.h"
#include "platform/errors/exceptions.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace {

QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PException &e) {
        return e.toText();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown failure"_s;
    }
}

// The trimmed text under `key`; empty when absent or null; a value of another kind is a type error.
QString optionalTrimmedText(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return QString();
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

QCoro::Task<QString> PIssueThemeRepository::validAccessToken()
{
    PAuthClient &auth = m_supabase->auth();
    const std::optional<PAuthSession> session = auth.currentSession();
    if (session && !session->accessToken.isEmpty()
        && !session->isExpired(QDateTime::currentMSecsSinceEpoch(), std::chrono::milliseconds(0)))
        co_return session->accessToken;
    auto refreshing = auth.refreshSession();
    const PAuthSession refreshed = co_await std::move(refreshing);
    if (refreshed.accessToken.isEmpty())
        throw IssueThemeException(IssueThemeError::transport, u"No valid Supabase session"_s);
    co_return refreshed.accessToken;
}

QCoro::Task<IssueTheme> PIssueThemeRepository::fetchTheme(IssueThemeRequest request, QFuture<void> cancel)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PBoundedHttpClient> http = m_http;
    const std::shared_ptr<PSupabaseDataSource> supabase = m_supabase;
    if (logger)
        logger->d(u"PIssueThemeRepository.fetchTheme: restaurantId=%1 period=%2 category=%3 fingerprint=%4"_s.arg(
            request.restaurantId, request.period, FeedbackCategoryX::id(request.category), request.fingerprint));

    auto gettingToken = validAccessToken();
    const QString token = co_await std::move(gettingToken);

    const PBackendClient &client = supabase->client();
    QUrl url = client.functionsUrl();
    url.setPath(url.path() + u"/dashboard-issue-theme"_s);
    QJsonObject body;
    body.insert(u"restaurantId"_s, request.restaurantId);
    body.insert(u"period"_s, request.period);
    body.insert(u"category"_s, FeedbackCategoryX::id(request.category));
    body.insert(u"fingerprint"_s, request.fingerprint);
    const QString payload = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    const PHttpHeaderList headers{{"Content-Type", "application/json"},
                                  {"apikey", client.anonKey().toUtf8()},
                                  {"Authorization", "Bearer " + token.toUtf8()}};

    std::optional<PHttpResponse> response;
    std::exception_ptr failure;
    try {
        auto posting = http->post(url, payload, headers, m_timeout, cancel);
        response = co_await std::move(posting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = failureText(failure);
        if (logger)
            logger->e(u"PIssueThemeRepository.fetchTheme: transport error: "_s + text, failure);
        throw IssueThemeException(IssueThemeError::transport, text);
    }

    const int status = response->statusCode;
    if (status == 422) {
        if (logger)
            logger->w(u"PIssueThemeRepository.fetchTheme: insufficient evidence for category="_s
                      + FeedbackCategoryX::id(request.category));
        throw IssueThemeException(IssueThemeError::insufficientEvidence, std::nullopt, status);
    }
    if (status != 200) {
        if (logger)
            logger->e(u"PIssueThemeRepository.fetchTheme: status=%1 body=%2"_s.arg(status).arg(
                QString::fromUtf8(response->body)));
        throw IssueThemeException(IssueThemeError::transport, u"status="_s + QString::number(status), status);
    }

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(response->body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PFormatException(u"dashboard-issue-theme: the answer is not JSON: "_s + parseError.errorString());
    if (!document.isObject())
        throw PTypeError(u"dashboard-issue-theme: the answer is not a JSON object"_s);
    const QJsonObject answer = document.object();
    IssueTheme theme;
    theme.headline = optionalTrimmedText(answer, u"headline"_s);
    if (theme.headline.isEmpty())
        throw IssueThemeException(IssueThemeError::transport, u"Empty headline"_s);
    theme.description = optionalTrimmedText(answer, u"description"_s);
    theme.cached = answer.value(u"cached"_s) == QJsonValue(true);
    if (logger)
        logger->d(u"PIssueThemeRepository.fetchTheme: done cached=%1"_s.arg(ParlivoLogger::boolText(theme.cached)));
    co_return theme;
}
