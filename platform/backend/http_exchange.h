#pragma once

#include "platform/backend/http_network.h"
#include "platform/backend/http_proxy_rounds.h"
#include "platform/backend/http_transport.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <array>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

// One attempt of one HTTP request, run by libcurl on a PHttpNetwork, awaited as a whole response.
//
// The exchange ends once: with the complete response, with the failure of the network or of a
// limit, or with the failure given to fail() (a time-out, a cancellation, a closing client), which
// also drops the connection. Whoever awaits it is resumed at that moment. Statuses are responses;
// only failures are errors: a body that cannot be read (a broken compressed body, say) fails even
// under a 200, never passing as a short or empty body. Cookies are neither stored nor sent.
//
// The proxy is PHttpNetwork::proxyFor's. Where the desktop's settings decide and have not answered
// for the origin yet, the request waits for them (asked off this thread, PHttpDesktopProxies), at
// most their wait, then goes direct; its deadline runs meanwhile, and nothing holds the thread.
//
// A proxy that still asks for credentials (407, on its tunnel or on a proxied request) once libcurl
// answered what it could, or that has seen PHttpProxyGate::kMaxRequests requests for this one since
// it first asked (across redirects, wherever they lead), refused the request:
// PHttpProxyRefusedException, remembered by PHttpProxyGate for every later request through that
// proxy with those credentials, which then fails at once and sends nothing. A 407 that does not come from a proxy (inside a tunnel, or without a proxy) is the
// origin's response, and the request goes out to it once. The proxy's answers to CONNECT frame
// nothing that is read as an answer here: libcurl reads them, and only their status counts; a 407
// body that does not end holds the thread no longer than PHttpNetwork::kMaxBusy.
//
// Limits, counted as the bytes arrive, whatever the status: the response head (informational 1xx
// heads before it included) may take kMaxHeadBytes; a declared Content-Length above the cap fails as
// soon as the head is in, a body that grows past the cap the moment the part that crosses it arrives
// (PHttpResponseTooLargeException). The body is counted as decoded: libcurl decodes what it can
// (gzip, deflate, brotli, zstd), unless the request names an Accept-Encoding of its own, and the
// transfer stops there, so no answer is held beyond its cap and one network buffer. A 2xx response
// whose media type is not allowed fails with PHttpContentTypeException.
//
// Redirects (301, 302, 303, 305, 307, 308 with a Location) are followed here, not by libcurl, at
// most 5, and never from https to http: 303, and 301/302 after a POST, continue as GET without a
// body; credentials (Authorization, apikey, Cookie) go to no other origin, and neither does a body.
// A redirect's body is not read. Limits apply to the final response.
//
// Nothing that changes data is sent twice: a request that is not a read (GET, HEAD, OPTIONS) and not
// marked idempotent goes over a new connection, never a kept one that its server may have closed
// meanwhile, and is never sent again. A read may be sent once more when the kept connection it went
// over closed before any byte of the answer came, or (over a new connection) when what came there
// could not begin an answer: the rest of an earlier answer on that connection (an answer that began
// and was refused for its own head is final). A send a proxy
// answered with 407 does not count: it went no further than the proxy, and goes again with the
// credentials asked for.
//
// Framing, as a user agent reads HTTP/1.1: an answer whose body's end cannot be told (a
// Content-Length that is not one length, without a Transfer-Encoding), a status line of another
// protocol version, or a field name apart from its colon fails at once (PClientException "The
// response could not be read: …") and closes its connection. A Transfer-Encoding decides over a
// Content-Length (which is then dropped from the response). After such an answer, and after an
// answer that has no body (a 204, a 304, an answer to HEAD), an HTTP/1.x connection is not used again:
// bytes its server sends on are not read as the next answer.
//
// Keep the exchange alive until it has ended (PHttpExchange::Ptr deletes it with deleteLater, so an
// exchange may be released from inside one of its own callbacks).
class PHttpExchange : public QObject, private PHttpNetwork::Transfer
{
    Q_OBJECT

public:
    struct DeleteLater
    {
        void operator()(QObject *object) const;
    };
    using Ptr = std::unique_ptr<PHttpExchange, DeleteLater>;

    static constexpr int kMaxRedirects = 5;
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;

