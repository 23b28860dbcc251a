/*
 * Sends HTTP requests bounded by a total time limit across all attempts, with optional per-attempt
 * limits, retries only for requests marked idempotent, and checks on response size, content type
 * and cancellation. send validates its arguments and loops over attempts. sendOnce runs one
 * PHttpExchange, registered in m_attempts, with its own timer and cancel watcher. waitBeforeRetry
 * suspends on a Wait registered in m_waits. close() marks the client closed and fails every
 * registered wait and exchange, so suspended coroutines resume with "HTTP client is closed".
 */
#include "app/utils/bounded_http_client.h"

#include "app/utils/http_exchange.h"
#include "platform/errors/exceptions.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>
#include <coroutine>

using namespace std::chrono_literals;

namespace {

// Used both for calls made after close() and for ending attempts and waits that close()
// interrupts.
PClientException closedError(const QUrl &url)
{
    return PClientException(QStringLiteral("HTTP client is closed"), url);
}

// The URL loses its password. The total timeout is reported even when a shorter per-attempt limit
// fired.
PTimeoutException timeoutError(const PHttpRequest &request, std::chrono::milliseconds totalTimeout)
{
    return PTimeoutException(QStringLiteral("HTTP %1 request to %2 timed out")
                                 .arg(QString::fromLatin1(request.method), request.url.toString(QUrl::RemovePassword)),
                             totalTimeout.count());
}

// Failures raised by this client's own checks or by the caller's cancellation; another attempt
// would meet the same check or cancellation.
bool isOwnFailure(const std::exception_ptr &error)
{
    return PErrors::as<PHttpRequestCancelledException>(error) || PErrors::as<PHttpContentTypeException>(error)
           || PErrors::as<PHttpResponseTooLargeException>(error);
}

// Whether a failed attempt may be followed by another one.
bool isRetryableFailure(const std::exception_ptr &error)
{
    const PException *failure = PErrors::asPException(error);
    if (!failure)
        return false;
    // Time-outs may be retried. Other client failures may be retried unless this client raised
    // them. A thrown object that is no PException is never retried.
    if (failure->isTimeoutException())
        return true;
    return failure->isClientException() && !isOwnFailure(error);
}

// Example: "Text/HTML; charset=utf-8" gives "text/html". A missing header gives nullopt; a present
// but empty one gives an empty string.
std::optional<QString> normalisedContentType(const QByteArray &header, bool present)
{
    if (!present)
        return std::nullopt;
    QByteArray type = header;
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    return QString::fromLatin1(type).trimmed().toLower();
}

} // namespace

