#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"
#include "app/features/restaurant/ui/restaurant_switcher_sheet.h"
#include "app/ui/widgets/screen.h"

#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class PRestaurantNameLabel;
class PTapArea;


// Shows which restaurant the application works on and lets the owner pick another one or add one.
// Compact in the app bar of narrow windows (a fully rounded pill with the name), full at the
// bottom of the sidebar (the name with the caption "Restaurant" when there are several). It
// follows the restaurant list and the selected id and keeps no state of its own; without a loaded
// list, or with an empty one, it takes no space (it hides and shows itself, so a parent places it
// and leaves its visibility alone). A tap opens the sheet with the whole list.
class RestaurantSwitcher : public PScreen
{
    Q_OBJECT

public:
    static constexpr int chevronSize = 18;
    static constexpr qreal fullCornerRadius = 16;

    RestaurantSwitcher(ProviderContainer &container, bool compact, QWidget *parent = nullptr);
    ~RestaurantSwitcher() override;

    bool compact() const { return m_compact; }

    // The sheet while it is open.
    RestaurantSwitcherSheet *sheet() const { return m_sheet; }

    void render() override;

private:
    void openSheet();
    void select(const QString &id);
    void addRestaurant();

    bool m_compact;
    bool m_collapsed = false;
    QList<RestaurantModel> m_restaurants;
    QString m_shownId;
    PTapArea *m_pill = nullptr;
    PRestaurantNameLabel *m_name = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_chevron = nullptr;
    QPointer<RestaurantSwitcherSheet> m_sheet;
};
