#pragma once

#include "platform/crash/crash_event.h"

#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class PHttpClient;

// The parts of a crash-report DSN: {scheme}://{publicKey}@{host}[:{port}]/{projectId}.
struct PCrashDsn
{
    QString scheme;
    QString publicKey;
    QString host;
    int port = -1;
    QString path; // path prefix before the project id, usually empty
    QString projectId;

    static std::optional<PCrashDsn> parse(const QString &dsn);
    // The ingest endpoint for envelopes: {scheme}://{host}[:{port}]{path}/api/{projectId}/envelope/
    QUrl envelopeUrl() const;
    QString toString() const;
};

// A small crash-report client: takes events, runs the before-send filter, and sends them to the
// DSN's ingest endpoint in the envelope format. Sending is asynchronous and never blocks the
// caller; at most `maxQueuedEvents` wait to be sent (older ones are dropped).
class PCrashReporter : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString dsn;
        double tracesSampleRate = 0.0;
        QString diagnosticLevel = QStringLiteral("error");
        // Returns the event to send, or nullopt to drop it.
        std::function<std::optional<PCrashEvent>(PCrashEvent)> beforeSend{};
        QString release{};
        QString environment{};
        int maxQueuedEvents = 30;
        std::chrono::milliseconds sendTimeout{10000};
        // The most of an ingest answer that is read (only its status matters); a longer one ends the
        // send at once.
        qint64 maxAnswerBytes = 64 * 1024;
        // Uniform random numbers in [0, 1) for trace sampling.
        std::function<double()> random{};
    };

    explicit PCrashReporter(Options options, QObject *parent = nullptr);
    ~PCrashReporter() override;

    bool isEnabled() const { return m_dsn.has_value(); }
    const Options &options() const { return m_options; }
    const std::optional<PCrashDsn> &dsn() const { return m_dsn; }

    // Runs the before-send filter, assigns an id and timestamp, and queues the event for sending.
    // Returns the event id, or an empty text when the event was dropped.
    QString capture(PCrashEvent event);
    // Whether a new trace is sampled (at the traces sample rate).
    bool sampleTrace() const;
    // Waits until every queued event has been sent or the time has passed; true when all were sent.
    QCoro::Task<bool> flush(std::chrono::milliseconds timeout);

    int pendingCount() const { return static_cast<int>(m_queue.size()) + (m_sending ? 1 : 0); }
    int droppedCount() const { return m_dropped; }

    // The process-wide reporter that start-up installed (the report functions use it); may be null.
    static PCrashReporter *current();
    static void setCurrent(PCrashReporter *reporter);

Q_SIGNALS:
    void queueDrained();
    // statusCode: the ingest's answer; 0 when none came whole (a network failure, a time-out, an
    // answer over maxAnswerBytes).
    void eventSent(const QString &eventId, int statusCode);

private:
    QCoro::Task<void> drain();
    QByteArray envelope(const PCrashEvent &event) const;

    Options m_options;
    std::optional<PCrashDsn> m_dsn;
    std::unique_ptr<PHttpClient> m_http;
    std::deque<PCrashEvent> m_queue;
    bool m_sending = false;
    int m_dropped = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
