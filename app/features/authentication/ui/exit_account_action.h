#pragma once

#include "app/features/authentication/domain/auth_state.h"

class PNavigation;

// The back step of the account pages (password reset, e-mail change, account deletion): back to the
// page below when there is one, otherwise to the account settings while signed in, and to the
// login page in every other case, always after the account was deleted.
void exitAccountAction(PNavigation &navigation, PAuthState state, bool accountWasDeleted = false);
