/*
 * Shows the e-mail notification settings as three switches and two value rows, and turns each
 * change into a write through the settings notifier. setState() stores the settings row and the
 * pending flag and calls render(). renderContent() copies the row's values into the controls. It
 * gives each switch a change action that builds a PSettingsNotificationUpdate holding only that
 * switch's field, or an empty action while a write is pending. The two rows open dialogs as
 * detached coroutines. These return early on cancel or an unchanged value, and otherwise write
 * through updateNotifications() or the notifier's threshold update.
 */
#include "app/features/settings/ui/sections/settings_notifications_section.h"

#include "app/features/settings/domain/settings_providers.h"
#include "app/utils/weekly_summary_schedule.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/sections/critical_threshold_dialog.h"
#include "app/features/settings/ui/sections/settings_async_content.h"
#include "app/features/settings/ui/sections/settings_pending_focus.h"
#include "app/features/settings/ui/sections/settings_toggle_tile.h"
#include "app/features/settings/ui/sections/settings_value_row.h"
#include "app/features/settings/ui/sections/weekday_label.h"
#include "app/features/settings/ui/sections/weekly_summary_schedule_dialog.h"
#include "app/ui/locale/localization.h"
#include "app/ui/owner_action.h"
#include "platform/async/async.h"
#include "platform/state/state.h"

#include <QPointer>
#include <QVBoxLayout>

PSettingsNotificationsSection::PSettingsNotificationsSection(ProviderContainer &container, QWidget *parent)
    : PScreenOf<PSettingsSectionCard>(container, parent)
{
    setObjectName(QStringLiteral("settingsNotificationsSection"));

    m_body = new PSettingsAsyncContent;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // setKey() names the switch inside each tile, so the switches, not the tiles, carry these
    // objectNames.
    m_newsletter = new PSettingsToggleTile(content);
    m_newsletter->setKey(QStringLiteral("newsletterSwitch"));
    m_weeklySummary = new PSettingsToggleTile(content);
    m_weeklySummary->setKey(QStringLiteral("weeklySummarySwitch"));
    m_schedule = new PSettingsValueRow(content);
    m_schedule->setObjectName(QStringLiteral("weeklySummaryScheduleRow"));
    m_schedule->setTitleBold(true);
    m_criticalAlerts = new PSettingsToggleTile(content);
    m_criticalAlerts->setKey(QStringLiteral("criticalAlertsSwitch"));
    m_threshold = new PSettingsValueRow(content);
    m_threshold->setObjectName(QStringLiteral("criticalThresholdRow"));
    // Column order is screen order: the schedule row sits under its switch, the threshold row
    // under the alerts switch.
    for (QWidget *child : std::initializer_list<QWidget *>{m_newsletter, m_weeklySummary, m_schedule,
                                                           m_criticalAlerts, m_threshold})
        column->addWidget(child);
    m_body->setContent(content);
    setContent(m_body);

    connect(m_schedule, &QAbstractButton::clicked, this, [this] {
        // A focused row stays enabled during a write, and a row can be clicked before the settings
        // arrive, so both cases are checked here.
        if (m_mutationPending || !m_settings.hasValue())
            return;
        // The settings go in by value, so the coroutine keeps its own copy while the dialog is
        // open even if setState() replaces m_settings.
        PAsync::fireAndForget(showWeeklySummaryScheduleDialog(*m_settings.value()));
    });
    connect(m_threshold, &QAbstractButton::clicked, this, [this] {
        if (m_mutationPending || !m_settings.hasValue())
            return;
        PAsync::fireAndForget(showCriticalThresholdDialog(m_settings.value()->criticalRatingThreshold()));
    });

    render();
}

void PSettingsNotificationsSection::setState(const AsyncValue<UserSettings> &settings, bool mutationPending)
{
    m_settings = settings;
    m_mutationPending = mutationPending;
    render();
}

void PSettingsNotificationsSection::render()
{
    setTitle(PSettingsStrings::tr(PSettingsStrings::notifications, this));
    setSubtitle(std::nullopt);

    // The controls take their values before they appear, so the switches of a row that has just
    // arrived stand where they belong instead of sliding there.
    if (PSettingsAsyncContent::modeOf(m_settings) == PSettingsAsyncContent::Mode::Content)
        renderContent();
    m_body->showValue(m_settings);
}

