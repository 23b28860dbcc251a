/*
 * Runs every request of the client. send checks the options, merges them with Settings and loops
 * over attempts within one total time budget, pausing between them with waitBeforeRetry. sendOnce
 * runs one PHttpExchange under an attempt timer and an optional cancellation future. Running
 * exchanges and pauses are registered in m_attempts and m_waits so that close() can fail them, and
 * InFlight keeps m_requests counting the requests between send and their end. The network is made
 * on first use when none was given, and close() releases it.
 */
#include "platform/backend/http_client.h"

#include "platform/backend/http_exchange.h"
#include "platform/errors/exceptions.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QTimer>

#include <algorithm>
#include <coroutine>

using namespace std::chrono_literals;

namespace {

PClientException closedError(const QUrl &url)
{
    return PClientException(QStringLiteral("HTTP client is closed"), url);
}

// These are failures the client's own options and limits produce; isRetryableFailure excludes
// them, so a cancellation, a disallowed content type or an oversized body ends the request at
// once.
bool isOwnFailure(const std::exception_ptr &error)
{
    return PErrors::as<PHttpRequestCancelledException>(error) || PErrors::as<PHttpContentTypeException>(error)
           || PErrors::as<PHttpResponseTooLargeException>(error);
}

// Whether a failed attempt may be followed by another one.
bool isRetryableFailure(const std::exception_ptr &error)
{
    // Anything that is not a PException, or that waits for the owner, is never retried. Time-outs
    // always may be. Other client exceptions may be retried only when they are not one of the
    // client's own.
    const PException *failure = PErrors::asPException(error);
    if (!failure || failure->waitsForTheOwner())
        return false;
    if (failure->isTimeoutException())
        return true;
    return failure->isClientException() && !isOwnFailure(error);
}

// Counts a request as in flight for as long as it lives.
class InFlight
{
public:
    // The count rises here and falls in the destructor, so every throw or co_return out of send
    // still lowers it. Copying is deleted so that the count is never lowered twice.
    explicit InFlight(int &count)
        : m_count(count)
    {
        ++m_count;
    }
    ~InFlight() { --m_count; }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    int &m_count;
};

} // namespace

// What one attempt may take and must respect.
struct PHttpClient::Attempt
{
    // Reset on each attempt to what is left of the total, or to the policy's attempt time-out when
    // that is shorter; totalTimeout stays the request's whole budget and goes into the time-out
    // message.
    std::chrono::milliseconds timeout;
    std::chrono::milliseconds totalTimeout;
    PHttpExchange::Limits limits;
    // A future whose finishing fails the running attempt with PHttpRequestCancelledException.
    std::optional<QFuture<void>> cancelWhen;
};

