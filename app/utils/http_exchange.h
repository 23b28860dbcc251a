#pragma once

#include "platform/backend/http_transport.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

class QNetworkAccessManager;

// One HTTP request on a QNetworkAccessManager, awaited as a whole response.
//
// The exchange ends once: with the complete response, with the network's failure, or with the
// failure given to fail() (a deadline, a cancellation, a size check), which also aborts the
// connection. Whoever awaits it is resumed at that moment. Statuses are responses; only transport
// failures are errors. Cookies are neither stored nor sent.
//
// Redirects (301, 302, 303, 307, 308 with a Location) are followed here, at most 5, and never from
// https to http: 303, and 301/302 after a POST, continue as GET without a body; credentials
// (Authorization, Cookie) are not carried to another origin. Only the final response's headers are
// seen by hooks and callers.
//
// Hooks may call fail(). Keep the exchange alive until it has ended (PHttpExchange::Ptr deletes it
// with deleteLater, so an exchange may be released from inside one of its own callbacks).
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

    explicit PHttpExchange(PHttpRequest request);
    ~PHttpExchange() override;

    // Runs once, when the headers of the final response (after redirects) are in.
    void onHeaders(std::function<void()> hook);
    // Runs after every received part of the body, with the number of bytes received so far.
    void onBodyProgress(std::function<void(qint64 receivedBytes)> hook);

    // Sends the request. A failure given before start() ends the exchange without sending.
    void start(QNetworkAccessManager &network);
    // Ends the exchange with this failure and aborts the connection; nothing when already ended.
    void fail(std::exception_ptr error);
    bool isDone() const { return m_done; }

    const PHttpRequest &request() const { return m_request; }
    int statusCode() const;
    QByteArray header(const QByteArray &name) const; // of the response; case-insensitive
    qint64 declaredLength() const;                   // Content-Length of the response, -1 when none

    // The transport failure for a network error of a reply (a socket failure, a TLS or protocol
    // failure, a redirect loop …). headersReceived tells a drop before the response from one during it.
    static std::exception_ptr networkFailure(QNetworkReply::NetworkError error, const QString &errorString,
                                             const QUrl &url, bool headersReceived);
    // Whether a reply's error is a failure of the transport rather than the mark of a status code.
    static bool isTransportError(QNetworkReply::NetworkError error);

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
    void end();

    PHttpRequest m_request; // as given
    PHttpRequest m_current; // as sent last (after redirects)
    int m_redirects = 0;
    bool m_redirecting = false; // the reply in progress is a redirect about to be followed
    QPointer<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    std::function<void()> m_headersHook;
    std::function<void(qint64)> m_bodyHook;
    bool m_headersChecked = false;
    bool m_done = false;
    std::exception_ptr m_error;
    PHttpResponse m_response;
    QByteArray m_body;
    std::coroutine_handle<> m_waiter;
};
