#pragma once

#include "app/features/app/ui/shell_tab.h"
#include "app/ui/widgets/screen.h"

#include <QList>

#include <functional>

class QLabel;
class PSidebarDestination;

// The shell's navigation on wide windows: a 260-pixel panel with the application's name, the five
// sections and, at the bottom, the restaurant switcher (or a placeholder card while there is no
// loaded restaurant). Object names: "desktopSidebar", "sidebarAppName", "sidebarDestination<i>",
// "sidebarRestaurantSwitcher", "sidebarRestaurantPlaceholder".
class PDesktopSidebar : public PScreen
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 260;

    PDesktopSidebar(ProviderContainer &container, const QList<PShellTab> &tabs, std::function<void(int)> onSelect,
                    QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    PSidebarDestination *destination(int index) const { return m_destinations.value(index); }
    bool isShowingRestaurantSwitcher() const;

    void render() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(int)> m_onSelect;
    QList<PSidebarDestination *> m_destinations;
    int m_selected = -1;
    QWidget *m_switcherHost;
    QWidget *m_placeholder;
    QLabel *m_placeholderTitle;
    QLabel *m_placeholderCaption;
};
