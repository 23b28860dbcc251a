/*
 * Builds the notifications details page by passing its base a lambda that translates the
 * notifications title against a given widget, plus a section list holding only the notifications
 * section.
 */
#include "app/features/settings/ui/pages/settings_notifications_page.h"

#include "app/features/settings/ui/locale/settings_strings.h"

SettingsNotificationsPage::SettingsNotificationsPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PSettingsDetailsPage(
          container, navigation,
          [](const QWidget *context) { return PSettingsStrings::tr(PSettingsStrings::notifications, context); },
          {PSettingsSection::notifications}, parent)
{
    setObjectName(QStringLiteral("settingsNotificationsPage"));
}
