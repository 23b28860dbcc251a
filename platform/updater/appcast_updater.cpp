/*
 * Runs update checks. A repeating timer, armed only while an interval and a feed URL are both set,
 * starts a check unless one is already running. checkForUpdates() copies its inputs, awaits the
 * fetcher, parses the feed, picks the newest fitting release, and hands the result to the
 * presenter and to the checkFinished signal. m_checksInFlight counts both requested and timed
 * checks. newestUpdate() and isNewer() are static and hold the version rules.
 */
#include "platform/updater/appcast_updater.h"

#include "platform/errors/exceptions.h"
#include "platform/updater/appcast_parser.h"
#include "platform/updater/update_presenter.h"
#include "platform/updater/version_comparator.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcUpdater, "parlivo.updater")

namespace {
bool meetsMinimumSystem(const PAppcastItem &item, const QString &systemVersion)
{
    // A release is not blocked when either the requirement or the system version is absent.
    if (item.minimumSystemVersion.isEmpty() || systemVersion.isEmpty())
        return true;
    // A requirement that cannot be compared is not taken as met.
    const auto order = PVersionComparator::compare(systemVersion, item.minimumSystemVersion);
    return order && *order >= 0;
}
} // namespace

PAppcastUpdater::PAppcastUpdater(RunningApp running, QObject *parent)
    : QObject(parent)
    , m_running(std::move(running))
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &PAppcastUpdater::runScheduledCheck);
}

PAppcastUpdater::~PAppcastUpdater() = default;

void PAppcastUpdater::setFeedFetcher(FeedFetcher fetcher)
{
    m_fetcher = std::move(fetcher);
}

void PAppcastUpdater::setPresenter(std::shared_ptr<PUpdatePresenter> presenter)
{
    m_presenter = std::move(presenter);
}

void PAppcastUpdater::setFeedUrl(const QUrl &url)
{
    if (!PAppcastItem::isOpenableUrl(url))
        throw PArgumentError(QStringLiteral("Must be an http or https address."), QStringLiteral("url"),
                             url.toString());
    // Assigned only after the check passes, so a refused URL leaves the old one and its schedule
    // in place.
    m_feedUrl = url;
    updateSchedule();
}

void PAppcastUpdater::setScheduledCheckInterval(std::chrono::milliseconds interval)
{
    if (interval.count() < 0)
        throw PArgumentError(QStringLiteral("Must not be negative."), QStringLiteral("interval"),
                             QString::number(interval.count()));
    m_interval = interval;
    updateSchedule();
}

void PAppcastUpdater::updateSchedule()
{
    // QTimer::start restarts the countdown, so each change of URL or interval begins a full
    // interval anew.
    if (m_interval.count() > 0 && !m_feedUrl.isEmpty())
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

void PAppcastUpdater::runScheduledCheck()
{
    // A scheduled check never overlaps another check.
    if (m_checksInFlight > 0 || !m_fetcher)
        return;
    // The task is started but not awaited; scheduledCheck() logs any std::exception itself.
    scheduledCheck();
}

QCoro::Task<void> PAppcastUpdater::scheduledCheck()
{
    try {
        co_await checkForUpdates(false);
    } catch (const std::exception &error) {
        qCWarning(lcUpdater) << "Scheduled update check failed:" << error.what();
    }
}

QCoro::Task<PUpdateCheckResult> PAppcastUpdater::checkForUpdates(bool interactive)
{
    // These preconditions throw before the in-flight count is raised, so a refused call leaves the
    // count unchanged.
    if (m_feedUrl.isEmpty())
        throw PStateError(QStringLiteral("The update feed URL is not set"));
    if (!m_fetcher)
        throw PStateError(QStringLiteral("The update feed cannot be fetched: no fetch function is set"));

    // Copied before the first suspension, so the check goes on with the settings it started with
    // even if a setter runs meanwhile.
    const QUrl feedUrl = m_feedUrl;
    const RunningApp running = m_running;
    const FeedFetcher fetcher = m_fetcher;
    QPointer<PAppcastUpdater> self(this);
    ++m_checksInFlight;

    PUpdateCheckResult result;
    try {
        const QByteArray feed = co_await fetcher(feedUrl);
        const auto update = newestUpdate(PAppcastParser::parse(feed), running);
        result = update ? PUpdateCheckResult::updateAvailable(*update, running.version)
                        : PUpdateCheckResult::upToDate(running.version);
    } catch (const std::exception &error) {
        // Fetch, parse and selection failures all become a Failed result that carries the
        // exception and its message; anything not derived from std::exception gets a fixed
        // message.
        result = PUpdateCheckResult::failed(std::current_exception(), QString::fromUtf8(error.what()), running.version);
    } catch (...) {
        result = PUpdateCheckResult::failed(std::current_exception(), QStringLiteral("Unknown error"), running.version);
    }
    // The object may be destroyed while the fetch is pending. In that case the result is still
    // returned, but no member, presenter or signal is touched, which is why the count is lowered
    // only after this test.
    if (!self)
        co_return result;
    --m_checksInFlight;

    switch (result.outcome) {
    case PUpdateCheckResult::Outcome::UpdateAvailable:
        qCInfo(lcUpdater) << "Update available:" << result.item->displayVersion();
        break;
    case PUpdateCheckResult::Outcome::UpToDate:
        qCInfo(lcUpdater) << "No update available";
        break;
    case PUpdateCheckResult::Outcome::Failed:
        qCWarning(lcUpdater) << "Update check failed:" << result.error;
        break;
    }
    // Without a presenter, the outcome reaches callers only through the signal and the returned
    // result.
    if (m_presenter)
        m_presenter->present(result, interactive);
    Q_EMIT checkFinished(result, interactive);
    co_return result;
}

bool PAppcastUpdater::isNewer(const PAppcastItem &item, const QString &version, const QString &buildNumber)
{
    // For example, an item with short version "1.5.0" against "1.4.0" is newer at once. Against
    // "1.5.0" the order is 0, so the build versions, such as "43" against "42", decide; they also
    // decide when either text cannot be compared.
    if (!item.shortVersionString.isEmpty()) {
        const auto order = PVersionComparator::compare(item.shortVersionString, version);
        if (order && *order != 0)
            return *order > 0;
    }
    return PVersionComparator::isNewer(item.version, buildNumber);
}

std::optional<PAppcastItem> PAppcastUpdater::newestUpdate(const QList<PAppcastItem> &items, const RunningApp &running)
{
    std::optional<PAppcastItem> newest;
    for (const PAppcastItem &item : items) {
        // Items without a build version are skipped, since isNewer() can fall back to that
        // version.
        if (item.version.isEmpty() || !meetsMinimumSystem(item, running.systemVersion))
            continue;
        // An empty system name on either side matches every system.
        if (!running.operatingSystem.isEmpty() && !item.operatingSystem.isEmpty()
            && item.operatingSystem != running.operatingSystem)
            continue;
        if (!isNewer(item, running.version, running.buildNumber))
            continue;
        // Compares the candidate with the newest so far by passing the newest's short version and
        // build version in place of the running ones.
        if (!newest || isNewer(item, newest->shortVersionString, newest->version))
            newest = item;
    }
    return newest;
}