void PSettingsNotificationsSection::renderContent()
{
    // renderContent() runs only in Content mode, so the row has a value here.
    const UserSettings &settings = *m_settings.value();
    const bool enabled = !m_mutationPending;
    // Turns a field-setting function into a switch action. While a write is pending it returns an
    // empty action, which disables the tile's switch. When the newsletter switch is turned on, the
    // action calls makeUpdate(true), which gives an update whose only set field is
    // newsletterSubscribed = true.
    const auto action = [this, enabled](auto makeUpdate) -> PSettingsToggleTile::ChangeAction {
        if (!enabled)
            return {};
        // makeUpdate is captured by value, so the action outlives this call of renderContent().
        return [this, makeUpdate](bool value) { PAsync::fireAndForget(updateNotifications(makeUpdate(value))); };
    };

    m_newsletter->setTitle(PSettingsStrings::tr(PSettingsStrings::newsletter, this));
    m_newsletter->setSubtitle(PSettingsStrings::tr(PSettingsStrings::newsletterSubtitle, this));
    m_newsletter->setValue(settings.newsletterSubscribed());
    m_newsletter->setChangeAction(action([](bool value) {
        PSettingsNotificationUpdate update;
        update.newsletterSubscribed = value;
        return update;
    }));

    m_weeklySummary->setTitle(PSettingsStrings::tr(PSettingsStrings::emailWeeklySummary, this));
    m_weeklySummary->setSubtitle(PSettingsStrings::tr(PSettingsStrings::weeklySummarySubtitle, this));
    m_weeklySummary->setValue(settings.emailWeeklySummary());
    m_weeklySummary->setChangeAction(action([](bool value) {
        PSettingsNotificationUpdate update;
        update.emailWeeklySummary = value;
        return update;
    }));

    m_schedule->setTitle(PSettingsStrings::tr(PSettingsStrings::weeklySummaryScheduleTitle, this));
    m_schedule->setSubtitle(PSettingsStrings::tr(PSettingsStrings::weeklySummaryScheduleSubtitle, this));
    // The localized pattern takes two named arguments: the weekday's label, and the stored minutes
    // formatted as a time in the current locale.
    m_schedule->setValueText(PSettingsStrings::trArgs(
        PSettingsStrings::weeklySummaryScheduleValue, this,
        {{QStringLiteral("weekday"), weekdayLabel(this, settings.weeklySummaryWeekday())},
         {QStringLiteral("time"), formatWeeklySummaryTime(PLocalization::of(this).locale().toQLocale(),
                                                          settings.weeklySummaryTimeMinutes())}}));
    PSettingsPendingFocus::setEnabled(m_schedule, enabled);

    m_criticalAlerts->setTitle(PSettingsStrings::tr(PSettingsStrings::emailCriticalAlerts, this));
    m_criticalAlerts->setSubtitle(PSettingsStrings::tr(PSettingsStrings::criticalAlertsSubtitle, this));
    m_criticalAlerts->setValue(settings.emailCriticalAlerts());
    m_criticalAlerts->setChangeAction(action([](bool value) {
        PSettingsNotificationUpdate update;
        update.emailCriticalAlerts = value;
        return update;
    }));

    m_threshold->setTitle(PSettingsStrings::tr(PSettingsStrings::alertWhenRatingIs, this));
    const int threshold = settings.criticalRatingThreshold();
    // The shown and spoken texts are given separately, so a screen reader can hear different
    // wording.
    m_threshold->setValueText(PCriticalThresholdDialog::thresholdText(this, threshold),
                              PCriticalThresholdDialog::spokenThreshold(this, threshold));
    PSettingsPendingFocus::setEnabled(m_threshold, enabled);
}

QCoro::Task<void> PSettingsNotificationsSection::updateNotifications(PSettingsNotificationUpdate update)
{
    POwnerAction::starts();
    auto write = container().notifier(settingsNotifierProvider).updateNotificationSettings(std::move(update));
    auto run = runAction(std::move(write), PSettingsStrings::tr(PSettingsStrings::notificationUpdateFailed, this));
    co_await std::move(run);
}

QCoro::Task<void> PSettingsNotificationsSection::showWeeklySummaryScheduleDialog(UserSettings settings)
{
    auto *dialog =
        new PWeeklySummaryScheduleDialog(settings.weeklySummaryWeekday(), settings.weeklySummaryTimeMinutes(), this);
    auto choice = ask(dialog, &PWeeklySummaryScheduleDialog::selection);
    const std::optional<PWeeklySummaryScheduleSelection> selection = co_await std::move(choice);
    if (!selection)
        co_return;
    // Choosing the stored weekday and time again writes nothing.
    if (selection->weekday == settings.weeklySummaryWeekday()
        && selection->timeMinutes == settings.weeklySummaryTimeMinutes())
        co_return;
    // A schedule change always stores the device's current zone with it.
    const QPointer<PSettingsNotificationsSection> self(this);
    const QString timezone = co_await detectLocalTimezoneIdentifier();
    if (!self)
        co_return;
    PSettingsNotificationUpdate update;
    update.weeklySummaryWeekday = selection->weekday;
    update.weeklySummaryTimeMinutes = selection->timeMinutes;
    // Weekday, time and timezone travel together in one update.
    update.timezone = timezone;
    auto write = updateNotifications(std::move(update));
    co_await std::move(write);
}

QCoro::Task<void> PSettingsNotificationsSection::showCriticalThresholdDialog(int currentThreshold)
{
    auto choice = ask(new PCriticalThresholdDialog(currentThreshold, this), &PCriticalThresholdDialog::chosenThreshold);
    const std::optional<int> chosen = co_await std::move(choice);
    // A cancelled dialog or the same threshold writes nothing.
    if (!chosen || *chosen == currentThreshold)
        co_return;
    POwnerAction::starts();
    auto write = container().notifier(settingsNotifierProvider).updateThreshold(*chosen);
    auto run = runAction(std::move(write), PSettingsStrings::tr(PSettingsStrings::criticalThresholdUpdateFailed, this));
    co_await std::move(run);
}