    struct Limits
    {
        std::optional<qint64> maxResponseBytes;
        // Normalised media types (see PJsonBody::mediaType); none: any type.
        std::optional<QSet<QString>> allowedContentTypes;
        // The request may reach its server twice without harm (PHttpRequestSafety::idempotent): it
        // is treated as a read.
        bool idempotent = false;
        // The most connecting may take (the attempt's time), and the failure when it passes.
        std::optional<std::chrono::milliseconds> connectTimeout;
        std::exception_ptr timedOut;
    };

    explicit PHttpExchange(PHttpRequest request);
    PHttpExchange(PHttpRequest request, Limits limits);
    ~PHttpExchange() override;

    // Sends the request. A failure given before start() ends the exchange without sending.
    void start(PHttpNetwork &network);
    // Ends the exchange with this failure and drops the connection; nothing when already ended.
    void fail(std::exception_ptr error);

    const PHttpRequest &request() const { return m_request; }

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
    struct Glue;

    void send();
    // Forgets what came of the answer so far (a new transfer, or the request sent once more).
    void resetAnswer();
    bool isRead() const;
    bool decodesBody() const;
    // Takes the status line that starts a head; false when it is not one this connection can carry.
    bool readStatusLine(const QByteArray &line);
    // Ends the transfer for a limit or rule of ours, failing with `why`: returns 0, which a
    // libcurl callback hands back to end it (the connection then closes).
    size_t giveUp(std::exception_ptr why);
    // Refuses an answer that cannot be read as it was framed: the same.
    size_t unframed(const QString &why);
    // Leaves a proxy that refused the credentials: the same.
    size_t refusedByProxy();
    // A line of the proxy's answer to CONNECT: false when the transfer stops here.
    bool onConnectAnswer(const QByteArray &line);
    // The proxy asked for credentials (a head of 407 ended): false when the transfer stops here
    // (refused, or waiting while another request tries them; see PHttpProxyGate).
    bool onProxyAsked(PHttpProxyRounds::Step step);
    // The gate's word to a request that waited: go again, or fail as refused.
    void resumeAfterWait(bool refused);
    bool hasBody() const;
    // The body's framing, once the final head is in: false when the answer is refused.
    bool readFraming();
    // The head of the final answer is in: false when the transfer stops here (a redirect to follow,
    // a limit crossed).
    bool onHead();
    bool followRedirect();
    std::exception_ptr checkHeaders() const;
    std::exception_ptr failureFor(int result) const;
    // Whether a read that failed this way is sent once more, over a new connection.
    bool retriesOnFreshConnection(int result) const;
    void releaseHandle();
    void onTransferDone(int result) override;
    void end();

    PHttpRequest m_request; // as given
    PHttpRequest m_current; // as sent last (after redirects)
    Limits m_limits;
    int m_redirects = 0;
    bool m_started = false;
    QPointer<PHttpNetwork> m_network;
    void *m_easy = nullptr; // the running transfer's CURL handle
    curl_slist *m_headerList = nullptr;
    std::array<char, 256> m_errorText{};

    // The answer in progress; whole once the exchange is done without an error.
    int m_sends = 0; // times the request went out (reset by a redirect, a request of its own)
    // The desktop's proxies while this request waits for their answer for its origin; then whether
    // it came (or the wait ran out).
    std::shared_ptr<PHttpDesktopProxies> m_desktop;
    bool m_desktopAsked = false;
    // The proxy on the current URL's way (libcurl's form: empty for none), and what it asked of
    // this request.
    QByteArray m_proxyAddress;
    PHttpProxyRounds m_proxy;
    bool m_answerStands = false;    // a final answer came, and libcurl would have sent the request again
    bool m_requestOut = false; // the request went out on the connection being used, not one being made
    bool m_freshConnection = false; // sent once more, over a new connection
    qint64 m_headBytes = 0;
    bool m_inHead = false;  // a head's status line came, its end has not
    bool m_http1 = false;   // ... and it was HTTP/1.x
    bool m_headDone = false;
    PHttpResponse m_response;
    std::exception_ptr m_stop;      // why a callback ended the transfer
    bool m_gaveUp = false;          // ... and it was a limit of ours, not the network
    bool m_noAnswerBegan = false;   // ... and what came first began no answer
    std::optional<PHttpRequest> m_next; // the redirect to follow once the transfer ended

    bool m_done = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};
