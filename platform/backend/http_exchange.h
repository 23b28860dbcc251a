#pragma once

#include "platform/backend/http_network.h"
#include "platform/backend/http_transport.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

// One attempt of one HTTP request over a PHttpNetwork connection, awaited as a whole response.
//
// The exchange ends once: with the complete response, with the failure of the network or of a
// limit, or with the failure given to fail() (a time-out, a cancellation, a closing client), which
// also drops the connection. Whoever awaits it is resumed at that moment. Statuses are responses;
// only failures are errors: a body that cannot be read (a broken compressed body, say) fails even
// under a 200, never passing as a short or empty body. Cookies are neither stored nor sent.
//
// Limits: a declared Content-Length above the cap fails as soon as the head is in, a body that
// grows past it the moment the part that crosses it arrives (PHttpResponseTooLargeException),
// whatever the status; the connection is dropped then, so no answer is held beyond its cap and one
// network buffer. A 2xx response whose media type is not allowed fails with PHttpContentTypeException.
//
// Redirects (301, 302, 303, 305, 307, 308 with a Location) are followed here, at most 5, and never
// from https to http: 303, and 301/302 after a POST, continue as GET without a body; credentials
// (Authorization, Cookie) are not carried to another origin. A redirect's body is not read. Limits
// apply to the final response.
//
// A connection that closes after the request went out and before any byte of the answer came (a
// kept connection its server had closed) is replaced by a new one and the request sent once more.
//
// Keep the exchange alive until it has ended (PHttpExchange::Ptr deletes it with deleteLater, so an
// exchange may be released from inside one of its own callbacks).
class PHttpExchange : public QObject, private PHttpConnection::Listener
{
    Q_OBJECT

public:
    struct DeleteLater
    {
        void operator()(QObject *object) const;
    };
    using Ptr = std::unique_ptr<PHttpExchange, DeleteLater>;

    static constexpr int kMaxRedirects = 5;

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
    void start(PHttpNetwork &network);
    // Ends the exchange with this failure and drops the connection; nothing when already ended.
    void fail(std::exception_ptr error);
    bool isDone() const { return m_done; }

    const PHttpRequest &request() const { return m_request; }
    int statusCode() const;                          // of the response head; 0 before it came
    QByteArray header(const QByteArray &name) const; // of the response; case-insensitive
    qint64 declaredLength() const;                   // Content-Length of the response, -1 when none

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
    void onConnection(PHttpConnection *connection);
    bool followRedirect(); // false when the response is not a redirect to follow
    void checkHeaders();
    void append(const QByteArray &part); // fails the exchange when the part crosses the cap
    // Hands the connection back: kept for another request when `reusable`, closed otherwise.
    void dropConnection(bool reusable);
    void end();

    void onResponseHead(const PHttpResponseHead &head) override;
    void onResponseBody(QByteArray part) override;
    void onResponseEnd() override;
    void onResponseFailure(std::exception_ptr failure, bool resendable) override;

    PHttpRequest m_request; // as given
    PHttpRequest m_current; // as sent last (after redirects)
    Limits m_limits;
    int m_redirects = 0;
    bool m_started = false;
    bool m_resent = false;
    QPointer<PHttpNetwork> m_network;
    bool m_waiting = false; // for a connection
    PHttpNetwork::Ticket m_ticket = 0;
    QPointer<PHttpConnection> m_connection;
    PHttpResponseHead m_head; // of the response in progress; status 0 until it came
    bool m_done = false;
    std::exception_ptr m_error;
    PHttpResponse m_response;
    QByteArray m_body;
    std::coroutine_handle<> m_waiter;
};
