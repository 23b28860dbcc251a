/*
 * Wires update availability and the update actions into the container.
 * appUpdateAvailabilityProvider combines four inputs into one value: the fixed platform name, the
 * package information, the version repository's latest release and the debug simulation flag. The
 * action providers wrap the desktop auto-updater notifier, the URL launcher and an empty reload as
 * plain callables, which performAppUpdateAction reads by platform.
 */
#include "app/providers/app_update_providers.h"

#include "app/providers/app_repository_providers.h"
#include "app/providers/core_providers.h"
#include "app/utils/web_links.h"
#include "platform/errors/exceptions.h"

#include <limits>

namespace {
// Any text that is not a base-10 int becomes 0 rather than an error. This covers empty text, "1.2"
// and values beyond the int range.
int parseBuildNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace

const Provider<QString> appUpdatePlatformProvider{QStringLiteral("appUpdatePlatformProvider"),
                                                  [](Ref &) { return QStringLiteral("macos"); }};

const FutureProvider<PackageInfo> packageInfoProvider{
    QStringLiteral("packageInfoProvider"), [](Ref &) -> QCoro::Task<PackageInfo> {
        const auto plugin = PPluginRegistry::instance().get<PVersionInfoPlugin>();
        co_return co_await plugin->info();
    }};

const NotifierProvider<DebugSimulatedUpdateNotifier> debugSimulatedUpdateNotifierProvider{
    QStringLiteral("debugSimulatedUpdateNotifierProvider")};

const FutureProvider<AppUpdateAvailability> appUpdateAvailabilityProvider{
    QStringLiteral("appUpdateAvailabilityProvider"), [](Ref &ref) -> QCoro::Task<AppUpdateAvailability> {
        const QString platform = ref.watch(appUpdatePlatformProvider);
        // Every dependency is watched before the first co_await. The package-info task is taken
        // here but awaited only after the other watches.
        QCoro::Task<PackageInfo> packageInfo = ref.watchFuture(packageInfoProvider);
        const std::shared_ptr<PAppVersionRepository> repository = ref.watch(appVersionRepositoryProvider);
        const bool simulate = ref.watch(debugSimulatedUpdateNotifierProvider);
        const ParlivoLoggerPtr logger = ref.watch(loggerProvider);

        const PackageInfo info = co_await std::move(packageInfo);
        const int runningBuild = parseBuildNumber(info.buildNumber);
        const QString runningVersion = info.version;

        std::optional<AppVersionInfo> latest;
        try {
            // An exception of any type from the lookup is logged and leaves latest empty, so
            // availability still resolves with no known release.
            latest = co_await repository->getLatestVersionFor(platform);
        } catch (...) {
            logger->w(QStringLiteral("Latest app version lookup failed: ") + PErrors::text(std::current_exception()));
            latest.reset();
        }

        // With simulation on, a release is made up unless the real latest is already newer. For
        // example, running 2.3.0 build 41 yields latest 2.3.0 build 42.
        if (simulate && (!latest || !latest->isNewerThan(runningBuild, runningVersion))) {
            // Avoids int overflow. At the maximum int the build number is reused, so the made-up
            // release is not ahead by build.
            const int next = runningBuild < std::numeric_limits<int>::max() ? runningBuild + 1 : runningBuild;
            latest = AppVersionInfo(runningVersion, next);
        }
        co_return AppUpdateAvailability(platform, runningVersion, runningBuild, latest);
    }};

const Provider<AutoUpdaterClient> autoUpdaterClientProvider{
    QStringLiteral("autoUpdaterClientProvider"),
    [](Ref &ref) { return AutoUpdaterClient(ref.watch(boundedHttpClientProvider)); }};

const NotifierProvider<DesktopAutoUpdaterNotifier> desktopAutoUpdaterProvider{QStringLiteral("desktopAutoUpdaterProvider")};

const Provider<ExternalUrlLauncher> externalUrlLauncherProvider{
    QStringLiteral("externalUrlLauncherProvider"), [](Ref &) { return ExternalUrlLauncher(&launchExternalURL); }};

const Provider<DesktopUpdateChecker> desktopUpdateCheckerProvider{
    QStringLiteral("desktopUpdateCheckerProvider"), [](Ref &ref) {
        // The notifier is looked up each time the checker is called, not when this provider is
        // built.
        return DesktopUpdateChecker([ref]() { return ref.notifier(desktopAutoUpdaterProvider).checkForUpdates(); });
    }};

const Provider<PageReload> pageReloadProvider{QStringLiteral("pageReloadProvider"),
                                              [](Ref &) { return PageReload([] {}); }};
