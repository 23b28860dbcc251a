#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"
#include "app/ui/widgets/screen.h"
#include "platform/state/async_value.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class PRestaurantListTile;
class PSettingsSectionCard;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The restaurants section of the settings: a section card "Restaurants" that follows the
// restaurant list. While it loads, a progress indicator (16 pixels of padding around it); when it
// failed, one line with the error's user text; an empty list shows "No restaurant" alone;
// otherwise one tile per restaurant (10 pixels apart) and, 4 pixels below, the full-width
// "Add restaurant" button.
//
// Its actions: a tap on a tile selects the restaurant; the pencil asks for a new name and writes
// it (nothing when it did not change); the bin (shown with at least two restaurants) asks for
// confirmation, deletes the restaurant and, when it was the selected one, selects the first
// remaining one; the add button runs the add-restaurant flow. Failures show an error toast.
//
// Object names: "settingsRestaurantsSection", "settingsRestaurantsCard", "settingsRestaurantsProgress",
// "settingsRestaurantsError", "settingsNoRestaurant", "settingsAddRestaurantButton"; the tiles
// "settingsRestaurantTile"; the confirmation's button "settingsDeleteRestaurantConfirm".
class PSettingsRestaurantsSection : public PScreen
{
    Q_OBJECT

public:
    PSettingsRestaurantsSection(ProviderContainer &container, QWidget *parent = nullptr);
    ~PSettingsRestaurantsSection() override;

    void setState(const AsyncValue<QList<RestaurantModel>> &restaurants, std::optional<QString> selectedId);

    PSettingsSectionCard *card() const { return m_card; }
    QList<PRestaurantListTile *> tiles() const { return m_tiles; }
    QPushButton *addButton() const { return m_add; }

    // The section's actions, as the tiles and the add button run them.
    void selectRestaurant(const RestaurantModel &restaurant);
    QCoro::Task<void> renameRestaurant(RestaurantModel restaurant);
    QCoro::Task<void> deleteRestaurant(RestaurantModel restaurant);
    void addRestaurant();

    void render() override;

private:
    void rebuildTiles();

    AsyncValue<QList<RestaurantModel>> m_restaurants;
    std::optional<QString> m_selectedId;
    // What the tiles show now.
    std::optional<QList<RestaurantModel>> m_shownList;
    std::optional<QString> m_shownSelectedId;

    PSettingsSectionCard *m_card = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_tilesLayout = nullptr;
    QList<PRestaurantListTile *> m_tiles;
    QPushButton *m_add = nullptr;
};
