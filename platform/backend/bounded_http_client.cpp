/*
 * Builds the requests of PBoundedHttpClient on top of PHttpClient. The constructors pass only the
 * general response cap of Defaults to the base settings and keep the rest for get(). post() and
 * the short send() fill a PBoundedHttpSendOptions and funnel into the full send(), which splits it
 * into one PHttpRequest and one PHttpRequestOptions for PHttpClient::send.
 */
#include "platform/backend/bounded_http_client.h"

namespace {

// Only maxResponseBytes is taken from Defaults, and every other base setting keeps its PHttpClient
// default, so the image limits apply only where get() sets them per request.
PHttpClient::Settings boundedSettings(const PBoundedHttpClient::Defaults &defaults)
{
    PHttpClient::Settings settings;
    settings.maxResponseBytes = defaults.maxResponseBytes;
    return settings;
}

} // namespace

PBoundedHttpClient::PBoundedHttpClient()
    : PBoundedHttpClient(Defaults{})
{
}

PBoundedHttpClient::PBoundedHttpClient(Defaults defaults, PHttpNetwork *network)
    : PHttpClient(boundedSettings(defaults), network)
    , m_defaults(std::move(defaults))
{
}

QCoro::Task<PHttpResponse> PBoundedHttpClient::send(QByteArray method, QUrl url, std::chrono::milliseconds timeout)
{
    return send(std::move(method), std::move(url), timeout, PBoundedHttpSendOptions{});
}

QCoro::Task<PHttpResponse> PBoundedHttpClient::send(QByteArray method, QUrl url, std::chrono::milliseconds timeout,
                                                    PBoundedHttpSendOptions options)
{
    PHttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(options.headers);
    // A body given as a QString is sent as its UTF-8 bytes; with nullopt the request carries no
    // body at all.
    if (options.body)
        request.body = options.body->toUtf8();

    PHttpRequestOptions requestOptions;
    requestOptions.timeout = timeout;
    requestOptions.retryPolicy = std::move(options.retryPolicy);
    requestOptions.safety = options.safety;
    requestOptions.maxResponseBytes = options.maxResponseBytes;
    requestOptions.allowedContentTypes = std::move(options.allowedContentTypes);
    requestOptions.cancelWhen = std::move(options.cancelWhen);
    return PHttpClient::send(std::move(request), std::move(requestOptions));
}

QCoro::Task<PHttpResponse> PBoundedHttpClient::post(QUrl url, QString body, PHttpHeaderList headers,
                                                    std::chrono::milliseconds timeout,
                                                    std::optional<QFuture<void>> cancelWhen,
                                                    PHttpRetryPolicy retryPolicy, PHttpRequestSafety safety)
{
    PBoundedHttpSendOptions options;
    options.headers = std::move(headers);
    options.body = std::move(body);
    options.cancelWhen = std::move(cancelWhen);
    options.retryPolicy = std::move(retryPolicy);
    options.safety = safety;
    return send("POST", std::move(url), timeout, std::move(options));
}

// Every limit of the image download comes from m_defaults: the allow-list, the 2097152-byte cap,
// the retry policy and the time-out. The request is marked idempotent so that the retry policy may
// apply.
QCoro::Task<PHttpResponse> PBoundedHttpClient::get(QUrl url)
{
    PBoundedHttpSendOptions options;
    options.allowedContentTypes = m_defaults.imageContentTypes;
    options.maxResponseBytes = m_defaults.imageMaxResponseBytes;
    options.retryPolicy = m_defaults.imageRetryPolicy;
    options.safety = PHttpRequestSafety::idempotent;
    return send("GET", std::move(url), m_defaults.imageTimeout, std::move(options));
}
