#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"
#include "app/ui/widgets/screen.h"
#include "app/ui/widgets/tap_area.h"

#include <functional>

class QLabel;
class QToolButton;

// One restaurant in the restaurants section: a tappable tile (corner radius 16; primary-soft when
// it is the selected restaurant, card surface otherwise; padding 14 by 12) with a round avatar
// holding the name's first character upper-cased ("P" for an empty name), the name in bold, a
// rename button (pencil, tool tip "Change"; disabled without a rename action) and, when deletion is
// allowed, a delete button (bin, tool tip "Delete restaurant"). A tap elsewhere runs the select
// action.
//
// Object names: "settingsRestaurantTile" (property "restaurantId"), "settingsRestaurantAvatar",
// "settingsRestaurantName", "settingsRestaurantRename", "settingsRestaurantDelete".
class PRestaurantListTile : public PScreenOf<PTapArea>
{
    Q_OBJECT

public:
    using Action = std::function<void(const RestaurantModel &)>;

    static constexpr int radius = 16;
    static constexpr int avatarRadius = 22;

    PRestaurantListTile(RestaurantModel restaurant, bool selected, bool canDelete, Action rename, Action remove,
                        Action select, QWidget *parent = nullptr);

    const RestaurantModel &restaurant() const { return m_restaurant; }
    bool isSelectedRestaurant() const { return m_selected; }
    bool canDelete() const { return m_canDelete; }
    QToolButton *renameButton() const { return m_rename; }
    // None when deletion is not allowed.
    QToolButton *deleteButton() const { return m_delete; }
    QString avatarText() const;

    // The avatar's letter: the first character of the name upper-cased, "P" for an empty name.
    static QString avatarLetter(const QString &name);

private:
    void render() override;

    RestaurantModel m_restaurant;
    bool m_selected;
    bool m_canDelete;
    Action m_renameAction;
    Action m_deleteAction;
    Action m_selectAction;
    QLabel *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QToolButton *m_rename = nullptr;
    QToolButton *m_delete = nullptr;
};
