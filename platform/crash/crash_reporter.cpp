#include "platform/crash/crash_reporter.h"

#include "platform/backend/http_client.h"

#include <QCoro/QCoroSignal>

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace {
PCrashReporter *g_current = nullptr;

QString newEventId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}
} // namespace

std::optional<PCrashDsn> PCrashDsn::parse(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        || url.host().isEmpty() || url.userName().isEmpty())
        return std::nullopt;
    static const QRegularExpression keyPattern(QStringLiteral("^[0-9a-f]{32}$"));
    if (!keyPattern.match(url.userName()).hasMatch())
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString projectId = path.mid(slash + 1);
    static const QRegularExpression projectPattern(QStringLiteral("^[0-9]+$"));
    if (!projectPattern.match(projectId).hasMatch())
        return std::nullopt;
    PCrashDsn dsn;
    dsn.scheme = url.scheme();
    dsn.publicKey = url.userName();
    dsn.host = url.host();
    dsn.port = url.port();
    dsn.path = path.left(slash < 0 ? 0 : slash);
    dsn.projectId = projectId;
    return dsn;
}

QUrl PCrashDsn::envelopeUrl() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(path + QStringLiteral("/api/") + projectId + QStringLiteral("/envelope/"));
    return url;
}

QString PCrashDsn::toString() const
{
    QString text = scheme + QStringLiteral("://") + publicKey + QLatin1Char('@') + host;
    if (port >= 0)
        text += QLatin1Char(':') + QString::number(port);
    return text + path + QLatin1Char('/') + projectId;
}

PCrashReporter::PCrashReporter(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_dsn(PCrashDsn::parse(m_options.dsn))
{
    if (!m_options.random)
        m_options.random = [] { return QRandomGenerator::global()->generateDouble(); };
    PHttpClient::Settings settings;
    settings.timeout = m_options.sendTimeout.count() > 0 ? m_options.sendTimeout : Options{}.sendTimeout;
    settings.maxResponseBytes = std::max<qint64>(1, m_options.maxAnswerBytes);
    m_http = std::make_unique<PHttpClient>(settings);
}

PCrashReporter::~PCrashReporter()
{
    *m_alive = false;
    m_http.reset(); // ends a send in flight, whose task then sees the reporter gone
    if (g_current == this)
        g_current = nullptr;
}

PCrashReporter *PCrashReporter::current()
{
    return g_current;
}

void PCrashReporter::setCurrent(PCrashReporter *reporter)
{
    g_current = reporter;
}

bool PCrashReporter::sampleTrace() const
{
    const double rate = m_options.tracesSampleRate;
    if (!(rate > 0.0))
        return false;
    if (rate >= 1.0)
        return true;
    return m_options.random() < rate;
}

QString PCrashReporter::capture(PCrashEvent event)
{
    if (!isEnabled())
        return {};
    if (event.eventId.isEmpty())
        event.eventId = newEventId();
    if (!event.timestamp.isValid())
        event.timestamp = QDateTime::currentDateTimeUtc();
    if (m_options.beforeSend) {
        std::optional<PCrashEvent> kept = m_options.beforeSend(std::move(event));
        if (!kept)
            return {};
        event = std::move(*kept);
    }
    const QString id = event.eventId;
    m_queue.push_back(std::move(event));
    while (static_cast<int>(m_queue.size()) > std::max(1, m_options.maxQueuedEvents)) {
        m_queue.pop_front();
        ++m_dropped;
    }
    if (!m_sending)
        drain(); // runs on its own; the task holds its frame until done
    return id;
}

QByteArray PCrashReporter::envelope(const PCrashEvent &event) const
{
    const QByteArray payload = QJsonDocument(event.toJson(m_options.release, m_options.environment))
                                   .toJson(QJsonDocument::Compact);
    const QJsonObject header{{QStringLiteral("event_id"), event.eventId},
                             {QStringLiteral("dsn"), m_dsn->toString()},
                             {QStringLiteral("sent_at"),
                              QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    const QJsonObject itemHeader{{QStringLiteral("type"), QStringLiteral("event")},
                                 {QStringLiteral("length"), payload.size()}};
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n'
        + QJsonDocument(itemHeader).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

QCoro::Task<void> PCrashReporter::drain()
{
    std::shared_ptr<bool> alive = m_alive;
    m_sending = true;
    while (*alive && !m_queue.empty()) {
        PCrashEvent event = std::move(m_queue.front());
        m_queue.pop_front();

        PHttpRequest request;
        request.method = "POST";
        request.url = m_dsn->envelopeUrl();
        request.setHeader("Content-Type", "application/x-sentry-envelope");
        request.setHeader("X-Sentry-Auth",
                          QStringLiteral("Sentry sentry_version=7, sentry_client=parlivo-crash/1.0, sentry_key=%1")
                              .arg(m_dsn->publicKey)
                              .toUtf8());
        request.body = envelope(event);
        int status = 0;
        try {
            auto sending = m_http->send(std::move(request));
            const PHttpResponse response = co_await std::move(sending);
            status = response.statusCode;
        } catch (const std::exception &) {
            // not sent, or no answer read: the event is gone either way
        }
        if (!*alive)
            co_return;
        Q_EMIT eventSent(event.eventId, status);
    }
    if (*alive) {
        m_sending = false;
        Q_EMIT queueDrained();
    }
}

QCoro::Task<bool> PCrashReporter::flush(std::chrono::milliseconds timeout)
{
    if (pendingCount() == 0)
        co_return true;
    // Whichever comes first: the queue drains or the time passes.
    co_await qCoro(this, &PCrashReporter::queueDrained, timeout);
    co_return pendingCount() == 0;
}
