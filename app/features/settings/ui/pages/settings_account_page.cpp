/*
 * Sets up the shared settings detail page to show only the account section, with its title looked
 * up in the current language.
 */
#include "app/features/settings/ui/pages/settings_account_page.h"

#include "app/features/settings/ui/locale/settings_strings.h"

SettingsAccountPage::SettingsAccountPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PSettingsDetailsPage(
          container, navigation,
          [](const QWidget *context) { return PSettingsStrings::tr(PSettingsStrings::account, context); },
          {PSettingsSection::account}, parent)
{
    setObjectName(QStringLiteral("settingsAccountPage"));
}
