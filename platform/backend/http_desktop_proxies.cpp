#include "platform/backend/http_desktop_proxies.h"

#include "platform/backend/http_proxy_choice.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkProxyFactory>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <utility>

Q_LOGGING_CATEGORY(lcDesktopProxies, "parlivo.backend.http")

namespace {

using Clock = std::chrono::steady_clock;

QString originOf(const QUrl &url)
{
    return url.scheme().toLower() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':')
           + QString::number(url.port(-1));
}

} // namespace

struct PHttpDesktopProxies::State : std::enable_shared_from_this<State>
{
    struct Waiter
    {
        QObject *request = nullptr;
        std::function<void()> then;
    };
    struct Origin
    {
        QUrl url; // the one the desktop is asked with (a PAC script may look at more than the origin)
        std::optional<QByteArray> answer;
        Clock::time_point answeredAt;
        bool asking = false; // a lookup waits for a thread or runs
        Clock::time_point askedAt;
        bool late = false; // ... and it outran the wait: direct until it ends
        QList<Waiter> waiters;
    };

    Lookup lookup;
    std::chrono::milliseconds maxWait;
    std::chrono::milliseconds maxAge;
    QMutex mutex;
    QHash<QString, Origin> origins;
    QList<QString> queue; // origins whose lookup waits for a thread
    int threads = 0;

    // Under the lock.
    void startAsking(const QString &key, Origin &origin, const QUrl &url)
    {
        origin.url = url;
        origin.asking = true;
        origin.late = false;
        origin.askedAt = Clock::now();
        queue.append(key);
        if (threads >= kMaxLookups)
            return; // its turn comes when a thread is free
        ++threads;
        std::thread([self = shared_from_this()] { self->run(); }).detach();
    }

    // A lookup thread: asks for the origins in line until there are none.
    void run()
    {
        QMutexLocker lock(&mutex);
        while (!queue.isEmpty()) {
            const QString key = queue.takeFirst();
            const QUrl url = origins[key].url;
            lock.unlock();
            const QByteArray proxy = PHttpProxyChoice::firstProxyUrl(lookup(QNetworkProxyQuery(url)));
            lock.relock();
            answered(key, proxy);
        }
        --threads;
    }

    // Under the lock.
    void answered(const QString &key, const QByteArray &proxy)
    {
        Origin &origin = origins[key];
        if (origin.late) {
            qCInfo(lcDesktopProxies).noquote()
                << QStringLiteral("The desktop's proxy settings answered for %1 after %2 ms")
                       .arg(key)
                       .arg(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin.askedAt).count());
        }
        origin.answer = proxy;
        origin.answeredAt = Clock::now();
        origin.asking = false;
        origin.late = false;
        // Queued: a request is told on its own thread. One that is going left first (it takes this
        // lock), and a call queued for one deleted meanwhile goes with it.
        for (Waiter &waiter : origin.waiters)
            QMetaObject::invokeMethod(waiter.request, std::move(waiter.then), Qt::QueuedConnection);
        origin.waiters.clear();
    }

    // On `request`'s thread: the wait for `key`'s answer ran out.
    void waitEnded(const QString &key, QObject *request)
    {
        std::function<void()> then;
        {
            const QMutexLocker lock(&mutex);
            Origin &origin = origins[key];
            const auto waiter = std::find_if(origin.waiters.begin(), origin.waiters.end(),
                                             [request](const Waiter &w) { return w.request == request; });
            if (waiter == origin.waiters.end())
                return; // answered meanwhile, or left
            then = std::move(waiter->then);
            origin.waiters.erase(waiter);
            if (origin.asking && !origin.answer && !origin.late) {
                origin.late = true;
                qCWarning(lcDesktopProxies).noquote()
                    << QStringLiteral("The desktop's proxy settings did not answer for %1 within %2 ms: its requests go "
                                      "direct until they do")
                           .arg(key)
                           .arg(maxWait.count());
            }
        }
        then();
    }
};

std::shared_ptr<PHttpDesktopProxies> PHttpDesktopProxies::system()
{
    static const std::shared_ptr<PHttpDesktopProxies> desktop =
        std::make_shared<PHttpDesktopProxies>(&QNetworkProxyFactory::systemProxyForQuery);
    return desktop;
}

PHttpDesktopProxies::PHttpDesktopProxies(Lookup lookup, std::chrono::milliseconds maxWait, std::chrono::milliseconds maxAge)
    : m_state(std::make_shared<State>())
{
    m_state->lookup = std::move(lookup);
    m_state->maxWait = maxWait;
    m_state->maxAge = maxAge;
}

// The threads hold the state for as long as they run (a lookup that never ends, for good).
PHttpDesktopProxies::~PHttpDesktopProxies() = default;

std::optional<QByteArray> PHttpDesktopProxies::known(const QUrl &url)
{
    const QString key = originOf(url);
    const QMutexLocker lock(&m_state->mutex);
    const auto origin = m_state->origins.find(key);
    if (origin == m_state->origins.end())
        return std::nullopt;
    if (origin->answer) {
        if (!origin->asking && Clock::now() - origin->answeredAt > m_state->maxAge)
            m_state->startAsking(key, *origin, url); // this request takes the answer there is
        return origin->answer;
    }
    if (origin->late)
        return QByteArray();
    return std::nullopt;
}

void PHttpDesktopProxies::ask(const QUrl &url, QObject *request, std::function<void()> then)
{
    const QString key = originOf(url);
    std::chrono::milliseconds left{0};
    bool waits = false;
    {
        const QMutexLocker lock(&m_state->mutex);
        State::Origin &origin = m_state->origins[key];
        waits = !origin.answer && !origin.late;
        if (waits) {
            if (!origin.asking)
                m_state->startAsking(key, origin, url);
            origin.waiters.append({request, std::move(then)});
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin.askedAt);
            left = std::max(std::chrono::milliseconds(0), m_state->maxWait - waited);
        }
    }
    if (!waits) {
        // Known meanwhile: told all the same on the request's thread, never from inside this call.
        QMetaObject::invokeMethod(request, std::move(then), Qt::QueuedConnection);
        return;
    }
    const std::weak_ptr<State> state = m_state;
    QTimer::singleShot(left, Qt::PreciseTimer, request, [state, key, request] {
        if (const std::shared_ptr<State> alive = state.lock())
            alive->waitEnded(key, request);
    });
}

void PHttpDesktopProxies::leave(QObject *request)
{
    const QMutexLocker lock(&m_state->mutex);
    for (State::Origin &origin : m_state->origins)
        origin.waiters.removeIf([request](const State::Waiter &waiter) { return waiter.request == request; });
}

bool PHttpDesktopProxies::lookupsUnderWay() const
{
    const QMutexLocker lock(&m_state->mutex);
    return m_state->threads > 0;
}
