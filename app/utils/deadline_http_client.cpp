/*
 * Gives each request one deadline timer and routes the first termination, deadline or close(),
 * into its PHttpExchange. send() registers a RequestState, starts the exchange and awaits it.
 * However the exchange ends, finish() then stops the timer and drops the state, after which
 * neither the timer nor an abort can affect it. close() aborts every registered state, which
 * resumes those send() calls with the abort failure.
 */
#include "app/utils/deadline_http_client.h"

#include "app/utils/http_exchange.h"
#include "platform/errors/exceptions.h"

#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>

// One request in flight: its deadline timer and the first termination (deadline, abort) that hit it.
class PDeadlineHttpClient::RequestState
{
public:
    RequestState(QByteArray method, QUrl url, std::chrono::milliseconds deadline)
        : m_method(std::move(method))
        , m_url(std::move(url))
        , m_deadline(deadline)
        , m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        // The lambda captures the state. The timer is deleted with deleteLater because timeOut can
        // end the request, resume send() and destroy this state while the timer's own signal is
        // still being delivered.
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { timeOut(); });
        m_timer->start(deadline);
    }

    ~RequestState() { m_timer->stop(); }

    void attach(PHttpExchange *exchange) { m_exchange = exchange; }

    void abort()
    {
        terminate(std::make_exception_ptr(
            PClientException(QStringLiteral("Request aborted by `abortTrigger`"), m_url)));
    }

    // Stops the deadline; nothing terminates the request afterwards.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_timer->stop();
        m_exchange = nullptr;
    }

private:
    void timeOut()
    {
        terminate(std::make_exception_ptr(PTimeoutException(
            QStringLiteral("HTTP %1 request to %2 exceeded its end-to-end deadline")
                .arg(QString::fromLatin1(m_method), m_url.toString(QUrl::RemovePassword)),
            m_deadline.count())));
    }

    // Runs at most once and never after finish(): the first of deadline or abort wins, and a later
    // one is ignored.
    void terminate(std::exception_ptr error)
    {
        if (m_finished || m_terminated)
            return;
        m_terminated = true;
        m_timer->stop();
        // Aborts the connection and resumes the waiting send() with this failure.
        if (PHttpExchange *exchange = std::exchange(m_exchange, nullptr))
            exchange->fail(std::move(error));
    }

    QByteArray m_method;
    QUrl m_url;
    std::chrono::milliseconds m_deadline;
    std::unique_ptr<QTimer, PHttpExchange::DeleteLater> m_timer;
    PHttpExchange *m_exchange = nullptr;
    bool m_terminated = false;
    bool m_finished = false;
};

PDeadlineHttpClient::PDeadlineHttpClient(std::chrono::milliseconds deadline, QNetworkAccessManager *network)
    : m_deadline(deadline)
    , m_network(network)
{
    // A deadline of 0 ms or less is rejected with PArgumentError before anything is created.
    if (deadline.count() <= 0)
        throw PArgumentError(QStringLiteral("Must be positive."), QStringLiteral("deadline"),
                             QString::number(deadline.count()));
}

PDeadlineHttpClient::~PDeadlineHttpClient()
{
    close();
}

QNetworkAccessManager &PDeadlineHttpClient::network()
{
    // Also true when a given manager has since been destroyed, because the QPointer becomes null;
    // a private manager then takes its place.
    if (!m_network) {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        m_network = m_ownNetwork.get();
    }
    return *m_network;
}

QCoro::Task<PHttpResponse> PDeadlineHttpClient::send(PHttpRequest request)
{
    if (m_closed)
        throw PClientException(QStringLiteral("HTTP client is closed"), request.url);

    auto state = std::make_shared<RequestState>(request.method.toUpper(), request.url, m_deadline);
    m_states.push_back(state);

    PHttpExchange::Ptr exchange(new PHttpExchange(std::move(request)));
    state->attach(exchange.get());
    exchange->start(network());

    std::exception_ptr failure;
    PHttpResponse response;
    // The failure is held rather than thrown, so that finish() runs on every path before it is
    // rethrown.
    try {
        response = co_await *exchange;
    } catch (...) {
        failure = std::current_exception();
    }
    // A closing client resumes its requests before it is gone, so `this` is still alive here.
    finish(state.get());
    if (failure)
        std::rethrow_exception(failure);
    co_return response;
}

void PDeadlineHttpClient::finish(RequestState *state)
{
    state->finish();
    std::erase_if(m_states, [state](const auto &entry) { return entry.get() == state; });
}

void PDeadlineHttpClient::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Iterates a copy, because each abort resumes a send() that erases its own state from m_states
    // during the loop.
    const auto states = m_states;
    for (const auto &state : states)
        state->abort();
    if (m_ownNetwork)
        m_ownNetwork->clearConnectionCache();
}
