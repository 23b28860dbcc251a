#pragma once

#include "app/utils/connectivity_probe.h"
#include "app/utils/parlivo_logger.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

// Follows whether the internet is reachable. initialize() waits for one bounded check (without
// internet it answers false once the probe's time-out has passed) and then follows the probe's
// status changes for the life of the process.
class PConnection : public QObject
{
    Q_OBJECT
public:
    // probe: the process-wide default probe when none is given.
    explicit PConnection(std::shared_ptr<PConnectivityProbe> probe = {}, QObject *parent = nullptr);

    QCoro::Task<void> initialize(ParlivoLoggerPtr logger);
    bool isConnected() const { return m_isConnected; }
    const std::shared_ptr<PConnectivityProbe> &probe() const { return m_probe; }

private:
    void onStatusChange(PConnectivityProbe::Status status);

    std::shared_ptr<PConnectivityProbe> m_probe;
    ParlivoLoggerPtr m_logger;
    bool m_isConnected = true;
};
