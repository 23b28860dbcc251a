#include "platform/errors/exceptions.h"
#include <stdexcept>

PException::PException(QString message)
    : m_message(PErrors::withoutCredentials(std::move(message)))
{
}

PException::~PException() = default;

QString PException::toText() const
{
    if (m_message.isEmpty())
        return typeName();
    return typeName() + QStringLiteral(": ") + m_message;
}

const char *PException::what() const noexcept
{
    m_what = toText().toUtf8();
    return m_what.constData();
}

PArgumentError::PArgumentError(QString message, QString name, QString value)
    : PException(std::move(message))
    , m_name(std::move(name))
    , m_value(PErrors::withoutCredentials(std::move(value)))
{
}

QString PArgumentError::toText() const
{
    QString text = QStringLiteral("Invalid argument");
    if (!m_name.isEmpty())
        text += QStringLiteral(" (") + m_name + QLatin1Char(')');
    if (!message().isEmpty())
        text += QStringLiteral(": ") + message();
    if (!m_value.isEmpty())
        text += QStringLiteral(": ") + m_value;
    return text;
}

PTimeoutException::PTimeoutException(QString message, qint64 durationMs)
    : PException(std::move(message))
    , m_durationMs(durationMs)
{
}

QString PTimeoutException::toText() const
{
    QString text = typeName();
    if (m_durationMs > 0) {
        const qint64 ms = m_durationMs;
        text += QStringLiteral(" after %1:%2:%3.%4")
                    .arg(ms / 3600000)
                    .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
                    .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
                    .arg((ms % 1000) * 1000, 6, 10, QLatin1Char('0'));
    }
    if (!message().isEmpty())
        text += QStringLiteral(": ") + message();
    return text;
}

PClientException::PClientException(QString message, QUrl url)
    : PException(std::move(message))
    , m_url(url.adjusted(QUrl::RemoveUserInfo))
{
}

QString PClientException::toText() const
{
    QString text = QStringLiteral("ClientException: ") + message();
    if (!m_url.isEmpty())
        text += QStringLiteral(", uri=") + m_url.toString();
    return text;
}

QString PClientSocketException::toText() const
{
    QString text = QStringLiteral("ClientException with SocketException: ") + message();
    if (!url().isEmpty())
        text += QStringLiteral(", uri=") + url().toString();
    return text;
}

PHttpProxyRefusedException::PHttpProxyRefusedException(QUrl url)
    : PClientException(QStringLiteral("The proxy refused the request: proxy authentication required (HTTP 407)"),
                       std::move(url))
{
}

PHttpRequestCancelledException::PHttpRequestCancelledException(QUrl url)
    : PClientException(QStringLiteral("HTTP request was cancelled"), std::move(url))
{
}

PHttpContentTypeException::PHttpContentTypeException(std::optional<QString> contentType, QUrl url)
    : PClientException(QStringLiteral("Unexpected HTTP response content type: ")
                           + contentType.value_or(QStringLiteral("null")),
                       std::move(url))
{
}

PHttpResponseTooLargeException::PHttpResponseTooLargeException(qint64 maxBytes, QUrl url)
    : PClientException(QStringLiteral("HTTP response exceeds the %1-byte limit").arg(maxBytes), std::move(url))
    , m_maxBytes(maxBytes)
{
}

PPostgrestException::PPostgrestException(QString message, QString code, QString details, QString hint,
                                         int statusCode, QByteArray requestMethod)
    : PException(std::move(message))
    , m_code(std::move(code))
    , m_details(std::move(details))
    , m_hint(std::move(hint))
    , m_statusCode(statusCode)
    , m_requestMethod(requestMethod.toUpper())
{
}

QString PPostgrestException::toText() const
{
    auto orNull = [](const QString &value) { return value.isNull() ? QStringLiteral("null") : value; };
    return QStringLiteral("PostgrestException(message: %1, code: %2, details: %3, hint: %4)")
        .arg(message(), orNull(m_code), orNull(m_details), orNull(m_hint));
}

PAuthException::PAuthException(QString message, int statusCode, QString code)
    : PException(std::move(message))
    , m_statusCode(statusCode)
    , m_code(std::move(code))
{
}

QString PAuthException::toText() const
{
    return QStringLiteral("%1(message: %2, statusCode: %3, code: %4)")
        .arg(typeName(), message(),
             m_statusCode > 0 ? QString::number(m_statusCode) : QStringLiteral("null"),
             m_code.isEmpty() ? QStringLiteral("null") : m_code);
}

PAuthSessionMissingException::PAuthSessionMissingException()
    : PAuthException(QStringLiteral("Auth session missing!"), 400)
{
}

PAuthWeakPasswordException::PAuthWeakPasswordException(QString message, int statusCode, QStringList reasons)
    : PAuthException(std::move(message), statusCode, QStringLiteral("weak_password"))
    , m_reasons(std::move(reasons))
{
}

namespace PErrors {

const PException *asPException(const std::exception_ptr &error)
{
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const PException &e) {
        return &e; // the object lives inside the exception_ptr
    } catch (...) {
        return nullptr;
    }
}

QString typeName(const std::exception_ptr &error)
{
    if (const PException *e = asPException(error))
        return e->typeName();
    return QStringLiteral("Exception");
}

QString text(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const PException &e) {
        return e.toText();
    } catch (const std::exception &e) {
        return withoutCredentials(QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

namespace {

// The address without what comes before its last '@' (after its scheme, if it has one).
QString addressWithoutCredentials(const QString &address)
{
    const qsizetype separator = address.indexOf(QLatin1String("://"));
    const qsizetype start = separator < 0 ? 0 : separator + 3;
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < start ? address : address.left(start) + address.mid(at + 1);
}

bool endsAddress(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c.isSpace()
           || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>');
}

} // namespace

QString withoutCredentials(QString text, const QStringList &addresses)
{
    for (const QString &address : addresses) {
        if (!address.isEmpty() && address.contains(QLatin1Char('@')))
            text.replace(address, addressWithoutCredentials(address));
    }
    qsizetype from = 0;
    while ((from = text.indexOf(QLatin1String("://"), from)) >= 0) {
        const qsizetype start = from + 3;
        qsizetype end = start;
        while (end < text.size() && !endsAddress(text.at(end)))
            ++end;
        const qsizetype at = end > start ? text.lastIndexOf(QLatin1Char('@'), end - 1) : -1;
        if (at >= start)
            text.remove(start, at + 1 - start);
        from = start;
    }
    return text;
}

bool isProgrammingError(const std::exception_ptr &error)
{
    if (const PException *e = asPException(error))
        return e->isProgrammingError();
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool waitsForTheOwner(const std::exception_ptr &error)
{
    const PException *e = asPException(error);
    return e && e->waitsForTheOwner();
}

} // namespace PErrors
