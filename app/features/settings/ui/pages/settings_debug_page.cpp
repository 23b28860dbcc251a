/*
 * Builds the debug settings page as a details page that shows only the debug section, with its
 * title looked up in the page's language each time the page renders.
 */
#include "app/features/settings/ui/pages/settings_debug_page.h"

#include "app/features/settings/ui/locale/settings_strings.h"

SettingsDebugPage::SettingsDebugPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PSettingsDetailsPage(
          container, navigation,
          [](const QWidget *context) { return PSettingsStrings::tr(PSettingsStrings::debugSectionTitle, context); },
          {PSettingsSection::debug}, parent)
{
    setObjectName(QStringLiteral("settingsDebugPage"));
}
