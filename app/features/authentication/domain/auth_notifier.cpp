/*
 * Keeps the app's authentication state in step with the backend: the first state comes from the
 * current session, later ones from queued auth events. Each account operation of the repository is
 * wrapped by runReported, which reports a failure under the operation's own context and rethrows
 * it; most operations also set the state before and after, and sign-in clears the local session
 * when it fails. When the state becomes authenticated through build, sign-in or any event other
 * than a token refresh, a detached task applies the user's stored language. Two members are shared
 * across calls: m_subscription owns the listener's context object, and m_hydrationGeneration lets
 * only the newest language hydration act.
 */
#include "app/features/authentication/domain/auth_notifier.h"

#include "app/features/authentication/data/authentication_repository.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/data/settings_repository.h"
#include "app/providers/settings_repository_providers.h"
#include "app/utils/weekly_summary_schedule.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/errors/exceptions.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>

#include <type_traits>

namespace {

// The language a user chose at sign-up, as the user metadata keeps it: "language", or "locale"
// when that is absent; only a text counts.
std::optional<QString> metadataLanguage(const QJsonObject &metadata)
{
    // "locale" is read only when "language" is missing or null. For example, {"language": 5,
    // "locale": "de"} gives none: 5 is present and not null, so it is kept, and it is not a
    // string.
    QJsonValue value = metadata.value(QStringLiteral("language"));
    if (value.isUndefined() || value.isNull())
        value = metadata.value(QStringLiteral("locale"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// What every account operation does with a failure: `onFailure` (when given) puts the state
// right, then the failure is reported under `context` and rethrown unchanged.
template<typename T>
QCoro::Task<T> runReported(ParlivoLoggerPtr logger, QString context, std::function<QCoro::Task<T>()> operation,
                           std::function<QCoro::Task<void>()> onFailure)
{
    // A void task has no value to hold, so bool only marks success; the value is read back only
    // when T is not void.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr failure;
    try {
        // The task is created inside the try, so an exception thrown while creating it is handled
        // like one thrown while awaiting it.
        auto running = operation();
        if constexpr (std::is_void_v<T>) {
            co_await std::move(running);
            result = true;
        } else {
            result.emplace(co_await std::move(running));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The state is put right before the failure is reported. An exception thrown by onFailure or
    // by the report leaves this coroutine in place of the original failure.
    if (failure) {
        if (onFailure) {
            auto recovering = onFailure();
            co_await std::move(recovering);
        }
        auto reportWithCall = PAppError::reportWith(*logger, failure, QString(), std::move(context));
        co_await std::move(reportWithCall);
        // Rethrowing the stored pointer keeps the exception's original type for the caller's own
        // catch clauses.
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*result);
}

} // namespace

AuthNotifier::AuthNotifier() = default;

AuthNotifier::~AuthNotifier() = default;

PAuthState AuthNotifier::build()
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    logger->d(QStringLiteral("AuthNotifier.build"));
    // Destroying the previous context object ends the listener attached by an earlier build, along
    // with any calls still queued to it, so a rebuild keeps a single subscription.
    m_subscription.reset();

    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    m_subscription = std::make_unique<QObject>();
    QObject *context = m_subscription.get();
    // Events arrive on the next turn of the event loop, in order: the replayed latest event thus
    // comes after this build has set the first state.
    repo->onAuthStateChange(context, [this, context](const PAuthEvent &event) {
        // The call is posted to the context object, so an event still waiting in the queue when
        // that object is destroyed never reaches onAuthStateChanged.
        QMetaObject::invokeMethod(context, [this, event] { onAuthStateChanged(event); }, Qt::QueuedConnection);
    });

    // The first state is read synchronously from the backend client; the replayed event can only
    // change it on a later turn of the event loop.
    const PAuthState initial = repo->hasCurrentSession() ? PAuthState::authenticated : PAuthState::unauthenticated;
    if (initial == PAuthState::authenticated)
        startLanguageHydration(QStringLiteral("AuthNotifier.build"));
    logger->d(QStringLiteral("AuthNotifier.build state=") + toString(initial));
    return initial;
}

// Precedence: a PasswordRecovery event always wins, even with an expired session. After it, any
// event without a usable session gives unauthenticated. A token refresh keeps passwordRecovery,
// and every other usable case becomes authenticated. Example: current passwordRecovery with
// TokenRefreshed and a usable session stays passwordRecovery; the same inputs with any other event
// give authenticated.
PAuthState AuthNotifier::stateAfterEvent(PAuthState current, PAuthChangeEvent event, bool sessionUsable)
{
    if (event == PAuthChangeEvent::PasswordRecovery)
        return PAuthState::passwordRecovery;
    if (!sessionUsable)
        return PAuthState::unauthenticated;
    if (current == PAuthState::passwordRecovery && event == PAuthChangeEvent::TokenRefreshed)
        return PAuthState::passwordRecovery;
    return PAuthState::authenticated;
}

bool AuthNotifier::eventStartsHydration(PAuthChangeEvent event, PAuthState next)
{
    // Token refreshes are excluded, so a refreshed token never starts a new hydration.
    return next == PAuthState::authenticated && event != PAuthChangeEvent::TokenRefreshed;
}

void AuthNotifier::onAuthStateChanged(const PAuthEvent &event)
{
    // Events that arrive after the notifier is unmounted change nothing.
    if (!mounted())
        return;
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    // An event without a session counts as expired and so leads to unauthenticated, unless it is
    // PasswordRecovery.
    const bool expired = !event.session || repo->isSessionExpired(*event.session);
    const PAuthState next = stateAfterEvent(state(), event.event, !expired);
    setState(next);
    ref().read(loggerProvider)->d(QStringLiteral("AuthNotifier._onAuthStateChanged event=%1 expired=%2 state=%3")
                                      .arg(PAuthEvent::eventName(event.event), ParlivoLogger::boolText(expired), toString(next)));
    if (eventStartsHydration(event.event, next))
        startLanguageHydration(QStringLiteral("AuthNotifier._onAuthStateChanged"));
}

std::chrono::milliseconds AuthNotifier::operationTimeout() const
{
    const std::chrono::milliseconds timeout = ref().read(authOperationTimeoutProvider);
    // A zero or negative provider value falls back to the default; for example, 0 ms means
    // defaultOperationTimeout.
    return timeout.count() > 0 ? timeout : defaultOperationTimeout;
}

PAuthState AuthNotifier::stateBySession() const
{
    return repository()->hasCurrentSession() ? PAuthState::authenticated : PAuthState::unauthenticated;
}

std::shared_ptr<PAuthenticationRepository> AuthNotifier::repository() const
{
    return ref().read(authenticationRepositoryProvider);
}

QCoro::Task<void> AuthNotifier::signIn(QString email, QString password)
{
    // The hold lives until this coroutine ends, across every await below.
    const auto hold = keepAlive();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    const std::chrono::milliseconds timeout = operationTimeout();
    logger->d(QStringLiteral("AuthNotifier.signIn start"));
    setState(PAuthState::loading);

    // Everything is captured by reference. The locals stay valid because runReported is awaited
    // before this frame ends. email and password are moved out, so the lambda runs only once.
    auto signInAndFollow = [&]() -> QCoro::Task<void> {
        const QString message = QStringLiteral("Sign in timed out");
        QCoro::Task<void> signInTask = repo->signIn(std::move(email), std::move(password));
        // If the backend call is still pending after timeout, it fails with "Sign in timed out"
        // and takes the same failure path as a rejected sign-in.
        QCoro::Task<void> bounded = PAsync::withTimeout(std::move(signInTask), timeout, message);
        co_await std::move(bounded);
        // Once the notifier is unmounted, the session is no longer checked and no state is set.
        if (mounted()) {
            const PAuthState next = stateBySession();
            // A sign-in that leaves no usable session (a token that dies at once) is a failure the
            // user is told about, not a silent return to the sign-in page.
            if (next != PAuthState::authenticated)
                throw PAuthUnknownException(QStringLiteral("The sign-in left no usable session"));
            setState(next);
            if (next == PAuthState::authenticated)
                startLanguageHydration(QStringLiteral("AuthNotifier.signIn"));
            logger->d(QStringLiteral("AuthNotifier.signIn done state=") + toString(next));
        }
    };
    // This runs on every sign-in failure, including the time-out and the no-usable-session throw
    // above. It clears any half-made session before the state becomes unauthenticated.
    auto signOutLocally = [&]() -> QCoro::Task<void> {
        auto cleanup = clearLocalSessionAfterFailedSignIn([this] { return mounted(); }, logger, repo, timeout);
        co_await std::move(cleanup);
        if (mounted())
            setState(PAuthState::unauthenticated);
    };
    auto call = runReported<void>(logger, QStringLiteral("AuthNotifier.signIn failed"), signInAndFollow, signOutLocally);
    co_await std::move(call);
}

// This coroutine never rethrows, so the sign-in failure, not a cleanup failure, is the one
// reported. A failed or timed-out cleanup is only logged, by its type name, and only while the
// notifier is mounted.
QCoro::Task<void> AuthNotifier::clearLocalSessionAfterFailedSignIn(std::function<bool()> stillMounted,
                                                                   ParlivoLoggerPtr logger,
                                                                   std::shared_ptr<PAuthenticationRepository> repo,
                                                                   std::chrono::milliseconds timeout)
{
    std::exception_ptr failure;
    try {
        const QString message = QStringLiteral("Local session cleanup timed out");
        QCoro::Task<void> cleanup = repo->clearLocalSession();
        QCoro::Task<void> bounded = PAsync::withTimeout(std::move(cleanup), timeout, message);
        co_await std::move(bounded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && stillMounted()) {
        logger->w(QStringLiteral("AuthNotifier.signIn local session cleanup ignored (") + PErrors::typeName(failure)
                  + QLatin1Char(')'));
    }
}

QCoro::Task<void> AuthNotifier::signUp(QString email, QString password, QString displayName,
                                       QString languageCodeOrTag, bool newsletterConsent)
{
    const auto hold = keepAlive();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.signUp start"));
    setState(PAuthState::loading);

    auto signUpAndFollow = [&]() -> QCoro::Task<void> {
        // The same converted tag goes to the sign-up metadata and to the stored settings, so the
        // two always agree.
        const QString tag = PLocalization::localeTagForLanguageCode(languageCodeOrTag);
        auto signUpCall =
            repo->signUp(std::move(email), std::move(password), std::move(displayName), tag, newsletterConsent);
        co_await std::move(signUpCall);
        // When the sign-up leaves no session, nothing is stored and the state below becomes
        // unauthenticated.
        if (mounted() && repo->hasCurrentSession()) {
            auto persistSignupLanguageCall = persistSignupLanguage(tag, newsletterConsent);
            co_await std::move(persistSignupLanguageCall);
        }
        if (mounted()) {
            const PAuthState next = stateBySession();
            setState(next);
            logger->d(QStringLiteral("AuthNotifier.signUp done state=") + toString(next));
        }
    };
    // Unlike sign-in, a failed sign-up only resets the state and clears no local session.
    auto signedOut = [this]() -> QCoro::Task<void> {
        if (mounted())
            setState(PAuthState::unauthenticated);
        co_return;
    };
    auto call = runReported<void>(logger, QStringLiteral("AuthNotifier.signUp failed"), signUpAndFollow, signedOut);
    co_await std::move(call);
}

// Failures here are reported but swallowed, so the sign-up itself still succeeds when storing the
// settings fails.
QCoro::Task<void> AuthNotifier::persistSignupLanguage(QString tag, bool newsletterConsent)
{
    const auto hold = keepAlive();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    std::exception_ptr failure;
    try {
        // The ref is taken before the first await, and the locale and settings providers are read
        // from this copy.
        const Ref buildRef = ref();
        const std::shared_ptr<PAuthenticationRepository> repo = repository();
        const std::optional<PAuthUser> user = repo->getCurrentUser();
        if (!user)
            co_return;
        const QString userId = user->id;
        const std::shared_ptr<PSettingsRepository> settings = buildRef.read(settingsRepositoryProvider);

        // The locale is applied before the settings row is read, so the interface switches
        // language even if storing the settings fails later.
        QCoro::Task<bool> localeChange = buildRef.notifier(localeNotifierProvider).setLocale(tag);
        co_await std::move(localeChange);
        auto getUserSettingsCall = settings->getUserSettings(userId);
        const std::optional<UserSettings> row = co_await std::move(getUserSettingsCall);
        // After each await the user may have signed out or changed, so writing happens only for
        // the same user while that user still holds a usable session.
        if (!mounted() || !isCurrentUserSession(userId))
            co_return;

        QJsonObject fields{
            {QStringLiteral("language"), tag},
            {QStringLiteral("newsletter_subscribed"), newsletterConsent},
        };
        // Without an existing row, a new row is seeded with defaults: the detected time zone, a
        // Monday summary at 540 minutes (9 × 60, that is 09:00), both mails on, and the default
        // rating threshold.
        if (!row) {
            auto timezoneLookup = detectLocalTimezoneIdentifier();
            const QString timezone = co_await std::move(timezoneLookup);
            fields.insert(QStringLiteral("timezone"), timezone);
            fields.insert(QStringLiteral("weekly_summary_weekday"), QStringLiteral("monday"));
            fields.insert(QStringLiteral("weekly_summary_time_minutes"), 540);
            fields.insert(QStringLiteral("email_weekly_summary"), true);
            fields.insert(QStringLiteral("email_critical_alerts"), true);
            fields.insert(QStringLiteral("critical_rating_threshold"), UserSettings::defaultCriticalRatingThreshold);
        }
        // The time-zone lookup awaited, so the user check is repeated before writing.
        if (!mounted() || !isCurrentUserSession(userId))
            co_return;
        auto updateSettingsCall = settings->updateSettings(userId, fields);
        co_await std::move(updateSettingsCall);
        logger->d(QStringLiteral("AuthNotifier.signUp settings stored (new row ") + ParlivoLogger::boolText(!row) + QLatin1Char(')'));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto reportWithCall = PAppError::reportWith(*logger, failure, QString(),
                                                    QStringLiteral("AuthNotifier.signUp language persistence failed"));
        co_await std::move(reportWithCall);
    }
}

bool AuthNotifier::isCurrentUserSession(const QString &userId) const
{
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    const std::optional<PAuthUser> user = repo->getCurrentUser();
    // The user must match and must also hold a session with at least 30 seconds of validity left.
    return user && user->id == userId && repo->hasCurrentSession();
}

QCoro::Task<void> AuthNotifier::signOut()
{
    const auto hold = keepAlive();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.signOut start"));
    setState(PAuthState::loading);

    // Signed out locally whatever the backend says.
    auto signedOut = [this, logger]() -> QCoro::Task<void> {
        if (mounted())
            setState(PAuthState::unauthenticated);
        logger->d(QStringLiteral("AuthNotifier.signOut done"));
        co_return;
    };
    // If the sign-out fails, signedOut runs as the recovery step and the failure is rethrown, so
    // the lines below are skipped. On success they run once. Either way the state ends
    // unauthenticated exactly once.
    auto call = runReported<void>(logger, QStringLiteral("AuthNotifier.signOut failed"),
                                  [&repo] { return repo->signOut(); }, signedOut);
    co_await std::move(call);
    auto done = signedOut();
    co_await std::move(done);
}

QCoro::Task<void> AuthNotifier::resetPassword(QString email)
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.resetPassword start"));
    // No keepAlive and no state change: a reset mail does not touch the session.
    auto call = runReported<void>(logger, QStringLiteral("AuthNotifier.resetPassword failed"),
                                  [&] { return repo->resetPassword(std::move(email)); }, {});
    co_await std::move(call);
    logger->d(QStringLiteral("AuthNotifier.resetPassword done"));
}

QCoro::Task<void> AuthNotifier::updatePassword(QString newPassword)
{
    const auto hold = keepAlive();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.updatePassword start"));
    // On failure the state is left unchanged, because no recovery step is given.
    auto call = runReported<void>(logger, QStringLiteral("AuthNotifier.updatePassword failed"),
                                  [&] { return repo->updatePassword(std::move(newPassword)); }, {});
    co_await std::move(call);
    // The state is re-read from the session; with a usable session this takes the state out of
    // passwordRecovery to authenticated.
    if (mounted())
        setState(stateBySession());
    logger->d(QStringLiteral("AuthNotifier.updatePassword done"));
}

QCoro::Task<void> AuthNotifier::verifyPasswordRecoveryToken(QString tokenHash)
{
    const auto hold = keepAlive();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.verifyPasswordRecoveryToken start"));
    auto call = runReported<void>(logger, QStringLiteral("AuthNotifier.verifyPasswordRecoveryToken failed"),
                                  [&] { return repo->verifyPasswordRecoveryToken(std::move(tokenHash)); }, {});
    co_await std::move(call);
    // The state is set here directly instead of waiting for the backend's PasswordRecovery event.
    if (mounted())
        setState(PAuthState::passwordRecovery);
    logger->d(QStringLiteral("AuthNotifier.verifyPasswordRecoveryToken done"));
}

QCoro::Task<void> AuthNotifier::requestEmailChange(QString languageTag)
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.requestEmailChange start"));
    auto call = runReported<void>(logger, QStringLiteral("AuthNotifier.requestEmailChange failed"),
                                  [&] { return repo->requestEmailChange(std::move(languageTag)); }, {});
    co_await std::move(call);
    logger->d(QStringLiteral("AuthNotifier.requestEmailChange done"));
}

QCoro::Task<void> AuthNotifier::requestEmailChangeVerification(QString token, QString newEmail, QString languageTag)
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.requestEmailChangeVerification start"));
    auto call = runReported<void>(logger, QStringLiteral("AuthNotifier.requestEmailChangeVerification failed"), [&] {
        return repo->requestEmailChangeVerification(std::move(token), std::move(newEmail), std::move(languageTag));
    }, {});
    co_await std::move(call);
    logger->d(QStringLiteral("AuthNotifier.requestEmailChangeVerification done"));
}

QCoro::Task<void> AuthNotifier::completeEmailChange(QString token, QString languageTag)
{
    const auto hold = keepAlive();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.completeEmailChange start"));
    auto call = runReported<void>(logger, QStringLiteral("AuthNotifier.completeEmailChange failed"),
                                  [&] { return repo->completeEmailChange(std::move(token), std::move(languageTag)); },
                                  {});
    co_await std::move(call);
    // The change can alter the session, so the state is derived again instead of being assumed.
    if (mounted())
        setState(stateBySession());
    logger->d(QStringLiteral("AuthNotifier.completeEmailChange done"));
}

QCoro::Task<void> AuthNotifier::requestAccountDeletion(QString languageTag)
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.requestAccountDeletion start"));
    auto call = runReported<void>(logger, QStringLiteral("AuthNotifier.requestAccountDeletion failed"),
                                  [&] { return repo->requestAccountDeletion(std::move(languageTag)); }, {});
    co_await std::move(call);
    logger->d(QStringLiteral("AuthNotifier.requestAccountDeletion done"));
}

QCoro::Task<void> AuthNotifier::completeAccountDeletion(QString token)
{
    const auto hold = keepAlive();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.completeAccountDeletion start"));
    auto call = runReported<QString>(logger, QStringLiteral("AuthNotifier.completeAccountDeletion failed"),
                                     [&] { return repo->completeAccountDeletion(std::move(token)); }, {});
    const QString deletedUserId = co_await std::move(call);

    // A sign-out happens only when the deleted id is the signed-in user. Deleting some other id
    // just re-reads the state from the session.
    const std::optional<PAuthUser> current = repo->getCurrentUser();
    if (current && current->id == deletedUserId) {
        try {
            auto signOutCall = repo->signOut();
            co_await std::move(signOutCall);
        } catch (...) {
            logger->w(QStringLiteral("AuthNotifier.completeAccountDeletion sign-out ignored (")
                      + PErrors::typeName(std::current_exception()) + QLatin1Char(')'));
        }
        if (mounted())
            setState(PAuthState::unauthenticated);
    } else if (mounted()) {
        setState(stateBySession());
    }
    logger->d(QStringLiteral("AuthNotifier.completeAccountDeletion done"));
}

void AuthNotifier::startLanguageHydration(const QString &context)
{
    // The caller does not wait for this; failures are reported inside hydrateLanguageFromProfile.
    PAsync::fireAndForget(hydrateLanguageFromProfile(context));
}

QCoro::Task<void> AuthNotifier::hydrateLanguageFromProfile(QString context)
{
    const auto hold = keepAlive();
    const Ref buildRef = ref();
    const ParlivoLoggerPtr logger = buildRef.read(loggerProvider);
    std::exception_ptr failure;
    try {
        const std::shared_ptr<PAuthenticationRepository> repo = repository();
        const std::optional<PAuthUser> user = repo->getCurrentUser();
        if (!user)
            co_return;
        // Each run takes a new generation, so a later run makes earlier ones stale. Example: build
        // starts generation 1, a sign-in starts 2, and run 1's check after its settings fetch
        // fails because the member is now 2.
        const int generation = ++m_hydrationGeneration;
        const QString userId = user->id;
        // The locale notifier's generation is read before the settings fetch and passed to
        // setLocale together with isCurrent.
        const int localeGeneration = buildRef.notifier(localeNotifierProvider).generation();
        const std::shared_ptr<PSettingsRepository> settings = buildRef.read(settingsRepositoryProvider);

        auto getUserSettingsCall = settings->getUserSettings(userId);
        const std::optional<UserSettings> row = co_await std::move(getUserSettingsCall);
        std::optional<QString> language;
        // A non-blank language in the settings row wins; otherwise the user metadata decides. For
        // example, a row language of "  " falls back to the metadata.
        if (row && !row->language().trimmed().isEmpty())
            language = row->language();
        else
            language = metadataLanguage(user->userMetadata);
        if (!language || language->trimmed().isEmpty())
            co_return;

        const std::function<bool()> isCurrent = [this, buildRef, generation, userId] {
            return isLanguageHydrationCurrent(buildRef, generation, userId);
        };
        // Checked before setLocale is called; isCurrent is also passed to setLocale.
        if (!isCurrent())
            co_return;
        QCoro::Task<bool> localeChange =
            buildRef.notifier(localeNotifierProvider).setLocale(*language, localeGeneration, isCurrent);
        const bool applied = co_await std::move(localeChange);
        if (applied)
            logger->d(context + QStringLiteral(": language hydrated"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString failedContext = context + QStringLiteral(" language hydration failed");
        auto reportWithCall = PAppError::reportWith(*logger, failure, QString(), failedContext);
        co_await std::move(reportWithCall);
    }
}

bool AuthNotifier::isLanguageHydrationCurrent(const Ref &buildRef, int generation, const QString &userId) const
{
    // The state must be authenticated, so a hydration running during password recovery, loading or
    // after sign-out is dropped even for the same user.
    return buildRef.mounted() && mounted() && state() == PAuthState::authenticated
           && m_hydrationGeneration == generation && isCurrentUserSession(userId);
}
