/*
 * Builds the sidebar for wide windows once, in the constructor: a header with logo and name, one
 * PSidebarDestination row per tab, then a host for the restaurant switcher and a placeholder card
 * at the bottom. Each row reports its activation to onSelect with its own index, and the owner
 * marks the selection back through setSelectedIndex. render, first called from the constructor,
 * watches the restaurant provider, shows exactly one of the switcher host and the placeholder, and
 * resets the placeholder's texts and colour.
 */
#include "app/features/app/ui/desktop_sidebar.h"

#include "app/features/app/ui/sidebar_destination.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/features/restaurant/ui/restaurant_switcher.h"
#include "app/features/restaurant/ui/restaurant_switcher_sheet.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/app_logo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

PDesktopSidebar::PDesktopSidebar(ProviderContainer &container, const QList<PShellTab> &tabs,
                                 std::function<void(int)> onSelect, QWidget *parent)
    : PScreen(container, parent)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("desktopSidebar"));
    setFixedWidth(panelWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(4);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new PAppLogo(48, 12, this));
    // The application's name is the brand and stays English in every language.
    auto *name = new QLabel(PGeneralStrings::en(PGeneralStrings::appName), this);
    name->setObjectName(QStringLiteral("sidebarAppName"));
    name->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    header->addWidget(name, 1);
    column->addLayout(header);
    column->addSpacing(20);

    // i is captured by value, so each row's lambda reports its own position. m_destinations keeps
    // the order of tabs, so destination(i) and setSelectedIndex use the same indices as onSelect.
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        auto *row = new PSidebarDestination(tabs.at(i), this);
        row->setObjectName(QStringLiteral("sidebarDestination%1").arg(i));
        connect(row, &PSidebarDestination::activated, this, [this, i] {
            if (m_onSelect)
                m_onSelect(int(i));
        });
        m_destinations << row;
        column->addWidget(row);
    }
    // The stretch pushes the switcher or the placeholder down to the bottom of the panel.
    column->addStretch(1);

    m_switcherHost = new QWidget(this);
    m_switcherHost->setObjectName(QStringLiteral("sidebarRestaurantSwitcher"));
    auto *switcherLayout = new QVBoxLayout(m_switcherHost);
    switcherLayout->setContentsMargins(0, 0, 0, 0);
    // The full-size switcher is built once and kept; render only hides or shows its host.
    switcherLayout->addWidget(new RestaurantSwitcher(container, /*compact*/ false, m_switcherHost));
    column->addWidget(m_switcherHost);

    m_placeholder = new QFrame(this);
    m_placeholder->setObjectName(QStringLiteral("sidebarRestaurantPlaceholder"));
    auto *placeholderLayout = new QVBoxLayout(m_placeholder);
    placeholderLayout->setContentsMargins(16, 14, 16, 14);
    placeholderLayout->setSpacing(2);
    m_placeholderTitle = new QLabel(m_placeholder);
    m_placeholderTitle->setTextFormat(Qt::PlainText);
    // An ignored horizontal size hint keeps a long title from widening the fixed 260-pixel panel.
    m_placeholderTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PTypography::setStyle(m_placeholderTitle, PTextTheme::Style::TitleSmall);
    PTypography::setWeight(m_placeholderTitle, 700);
    m_placeholderCaption = new QLabel(m_placeholder);
    m_placeholderCaption->setTextFormat(Qt::PlainText);
    m_placeholderCaption->setWordWrap(true);
    PTypography::setStyle(m_placeholderCaption, PTextTheme::Style::BodySmall);
    PTypography::setColor(m_placeholderCaption, PTypography::TextColor::Secondary);
    placeholderLayout->addWidget(m_placeholderTitle);
    placeholderLayout->addWidget(m_placeholderCaption);
    column->addWidget(m_placeholder);

    // The placeholder card takes its colour from the theme.
    followTheme();
    // Without this call, both the switcher host and the placeholder would stay visible and the
    // labels would stay empty until the first render.
    render();
}

void PDesktopSidebar::setSelectedIndex(int index)
{
    // The index is stored as given. An index of -1, or any index outside the rows, leaves every
    // row unselected.
    m_selected = index;
    for (qsizetype i = 0; i < m_destinations.size(); ++i)
        m_destinations.at(i)->setSelected(i == index);
}

bool PDesktopSidebar::isShowingRestaurantSwitcher() const
{
    // isHidden reflects render's own choice, even while the sidebar itself is not on screen (where
    // isVisible would be false).
    return !m_switcherHost->isHidden();
}

void PDesktopSidebar::render()
{
    const AsyncValue<std::optional<RestaurantModel>> restaurant = watcher().watch(restaurantNotifierProvider);
    // A reload keeps the switcher on screen: it shows while any loaded restaurant is at hand.
    const bool loaded = restaurant.hasValue() && restaurant.value()->has_value();
    // Exactly one of the two shows. Without a value, or with a value that holds no restaurant, the
    // placeholder takes the place.
    m_switcherHost->setVisible(loaded);
    m_placeholder->setVisible(!loaded);

    // The texts are set again on every render, so they follow the current language.
    m_placeholderTitle->setText(PGeneralStrings::tr(PGeneralStrings::yourRestaurantPlaceholder, this));
    m_placeholderCaption->setText(PGeneralStrings::tr(PGeneralStrings::ownerDashboardSidebar, this));
    // The ID selector keeps the background and radius on the card and off its labels; HexArgb
    // keeps the colour's alpha.
    m_placeholder->setStyleSheet(QStringLiteral("QFrame#sidebarRestaurantPlaceholder { background-color: %1; border-radius: 16px; }")
                                     .arg(PColors::cardSurface(this).name(QColor::HexArgb)));
}

void PDesktopSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PColors::panelSurface(this));
    // The one-pixel line at the right edge divides the panel from the content.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), PColors::border(this));
}
