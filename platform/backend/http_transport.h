#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// One HTTP request as the backend client hands it to its transport.
struct PHttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray &name) const;
};

// A complete response: any status is a response, only transport failures are errors.
struct PHttpResponse
{
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names as received
    QByteArray body;
    QUrl url;
    QByteArray reasonPhrase;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray &name) const;
};

// When a request may be sent more than once.
enum class PHttpRequestSafety { unsafe, idempotent };

// "PHttpRequestSafety.unsafe" / "PHttpRequestSafety.idempotent".
QString toString(PHttpRequestSafety safety);

// How often and how fast a request is tried again.
struct PHttpRetryPolicy
{
    int maxAttempts = 1;                                     // first attempt included
    std::chrono::milliseconds delay{0};                      // pause before each further attempt
    std::optional<std::chrono::milliseconds> attemptTimeout; // cap on one attempt
    QSet<int> retryableStatusCodes = defaultRetryableStatusCodes();

    static QSet<int> defaultRetryableStatusCodes(); // 408, 425, 429, 500, 502, 503, 504
    bool operator==(const PHttpRetryPolicy &other) const = default;
};

// What one request may ask of its transport; whatever is left unset takes the transport's default.
//
// cancelWhen: the request fails with PHttpRequestCancelledException as soon as this future finishes,
// whether with a result, an exception or cancellation. Hand it the future of a QPromise<void> and
// finish the promise to cancel; a promise destroyed unfinished cancels too, so an owner that keeps
// the promise cancels its request simply by going away.
struct PHttpRequestOptions
{
    // Total time: connecting, sending, the headers, the whole body, and every attempt and pause.
    std::optional<std::chrono::milliseconds> timeout;
    // Retries need safety == idempotent; a status in the policy's set is retried while attempts remain.
    PHttpRetryPolicy retryPolicy;
    PHttpRequestSafety safety = PHttpRequestSafety::unsafe;
    // Declared (Content-Length) or received body size above this fails with PHttpResponseTooLargeException.
    std::optional<qint64> maxResponseBytes;
    // Lowers that cap (the request's own or the transport's default) to this when it is smaller: for a
    // caller that knows how large an answer can sensibly be, never raising what the transport allows.
    std::optional<qint64> maxResponseBytesCeiling;
    // Checked on 2xx responses only: the media type (parameters cut off, trimmed, lower-cased) must be one of these.
    std::optional<QSet<QString>> allowedContentTypes;
    std::optional<QFuture<void>> cancelWhen;
};

// What carries HTTP requests: the backend client's requests, edge-function calls and downloads.
// Every implementation maps network failures onto the same exception types (platform/errors):
// PTimeoutException, PClientSocketException (refused, host lookup, connection closed …),
// PClientException (TLS, redirects, protocol, a body that could not be read or decoded),
// PHttpResponseTooLargeException, PHttpContentTypeException, PHttpRequestCancelledException.
class PHttpTransport
{
public:
    virtual ~PHttpTransport();

    // The request with the transport's defaults.
    QCoro::Task<PHttpResponse> send(PHttpRequest request);
    virtual QCoro::Task<PHttpResponse> send(PHttpRequest request, PHttpRequestOptions options) = 0;
    // Fails every request in flight and every later one.
    virtual void close() = 0;
};
