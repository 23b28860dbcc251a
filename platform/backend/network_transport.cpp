/*
 * Sends each request through a QNetworkAccessManager and turns its reply into a PHttpResponse or
 * exactly one exception. send() stores a shared outcome for each reply in m_inFlight. The deadline
 * timer, the size checks on headers and download progress, and close() each move it once out of
 * Running and abort the reply, so when the reply finishes the outcome tells which of them ended
 * it. Only an outcome still Running lets the Qt error code and HTTP status decide the result.
 */
#include "platform/backend/network_transport.h"

#include "platform/errors/exceptions.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace {

// True when the reply carries no HTTP answer worth returning; errors from 200 up (content and
// server errors, other than the two protocol failures) return false, so a 404 or 500 comes back as
// a response with its status.
bool isTransportError(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    // 1–199: connection and proxy failures; protocol failures carry no usable answer either.
    const int code = static_cast<int>(error);
    return code < 200 || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// The failures reported as PClientSocketException; every other transport failure becomes a plain
// PClientException.
bool isSocketError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

} // namespace

PNetworkTransport::PNetworkTransport()
    : PNetworkTransport(Options{})
{
}

PNetworkTransport::PNetworkTransport(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_manager(new QNetworkAccessManager(this))
{
    // Redirects are followed except those that would move from https to http.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

PNetworkTransport::~PNetworkTransport()
{
    // Running requests are marked Aborted and their replies aborted before the manager, a child of
    // this object, goes away.
    close();
}

QCoro::Task<PHttpResponse> PNetworkTransport::send(PHttpRequest request)
{
    // After close() a new request fails at once and never reaches the network.
    if (m_closed)
        throw PClientException(QStringLiteral("HTTP client is closed"), request.url);

    QNetworkRequest networkRequest(request.url);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkReply *reply = m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    const QUrl url = request.url;
    const QByteArray method = request.method;
    const qint64 maxBytes = m_options.maxResponseBytes;

    // Shared with the lambdas below, so whichever of deadline, size check or close() fires first
    // wins; the later ones find it no longer Running and do nothing.
    auto outcome = std::make_shared<Outcome>(Outcome::Running);
    m_inFlight.insert(reply, outcome);
    // The timer lives in the coroutine frame across the wait, and it covers the whole exchange,
    // not the idle time between packets.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, [reply, outcome] {
        if (*outcome == Outcome::Running) {
            *outcome = Outcome::TimedOut;
            reply->abort();
        }
    });
    // With the default 16 MiB cap (16777216 bytes), a Content-Length of 20000000 aborts as soon as
    // the headers arrive; without Content-Length the progress signal aborts once more than
    // 16777216 bytes have been received.
    auto checkSize = [reply, outcome, maxBytes](qint64 size) {
        if (size > maxBytes && *outcome == Outcome::Running) {
            *outcome = Outcome::TooLarge;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, checkSize] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            checkSize(length.toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [checkSize](qint64 received, qint64) { checkSize(received); });
    deadline.start(m_options.deadline);

    // A reply that has already finished is read at once.
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    deadline.stop();

    // From here on the reply is deleted later on every exit, the throws below included, and it
    // leaves m_inFlight so close() no longer touches it.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });
    m_inFlight.remove(reply);

    // An early end is reported by its own cause rather than by the abort error Qt records on the
    // reply.
    switch (*outcome) {
    case Outcome::TimedOut:
        throw PTimeoutException(QStringLiteral("HTTP %1 request to %2 exceeded its end-to-end deadline")
                                    .arg(QString::fromLatin1(method), url.toString()),
                                m_options.deadline.count());
    case Outcome::TooLarge:
        throw PHttpResponseTooLargeException(maxBytes, url);
    case Outcome::Aborted:
        throw PClientException(QStringLiteral("Request aborted"), url);
    case Outcome::Running:
        break;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // A missing status attribute means no HTTP answer was read, even when Qt reports no transport
    // error.
    if (isTransportError(error) || !status.isValid()) {
        if (isSocketError(error))
            throw PClientSocketException(reply->errorString(), url);
        throw PClientException(reply->errorString(), url);
    }

    PHttpResponse response;
    response.statusCode = status.toInt();
    response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    response.url = reply->url();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    response.body = reply->readAll();
    // Catches a body over the cap that neither size check aborted while it was downloading, so an
    // oversized body is never returned.
    if (response.body.size() > maxBytes)
        throw PHttpResponseTooLargeException(maxBytes, url);
    co_return response;
}

// Repeated calls do nothing. The loop walks a copy because aborting a reply can resume its send(),
// which removes the reply from m_inFlight.
void PNetworkTransport::close()
{
    if (m_closed)
        return;
    m_closed = true;
    const auto inFlight = m_inFlight;
    for (auto it = inFlight.begin(); it != inFlight.end(); ++it) {
        // Only a Running outcome becomes Aborted, so a timeout or size failure already recorded
        // keeps its own exception.
        if (*it.value() == Outcome::Running)
            *it.value() = Outcome::Aborted;
        it.key()->abort();
    }
}
