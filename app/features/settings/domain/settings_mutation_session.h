#pragma once

#include "app/features/authentication/domain/auth_state.h"
#include "app/features/settings/domain/settings_mutation_pending_notifier.h"
#include "platform/async/serial_chain.h"

#include <QString>

#include <optional>

// The write session of one build of SettingsNotifier: the auth state and user the build saw, and
// the queue its writes run on. Never shared between builds; used only by SettingsNotifier.
class SettingsMutationSession
{
public:
    SettingsMutationSession(PAuthState authState, std::optional<QString> userId);

    SettingsMutationSession(const SettingsMutationSession &) = delete;
    SettingsMutationSession &operator=(const SettingsMutationSession &) = delete;

    const PAuthState authState;
    // Set only when authState is authenticated and there was a current user.
    const std::optional<QString> userId;
    // The writes, one at a time in request order; a failed write does not block the next.
    PSerialChain writes;
    // Writes queued or running.
    qint64 pendingCount = 0;
    // This session's key in the pending set.
    const PSettingsMutationOwnerToken ownerToken;
    // A write of this session answered after its time-out.
    bool serverReloadNeeded = false;
    // A reload is waiting to run.
    bool reloadScheduled = false;
    // False once a newer build began or the build's provider was disposed.
    bool active = true;
};