// The pause between two attempts; close() ends it early with "HTTP client is closed".
class PBoundedHttpClient::Wait
{
public:
    Wait(std::chrono::milliseconds delay, QUrl url)
        : m_url(std::move(url))
        , m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        // The timer is the connection's context. The destructor stops it, so its timeout cannot
        // reach a Wait that is gone.
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { end({}); });
        m_timer->start(delay);
    }
    ~Wait() { m_timer->stop(); }

    void close() { end(std::make_exception_ptr(closedError(m_url))); }

    struct Awaiter
    {
        Wait *wait;
        // A wait that already ended lets the coroutine continue without suspending.
        bool await_ready() const noexcept { return wait->m_done; }
        // Only the handle is stored; end() resumes it.
        void await_suspend(std::coroutine_handle<> handle) noexcept { wait->m_waiter = handle; }
        void await_resume() const
        {
            // Only close() leaves an error, so a timer-ended wait returns normally.
            if (wait->m_error)
                std::rethrow_exception(wait->m_error);
        }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    void end(std::exception_ptr error)
    {
        // The first of the timer and close() wins; the later call does nothing.
        if (m_done)
            return;
        m_done = true;
        m_error = std::move(error);
        m_timer->stop();
        // The handle is cleared before resuming, so a re-entrant end() cannot resume the coroutine
        // twice.
        if (auto waiter = std::exchange(m_waiter, nullptr))
            waiter.resume();
    }

    QUrl m_url;
    std::unique_ptr<QTimer, PHttpExchange::DeleteLater> m_timer;
    bool m_done = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

// Enum-style names; a value outside the two cases gives an empty string.
QString toString(PHttpRequestSafety safety)
{
    switch (safety) {
    case PHttpRequestSafety::unsafe:
        return QStringLiteral("PHttpRequestSafety.unsafe");
    case PHttpRequestSafety::idempotent:
        return QStringLiteral("PHttpRequestSafety.idempotent");
    }
    return {};
}

QSet<int> PHttpRetryPolicy::defaultRetryableStatusCodes()
{
    // Responses with these statuses are retried while attempts remain; other statuses are returned
    // as they are.
    return {408, 425, 429, 500, 502, 503, 504};
}

PBoundedHttpClient::PBoundedHttpClient()
    : PBoundedHttpClient(Defaults{})
{
}

// A null manager makes network() create and own one on first use.
PBoundedHttpClient::PBoundedHttpClient(Defaults defaults, QNetworkAccessManager *network)
    : m_defaults(std::move(defaults))
    , m_network(network)
{
}

PBoundedHttpClient::~PBoundedHttpClient()
{
    // Destruction closes the client, which resumes pending coroutines with the closed error.
    close();
}

QNetworkAccessManager &PBoundedHttpClient::network()
{
    // Created lazily so a client that never sends opens no manager.
    if (!m_network) {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        m_network = m_ownNetwork.get();
    }
    return *m_network;
}

QCoro::Task<PHttpResponse> PBoundedHttpClient::send(QByteArray method, QUrl url, std::chrono::milliseconds timeout,
                                                    PBoundedHttpSendOptions options)
{
    // A closed client throws before any argument checks.
    if (m_closed)
        throw closedError(url);

    // A per-call limit overrides the default.
    const qint64 maxResponseBytes = options.maxResponseBytes.value_or(m_defaults.maxResponseBytes);
    const PHttpRetryPolicy &policy = options.retryPolicy;
    // Every argument is checked before any network work starts, each failure naming the field and
    // its value.
    if (timeout <= 0ms)
        throw PArgumentError(QStringLiteral("Must be positive."), QStringLiteral("timeout"),
                             QString::number(timeout.count()));
    if (maxResponseBytes < 1)
        throw PArgumentError(QStringLiteral("Must be positive."), QStringLiteral("maxResponseBytes"),
                             QString::number(maxResponseBytes));
    if (policy.maxAttempts < 1)
        throw PArgumentError(QStringLiteral("Must be positive."), QStringLiteral("retryPolicy.maxAttempts"),
                             QString::number(policy.maxAttempts));
    if (policy.delay < 0ms)
        throw PArgumentError(QStringLiteral("Must not be negative."), QStringLiteral("retryPolicy.delay"),
                             QString::number(policy.delay.count()));
    if (policy.attemptTimeout && *policy.attemptTimeout <= 0ms)
        throw PArgumentError(QStringLiteral("Must be positive."), QStringLiteral("retryPolicy.attemptTimeout"),
                             QString::number(policy.attemptTimeout->count()));
    // Example: maxAttempts 3 on a request not marked idempotent throws here, before sending
    // anything.
    if (policy.maxAttempts > 1 && options.safety != PHttpRequestSafety::idempotent)
        throw PArgumentError(QStringLiteral("Retries require an explicitly idempotent request."));

    // Allowed types are trimmed and lowercased like the response header, so " Image/PNG " matches
    // "image/png".
    std::optional<QSet<QString>> allowedContentTypes;
    if (options.allowedContentTypes) {
        allowedContentTypes.emplace();
        for (const QString &type : std::as_const(*options.allowedContentTypes))
            allowedContentTypes->insert(type.trimmed().toLower());
    }

    PHttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = options.headers;
    if (options.body)
        request.body = options.body->toUtf8();

    // One stopwatch covers all attempts and the waits between them.
    QElapsedTimer stopwatch;
    stopwatch.start();
    const auto elapsed = [&stopwatch] { return std::chrono::milliseconds(stopwatch.elapsed()); };

    for (int attempt = 1; attempt <= policy.maxAttempts; ++attempt) {
        if (m_closed)
            throw closedError(url);
        // Example: a 10000 ms total with 7200 ms elapsed leaves 2800 ms. A 5000 ms attempt limit
        // then gives 2800 ms for this attempt; a 2000 ms limit gives 2000 ms.
        const std::chrono::milliseconds remaining = timeout - elapsed();
        if (remaining <= 0ms)
            throw timeoutError(request, timeout);
        std::chrono::milliseconds attemptTimeout = remaining;
        if (policy.attemptTimeout && *policy.attemptTimeout < remaining)
            attemptTimeout = *policy.attemptTimeout;

        // The last attempt returns its response whatever the status, and rethrows its failure.
        const bool last = attempt == policy.maxAttempts;
        std::optional<PHttpResponse> response;
        std::exception_ptr failure;
        try {
            response = co_await sendOnce(request, attemptTimeout, timeout, allowedContentTypes, maxResponseBytes,
                                         options.cancelWhen);
        } catch (...) {
            failure = std::current_exception();
        }
        // A closing client resumes its attempts before it is gone, so `this` is still alive here.
        if (response) {
            // Example: 503 with attempts left leads to a retry; 404 is returned at once.
            if (last || !policy.retryableStatusCodes.contains(response->statusCode))
                co_return std::move(*response);
        } else {
            // A closed client or a failure that cannot be retried ends the loop at once.
            if (last || m_closed || !isRetryableFailure(failure))
                std::rethrow_exception(failure);
        }
        // Only the time still left is passed on, so the wait throws the time-out when its delay
        // would not fit.
        co_await waitBeforeRetry(policy.delay, timeout - elapsed(), request, timeout);
    }
    throw timeoutError(request, timeout); // not reached: the last attempt returns or throws
}

QCoro::Task<PHttpResponse> PBoundedHttpClient::post(QUrl url, QString body, PHttpHeaderList headers,
                                                    std::chrono::milliseconds timeout,
                                                    std::optional<QFuture<void>> cancelWhen,
                                                    PHttpRetryPolicy retryPolicy, PHttpRequestSafety safety)
{
    // A POST with no content-type restriction and the default size limit.
    PBoundedHttpSendOptions options;
    options.headers = std::move(headers);
    options.body = std::move(body);
    options.cancelWhen = std::move(cancelWhen);
    options.retryPolicy = std::move(retryPolicy);
    options.safety = safety;
    return send("POST", std::move(url), timeout, std::move(options));
}

// Image fetches: the image types, size limit, retry policy and timeout. The request is marked
// idempotent so that policy may use several attempts.
QCoro::Task<PHttpResponse> PBoundedHttpClient::get(QUrl url)
{
    PBoundedHttpSendOptions options;
    options.allowedContentTypes = m_defaults.imageContentTypes;
    options.maxResponseBytes = m_defaults.imageMaxResponseBytes;
    options.retryPolicy = m_defaults.imageRetryPolicy;
    options.safety = PHttpRequestSafety::idempotent;
    return send("GET", std::move(url), m_defaults.imageTimeout, std::move(options));
}

QCoro::Task<PHttpResponse> PBoundedHttpClient::sendOnce(const PHttpRequest &request,
                                                        std::chrono::milliseconds attemptTimeout,
                                                        std::chrono::milliseconds totalTimeout,
                                                        const std::optional<QSet<QString>> &allowedContentTypes,
                                                        qint64 maxResponseBytes,
                                                        const std::optional<QFuture<void>> &cancelWhen)
{
    // The Ptr owns the exchange for this frame. The raw pointer is registered so close() can fail
    // the exchange while it runs.
    PHttpExchange::Ptr exchange(new PHttpExchange(request));
    PHttpExchange *attempt = exchange.get();
    m_attempts.push_back(attempt);
    const QUrl url = request.url;

    // allowedContentTypes is captured by reference; it lives in send's frame, which stays
    // suspended on this call while the exchange runs.
    attempt->onHeaders([attempt, url, maxResponseBytes, &allowedContentTypes] {
        // The declared length is checked as soon as the headers arrive. Example: a 6 MB length
        // against a 5 MB limit fails before any body is read.
        if (attempt->declaredLength() > maxResponseBytes) {
            attempt->fail(std::make_exception_ptr(PHttpResponseTooLargeException(maxResponseBytes, url)));
            return;
        }
        const int status = attempt->statusCode();
        // Only 2xx responses are type-checked, so error responses still come back with their
        // status.
        if (allowedContentTypes && status >= 200 && status <= 299) {
            const QByteArray header = attempt->header("Content-Type");
            const std::optional<QString> type = normalisedContentType(header, !header.isNull());
            if (!type || !allowedContentTypes->contains(*type))
                attempt->fail(std::make_exception_ptr(PHttpContentTypeException(type, url)));
        }
    });
    // Counting the bytes actually received also catches bodies longer than their declared length.
    attempt->onBodyProgress([attempt, url, maxResponseBytes](qint64 receivedBytes) {
        if (receivedBytes > maxResponseBytes)
            attempt->fail(std::make_exception_ptr(PHttpResponseTooLargeException(maxResponseBytes, url)));
    });

    std::unique_ptr<QTimer, PHttpExchange::DeleteLater> timer(new QTimer);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The attempt is the context object, so the connection ends with it. request refers into
    // send's frame, which outlives this attempt.
    QObject::connect(timer.get(), &QTimer::timeout, attempt, [attempt, &request, totalTimeout] {
        attempt->fail(std::make_exception_ptr(timeoutError(request, totalTimeout)));
    });
    timer->start(attemptTimeout);

    std::unique_ptr<QFutureWatcher<void>, PHttpExchange::DeleteLater> cancelWatcher;
    if (cancelWhen) {
        const auto cancel = [attempt, url] {
            attempt->fail(std::make_exception_ptr(PHttpRequestCancelledException(url)));
        };
        // A future that has already finished fails the attempt before it starts.
        if (cancelWhen->isFinished()) {
            cancel();
        } else {
            cancelWatcher.reset(new QFutureWatcher<void>);
            QObject::connect(cancelWatcher.get(), &QFutureWatcherBase::finished, attempt, cancel);
            cancelWatcher->setFuture(*cancelWhen);
        }
    }

    // This may create the client's own manager on first use.
    attempt->start(network());

    std::exception_ptr failure;
    PHttpResponse response;
    try {
        response = co_await *attempt;
    } catch (...) {
        failure = std::current_exception();
    }
    // Stopping the timer and disconnecting the watcher keeps either from failing a later state of
    // the exchange.
    timer->stop();
    if (cancelWatcher)
        cancelWatcher->disconnect();
    attempt->fail(std::make_exception_ptr(closedError(url))); // no effect once ended; aborts otherwise
    // Unregistered before returning or rethrowing, so close() never reaches an exchange that is
    // about to be destroyed.
    std::erase(m_attempts, attempt);
    if (failure)
        std::rethrow_exception(failure);
    co_return response;
}

QCoro::Task<void> PBoundedHttpClient::waitBeforeRetry(std::chrono::milliseconds delay,
                                                      std::chrono::milliseconds remaining,
                                                      const PHttpRequest &request,
                                                      std::chrono::milliseconds totalTimeout)
{
    // Example: a 1000 ms delay with 800 ms left throws the time-out now instead of sleeping into a
    // retry with no time left. An equal delay throws too.
    if (delay >= remaining)
        throw timeoutError(request, totalTimeout);
    // A zero delay retries at once, without a timer.
    if (delay <= 0ms)
        co_return;
    auto wait = std::make_unique<Wait>(delay, request.url);
    // Registered so close() can end the wait early; erased whether the timer or close() ended it.
    m_waits.push_back(wait.get());
    std::exception_ptr failure;
    try {
        co_await *wait;
    } catch (...) {
        failure = std::current_exception();
    }
    std::erase(m_waits, wait.get());
    if (failure)
        std::rethrow_exception(failure);
}

void PBoundedHttpClient::close()
{
    // A second call, such as the destructor after an explicit close(), does nothing.
    if (m_closed)
        return;
    m_closed = true;
    // Closing one resumes its request, which may end others: close only those still registered.
    const auto waits = m_waits;
    for (Wait *wait : waits) {
        if (std::find(m_waits.begin(), m_waits.end(), wait) != m_waits.end())
            wait->close();
    }
    // The same copy-and-check as for the waits: failing an attempt resumes its coroutine, which
    // erases entries from m_attempts.
    const auto attempts = m_attempts;
    for (PHttpExchange *attempt : attempts) {
        if (std::find(m_attempts.begin(), m_attempts.end(), attempt) != m_attempts.end())
            attempt->fail(std::make_exception_ptr(closedError(attempt->request().url)));
    }
    // Only a manager this client created has its connection cache cleared; a manager passed in is
    // left alone.
    if (m_ownNetwork)
        m_ownNetwork->clearConnectionCache();
}
