/*
 * Builds the column of settings sections chosen by the sections set, then passes the state out to
 * them. The constructor creates only the widgets whose section is in the set, so the other
 * pointers stay null, and their order in the column is the order they are created in. setState()
 * shows the progress bar while a write is pending and gives each created widget its part of the
 * state, skipping the null ones.
 */
#include "app/features/settings/ui/pages/settings_content.h"

#include "app/features/settings/ui/pages/settings_restaurants_section.h"
#include "app/features/settings/ui/sections/settings_account_actions_card.h"
#include "app/features/settings/ui/sections/settings_appearance_card.h"
#include "app/features/settings/ui/sections/settings_current_account_card.h"
#include "app/features/settings/ui/sections/settings_language_card.h"
#include "app/features/settings/ui/sections/settings_notifications_section.h"

#include <QProgressBar>
#include <QVBoxLayout>

PSettingsContent::PSettingsContent(ProviderContainer &container, PNavigation &navigation, PSettingsSections sections,
                                   QWidget *parent)
    : QWidget(parent)
    , m_sections(std::move(sections))
{
    setObjectName(QStringLiteral("settingsContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Every section added through this helper is followed by the 16 pixel gap.
    const auto followedByGap = [column](QWidget *widget) {
        column->addWidget(widget);
        column->addSpacing(sectionGap);
    };

    m_progressBlock = new QWidget(this);
    auto *progressLayout = new QVBoxLayout(m_progressBlock);
    // The 12 pixel bottom margin is what leaves the gap under the progress bar.
    progressLayout->setContentsMargins(0, 0, 0, progressGap);
    m_progress = new QProgressBar(m_progressBlock);
    m_progress->setObjectName(QStringLiteral("settingsMutationProgress"));
    // A range of 0 to 0 makes the bar an indefinite busy indicator instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    progressLayout->addWidget(m_progress);
    // Hidden until setState() reports a pending write; while hidden, the layout gives it no space.
    m_progressBlock->hide();
    column->addWidget(m_progressBlock);

    const auto has = [this](PSettingsSection section) { return m_sections.contains(section); };
    if (has(PSettingsSection::account)) {
        m_currentAccount = new PSettingsCurrentAccountCard(this);
        followedByGap(m_currentAccount);
    }
    if (has(PSettingsSection::restaurants)) {
        m_restaurants = new PSettingsRestaurantsSection(container, this);
        followedByGap(m_restaurants);
    }
    if (has(PSettingsSection::notifications)) {
        m_notifications = new PSettingsNotificationsSection(container, this);
        followedByGap(m_notifications);
    }
    // The preferences section adds two cards: language first, then appearance.
    if (has(PSettingsSection::preferences)) {
        m_language = new PSettingsLanguageCard(container, this);
        followedByGap(m_language);
        m_appearance = new PSettingsAppearanceCard(container, this);
        followedByGap(m_appearance);
    }
    // The account section also adds the actions card as the last item, with no gap after it.
    if (has(PSettingsSection::account)) {
        m_accountActions = new PSettingsAccountActionsCard(container, navigation, this);
        column->addWidget(m_accountActions);
    }
    // The debug section shows nothing.
}

// Any widget left null for a section that was not asked for is skipped, so a page may pass the
// full state whatever sections it shows.
void PSettingsContent::setState(const State &state)
{
    m_progressBlock->setVisible(state.mutationPending);
    if (m_currentAccount)
        m_currentAccount->setState(state.email, state.displayName);
    if (m_restaurants)
        m_restaurants->setState(state.restaurants, state.selectedRestaurantId);
    if (m_notifications)
        m_notifications->setState(state.settings, state.mutationPending);
    if (m_language)
        m_language->setState(state.settings, state.mutationPending);
    if (m_appearance)
        m_appearance->setState(state.themeMode);
    if (m_accountActions)
        m_accountActions->setState(state.email);
}
