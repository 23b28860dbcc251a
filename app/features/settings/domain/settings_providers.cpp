/*
 * Defines the settings notifier provider, its write-pending flag provider, and the two time-limit
 * providers the notifier reads, both of which return the notifier's own 15000 ms default
 * constants.
 */
#include "app/features/settings/domain/settings_providers.h"

const AsyncNotifierProvider<SettingsNotifier> settingsNotifierProvider{QStringLiteral("settingsNotifierProvider")};

const NotifierProvider<SettingsMutationPendingNotifier> settingsMutationPendingProvider{
    QStringLiteral("settingsMutationPendingProvider")};

const Provider<std::chrono::milliseconds> settingsBootstrapTimeoutProvider{
    QStringLiteral("settingsBootstrapTimeoutProvider"), [](Ref &) { return SettingsNotifier::defaultBootstrapTimeout; }};

const Provider<std::chrono::milliseconds> settingsMutationTimeoutProvider{
    QStringLiteral("settingsMutationTimeoutProvider"), [](Ref &) { return SettingsNotifier::defaultMutationTimeout; }};
