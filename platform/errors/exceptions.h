#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <optional>

// The failures of Parlivo. Each has a stable type name and a text form ("Type: message" or a
// field list) on which user texts and the crash-report filter match; never match on typeid names.
// No failure holds the user or password of an address (PErrors::withoutCredentials): its message,
// an argument's value and a client failure's URL lose them as the failure is made, so no log line
// or crash report built from a failure carries them.

class PException : public std::exception
{
public:
    explicit PException(QString message);
    ~PException() override;

    const QString &message() const { return m_message; }
    // Stable name of the failure's type, e.g. "AuthApiException".
    virtual QString typeName() const = 0;
    // The failure's text form, the one logs and filters see.
    virtual QString toText() const;
    // Programming errors (bad arguments, bad state) are never retried.
    virtual bool isProgrammingError() const { return false; }
    // Only an action of the owner may try again (a proxy refused the credentials): nothing automatic
    // retries it.
    virtual bool waitsForTheOwner() const { return false; }
    // Families the user-text rules look at.
    virtual bool isClientException() const { return false; }
    virtual bool isSocketException() const { return false; }
    virtual bool isTimeoutException() const { return false; }

    const char *what() const noexcept override;

private:
    QString m_message;
    mutable QByteArray m_what;
};

// ---- programming errors -------------------------------------------------------------------------

class PArgumentError : public PException
{
public:
    // Dart-like form: "Invalid argument (name): message: value".
    PArgumentError(QString message, QString name = {}, QString value = {});
    QString typeName() const override { return QStringLiteral("ArgumentError"); }
    QString toText() const override;
    bool isProgrammingError() const override { return true; }
    const QString &name() const { return m_name; }
    const QString &invalidValue() const { return m_value; }

private:
    QString m_name;
    QString m_value;
};

class PStateError : public PException
{
public:
    using PException::PException;
    QString typeName() const override { return QStringLiteral("StateError"); }
    QString toText() const override { return QStringLiteral("Bad state: ") + message(); }
    bool isProgrammingError() const override { return true; }
};

class PUnsupportedError : public PException
{
public:
    using PException::PException;
    QString typeName() const override { return QStringLiteral("UnsupportedError"); }
    QString toText() const override { return QStringLiteral("Unsupported operation: ") + message(); }
    bool isProgrammingError() const override { return true; }
};

class PTypeError : public PException
{
public:
    using PException::PException;
    QString typeName() const override { return QStringLiteral("TypeError"); }
    bool isProgrammingError() const override { return true; }
};

// A general failure that is not a programming error (Dart's plain Exception).
class PGeneralException : public PException
{
public:
    using PException::PException;
    QString typeName() const override { return QStringLiteral("Exception"); }
};

// ---- format, network and time ----------------------------------------------------------------

class PFormatException : public PException
{
public:
    // source: the text that could not be read, empty when there is none.
    explicit PFormatException(QString message, QString source = {})
        : PException(std::move(message))
        , m_source(std::move(source))
    {
    }
    QString typeName() const override { return QStringLiteral("FormatException"); }
    const QString &source() const { return m_source; }

private:
    QString m_source;
};

class PTimeoutException : public PException
{
public:
    // duration in milliseconds; 0 when unknown.
    explicit PTimeoutException(QString message, qint64 durationMs = 0);
    QString typeName() const override { return QStringLiteral("TimeoutException"); }
    QString toText() const override;
    bool isTimeoutException() const override { return true; }
    qint64 durationMs() const { return m_durationMs; }

private:
    qint64 m_durationMs;
};

class PSocketException : public PException
{
public:
    using PException::PException;
    QString typeName() const override { return QStringLiteral("SocketException"); }
    bool isSocketException() const override { return true; }
};

// A failure of the HTTP client (connection, protocol); carries the request URL.
class PClientException : public PException
{
public:
    explicit PClientException(QString message, QUrl url = {});
    QString typeName() const override { return QStringLiteral("ClientException"); }
    QString toText() const override;
    bool isClientException() const override { return true; }
    const QUrl &url() const { return m_url; }

private:
    QUrl m_url;
};

// The HTTP client's socket failure: both a client exception and a socket exception.
class PClientSocketException : public PClientException
{
public:
    using PClientException::PClientException;
    QString typeName() const override { return QStringLiteral("ClientException with SocketException"); }
    QString toText() const override;
    bool isSocketException() const override { return true; }
};

// A proxy refused to carry the request: it asked for credentials (407) and took none of those it
// was given, or was given none. Not the connection's failure: the network works, the proxy says no.
class PHttpProxyRefusedException : public PClientException
{
public:
    explicit PHttpProxyRefusedException(QUrl url = {});
    QString typeName() const override { return QStringLiteral("PHttpProxyRefusedException"); }
    // Each refused round may be a failed sign-in of the owner's office account (PHttpProxyGate).
    bool waitsForTheOwner() const override { return true; }
};

// ---- the bounded HTTP client's own failures ----------------------------------------------------