// The pause between two attempts; close() ends it early.
class PHttpClient::Wait
{
public:
    Wait(std::chrono::milliseconds delay, QUrl url)
        : m_url(std::move(url))
        , m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        // The timer ends the wait with no error. With the timer as context object, the connection
        // goes with the timer.
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { end({}); });
        m_timer->start(delay);
    }
    // Stopped so that the timeout cannot fire into a Wait that no longer exists.
    ~Wait() { m_timer->stop(); }

    void close(const QString &message) { end(std::make_exception_ptr(PClientException(message, m_url))); }

    struct Awaiter
    {
        Wait *wait;
        // A wait that has already ended does not suspend, and await_resume reports its outcome at
        // once.
        bool await_ready() const noexcept { return wait->m_done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { wait->m_waiter = handle; }
        void await_resume() const
        {
            if (wait->m_error)
                std::rethrow_exception(wait->m_error);
        }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    void end(std::exception_ptr error)
    {
        // The timer and close() can both end a wait; only the first call counts and decides
        // between success and the close error.
        if (m_done)
            return;
        m_done = true;
        m_error = std::move(error);
        m_timer->stop();
        // The handle is cleared before it is resumed, so a nested call to end cannot resume the
        // coroutine twice.
        if (auto waiter = std::exchange(m_waiter, nullptr))
            waiter.resume();
    }

    QUrl m_url;
    std::unique_ptr<QTimer, PHttpExchange::DeleteLater> m_timer;
    bool m_done = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

PHttpClient::PHttpClient()
    : PHttpClient(Settings{})
{
}

PHttpClient::PHttpClient(Settings settings, PHttpNetwork *network)
    : m_settings(std::move(settings))
    , m_network(network)
{
}

PHttpClient::~PHttpClient()
{
    close();
}

void PHttpClient::DeleteLater::operator()(PHttpNetwork *network) const
{
    if (network)
        network->deleteLater();
}

PHttpNetwork &PHttpClient::network()
{
    // m_network is a QPointer, so if a network given from outside is deleted it reads as null and
    // a private network is made here.
    if (!m_network) {
        m_ownNetwork.reset(new PHttpNetwork);
        m_network = m_ownNetwork.get();
    }
    return *m_network;
}

std::exception_ptr PHttpClient::timeoutError(const PHttpRequest &request, std::chrono::milliseconds totalTimeout) const
{
    return std::make_exception_ptr(
        PTimeoutException(QStringLiteral("HTTP %1 request to %2 %3")
                              .arg(QString::fromLatin1(request.method.toUpper()),
                                   request.url.toString(QUrl::RemoveUserInfo), m_settings.timeoutText),
                          totalTimeout.count()));
}

QCoro::Task<PHttpResponse> PHttpClient::send(PHttpRequest request, PHttpRequestOptions options)
{
    if (m_closed)
        throw closedError(request.url);

    // An option overrides the client's setting, and the ceiling only lowers the cap. For example,
    // no cap given, the 32 MiB default and a 1 MiB ceiling give 1 MiB.
    const std::chrono::milliseconds timeout = options.timeout.value_or(m_settings.timeout);
    qint64 maxResponseBytes = options.maxResponseBytes.value_or(m_settings.maxResponseBytes);
    if (options.maxResponseBytesCeiling)
        maxResponseBytes = std::min(maxResponseBytes, *options.maxResponseBytesCeiling);
    const PHttpRetryPolicy &policy = options.retryPolicy;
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
    // A single attempt needs no idempotence marking; more than one is refused unless the caller
    // marked the request idempotent.
    if (policy.maxAttempts > 1 && options.safety != PHttpRequestSafety::idempotent)
        throw PArgumentError(QStringLiteral("Retries require an explicitly idempotent request."));

    // The request is counted only after the checks, so options that are rejected never show up in
    // requestsInFlight.
    const InFlight inFlight(m_requests);
    Attempt attempt{timeout, timeout, {}, options.cancelWhen};
    attempt.limits.maxResponseBytes = maxResponseBytes;
    attempt.limits.idempotent = options.safety == PHttpRequestSafety::idempotent;
    if (options.allowedContentTypes) {
        attempt.limits.allowedContentTypes.emplace();
        // Allowed types are trimmed and lowercased, so " Application/JSON" is stored as
        // "application/json".
        for (const QString &type : std::as_const(*options.allowedContentTypes))
            attempt.limits.allowedContentTypes->insert(type.trimmed().toLower());
    }

    QElapsedTimer stopwatch;
    stopwatch.start();
    const auto elapsed = [&stopwatch] { return std::chrono::milliseconds(stopwatch.elapsed()); };

    for (int number = 1; number <= policy.maxAttempts; ++number) {
        if (m_closed)
            throw closedError(request.url);
        // Worked example: a total of 30000 ms and an attempt time-out of 10000. A first attempt
        // lasting 10000 and a 500 ms pause leave 19500, so the second attempt gets 10000. If that
        // one also runs out, the third gets the 9000 that is left.
        const std::chrono::milliseconds remaining = timeout - elapsed();
        if (remaining <= 0ms)
            std::rethrow_exception(timeoutError(request, timeout));
        attempt.timeout = remaining;
        if (policy.attemptTimeout && *policy.attemptTimeout < remaining)
            attempt.timeout = *policy.attemptTimeout;

        const bool last = number == policy.maxAttempts;
        std::optional<PHttpResponse> response;
        std::exception_ptr failure;
        try {
            response = co_await sendOnce(request, attempt);
        } catch (...) {
            failure = std::current_exception();
        }
        // A closing client resumes its attempts before it is gone, so `this` is still alive here.
        if (response) {
            // A status not in the retryable set is returned as it is; for example, a 404 is
            // returned when the set holds only 503. On the last attempt, any status is returned.
            if (last || !policy.retryableStatusCodes.contains(response->statusCode))
                co_return std::move(*response);
        } else {
            // Once the client is closed, no failure is retried, even if it would otherwise
            // qualify.
            if (last || m_closed || !isRetryableFailure(failure))
                std::rethrow_exception(failure);
        }
        // The pause is given what is left of the total, so a pause that would use it up fails as a
        // time-out rather than starting an attempt with no time.
        co_await waitBeforeRetry(policy.delay, timeout - elapsed(), request, timeout);
    }
    std::rethrow_exception(timeoutError(request, timeout)); // not reached: the last attempt returns or throws
}

QCoro::Task<PHttpResponse> PHttpClient::sendOnce(const PHttpRequest &request, const Attempt &attempt)
{
    // Built once so that the attempt timer and the exchange's connect limit report the same error,
    // which names the request's total time-out and not the attempt's.
    const std::exception_ptr timedOut = timeoutError(request, attempt.totalTimeout);
    PHttpExchange::Limits limits = attempt.limits;
    // Connecting (every address of the name included) fits in the attempt.
    limits.connectTimeout = attempt.timeout;
    limits.timedOut = timedOut;
    PHttpExchange::Ptr exchange(new PHttpExchange(request, std::move(limits)));
    PHttpExchange *running = exchange.get();
    // Registered so that close() can fail it; it is removed again once the exchange has ended,
    // whichever way it ended.
    m_attempts.push_back(running);
    const QUrl url = request.url;

    std::unique_ptr<QTimer, PHttpExchange::DeleteLater> timer(new QTimer);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // With the exchange as context object, the connection goes with the exchange.
    QObject::connect(timer.get(), &QTimer::timeout, running, [running, timedOut] { running->fail(timedOut); });
    timer->start(attempt.timeout);

    std::unique_ptr<QFutureWatcher<void>, PHttpExchange::DeleteLater> cancelWatcher;
    if (attempt.cancelWhen) {
        const auto cancel = [running, url] {
            running->fail(std::make_exception_ptr(PHttpRequestCancelledException(url)));
        };
        // A future that has already finished fails the exchange before it starts rather than
        // waiting for a signal.
        if (attempt.cancelWhen->isFinished()) {
            cancel();
        } else {
            cancelWatcher.reset(new QFutureWatcher<void>);
            QObject::connect(cancelWatcher.get(), &QFutureWatcherBase::finished, running, cancel);
            cancelWatcher->setFuture(*attempt.cancelWhen);
        }
    }

    running->start(network());

    std::exception_ptr failure;
    PHttpResponse response;
    try {
        response = co_await *running;
    } catch (...) {
        failure = std::current_exception();
    }
    // Both are silenced after the attempt ends, so neither the timer nor the cancellation can act
    // on an exchange that is finished.
    timer->stop();
    if (cancelWatcher)
        cancelWatcher->disconnect();
    running->fail(std::make_exception_ptr(closedError(url))); // no effect once ended; aborts otherwise
    std::erase(m_attempts, running);
    if (failure)
        std::rethrow_exception(failure);
    co_return response;
}

QCoro::Task<void> PHttpClient::waitBeforeRetry(std::chrono::milliseconds delay, std::chrono::milliseconds remaining,
                                               const PHttpRequest &request, std::chrono::milliseconds totalTimeout)
{
    // For example, a delay of 1000 ms with 800 ms of the total left fails at once as a time-out.
    if (delay >= remaining)
        std::rethrow_exception(timeoutError(request, totalTimeout));
    // A zero delay goes straight to the next attempt without registering a pause.
    if (delay <= 0ms)
        co_return;
    auto wait = std::make_unique<Wait>(delay, request.url);
    m_waits.push_back(wait.get());
    std::exception_ptr failure;
    try {
        co_await *wait;
    } catch (...) {
        failure = std::current_exception();
    }
    // The pause is removed from the register before it is freed, so close() never reaches a Wait
    // that is gone.
    std::erase(m_waits, wait.get());
    if (failure)
        std::rethrow_exception(failure);
}

void PHttpClient::close()
{
    // Closing twice does nothing.
    if (m_closed)
        return;
    m_closed = true;
    // Closing one resumes its request, which may end others: close only those still registered.
    const auto waits = m_waits;
    for (Wait *wait : waits) {
        if (std::find(m_waits.begin(), m_waits.end(), wait) != m_waits.end())
            wait->close(m_settings.closeText);
    }
    const auto attempts = m_attempts;
    for (PHttpExchange *attempt : attempts) {
        if (std::find(m_attempts.begin(), m_attempts.end(), attempt) != m_attempts.end())
            attempt->fail(std::make_exception_ptr(PClientException(m_settings.closeText, attempt->request().url)));
    }
    // Nothing is sent after this: the connections kept for later requests close with their network.
    if (m_ownNetwork) {
        // Only a network the client made itself is released; a network given from outside is left
        // to its owner.
        m_ownNetwork.reset();
        m_network = nullptr;
    }
}
