/*
 * Holds the non-virtual parts of the transport interface: the send() without options, which
 * forwards to the virtual one, the string form of request safety, the default retryable statuses,
 * and header lookup that ignores case, shared by requests and responses through findHeader.
 */
#include "platform/backend/http_transport.h"

PHttpTransport::~PHttpTransport() = default;

QCoro::Task<PHttpResponse> PHttpTransport::send(PHttpRequest request)
{
    // Default-constructed options leave every setting unset, so the implementation applies its own
    // defaults.
    return send(std::move(request), PHttpRequestOptions{});
}

QString toString(PHttpRequestSafety safety)
{
    switch (safety) {
    case PHttpRequestSafety::unsafe:
        return QStringLiteral("PHttpRequestSafety.unsafe");
    case PHttpRequestSafety::idempotent:
        return QStringLiteral("PHttpRequestSafety.idempotent");
    }
    // Reached only for a value outside the enumerators; gives an empty string.
    return {};
}

QSet<int> PHttpRetryPolicy::defaultRetryableStatusCodes()
{
    return {408, 425, 429, 500, 502, 503, 504};
}

namespace {
// Returns the first header whose name matches regardless of case. It reports through `found`, when
// given, whether one exists, since an empty value alone cannot tell a missing header from an empty
// one.
QByteArray findHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name, bool *found)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return value;
        }
    }
    if (found)
        *found = false;
    return {};
}
} // namespace

// Replaces the value of the first header that matches regardless of case, keeping that header's
// spelling and place. A new pair is appended only when none matches.
void PHttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray PHttpRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name, nullptr);
}

bool PHttpRequest::hasHeader(const QByteArray &name) const
{
    bool found = false;
    findHeader(headers, name, &found);
    return found;
}

QByteArray PHttpResponse::header(const QByteArray &name) const
{
    return findHeader(headers, name, nullptr);
}

bool PHttpResponse::hasHeader(const QByteArray &name) const
{
    bool found = false;
    findHeader(headers, name, &found);
    return found;
}
