#pragma once

#include "platform/backend/http_transport.h"

#include <QPointer>

#include <chrono>
#include <memory>
#include <vector>

class QNetworkAccessManager;

// The backend client's transport: every request gets one end-to-end deadline that covers
// connecting, sending, waiting for the headers and reading the whole body. When it passes, the
// connection is aborted and the request fails with a PTimeoutException. Nothing is retried.
//
// close() (also run by the destructor) fails every request in flight with "Request aborted by
// `abortTrigger`" and every later one with "HTTP client is closed". Network failures come as
// PClientSocketException (refused, host lookup, closed connection) or PClientException (TLS,
// redirects, protocol).
class PDeadlineHttpClient : public PHttpTransport
{
public:
    static constexpr std::chrono::milliseconds kDefaultDeadline{12000};

    // network: the QNetworkAccessManager to send with (not owned); a private one when null.
    explicit PDeadlineHttpClient(std::chrono::milliseconds deadline = kDefaultDeadline,
                                 QNetworkAccessManager *network = nullptr);
    ~PDeadlineHttpClient() override;

    PDeadlineHttpClient(const PDeadlineHttpClient &) = delete;
    PDeadlineHttpClient &operator=(const PDeadlineHttpClient &) = delete;

    QCoro::Task<PHttpResponse> send(PHttpRequest request) override;
    void close() override;

    bool isClosed() const { return m_closed; }
    std::chrono::milliseconds deadline() const { return m_deadline; }
    int requestsInFlight() const { return int(m_states.size()); }

private:
    class RequestState;

    QNetworkAccessManager &network();
    void finish(RequestState *state);

    std::chrono::milliseconds m_deadline;
    QPointer<QNetworkAccessManager> m_network;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    std::vector<std::shared_ptr<RequestState>> m_states;
    bool m_closed = false;
};
