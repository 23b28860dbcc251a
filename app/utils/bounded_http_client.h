#pragma once

#include "platform/backend/http_transport.h"

#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class PHttpExchange;

using PHttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// When a request may be sent more than once.
enum class PHttpRequestSafety { unsafe, idempotent };

// "PHttpRequestSafety.unsafe" / "PHttpRequestSafety.idempotent".
QString toString(PHttpRequestSafety safety);

// How often and how fast a request is tried again.
struct PHttpRetryPolicy
{
    int maxAttempts = 1;                                       // first attempt included
    std::chrono::milliseconds delay{0};                        // pause before each further attempt
    std::optional<std::chrono::milliseconds> attemptTimeout;   // cap on one attempt
    QSet<int> retryableStatusCodes = defaultRetryableStatusCodes();

    static QSet<int> defaultRetryableStatusCodes(); // 408, 425, 429, 500, 502, 503, 504
    bool operator==(const PHttpRetryPolicy &other) const = default;
};

// The optional parts of PBoundedHttpClient::send.
//
// cancelWhen: the request fails with PHttpRequestCancelledException as soon as this future finishes,
// whether with a result, an exception or cancellation. Hand it the future of a QPromise<void> and
// finish the promise to cancel; a promise destroyed unfinished cancels too, so an owner that keeps
// the promise cancels its request simply by going away.
struct PBoundedHttpSendOptions
{
    PHttpHeaderList headers;
    std::optional<QString> body;                     // sent as UTF-8
    std::optional<QSet<QString>> allowedContentTypes; // checked on 2xx responses only
    std::optional<qint64> maxResponseBytes;          // the client's default cap when not given
    std::optional<QFuture<void>> cancelWhen;
    PHttpRetryPolicy retryPolicy;
    PHttpRequestSafety safety = PHttpRequestSafety::unsafe;
};

// The client for calls around the backend client (edge functions, image downloads).
//
// Every request has a total time-out, and may have a per-attempt time-out with retries (idempotent
// requests only), a response size cap, a content-type allow-list and a cancellation future. The body
// is read whole into memory. Any status is a response; failures are exceptions:
// PTimeoutException ("HTTP <method> request to <url> timed out"), PHttpRequestCancelledException,
// PHttpContentTypeException, PHttpResponseTooLargeException, PClientException "HTTP client is closed",
// the network's PClientSocketException / PClientException, PArgumentError for bad arguments.
//
// close() (also run by the destructor) fails every request in flight and every later one.
class PBoundedHttpClient
{
public:
    // Every duration and limit the client uses on its own; tests shorten them.
    struct Defaults
    {
        qint64 maxResponseBytes = 1048576;
        // get(): the image download.
        std::chrono::milliseconds imageTimeout{10000};
        qint64 imageMaxResponseBytes = 2097152;
        PHttpRetryPolicy imageRetryPolicy{2, std::chrono::milliseconds(150), std::chrono::milliseconds(4000),
                                          PHttpRetryPolicy::defaultRetryableStatusCodes()};
        QSet<QString> imageContentTypes{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                        QStringLiteral("image/webp")};
    };

    PBoundedHttpClient();
    // network: the QNetworkAccessManager to send with (not owned); a private one, made on first use, when null.
    explicit PBoundedHttpClient(Defaults defaults, QNetworkAccessManager *network = nullptr);
    ~PBoundedHttpClient();

    PBoundedHttpClient(const PBoundedHttpClient &) = delete;
    PBoundedHttpClient &operator=(const PBoundedHttpClient &) = delete;

    QCoro::Task<PHttpResponse> send(QByteArray method, QUrl url, std::chrono::milliseconds timeout,
                                    PBoundedHttpSendOptions options = {});
    // A POST with no content-type allow-list and the default cap.
    QCoro::Task<PHttpResponse> post(QUrl url, QString body, PHttpHeaderList headers,
                                    std::chrono::milliseconds timeout,
                                    std::optional<QFuture<void>> cancelWhen = std::nullopt,
                                    PHttpRetryPolicy retryPolicy = {},
                                    PHttpRequestSafety safety = PHttpRequestSafety::unsafe);
    // An image download: PNG, JPEG or WebP only, with the image cap, retries and time-outs of Defaults.
    QCoro::Task<PHttpResponse> get(QUrl url);
    void close();

    bool isClosed() const { return m_closed; }
    const Defaults &defaults() const { return m_defaults; }
    int attemptsInFlight() const { return int(m_attempts.size()); }

private:
    class Wait;

    QNetworkAccessManager &network();
    QCoro::Task<PHttpResponse> sendOnce(const PHttpRequest &request, std::chrono::milliseconds attemptTimeout,
                                        std::chrono::milliseconds totalTimeout,
                                        const std::optional<QSet<QString>> &allowedContentTypes,
                                        qint64 maxResponseBytes, const std::optional<QFuture<void>> &cancelWhen);
    QCoro::Task<void> waitBeforeRetry(std::chrono::milliseconds delay, std::chrono::milliseconds remaining,
                                      const PHttpRequest &request, std::chrono::milliseconds totalTimeout);

    Defaults m_defaults;
    QPointer<QNetworkAccessManager> m_network;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    std::vector<PHttpExchange *> m_attempts;
    std::vector<Wait *> m_waits;
    bool m_closed = false;
};
