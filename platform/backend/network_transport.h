#pragma once

#include "platform/backend/http_transport.h"

#include <QObject>
#include <QHash>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// A PHttpTransport over QNetworkAccessManager: the backend client's default transport and the one
// platform tests use. Each request has a total deadline (connect, send, headers and whole body) and
// a cap on the response size; a truncated body is a failure, never a short response.
// Failures: PTimeoutException (deadline), PHttpResponseTooLargeException, PClientSocketException
// (connection refused, reset, host not found …), PClientException (other protocol failures,
// "Request aborted" after close(), "HTTP client is closed" for later requests).
class PNetworkTransport : public QObject, public PHttpTransport
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds deadline{30000};
        qint64 maxResponseBytes = 16 * 1024 * 1024;
    };

    PNetworkTransport();
    explicit PNetworkTransport(Options options, QObject *parent = nullptr);
    ~PNetworkTransport() override;

    QCoro::Task<PHttpResponse> send(PHttpRequest request) override;
    void close() override;

    const Options &options() const { return m_options; }
    bool isClosed() const { return m_closed; }
    int requestsInFlight() const { return static_cast<int>(m_inFlight.size()); }

private:
    Options m_options;
    QNetworkAccessManager *m_manager;
    enum class Outcome { Running, TimedOut, TooLarge, Aborted };
    // What ended each request early; written by its deadline, its size check and close().
    QHash<QNetworkReply *, std::shared_ptr<Outcome>> m_inFlight;
    bool m_closed = false;
};
