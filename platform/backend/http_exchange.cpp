#include "platform/backend/http_exchange.h"

#include "platform/errors/exceptions.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <utility>

namespace {

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

// The errors Qt derives from an HTTP error status (401 → AuthenticationRequiredError, …).
bool isStatusMark(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

} // namespace

void PHttpExchange::DeleteLater::operator()(QObject *object) const
{
    if (object)
        object->deleteLater();
}

PHttpExchange::PHttpExchange(PHttpRequest request)
    : PHttpExchange(std::move(request), Limits{})
{
}

PHttpExchange::PHttpExchange(PHttpRequest request, Limits limits)
    : m_request(std::move(request))
    , m_limits(std::move(limits))
{
}

PHttpExchange::~PHttpExchange()
{
    if (m_reply) {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

void PHttpExchange::start(QNetworkAccessManager &network)
{
    if (m_done || m_reply)
        return;
    m_network = &network;
    m_current = m_request;
    send();
}

void PHttpExchange::send()
{
    QNetworkRequest request(m_current.url);
    for (const auto &[name, value] : std::as_const(m_current.headers))
        request.setRawHeader(name, value);
    // Redirects are followed by followRedirect(): the network stack's own following mixes the
    // headers of the redirect into those of the final response.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    const QByteArray method = m_current.method.toUpper();
    const bool bodyless = m_current.body.isEmpty()
                          && (method == "GET" || method == "HEAD" || method == "DELETE" || method == "OPTIONS");
    // HEAD goes as Qt's own operation: as a custom verb Qt would wait for the body its
    // Content-Length announces.
    QNetworkReply *reply = method == "HEAD" && m_current.body.isEmpty() ? m_network->head(request)
                           : bodyless ? m_network->sendCustomRequest(request, method)
                                      : m_network->sendCustomRequest(request, method, m_current.body);
    m_reply = reply;
    m_redirecting = false;
    // The network thread reads no further ahead than this: without it, a fast server fills memory
    // with the whole answer before the first part is even looked at here.
    reply->setReadBufferSize(kReadAheadBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &PHttpExchange::onMetaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &PHttpExchange::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &PHttpExchange::onFinished);
    // The manager deletes its replies when it goes away.
    connect(reply, &QObject::destroyed, this, [this] {
        fail(std::make_exception_ptr(PClientException(QStringLiteral("Request aborted"), m_request.url)));
    });
}

bool PHttpExchange::followRedirect()
{
    const int status = statusCode();
    if (!isRedirectStatus(status) || !m_reply->hasRawHeader("Location"))
        return false;
    if (m_redirects >= kMaxRedirects) {
        fail(std::make_exception_ptr(PClientException(QStringLiteral("Redirect limit exceeded"), m_request.url)));
        return true;
    }
    const QUrl from = m_reply->url();
    const QUrl target = from.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location").trimmed()));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail(std::make_exception_ptr(PClientException(QStringLiteral("Redirect to an unsupported location"), m_request.url)));
        return true;
    }
    if (from.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http")) {
        fail(std::make_exception_ptr(PClientException(QStringLiteral("Redirect to an insecure location"), m_request.url)));
        return true;
    }

    PHttpRequest next = m_current;
    next.url = target;
    const QByteArray method = next.method.toUpper();
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        next.method = "GET";
        next.body.clear();
        next.headers.removeIf([](const auto &header) {
            return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0
                   || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
        });
    }
    const bool sameOrigin = from.scheme().compare(target.scheme(), Qt::CaseInsensitive) == 0
                            && from.host().compare(target.host(), Qt::CaseInsensitive) == 0
                            && from.port(-1) == target.port(-1);
    if (!sameOrigin && !next.body.isEmpty()) {
        // A body (a password, say) goes only where it was sent: a 307 or 308 to another origin
        // is not followed.
        fail(std::make_exception_ptr(
            PClientException(QStringLiteral("Redirect of a request body to another origin"), m_request.url)));
        return true;
    }
    if (!sameOrigin) {
        next.headers.removeIf([](const auto &header) {
            return header.first.compare("Authorization", Qt::CaseInsensitive) == 0
                   || header.first.compare("Proxy-Authorization", Qt::CaseInsensitive) == 0
                   || header.first.compare("Cookie", Qt::CaseInsensitive) == 0;
        });
    }

    ++m_redirects;
    m_current = std::move(next);
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
    m_headersChecked = false;
    m_body.clear();
    if (!m_network) {
        fail(std::make_exception_ptr(PClientException(QStringLiteral("Request aborted"), m_request.url)));
        return true;
    }
    send();
    return true;
}

void PHttpExchange::fail(std::exception_ptr error)
{
    if (m_done)
        return;
    m_done = true;
    m_error = std::move(error);
    if (m_reply) {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
    }
    end();
}

int PHttpExchange::statusCode() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QByteArray PHttpExchange::header(const QByteArray &name) const
{
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

qint64 PHttpExchange::declaredLength() const
{
    if (!m_reply || !m_reply->hasRawHeader("Content-Length"))
        return -1;
    bool ok = false;
    const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

std::optional<QString> PHttpExchange::mediaType(const QByteArray &contentType, bool present)
{
    if (!present)
        return std::nullopt;
    QByteArray type = contentType;
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    return QString::fromLatin1(type).trimmed().toLower();
}

std::exception_ptr PHttpExchange::failureFor(QNetworkReply::NetworkError error, const QString &errorString,
                                             const QUrl &url, int statusCode)
{
    const auto client = [&url](QString message) {
        return std::make_exception_ptr(PClientException(std::move(message), url));
    };
    const auto socket = [&url](QString message) {
        return std::make_exception_ptr(PClientSocketException(std::move(message), url));
    };
    if (error == QNetworkReply::NoError)
        return statusCode > 0 ? nullptr : client(QStringLiteral("No HTTP response"));
    // Qt reports error statuses as errors too; those are responses. Everything else is a failure,
    // whatever status came before it.
    if (statusCode >= 400 && isStatusMark(error))
        return nullptr;

    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return socket(QStringLiteral("Connection refused"));
    case QNetworkReply::HostNotFoundError:
        return socket(QStringLiteral("Failed host lookup: '%1'").arg(url.host()));
    case QNetworkReply::RemoteHostClosedError:
        return socket(statusCode > 0 ? QStringLiteral("Connection closed while receiving data")
                                     : QStringLiteral("Connection closed before full header was received"));
    case QNetworkReply::TimeoutError:
        return socket(QStringLiteral("Connection timed out"));
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return socket(QStringLiteral("Network is unreachable"));
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return socket(errorString);
    case QNetworkReply::OperationCanceledError:
        return client(QStringLiteral("Request aborted"));
    case QNetworkReply::TooManyRedirectsError:
        return client(QStringLiteral("Redirect limit exceeded"));
    case QNetworkReply::SslHandshakeFailedError:
        return client(QStringLiteral("HandshakeException: ") + errorString);
    default:
        break;
    }
    if (statusCode > 0)
        return client(QStringLiteral("The response could not be read: ") + errorString);
    return client(errorString);
}

void PHttpExchange::onMetaDataChanged()
{
    if (m_done || m_headersChecked || !m_reply)
        return;
    // The headers of a redirect that is about to be followed are not the response's.
    if (isRedirectStatus(statusCode()) && m_reply->hasRawHeader("Location")) {
        m_redirecting = true;
        return;
    }
    checkHeaders();
}

void PHttpExchange::onReadyRead()
{
    if (m_done || !m_reply)
        return;
    if (m_redirecting) {
        m_reply->readAll(); // a redirect's body is not kept
        return;
    }
    checkHeaders();
    if (m_done)
        return;
    append(m_reply->readAll());
}

bool PHttpExchange::append(const QByteArray &part)
{
    if (part.isEmpty())
        return true;
    if (m_limits.maxResponseBytes && m_body.size() + part.size() > *m_limits.maxResponseBytes) {
        fail(std::make_exception_ptr(PHttpResponseTooLargeException(*m_limits.maxResponseBytes, m_request.url)));
        return false;
    }
    m_body += part;
    return true;
}

void PHttpExchange::onFinished()
{
    if (m_done || !m_reply)
        return;
    QNetworkReply *reply = m_reply;
    if (std::exception_ptr failure = failureFor(reply->error(), reply->errorString(), m_request.url, statusCode())) {
        fail(std::move(failure));
        return;
    }
    if (followRedirect())
        return;
    checkHeaders();
    if (m_done)
        return;
    if (!append(reply->readAll()))
        return;
    // Qt may end a body that the server cut short without an error: a declared length is a promise.
    // (A body Qt decompressed has lost its Content-Length, so only what came as sent is compared.)
    const int status = statusCode();
    const bool bodyExpected = m_current.method.toUpper() != "HEAD" && status != 204 && status != 304;
    if (bodyExpected && m_body.size() < declaredLength()) {
        fail(std::make_exception_ptr(
            PClientSocketException(QStringLiteral("Connection closed while receiving data"), m_request.url)));
        return;
    }

    m_response.statusCode = status;
    m_response.headers = reply->rawHeaderPairs();
    m_response.body = std::move(m_body);
    m_response.url = reply->url();
    m_response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    m_done = true;
    reply->disconnect(this);
    end();
}

void PHttpExchange::checkHeaders()
{
    if (m_headersChecked || !m_reply)
        return;
    m_headersChecked = true;
    if (m_limits.maxResponseBytes && declaredLength() > *m_limits.maxResponseBytes) {
        fail(std::make_exception_ptr(PHttpResponseTooLargeException(*m_limits.maxResponseBytes, m_request.url)));
        return;
    }
    const int status = statusCode();
    if (m_limits.allowedContentTypes && status >= 200 && status <= 299) {
        const std::optional<QString> type = mediaType(m_reply->rawHeader("Content-Type"), m_reply->hasRawHeader("Content-Type"));
        if (!type || !m_limits.allowedContentTypes->contains(*type))
            fail(std::make_exception_ptr(PHttpContentTypeException(type, m_request.url)));
    }
}

void PHttpExchange::end()
{
    // The awaiting coroutine may release this exchange; nothing touches `this` afterwards.
    if (auto waiter = std::exchange(m_waiter, nullptr))
        waiter.resume();
}

PHttpResponse PHttpExchange::Awaiter::await_resume()
{
    if (exchange->m_error)
        std::rethrow_exception(exchange->m_error);
    return std::move(exchange->m_response);
}
