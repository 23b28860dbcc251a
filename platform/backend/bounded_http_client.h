#pragma once

#include "platform/backend/http_client.h"

#include <QFuture>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

using PHttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// The optional parts of PBoundedHttpClient::send (see PHttpRequestOptions for their meaning).
struct PBoundedHttpSendOptions
{
    PHttpHeaderList headers;
    std::optional<QString> body;                      // sent as UTF-8
    std::optional<QSet<QString>> allowedContentTypes; // checked on 2xx responses only
    std::optional<qint64> maxResponseBytes;           // the client's default cap when not given
    std::optional<QFuture<void>> cancelWhen;
    PHttpRetryPolicy retryPolicy;
    PHttpRequestSafety safety = PHttpRequestSafety::unsafe;
};

// The client for requests that need their own limits and read the whole body: image downloads
// (get) and plain requests with a total time-out of their own (send, post).
//
// Every request has a total time-out, and may have a per-attempt time-out with retries (idempotent
// requests only), a response size cap (1 MiB by default), a content-type allow-list and a
// cancellation future. Any status is a response; failures are those of the one HTTP path
// (PHttpClient): PTimeoutException ("HTTP <method> request to <url> timed out"),
// PHttpRequestCancelledException, PHttpContentTypeException, PHttpResponseTooLargeException,
// PClientException "HTTP client is closed", the network's PClientSocketException / PClientException,
// PArgumentError for bad arguments.
//
// close() (also run by the destructor) fails every request in flight and every later one with
// "HTTP client is closed".
class PBoundedHttpClient : public PHttpClient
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
    // network: the connections to send over (not owned); private ones, made on first use, when null.
    explicit PBoundedHttpClient(Defaults defaults, PHttpNetwork *network = nullptr);

    using PHttpClient::send;
    QCoro::Task<PHttpResponse> send(QByteArray method, QUrl url, std::chrono::milliseconds timeout);
    QCoro::Task<PHttpResponse> send(QByteArray method, QUrl url, std::chrono::milliseconds timeout,
                                    PBoundedHttpSendOptions options);
    // A POST with no content-type allow-list and the default cap.
    QCoro::Task<PHttpResponse> post(QUrl url, QString body, PHttpHeaderList headers,
                                    std::chrono::milliseconds timeout,
                                    std::optional<QFuture<void>> cancelWhen = std::nullopt,
                                    PHttpRetryPolicy retryPolicy = {},
                                    PHttpRequestSafety safety = PHttpRequestSafety::unsafe);
    // An image download: PNG, JPEG or WebP only, with the image cap, retries and time-outs of Defaults.
    QCoro::Task<PHttpResponse> get(QUrl url);

    const Defaults &defaults() const { return m_defaults; }

private:
    Defaults m_defaults;
};
