#include "platform/backend/http_exchange.h"

#include "platform/errors/exceptions.h"

#include <utility>

namespace {

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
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
    if (m_network && m_waiting)
        m_network->cancel(m_ticket);
    dropConnection(false);
}

void PHttpExchange::start(PHttpNetwork &network)
{
    if (m_done || m_started)
        return;
    m_started = true;
    m_network = &network;
    m_current = m_request;
    send();
}

void PHttpExchange::send()
{
    const QString scheme = m_current.url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(std::make_exception_ptr(
            PClientException(QStringLiteral("Protocol \"%1\" is unknown").arg(m_current.url.scheme()), m_request.url)));
        return;
    }
    if (!m_network) {
        fail(std::make_exception_ptr(PClientException(QStringLiteral("Request aborted"), m_request.url)));
        return;
    }
    m_head = PHttpResponseHead();
    m_body.clear();
    m_waiting = true;
    const PHttpNetwork::Ticket ticket = m_network->acquire(m_current.url, m_resent, [this](PHttpConnection *connection) {
        m_waiting = false;
        onConnection(connection);
    });
    if (m_waiting)
        m_ticket = ticket;
}

void PHttpExchange::onConnection(PHttpConnection *connection)
{
    if (!connection) {
        fail(std::make_exception_ptr(PClientException(QStringLiteral("Request aborted"), m_request.url)));
        return;
    }
    if (m_done) {
        m_network->release(connection, true);
        return;
    }
    // A network that goes abandons its connections: the exchange hears of it as a failure.
    m_connection = connection;
    m_network->noteSent(m_current.url);
    // A caller that names its own Accept-Encoding gets the body as the server sent it.
    const bool decode = m_current.header("Accept-Encoding").isEmpty();
    connection->send(m_current, decode, this);
}

void PHttpExchange::dropConnection(bool reusable)
{
    PHttpConnection *connection = std::exchange(m_connection, nullptr);
    if (!connection)
        return;
    if (m_network)
        m_network->release(connection, reusable);
    else
        connection->close();
}

void PHttpExchange::fail(std::exception_ptr error)
{
    if (m_done)
        return;
    m_done = true;
    m_error = std::move(error);
    if (m_waiting && m_network) {
        m_network->cancel(m_ticket);
        m_waiting = false;
    }
    if (m_connection && m_network)
        m_network->noteAbandoned(m_current.url);
    dropConnection(false);
    end();
}

int PHttpExchange::statusCode() const
{
    return m_head.status;
}

QByteArray PHttpExchange::header(const QByteArray &name) const
{
    return m_head.header(name);
}

qint64 PHttpExchange::declaredLength() const
{
    return m_head.contentLength().value_or(-1);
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

void PHttpExchange::onResponseHead(const PHttpResponseHead &head)
{
    if (m_done)
        return;
    m_head = head;
    if (followRedirect())
        return;
    checkHeaders();
}

void PHttpExchange::onResponseBody(QByteArray part)
{
    if (m_done)
        return;
    append(part);
}

void PHttpExchange::onResponseEnd()
{
    if (m_done)
        return;
    m_response.statusCode = m_head.status;
    m_response.headers = m_head.headers;
    m_response.body = std::move(m_body);
    m_response.url = m_current.url;
    m_response.reasonPhrase = m_head.reason;
    m_done = true;
    dropConnection(true);
    end();
}

void PHttpExchange::onResponseFailure(std::exception_ptr failure, bool resendable)
{
    // The connection is closed already.
    m_connection = nullptr;
    if (m_done)
        return;
    if (resendable && !m_resent) {
        m_resent = true;
        send();
        return;
    }
    fail(std::move(failure));
}

bool PHttpExchange::followRedirect()
{
    const int status = m_head.status;
    if (!isRedirectStatus(status) || !m_head.hasHeader("Location"))
        return false;
    if (m_redirects >= kMaxRedirects) {
        fail(std::make_exception_ptr(PClientException(QStringLiteral("Redirect limit exceeded"), m_request.url)));
        return true;
    }
    const QUrl from = m_current.url;
    const QUrl target = from.resolved(QUrl::fromEncoded(m_head.header("Location").trimmed()));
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
    // The redirect's body is of no use: its connection goes rather than waiting for it.
    dropConnection(false);
    send();
    return true;
}

void PHttpExchange::append(const QByteArray &part)
{
    if (m_limits.maxResponseBytes && m_body.size() + part.size() > *m_limits.maxResponseBytes) {
        fail(std::make_exception_ptr(PHttpResponseTooLargeException(*m_limits.maxResponseBytes, m_request.url)));
        return;
    }
    m_body += part;
}

void PHttpExchange::checkHeaders()
{
    if (m_limits.maxResponseBytes && declaredLength() > *m_limits.maxResponseBytes) {
        fail(std::make_exception_ptr(PHttpResponseTooLargeException(*m_limits.maxResponseBytes, m_request.url)));
        return;
    }
    const int status = statusCode();
    if (m_limits.allowedContentTypes && status >= 200 && status <= 299) {
        const std::optional<QString> type = mediaType(m_head.header("Content-Type"), m_head.hasHeader("Content-Type"));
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
