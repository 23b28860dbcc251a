/*
 * Chooses where leaving an account page falls back to: account settings only while authenticated
 * and not after deletion, otherwise login.
 */
#include "app/features/authentication/ui/exit_account_action.h"

#include "app/ui/navigation.h"

void exitAccountAction(PNavigation &navigation, PAuthState state, bool accountWasDeleted)
{
    const bool toSettings = !accountWasDeleted && state == PAuthState::authenticated;
    navigation.popOrGo(toSettings ? QStringLiteral("/settings/account") : QStringLiteral("/login"));
}
