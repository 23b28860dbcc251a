#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"

#include <QCoro/QCoroTask>

#include <optional>

class ProviderContainer;
class QWidget;

// Asks for a name in the add-restaurant dialog (opened over `context`), creates the restaurant,
// selects it (which makes it the current restaurant) and returns it. Cancelling gives none and
// does nothing else. Never fails: a failure of the creation or the selection is reported
// ("runAddRestaurantFlow failed") and, while `context` still exists, shown as an error toast with
// the fitting user text (fallback "Could not create restaurant."); the result is then none.
//
// The dialog: objectName "addRestaurantNameDialog", the field "addRestaurantNameField", the
// buttons "addRestaurantCancel" and "addRestaurantConfirm". Confirming trims the name: a blank one
// keeps the dialog open with the toast "Please enter a name.". Enter in the field confirms only a
// name that is not blank.
QCoro::Task<std::optional<RestaurantModel>> runAddRestaurantFlow(QWidget *context, ProviderContainer &container);
