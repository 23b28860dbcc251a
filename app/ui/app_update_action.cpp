/*
 * Chooses the update action by platform name in a fixed order: "web" first, then the desktop
 * platforms, and the download page for any other name.
 */
#include "app/ui/app_update_action.h"

#include "app/providers/app_update_providers.h"
#include "app/ui/locale/localization.h"
#include "app/utils/web_links.h"

#include <QUrl>
#include <QWidget>

QCoro::Task<void> performAppUpdateAction(const QWidget *context, ProviderContainer &container, QString platform)
{
    if (platform == QLatin1String("web")) {
        container.read(pageReloadProvider)();
        co_return;
    }
    if (DesktopAutoUpdaterNotifier::isSupportedPlatform(platform)) {
        const DesktopUpdateChecker check = container.read(desktopUpdateCheckerProvider);
        co_await check();
        co_return;
    }
    // The locale and the launcher are read before the store URL is awaited, so the context widget
    // is not touched after the coroutine suspends.
    const PLocale locale = PLocalization::of(context).locale();
    const ExternalUrlLauncher launch = container.read(externalUrlLauncherProvider);
    const QString storeUrl = co_await getStoreURL(locale);
    // An empty store URL ends the action with nothing opened.
    if (storeUrl.isEmpty())
        co_return;
    co_await launch(QUrl(storeUrl));
}
