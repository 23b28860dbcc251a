/*
 * Gives each session a new heap object as its owner token, so the pending set tells sessions apart
 * by pointer identity.
 */
#include "app/features/settings/domain/settings_mutation_session.h"

#include <memory>

namespace {
// Only its identity matters.
struct OwnerIdentity
{
    char unused = 0;
};
} // namespace

SettingsMutationSession::SettingsMutationSession(PAuthState authState, std::optional<QString> userId)
    : authState(authState)
    , userId(std::move(userId))
    , ownerToken(std::make_shared<const OwnerIdentity>())
{
}
