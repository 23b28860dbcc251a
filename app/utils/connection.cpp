/*
 * Mirrors the probe's reachability into isConnected. initialize() sets it from one awaited check,
 * then connects to the probe's statusChanged and starts monitoring; after that, every published
 * status overwrites it.
 */
#include "app/utils/connection.h"

#include <QPointer>

PConnection::PConnection(std::shared_ptr<PConnectivityProbe> probe, QObject *parent)
    : QObject(parent)
    , m_probe(probe ? std::move(probe) : PConnectivityProbe::defaultInstance())
{
}

QCoro::Task<void> PConnection::initialize(ParlivoLoggerPtr logger)
{
    // Guards the resume after the await: if this object is destroyed while the check runs, the
    // coroutine returns without touching any member.
    const QPointer<PConnection> self(this);
    m_logger = logger ? std::move(logger) : std::make_shared<ParlivoLogger>();
    m_logger->d(QStringLiteral("PConnection.initialize: start"));
    // The local copy keeps the probe alive across the await, whatever happens to m_probe
    // meanwhile.
    const auto probe = m_probe;
    const bool connected = co_await probe->hasConnection();
    if (!self)
        co_return;
    m_isConnected = connected;
    m_logger->d(QStringLiteral("PConnection.initialize: isConnected=%1").arg(connected ? QStringLiteral("true") : QStringLiteral("false")));
    connect(probe.get(), &PConnectivityProbe::statusChanged, this, &PConnection::onStatusChange);
    probe->startMonitoring();
    m_logger->d(QStringLiteral("PConnection.initialize: done"));
}

void PConnection::onStatusChange(PConnectivityProbe::Status status)
{
    m_isConnected = status == PConnectivityProbe::Status::Connected;
    m_logger->d(QStringLiteral("PConnection.onStatusChange: isConnected=%1")
                    .arg(m_isConnected ? QStringLiteral("true") : QStringLiteral("false")));
}
