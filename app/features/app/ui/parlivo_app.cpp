#include "app/features/app/ui/parlivo_app.h"

#include "app/features/app/domain/app_update_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "app/ui/locale/localization_scope.h"

#include <QLabel>
#include <QVBoxLayout>

ParlivoApp::ParlivoApp(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_watcher(container, [this] { render(); })
{
    setObjectName(QStringLiteral("parlivoApp"));
    m_container.read(loggerProvider)->d(QStringLiteral("ParlivoApp.build"));
    // Reading it once starts the desktop auto-updater with the application.
    m_container.read(desktopAutoUpdaterProvider);

    // The pages arrive with the router; until then the root shows the application's name.
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Parlivo"), this);
    title->setObjectName(QStringLiteral("parlivoAppPlaceholder"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    render();
}

void ParlivoApp::render()
{
    m_watcher.beginRender();
    const std::shared_ptr<PDesign> design = m_watcher.watch(designProvider);
    const PLocale locale = m_watcher.watch(localeNotifierProvider);
    const ThemeMode mode = m_watcher.watch(themeModeNotifierProvider);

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
