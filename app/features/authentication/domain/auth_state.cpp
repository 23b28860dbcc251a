/*
 * Turns an authentication state into text made of the enum name and the value's name.
 */
#include "app/features/authentication/domain/auth_state.h"

QString toString(PAuthState state)
{
    switch (state) {
    case PAuthState::authenticated:
        return QStringLiteral("PAuthState.authenticated");
    case PAuthState::passwordRecovery:
        return QStringLiteral("PAuthState.passwordRecovery");
    case PAuthState::unauthenticated:
        return QStringLiteral("PAuthState.unauthenticated");
    case PAuthState::loading:
        return QStringLiteral("PAuthState.loading");
    }
    // Reached only for a value outside the four enumerators, such as one cast from an int; it
    // prints the number, so 7 gives "PAuthState.7".
    return QStringLiteral("PAuthState.") + QString::number(static_cast<int>(state));
}
