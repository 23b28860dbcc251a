#pragma once

#include "platform/backend/http_client.h"

#include <chrono>

// The backend client's transport: every request gets one end-to-end deadline that covers
// connecting, sending, waiting for the headers and reading the whole body. When it passes, the
// connection is aborted and the request fails with a PTimeoutException "HTTP <method> request to
// <url> exceeded its end-to-end deadline". A response body is capped (32 MiB unless the request
// asks otherwise): a larger one fails with PHttpResponseTooLargeException as soon as its declared
// length or its received bytes cross the cap. Nothing is retried unless a request asks for it.
//
// close() (also run by the destructor) fails every request in flight with "Request aborted by
// `abortTrigger`" and every later one with "HTTP client is closed". Network failures are those of
// the one HTTP path (PHttpClient).
class PDeadlineHttpClient : public PHttpClient
{
public:
    static constexpr std::chrono::milliseconds kDefaultDeadline{12000};

    // network: the connections to send over (not owned); private ones when null.
    explicit PDeadlineHttpClient(std::chrono::milliseconds deadline = kDefaultDeadline,
                                 PHttpNetwork *network = nullptr,
                                 qint64 maxResponseBytes = kDefaultMaxResponseBytes);

    std::chrono::milliseconds deadline() const { return settings().timeout; }
    qint64 maxResponseBytes() const { return settings().maxResponseBytes; }
};
