#pragma once

#include "platform/state/state.h"

#include <QList>

#include <memory>

// Identifies the writer whose settings writes are pending; compared by identity.
using PSettingsMutationOwnerToken = std::shared_ptr<const void>;

// Whether any settings write is queued or running: true exactly while some owner has writes
// pending. The settings pages watch it to show progress and keep their controls disabled.
class SettingsMutationPendingNotifier : public Notifier<bool>
{
public:
    bool build() override;

    // Adds (pending true) or removes (false) the owner. Called only by SettingsNotifier; does
    // nothing once the provider is disposed.
    void setOwnerPending(const PSettingsMutationOwnerToken &token, bool pending);

private:
    // Insertion-ordered, by identity.
    QList<PSettingsMutationOwnerToken> m_pendingOwners;
};
