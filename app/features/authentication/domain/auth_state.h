#pragma once

#include <QMetaType>
#include <QString>

// The application's authentication state, as the router, the account pages and the notifiers
// follow it. The declaration order is part of the type.
enum class PAuthState {
    authenticated,    // a user is signed in with a session that is not expired
    passwordRecovery, // the session came from a password reset link; a new password comes first
    unauthenticated,  // no usable session
    loading,          // a sign-in, sign-up or sign-out is running
};

// "PAuthState." followed by the value's name ("PAuthState.passwordRecovery").
QString toString(PAuthState state);

Q_DECLARE_METATYPE(PAuthState)
