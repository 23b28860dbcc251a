#pragma once

#include "platform/backend/auth_session.h"

#include <QMetaType>
#include <QString>

#include <optional>

// The kinds of authentication events, named as the service's clients name them.
enum class PAuthChangeEvent {
    InitialSession,
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    PasswordRecovery,
};

// One event of the auth client's stream: its kind and the session at that moment.
struct PAuthEvent
{
    PAuthChangeEvent event = PAuthChangeEvent::InitialSession;
    std::optional<PAuthSession> session;

    // "initialSession", "signedIn", "signedOut", "tokenRefreshed", "userUpdated", "passwordRecovery".
    static QString eventName(PAuthChangeEvent event);
    static std::optional<PAuthChangeEvent> eventFromName(const QString &name);

    bool operator==(const PAuthEvent &other) const = default;
};

Q_DECLARE_METATYPE(PAuthEvent)
