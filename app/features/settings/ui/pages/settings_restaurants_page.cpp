/*
 * Builds the restaurants details page by giving its base a lambda that translates the restaurant
 * strings' section title, and a list holding only the restaurants section.
 */
#include "app/features/settings/ui/pages/settings_restaurants_page.h"

#include "app/features/restaurant/ui/locale/restaurant_strings.h"

SettingsRestaurantsPage::SettingsRestaurantsPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PSettingsDetailsPage(
          container, navigation,
          [](const QWidget *context) { return PRestaurantStrings::tr(PRestaurantStrings::restaurantsSectionTitle, context); },
          {PSettingsSection::restaurants}, parent)
{
    setObjectName(QStringLiteral("settingsRestaurantsPage"));
}
