/*
 * Puts the app information body in a settings scaffold with a back button and feeds it the update
 * availability. render() watches appUpdateAvailabilityProvider, sets the title and hands the
 * content either the loaded availability or the loading label.
 */
#include "app/features/settings/ui/pages/settings_app_info_page.h"

#include "app/providers/app_update_providers.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/pages/settings_app_info_content.h"
#include "app/features/settings/ui/pages/settings_scaffold.h"

#include <QVBoxLayout>

SettingsAppInfoPage::SettingsAppInfoPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PScreen(container, parent)
{
    setObjectName(QStringLiteral("settingsAppInfoPage"));
    m_content = new PSettingsAppInfoContent(container);
    m_scaffold = new PSettingsScaffold(container, navigation, m_content, /*showBackButton*/ true, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    render();
}

SettingsAppInfoPage::~SettingsAppInfoPage() = default;

void SettingsAppInfoPage::render()
{
    const AsyncValue<AppUpdateAvailability> availability = watcher().watch(appUpdateAvailabilityProvider);
    m_scaffold->setTitle(PSettingsStrings::tr(PSettingsStrings::appInfo, this));
    // A lookup under way and a failed one look the same: the loading label, no update offer.
    if (availability.hasValue() && !availability.hasError()) {
        m_content->setState(*availability.value(), std::nullopt);
    } else {
        m_content->setState(std::nullopt, PSettingsStrings::tr(PSettingsStrings::versionLoading, this));
    }
}
