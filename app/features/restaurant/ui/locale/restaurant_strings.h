#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the restaurant area: the restaurant switcher, the add-restaurant flow and the
// restaurants section of the settings.
class PRestaurantStrings : public PTranslatableMixin<PRestaurantStrings>
{
public:
    enum class Key {
        addRestaurant,
        addRestaurantFailed,
        addRestaurantNameEmpty,
        addRestaurantNameLabel,
        addRestaurantTitle,
        deleteConfirmButton,
        deleteFailed,
        deleteRestaurant,
        deleteRestaurantConfirmBody,
        deleteRestaurantConfirmTitle,
        restaurantName,
        restaurantsSectionSubtitle,
        restaurantsSectionTitle,
        switcherLabel,
    };
    using enum Key;

    static constexpr QStringView tableName = u"PRestaurantStrings";
    static const QList<PStringTableRow> &rows();
};
