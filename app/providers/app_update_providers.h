#pragma once

#include "app/data/auto_updater_client.h"
#include "app/data/app_update_availability.h"
#include "app/providers/debug_simulated_update_notifier.h"
#include "app/providers/desktop_auto_updater_notifier.h"
#include "platform/plugins/plugins.h"
#include "platform/state/state.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

// Update availability and the update actions (plain providers, kept once built).

// The running application's package information (version text and build number text).
using PackageInfo = PVersionInfoPlugin::Info;
using ExternalUrlLauncher = std::function<QCoro::Task<bool>(QUrl)>;
using DesktopUpdateChecker = std::function<QCoro::Task<void>()>;
using PageReload = std::function<void()>;

// The platform name of this build: "macos".
extern const Provider<QString> appUpdatePlatformProvider;
// From the version-info plug-in.
extern const FutureProvider<PackageInfo> packageInfoProvider;
extern const NotifierProvider<DebugSimulatedUpdateNotifier> debugSimulatedUpdateNotifierProvider;
// The running version and build against the newest public release of the platform (none when the
// lookup fails, with a warning). Fails when the package information cannot be read.
extern const FutureProvider<AppUpdateAvailability> appUpdateAvailabilityProvider;

// The application's side of the host's update framework.
extern const Provider<AutoUpdaterClient> autoUpdaterClientProvider;
// Started by the application root; lives for the process.
extern const NotifierProvider<DesktopAutoUpdaterNotifier> desktopAutoUpdaterProvider;
// launchExternalURL.
extern const Provider<ExternalUrlLauncher> externalUrlLauncherProvider;
// Runs DesktopAutoUpdaterNotifier::checkForUpdates of desktopAutoUpdaterProvider.
extern const Provider<DesktopUpdateChecker> desktopUpdateCheckerProvider;
// Reloads the page of a web build; does nothing on the desktop.
extern const Provider<PageReload> pageReloadProvider;
