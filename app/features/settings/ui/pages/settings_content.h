#pragma once

#include "app/features/restaurant/domain/restaurant_model.h"
#include "app/data/user_settings.h"
#include "app/features/settings/ui/pages/settings_section.h"
#include "app/ui/design/theme_mode.h"
#include "platform/state/async_value.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class PNavigation;
class PSettingsAccountActionsCard;
class PSettingsAppearanceCard;
class PSettingsCurrentAccountCard;
class PSettingsLanguageCard;
class PSettingsNotificationsSection;
class PSettingsRestaurantsSection;
class ProviderContainer;
class QProgressBar;

// The body of a settings detail page: one column with, in this order and each only when its
// section is asked for, the current-account card, the restaurants section, the notifications
// section, the language and appearance cards and the account actions card, each followed by 16
// pixels (the account actions card by nothing). While a settings write is pending a linear progress
// bar ("settingsMutationProgress") with 12 pixels below it heads the column. The debug section adds
// nothing. Each section performs its own actions; this column hands them the page's state.
class PSettingsContent : public QWidget
{
    Q_OBJECT

public:
    // What the sections show, gathered by the detail page.
    struct State
    {
        // The signed-in user's e-mail address, trimmed; absent without a user or address.
        std::optional<QString> email;
        std::optional<QString> displayName;
        AsyncValue<QList<RestaurantModel>> restaurants;
        std::optional<QString> selectedRestaurantId;
        AsyncValue<UserSettings> settings;
        bool mutationPending = false;
        ThemeMode themeMode = ThemeMode::System;
    };

    static constexpr int sectionGap = 16;
    static constexpr int progressGap = 12;

    PSettingsContent(ProviderContainer &container, PNavigation &navigation, PSettingsSections sections,
                     QWidget *parent = nullptr);

    void setState(const State &state);

    const PSettingsSections &sections() const { return m_sections; }
    QProgressBar *mutationProgress() const { return m_progress; }
    PSettingsCurrentAccountCard *currentAccountCard() const { return m_currentAccount; }
    PSettingsRestaurantsSection *restaurantsSection() const { return m_restaurants; }
    PSettingsNotificationsSection *notificationsSection() const { return m_notifications; }
    PSettingsLanguageCard *languageCard() const { return m_language; }
    PSettingsAppearanceCard *appearanceCard() const { return m_appearance; }
    PSettingsAccountActionsCard *accountActionsCard() const { return m_accountActions; }

private:
    PSettingsSections m_sections;
    QWidget *m_progressBlock = nullptr;
    QProgressBar *m_progress = nullptr;
    PSettingsCurrentAccountCard *m_currentAccount = nullptr;
    PSettingsRestaurantsSection *m_restaurants = nullptr;
    PSettingsNotificationsSection *m_notifications = nullptr;
    PSettingsLanguageCard *m_language = nullptr;
    PSettingsAppearanceCard *m_appearance = nullptr;
    PSettingsAccountActionsCard *m_accountActions = nullptr;
};
