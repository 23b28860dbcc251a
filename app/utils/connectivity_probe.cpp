/*
 * Answers reachability by racing one connection attempt per target and taking the first success,
 * or failure once every target has failed or the check time-out has passed. hasConnection starts a
 * runTarget task for each target, and all of them report into one shared CheckRace. checkTarget is
 * the overridable single attempt and reuses CheckRace with one pending answer. Monitoring runs
 * checkAndPublish on the timer and once at start, skips a tick while a check is still running, and
 * emits only changes.
 */
#include "app/utils/connectivity_probe.h"

#include <QPointer>
#include <QTcpSocket>

#include <QCoro/QCoroSignal>

namespace {

// Collects the targets' answers: decided once one target is reachable or all are not.
class CheckRace : public QObject
{
    Q_OBJECT
public:
    explicit CheckRace(int pending)
        : m_pending(pending)
    {
    }

    // Decides on the first true, or when the last answer is in, and ignores any later report. With
    // three targets answering false, false, true, pending goes 2, 1, 0 and the result is true;
    // with three falses it ends false.
    void report(bool reachable)
    {
        if (m_decided)
            return;
        --m_pending;
        if (reachable || m_pending <= 0) {
            m_decided = true;
            m_result = reachable;
            Q_EMIT decided();
        }
    }

    bool isDecided() const { return m_decided; }
    bool result() const { return m_result; }

Q_SIGNALS:
    void decided();

private:
    int m_pending;
    bool m_decided = false;
    bool m_result = false;
};

} // namespace

QList<PConnectivityProbe::Target> PConnectivityProbe::defaultTargets()
{
    return {
        {QStringLiteral("1.1.1.1"), 53},
        {QStringLiteral("1.0.0.1"), 53},
        {QStringLiteral("8.8.8.8"), 53},
        {QStringLiteral("8.8.4.4"), 53},
        {QStringLiteral("208.67.222.222"), 53},
        {QStringLiteral("208.67.220.220"), 53},
    };
}

std::shared_ptr<PConnectivityProbe> PConnectivityProbe::defaultInstance()
{
    static const std::shared_ptr<PConnectivityProbe> instance = std::make_shared<PConnectivityProbe>();
    return instance;
}

PConnectivityProbe::PConnectivityProbe()
    : PConnectivityProbe(Options{})
{
}

PConnectivityProbe::PConnectivityProbe(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_alive(std::make_shared<bool>(true))
{
    m_timer.setInterval(m_options.checkInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] { checkAndPublish(); });
}

// Clears the flag shared with running checkAndPublish coroutines, so they return before touching
// this destroyed object.
PConnectivityProbe::~PConnectivityProbe()
{
    *m_alive = false;
}

namespace {
QCoro::Task<void> runTarget(QCoro::Task<bool> check, std::shared_ptr<CheckRace> race)
{
    bool reachable = false;
    try {
        // Any exception from an override of checkTarget counts as unreachable, so the race still
        // gets this target's answer.
        reachable = co_await check;
    } catch (...) {
        reachable = false;
    }
    race->report(reachable);
}
} // namespace

QCoro::Task<bool> PConnectivityProbe::hasConnection()
{
    if (m_options.targets.isEmpty())
        co_return false;
    // Shared so that every runTarget task, started without being awaited, still reports into a
    // live race after this call has returned.
    const auto race = std::make_shared<CheckRace>(static_cast<int>(m_options.targets.size()));
    const auto timeout = m_options.checkTimeout;
    for (const Target &target : m_options.targets)
        runTarget(checkTarget(target, timeout), race);
    if (!race->isDecided())
        co_await qCoro(race.get(), &CheckRace::decided, timeout);
    // A race still undecided when the time-out elapsed answers false; late reports still reach the
    // race but are no longer read.
    co_return race->isDecided() && race->result();
}

QCoro::Task<bool> PConnectivityProbe::checkTarget(Target target, std::chrono::milliseconds timeout)
{
    QTcpSocket socket;
    CheckRace outcome(1);
    connect(&socket, &QTcpSocket::connected, &outcome, [&outcome] { outcome.report(true); });
    connect(&socket, &QTcpSocket::errorOccurred, &outcome, [&outcome] { outcome.report(false); });
    socket.connectToHost(target.host, target.port);
    if (!outcome.isDecided())
        co_await qCoro(&outcome, &CheckRace::decided, timeout);
    socket.abort();
    co_return outcome.isDecided() && outcome.result();
}

void PConnectivityProbe::startMonitoring()
{
    if (m_timer.isActive())
        return;
    m_timer.start();
    checkAndPublish();
}

void PConnectivityProbe::stopMonitoring()
{
    m_timer.stop();
}

QCoro::Task<void> PConnectivityProbe::checkAndPublish()
{
    if (m_checking)
        co_return;
    m_checking = true;
    const auto alive = m_alive;
    const bool connected = co_await hasConnection();
    if (!*alive)
        co_return;
    m_checking = false;
    const Status status = connected ? Status::Connected : Status::Disconnected;
    if (m_lastStatus == status)
        co_return;
    m_lastStatus = status;
    Q_EMIT statusChanged(status);
}

#include "connectivity_probe.moc"
