/*
 * Maps each authentication event kind to the name the service's clients use and back again, with a
 * linear search of one six-entry table serving both directions.
 */
#include "platform/backend/auth_state.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::pair<PAuthChangeEvent, const char *>, 6> names{{
    {PAuthChangeEvent::InitialSession, "initialSession"},
    {PAuthChangeEvent::SignedIn, "signedIn"},
    {PAuthChangeEvent::SignedOut, "signedOut"},
    {PAuthChangeEvent::TokenRefreshed, "tokenRefreshed"},
    {PAuthChangeEvent::UserUpdated, "userUpdated"},
    {PAuthChangeEvent::PasswordRecovery, "passwordRecovery"},
}};
} // namespace

QString PAuthEvent::eventName(PAuthChangeEvent event)
{
    for (const auto &[kind, name] : names) {
        // An enum value that is not in the table falls through to an empty string.
        if (kind == event)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<PAuthChangeEvent> PAuthEvent::eventFromName(const QString &name)
{
    for (const auto &[kind, text] : names) {
        // The match is exact and case-sensitive, so "SignedIn" gives nullopt.
        if (name == QLatin1String(text))
            return kind;
    }
    return std::nullopt;
}
