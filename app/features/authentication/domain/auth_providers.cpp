/*
 * Defines the provider holding the authentication notifier and the provider of AuthNotifier's
 * default operation time-out.
 */
#include "app/features/authentication/domain/auth_providers.h"

const NotifierProvider<AuthNotifier> authNotifierProvider{QStringLiteral("authNotifierProvider")};

const Provider<std::chrono::milliseconds> authOperationTimeoutProvider{
    QStringLiteral("authOperationTimeoutProvider"), [](Ref &) { return AuthNotifier::defaultOperationTimeout; }};