class PHttpRequestCancelledException : public PClientException
{
public:
    explicit PHttpRequestCancelledException(QUrl url = {});
    QString typeName() const override { return QStringLiteral("PHttpRequestCancelledException"); }
};

class PHttpContentTypeException : public PClientException
{
public:
    // contentType: the normalised content type, or nullopt when the response had none.
    PHttpContentTypeException(std::optional<QString> contentType, QUrl url = {});
    QString typeName() const override { return QStringLiteral("PHttpContentTypeException"); }
};

class PHttpResponseTooLargeException : public PClientException
{
public:
    PHttpResponseTooLargeException(qint64 maxBytes, QUrl url = {});
    QString typeName() const override { return QStringLiteral("PHttpResponseTooLargeException"); }
    qint64 maxBytes() const { return m_maxBytes; }

private:
    qint64 m_maxBytes;
};

// ---- the backend's failures --------------------------------------------------------------------

// A REST or RPC failure: the backend's {code, message, details, hint}, with the method of the
// request that failed (empty when unknown).
class PPostgrestException : public PException
{
public:
    PPostgrestException(QString message, QString code = {}, QString details = {}, QString hint = {},
                        int statusCode = 0, QByteArray requestMethod = {});
    QString typeName() const override { return QStringLiteral("PostgrestException"); }
    QString toText() const override;
    const QString &code() const { return m_code; }
    const QString &details() const { return m_details; }
    const QString &hint() const { return m_hint; }
    int statusCode() const { return m_statusCode; }
    const QByteArray &requestMethod() const { return m_requestMethod; }
    // Whether the failed request only read (GET or HEAD): its user text must not speak of saving.
    bool isReadFailure() const { return m_requestMethod == "GET" || m_requestMethod == "HEAD"; }

private:
    QString m_code;
    QString m_details;
    QString m_hint;
    int m_statusCode;
    QByteArray m_requestMethod;
};

// The auth client's family. statusCode is 0 when the failure has none; code is the auth
// service's error_code when it gave one.
class PAuthException : public PException
{
public:
    explicit PAuthException(QString message, int statusCode = 0, QString code = {});
    QString typeName() const override { return QStringLiteral("AuthException"); }
    QString toText() const override;
    int statusCode() const { return m_statusCode; }
    const QString &code() const { return m_code; }

private:
    int m_statusCode;
    QString m_code;
};

class PAuthApiException : public PAuthException
{
public:
    using PAuthException::PAuthException;
    QString typeName() const override { return QStringLiteral("AuthApiException"); }
};

// A network-level failure of an auth request (including a status >= 500).
class PAuthRetryableFetchException : public PAuthException
{
public:
    using PAuthException::PAuthException;
    QString typeName() const override { return QStringLiteral("AuthRetryableFetchException"); }
};

class PAuthSessionMissingException : public PAuthException
{
public:
    PAuthSessionMissingException();
    QString typeName() const override { return QStringLiteral("AuthSessionMissingException"); }
};

class PAuthWeakPasswordException : public PAuthException
{
public:
    PAuthWeakPasswordException(QString message, int statusCode, QStringList reasons);
    QString typeName() const override { return QStringLiteral("AuthWeakPasswordException"); }
    const QStringList &reasons() const { return m_reasons; }

private:
    QStringList m_reasons;
};

class PAuthUnknownException : public PAuthException
{
public:
    using PAuthException::PAuthException;
    QString typeName() const override { return QStringLiteral("AuthUnknownException"); }
};

class PAuthPKCEGrantCodeExchangeError : public PAuthException
{
public:
    using PAuthException::PAuthException;
    QString typeName() const override { return QStringLiteral("AuthPKCEGrantCodeExchangeError"); }
};

// ---- helpers for failures held as std::exception_ptr --------------------------------------------

namespace PErrors {
// The PException inside an exception_ptr, or nullptr for foreign exceptions (or an empty ptr).
// The pointer stays valid as long as the exception_ptr lives.
const PException *asPException(const std::exception_ptr &error);
// Type name ("AuthApiException", "std::bad_alloc" → "Exception", …).
QString typeName(const std::exception_ptr &error);
// Text form of any failure; foreign std::exceptions give their what(), others "Unknown error".
QString text(const std::exception_ptr &error);
bool isProgrammingError(const std::exception_ptr &error);
// Whether only an action of the owner may try the failed operation again (PException::waitsForTheOwner).
bool waitsForTheOwner(const std::exception_ptr &error);
// The text without the user and password of any address in it: of every address written with a
// scheme ("http://ana:secret@proxy:3128" becomes "http://proxy:3128"; its user information runs to
// the last '@' before the address ends at '/', '?', '#', white space, a quote or an angle bracket),
// and of each of `addresses` as it stands in the text, whatever its form ("ana:s/cret@proxy:x", an
// address that may not parse at all, becomes "proxy:x").
QString withoutCredentials(QString text, const QStringList &addresses = {});

template<typename T>
const T *as(const std::exception_ptr &error)
{
    return dynamic_cast<const T *>(asPException(error));
}
} // namespace PErrors
