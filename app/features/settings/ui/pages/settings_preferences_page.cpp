/*
 * Builds the preferences details page by giving its base a lambda that translates the preferences
 * title against a given widget, and a list holding only the preferences section.
 */
#include "app/features/settings/ui/pages/settings_preferences_page.h"

#include "app/features/settings/ui/locale/settings_strings.h"

SettingsPreferencesPage::SettingsPreferencesPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PSettingsDetailsPage(
          container, navigation,
          [](const QWidget *context) { return PSettingsStrings::tr(PSettingsStrings::preferencesTitle, context); },
          {PSettingsSection::preferences}, parent)
{
    setObjectName(QStringLiteral("settingsPreferencesPage"));
}
