#pragma once

#include "platform/backend/http_transport.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <vector>

class PHttpExchange;
class PHttpNetwork;

// The one HTTP path of the application: every request, whichever client makes it, runs here on
// PHttpExchange with the options it asks for (PHttpRequestOptions) and the client's defaults for
// the rest. One mapping turns network failures into exceptions, so one failure reads the same
// through every client.
//
// A request: the total time-out covers every attempt and pause; an attempt ends at the policy's
// attempt time-out or what is left of the total, whichever comes first. A retryable status or a
// failed attempt (time-out or network failure) is tried again while attempts remain, only for a
// request marked idempotent; a cancellation, a size or content-type failure never is. Any status
// is a response. Failures:
// - PTimeoutException "HTTP <method> request to <url> <Settings::timeoutText>", duration the total time-out;
// - PHttpRequestCancelledException, PHttpContentTypeException, PHttpResponseTooLargeException;
// - PClientSocketException / PClientException of the network (mapped in one place, by PHttpExchange);
// - PClientException "HTTP client is closed" after close(), and Settings::closeText for what
//   close() ends in flight (attempts and pauses between them);
// - PArgumentError for bad options ("timeout", "maxResponseBytes", "retryPolicy.maxAttempts",
//   "retryPolicy.delay", "retryPolicy.attemptTimeout"; "Retries require an explicitly idempotent request.").
//
// close() (also run by the destructor) fails every request in flight and every later one.
class PHttpClient : public PHttpTransport
{
public:
    static constexpr qint64 kDefaultMaxResponseBytes = 32 * 1024 * 1024;

    struct Settings
    {
        // For requests that give no time-out of their own.
        std::chrono::milliseconds timeout{30000};
        // For requests that give no cap of their own: a page of the largest tables with a wide margin.
        qint64 maxResponseBytes = kDefaultMaxResponseBytes;
        QString timeoutText = QStringLiteral("timed out");
        QString closeText = QStringLiteral("HTTP client is closed");
    };

    PHttpClient();
    // network: the connections to send over (not owned); private ones, made on first use, when null.
    explicit PHttpClient(Settings settings, PHttpNetwork *network = nullptr);
    ~PHttpClient() override;

    PHttpClient(const PHttpClient &) = delete;
    PHttpClient &operator=(const PHttpClient &) = delete;

    using PHttpTransport::send;
    QCoro::Task<PHttpResponse> send(PHttpRequest request, PHttpRequestOptions options) override;
    void close() override;

    bool isClosed() const { return m_closed; }
    const Settings &settings() const { return m_settings; }
    // Requests between send() and their end; attempts on the network among them.
    int requestsInFlight() const { return m_requests; }
    int attemptsInFlight() const { return int(m_attempts.size()); }

private:
    class Wait;
    struct Attempt;

    PHttpNetwork &network();
    QCoro::Task<PHttpResponse> sendOnce(const PHttpRequest &request, const Attempt &attempt);
    QCoro::Task<void> waitBeforeRetry(std::chrono::milliseconds delay, std::chrono::milliseconds remaining,
                                      const PHttpRequest &request, std::chrono::milliseconds totalTimeout);
    std::exception_ptr timeoutError(const PHttpRequest &request, std::chrono::milliseconds totalTimeout) const;

    struct DeleteLater
    {
        void operator()(PHttpNetwork *network) const;
    };

    Settings m_settings;
    QPointer<PHttpNetwork> m_network;
    // Goes later: a client may go from inside the network's own code (its only answer just came).
    std::unique_ptr<PHttpNetwork, DeleteLater> m_ownNetwork;
    std::vector<PHttpExchange *> m_attempts;
    std::vector<Wait *> m_waits;
    int m_requests = 0;
    bool m_closed = false;
};
