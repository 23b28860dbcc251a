#pragma once

#include "app/features/settings/domain/settings_notification_update.h"
#include "app/data/user_settings.h"
#include "app/features/settings/ui/sections/settings_section_card.h"
#include "app/ui/widgets/screen.h"
#include "platform/state/async_value.h"

#include <QCoro/QCoroTask>

#include <optional>

class PSettingsAsyncContent;
class PSettingsToggleTile;
class PSettingsValueRow;

// The e-mail preferences of the settings row: the newsletter, the weekly summary with its weekday
// and time, and the critical-feedback alerts with their rating threshold. Every change goes through
// the settings notifier; while a settings write is pending the switches are disabled and the two
// rows do not react (the control that holds the keyboard focus keeps it, see
// PSettingsPendingFocus). The section shows the values it is given and nothing else.
//
// objectNames: the switches "newsletterSwitch", "weeklySummarySwitch", "criticalAlertsSwitch";
// the rows "weeklySummaryScheduleRow" and "criticalThresholdRow".
class PSettingsNotificationsSection : public PScreenOf<PSettingsSectionCard>
{
    Q_OBJECT

public:
    explicit PSettingsNotificationsSection(ProviderContainer &container, QWidget *parent = nullptr);

    void setState(const AsyncValue<UserSettings> &settings, bool mutationPending);

    void render() override;

private:
    // Brings the switches and rows up to the settings row (which must have a value).
    void renderContent();

    // Writes exactly the given fields; a failure shows the error toast.
    QCoro::Task<void> updateNotifications(PSettingsNotificationUpdate update);
    QCoro::Task<void> showWeeklySummaryScheduleDialog(UserSettings settings);
    QCoro::Task<void> showCriticalThresholdDialog(int currentThreshold);

    AsyncValue<UserSettings> m_settings;
    bool m_mutationPending = false;

    PSettingsAsyncContent *m_body = nullptr;
    PSettingsToggleTile *m_newsletter = nullptr;
    PSettingsToggleTile *m_weeklySummary = nullptr;
    PSettingsValueRow *m_schedule = nullptr;
    PSettingsToggleTile *m_criticalAlerts = nullptr;
    PSettingsValueRow *m_threshold = nullptr;
};
