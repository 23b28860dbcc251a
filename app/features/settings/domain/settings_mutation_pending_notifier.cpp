/*
 * Keeps the owner tokens that have pending writes and publishes true while there is at least one,
 * calling setState only when that answer changes; build starts empty and false.
 */
#include "app/features/settings/domain/settings_mutation_pending_notifier.h"

bool SettingsMutationPendingNotifier::build()
{
    m_pendingOwners.clear();
    return false;
}

void SettingsMutationPendingNotifier::setOwnerPending(const PSettingsMutationOwnerToken &token, bool pending)
{
    if (!mounted() || !token)
        return;
    const qsizetype index = m_pendingOwners.indexOf(token);
    if (pending && index < 0)
        m_pendingOwners.append(token);
    else if (!pending && index >= 0)
        m_pendingOwners.removeAt(index);
    const bool anyPending = !m_pendingOwners.isEmpty();
    if (anyPending != state())
        setState(anyPending);
}
