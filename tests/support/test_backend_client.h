#pragma once

#include "platform/backend/backend_client.h"
#include "platform/backend/http_transport.h"

#include <QString>
#include <QUrl>

#include <memory>

// The options the client tests start a backend client from: the server at `url` (a scripted one), the anon key
// "anon-key", requests over `transport`, and no automatic refresh of the session. A test sets what else it needs.
inline PBackendClient::Options testBackendClientOptions(const QUrl &url, std::shared_ptr<PHttpTransport> transport)
{
    PBackendClient::Options options;
    options.url = url;
    options.anonKey = QStringLiteral("anon-key");
    options.transport = std::move(transport);
    options.autoRefreshToken = false;
    return options;
}
