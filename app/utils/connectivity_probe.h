#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// Tells whether the internet is reachable by opening TCP connections to well-known public DNS
// servers: reachable as soon as one target accepts. Every check is bounded by the check time-out
// and answers "not connected" when it passes. While monitoring, the probe checks at the check
// interval and emits statusChanged when the answer changes (the first answer included).
class PConnectivityProbe : public QObject
{
    Q_OBJECT
public:
    enum class Status { Connected, Disconnected };
    Q_ENUM(Status)

    struct Target
    {
        QString host;
        quint16 port = 53;
    };

    struct Options
    {
        QList<Target> targets = defaultTargets();
        std::chrono::milliseconds checkTimeout{5000};
        std::chrono::milliseconds checkInterval{10000};
    };

    static QList<Target> defaultTargets();
    // The process-wide probe with the default options.
    static std::shared_ptr<PConnectivityProbe> defaultInstance();

    PConnectivityProbe();
    explicit PConnectivityProbe(Options options, QObject *parent = nullptr);
    ~PConnectivityProbe() override;

    const Options &options() const { return m_options; }

    // One bounded check; never fails.
    QCoro::Task<bool> hasConnection();

    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_timer.isActive(); }
    std::optional<Status> lastStatus() const { return m_lastStatus; }

Q_SIGNALS:
    void statusChanged(PConnectivityProbe::Status status);

protected:
    // Whether one target accepts a connection within the time-out.
    virtual QCoro::Task<bool> checkTarget(Target target, std::chrono::milliseconds timeout);

private:
    QCoro::Task<void> checkAndPublish();

    Options m_options;
    QTimer m_timer;
    std::optional<Status> m_lastStatus;
    bool m_checking = false;
    std::shared_ptr<bool> m_alive;
};
