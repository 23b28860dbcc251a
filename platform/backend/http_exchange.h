#pragma once

#include "platform/backend/http_transport.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// One attempt of one HTTP request on a QNetworkAccessManager, awaited as a whole response.
//
// The exchange ends once: with the complete response, with the failure of the network or of a
// limit, or with the failure given to fail() (a time-out, a cancellation, a closing client), which
// also aborts the connection. Whoever awaits it is resumed at that moment. Statuses are responses;
// only failures are errors, and every reply error that is not just the mark of an error status
// (4xx/5xx) is one: a body the network stack could not read (a broken compressed body, say) fails
// even under a 200, never passing as a short or empty body. Cookies are neither stored nor sent.
//
// Limits: a declared Content-Length above the cap fails as soon as the headers are in, a body that
// grows past it as soon as the part that crosses it arrives (PHttpResponseTooLargeException); a 2xx
// response whose media type is not allowed fails with PHttpContentTypeException.
//
// Redirects (301, 302, 303, 307, 308 with a Location) are followed here, at most 5, and never from
// https to http: 303, and 301/302 after a POST, continue as GET without a body; credentials
// (Authorization, Cookie) are not carried to another origin. Limits apply to the final response.
//
// Keep the exchange alive until it has ended (PHttpExchange::Ptr deletes it with deleteLater, so an
// exchange may be released from inside one of its own callbacks).
class PHttpExchange : public QObject
{
    Q_OBJECT

public:
    struct DeleteLater
    {
        void operator()(QObject *object) const;
    };
    using Ptr = std::unique_ptr<PHttpExchange, DeleteLater>;

    static constexpr int kMaxRedirects = 5;
    // How much of a body the network thread may hold before it is read here.
    static constexpr qint64 kReadAheadBytes = 1024 * 1024;

    struct Limits
    {
        std::optional<qint64> maxResponseBytes;
        // Normalised media types (see mediaType); none: any type.
        std::optional<QSet<QString>> allowedContentTypes;
    };

    explicit PHttpExchange(PHttpRequest request);
    PHttpExchange(PHttpRequest request, Limits limits);
    ~PHttpExchange() override;

    // Sends the request. A failure given before start() ends the exchange without sending.
    void start(QNetworkAccessManager &network);
    // Ends the exchange with this failure and aborts the connection; nothing when already ended.
    void fail(std::exception_ptr error);
    bool isDone() const { return m_done; }

    const PHttpRequest &request() const { return m_request; }
    int statusCode() const;
    QByteArray header(const QByteArray &name) const; // of the response; case-insensitive
    qint64 declaredLength() const;                   // Content-Length of the response, -1 when none

    // The one mapping of a finished reply onto our failures: null when the reply is a response.
    // statusCode: the HTTP status the reply carries, 0 when it has none.
    static std::exception_ptr failureFor(QNetworkReply::NetworkError error, const QString &errorString,
                                         const QUrl &url, int statusCode);
    // A Content-Type header's media type: cut at the first ";", trimmed, lower-cased; none when absent.
    static std::optional<QString> mediaType(const QByteArray &contentType, bool present);

    struct Awaiter
    {
        PHttpExchange *exchange;
        bool await_ready() const noexcept { return exchange->m_done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { exchange->m_waiter = handle; }
        PHttpResponse await_resume();
    };
    // The response, or the failure thrown.
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    void send();
    bool followRedirect(); // false when the reply is not a redirect to follow
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void checkHeaders();
    bool append(const QByteArray &part); // false when the part crossed the cap (the exchange failed)
    void end();

    PHttpRequest m_request; // as given
    PHttpRequest m_current; // as sent last (after redirects)
    Limits m_limits;
    int m_redirects = 0;
    bool m_redirecting = false; // the reply in progress is a redirect about to be followed
    QPointer<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    bool m_headersChecked = false;
    bool m_done = false;
    std::exception_ptr m_error;
    PHttpResponse m_response;
    QByteArray m_body;
    std::coroutine_handle<> m_waiter;
};
