/*
 * Runs the desktop auto-updater's one-time setup and its interactive checks. build picks the feed
 * address, turns a new promise's shared future into m_pending, and starts initialize without
 * awaiting it. initialize sets m_initialized and completes that promise whether it succeeds or
 * fails. checkForUpdates awaits m_pending first, so a check requested during start-up waits for
 * setup instead of running ahead of it.
 */
#include "app/providers/desktop_auto_updater_notifier.h"

#include "app/app_config.h"
#include "app/providers/app_update_providers.h"
#include "app/providers/core_providers.h"
#include "platform/errors/exceptions.h"

DesktopAutoUpdaterNotifier::DesktopAutoUpdaterNotifier() = default;

DesktopAutoUpdaterNotifier::DesktopAutoUpdaterNotifier(QString feedUrl)
    : m_feedUrlOverride(std::move(feedUrl))
{
}

DesktopAutoUpdaterNotifier::~DesktopAutoUpdaterNotifier() = default;

QString DesktopAutoUpdaterNotifier::feedUrlFor(const QString &backendUrl, const QString &platform)
{
    QString base = backendUrl;
    // Only one trailing slash is dropped: "x/" becomes "x", while "x//" keeps one slash.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/storage/v1/object/public/parlivo_public/downloads/appcast-") + platform
           + QStringLiteral(".xml");
}

QString DesktopAutoUpdaterNotifier::configuredFeedUrl()
{
    const QString configured = QString::fromUtf8(ParlivoConfig::appcastUrl);
    // An empty appcast setting falls back to the backend-derived feed for the default platform,
    // "macos".
    if (!configured.isEmpty())
        return configured;
    return feedUrlFor(QString::fromUtf8(ParlivoConfig::backendUrl));
}

bool DesktopAutoUpdaterNotifier::isSupportedPlatform(const QString &platform)
{
    // An exact, case-sensitive match, so "macOS" and "linux" are both unsupported.
    return platform == QLatin1String("macos") || platform == QLatin1String("windows");
}

DesktopAutoUpdaterState DesktopAutoUpdaterNotifier::build()
{
    const QString feedUrl = m_feedUrlOverride.isEmpty() ? configuredFeedUrl() : m_feedUrlOverride;
    PPromise<void> done;
    m_pending = done.future();
    // Not awaited: the task runs on its own while build returns the state at once.
    initialize(feedUrl, done);
    return DesktopAutoUpdaterState{feedUrl};
}

QCoro::Task<void> DesktopAutoUpdaterNotifier::initialize(QString feedUrl, PPromise<void> done)
{
    // Held until the coroutine ends, keeping the notifier alive across the awaits below.
    const auto hold = keepAlive();
    const Ref ref = this->ref();
    ParlivoLoggerPtr logger;
    std::exception_ptr failure;
    try {
        // The logger is read inside the try block so that a failing read is caught as well. The
        // failure path logs only when the logger was obtained.
        logger = ref.read(loggerProvider);
        const AutoUpdaterClient client = ref.read(autoUpdaterClientProvider);
        co_await client.setFeedURL(feedUrl);
        co_await client.setScheduledCheckInterval();
        m_initialized = true;
        logger->i(QStringLiteral("Desktop auto-updater initialized: ") + feedUrl);
    } catch (...) {
        // The exception is stored and handled after the try block, so a single tryComplete below
        // serves both outcomes.
        failure = std::current_exception();
    }
    if (failure) {
        m_initialized = false;
        if (logger)
            logger->w(QStringLiteral("Desktop auto-updater init failed: ") + PErrors::text(failure));
    }
    // Completed on success and on failure alike, so a waiting checkForUpdates always resumes.
    done.tryComplete();
}

QCoro::Task<void> DesktopAutoUpdaterNotifier::checkForUpdates()
{
    const auto hold = keepAlive();
    const Ref ref = this->ref();
    // Copied before awaiting, so a later build that replaces m_pending does not change what this
    // call waits for.
    const PSharedFuture<void> pending = m_pending;
    // Before build the future is invalid and there is nothing to wait for. m_initialized is still
    // false then, so the call returns below.
    if (pending.isValid())
        co_await pending; // never fails
    if (!m_initialized)
        co_return;
    ParlivoLoggerPtr logger;
    try {
        logger = ref.read(loggerProvider);
        const AutoUpdaterClient client = ref.read(autoUpdaterClientProvider);
        // A failing check is logged and swallowed. A failure while reading the logger itself goes
        // unlogged.
        co_await client.checkForUpdates();
    } catch (...) {
        if (logger)
            logger->w(QStringLiteral("Desktop auto-updater check failed: ") + PErrors::text(std::current_exception()));
    }
}
