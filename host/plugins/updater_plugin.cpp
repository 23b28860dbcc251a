/*
 * Fits PAppcastUpdater to the PUpdaterPlugin interface. The constructors build the updater from a
 * description of the running application and attach a presenter to it. Each plug-in call then
 * forwards to that updater. currentApp builds the description from the Qt application's name and
 * version string, plus a system name chosen at compile time.
 */
#include "host/plugins/updater_plugin.h"

#include "platform/updater/update_dialog_presenter.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <chrono>

PHostUpdaterPlugin::PHostUpdaterPlugin(QObject *parent)
    : PHostUpdaterPlugin(currentApp(), {}, parent)
{
}

PHostUpdaterPlugin::PHostUpdaterPlugin(PAppcastUpdater::RunningApp running,
                                       std::shared_ptr<PUpdatePresenter> presenter, QObject *parent)
    : PUpdaterPlugin(parent)
    , m_updater(running)
{
    // When no presenter is passed, a PUpdateDialogPresenter built from the running application's
    // name is used.
    if (!presenter)
        presenter = std::make_shared<PUpdateDialogPresenter>(running.name);
    m_updater.setPresenter(std::move(presenter));
}

PHostUpdaterPlugin::~PHostUpdaterPlugin() = default;

PAppcastUpdater::RunningApp PHostUpdaterPlugin::currentApp()
{
    // "1.4.0+42": version and build number.
    const QString full = QCoreApplication::applicationVersion();
    // Splits at the first '+'. "1.4.0+42" gives version "1.4.0" and build "42". "1.4.0" with no
    // '+' gives the whole string as version and an empty build number.
    const qsizetype plus = full.indexOf(QLatin1Char('+'));
    PAppcastUpdater::RunningApp app;
    app.name = QCoreApplication::applicationName();
    app.version = plus < 0 ? full : full.left(plus);
    app.buildNumber = plus < 0 ? QString() : full.mid(plus + 1);
#if defined(Q_OS_MACOS)
    // Only the macOS branch fills systemVersion; on the other systems it keeps its default value.
    app.systemVersion = QSysInfo::productVersion();
    app.operatingSystem = QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    app.operatingSystem = QStringLiteral("windows");
#else
    // A download made for another system is never offered here.
    app.operatingSystem = QStringLiteral("linux");
#endif
    return app;
}

void PHostUpdaterPlugin::setFeedUrl(const QUrl &url)
{
    m_updater.setFeedUrl(url);
}

void PHostUpdaterPlugin::setScheduledCheckInterval(int seconds)
{
    // The plain seconds count is wrapped in std::chrono::seconds for the updater.
    m_updater.setScheduledCheckInterval(std::chrono::seconds(seconds));
}

QCoro::Task<void> PHostUpdaterPlugin::checkForUpdates(bool interactive)
{
    const PUpdateCheckResult result = co_await m_updater.checkForUpdates(interactive);
    // Only a Failed outcome that carries an exception ends the task with that exception. Any other
    // outcome, and a Failed one with no stored exception, finishes normally.
    if (result.outcome == PUpdateCheckResult::Outcome::Failed && result.failure)
        std::rethrow_exception(result.failure);
}

void PHostUpdaterPlugin::setFeedFetcher(FeedFetcher fetcher)
{
    m_updater.setFeedFetcher(std::move(fetcher));
}
