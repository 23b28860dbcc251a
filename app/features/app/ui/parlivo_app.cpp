#include "app/features/app/ui/parlivo_app.h"

#include "app/features/app/domain/app_link_providers.h"
#include "app/providers/app_update_providers.h"
#include "app/features/app/ui/router.h"
#include "app/features/app/ui/router_provider.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/widgets/keyboard_dismiss_scope.h"
#include "app/ui/widgets/text_field_focus.h"
#include "platform/router/declarative_router.h"
#include "platform/widgets/reading_order.h"

#include <QApplication>
#include <QShowEvent>

#include <QVBoxLayout>

ParlivoApp::ParlivoApp(ProviderContainer &container, QWidget *parent)
    : PScreen(container, parent)
{
    setObjectName(QStringLiteral("parlivoApp"));
    container.read(loggerProvider)->d(QStringLiteral("ParlivoApp.build"));
    // Reading it once starts the desktop auto-updater with the application.
    container.read(desktopAutoUpdaterProvider);
    // A screen reader hears each text field Tab brings the keyboard to, the first time too.
    PTextFieldFocus::install(QCoreApplication::instance());

    render();

    // One router for the life of the container; its view shows the pages, every one of them inside
    // the keyboard-dismiss scope.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PKeyboardDismissScope(m_router->router().view(), this));
}

void ParlivoApp::render()
{
    ProviderWatcher &watcher = this->watcher();
    // Watching it keeps the deep-link notifier alive with the root; it starts listening at once.
    watcher.watch(appLinkProvider);
    const std::shared_ptr<PDesign> design = watcher.watch(designProvider);
    const PLocale locale = watcher.watch(localeNotifierProvider);
    const ThemeMode mode = watcher.watch(themeModeNotifierProvider);
    m_router = watcher.watch(routerProvider);

    const bool dark = mode == ThemeMode::Dark || (mode == ThemeMode::System && PDesign::systemPrefersDark());
    if (m_appliedDark != dark) {
        design->apply(dark);
        m_appliedDark = dark;
    }
    const QString tag = PLocalization::localeTag(locale);
    if (tag != m_appliedLocaleTag) {
        PLocalizationScope::setLocale(locale);
        m_appliedLocaleTag = tag;
    }
}

void ParlivoApp::showEvent(QShowEvent *event)
{
    PScreen::showEvent(event);
    // The window opens with the keyboard where reading its first page starts.
    if (!event->spontaneous() && !window()->focusWidget())
        PReadingOrder::landFocus(m_router->router().currentPage());
}

bool ParlivoApp::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab from anywhere in the application come here: they follow the order the
    // screen reads in, which the widgets, made and remade as the state changes, do not keep.
    if (QWidget *target = PReadingOrder::nextStop(this, QApplication::focusWidget(), next)) {
        PReadingOrder::focus(target, next);
        return true;
    }
    return PScreen::focusNextPrevChild(next);
}
