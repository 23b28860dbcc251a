#include "app/features/authentication/domain/auth_notifier.h"

#include "app/features/authentication/data/authentication_repository.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/features/settings/data/settings_repository.h"
#include "app/features/settings/data/settings_repository_providers.h"
#include "app/features/settings/domain/weekly_summary_schedule.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/errors/exceptions.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The language a user chose at sign-up, as the user metadata keeps it: "language", or "locale"
// when that is absent; only a text counts.
std::optional<QString> metadataLanguage(const QJsonObject &metadata)
{
    QJsonValue value = metadata.value(QStringLiteral("language"));
    if (value.isUndefined() || value.isNull())
        value = metadata.value(QStringLiteral("locale"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Reports the failure under the context and rethrows it.
QCoro::Task<void> reportAndRethrow(ParlivoLoggerPtr logger, std::exception_ptr failure, QString context)
{
    auto reportWithCall = PAppError::reportWith(*logger, failure, QString(), std::move(context));
    co_await std::move(reportWithCall);
    std::rethrow_exception(failure);
}

} // namespace

AuthNotifier::AuthNotifier() = default;

AuthNotifier::~AuthNotifier() = default;

PAuthState AuthNotifier::build()
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    logger->d(QStringLiteral("AuthNotifier.build"));
    m_subscription.reset();

    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    m_subscription = std::make_unique<QObject>();
    QObject *context = m_subscription.get();
    // Events arrive on the next turn of the event loop, in order: the replayed latest event thus
    // comes after this build has set the first state.
    repo->onAuthStateChange(context, [this, context](const PAuthEvent &event) {
        QMetaObject::invokeMethod(context, [this, event] { onAuthStateChanged(event); }, Qt::QueuedConnection);
    });

    const PAuthState initial = repo->hasCurrentSession() ? PAuthState::authenticated : PAuthState::unauthenticated;
    if (initial == PAuthState::authenticated)
        startLanguageHydration(QStringLiteral("AuthNotifier.build"));
    logger->d(QStringLiteral("AuthNotifier.build state=") + toString(initial));
    return initial;
}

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
    return next == PAuthState::authenticated && event != PAuthChangeEvent::TokenRefreshed;
}

void AuthNotifier::onAuthStateChanged(const PAuthEvent &event)
{
    if (!mounted())
        return;
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    const bool expired = !event.session || repo->isSessionExpired(*event.session);
    const PAuthState next = stateAfterEvent(state(), event.event, !expired);
    setState(next);
    ref().read(loggerProvider)->d(QStringLiteral("AuthNotifier._onAuthStateChanged event=%1 expired=%2 state=%3")
                                      .arg(PAuthEvent::eventName(event.event), boolText(expired), toString(next)));
    if (eventStartsHydration(event.event, next))
        startLanguageHydration(QStringLiteral("AuthNotifier._onAuthStateChanged"));
}

std::chrono::milliseconds AuthNotifier::operationTimeout() const
{
    const std::chrono::milliseconds timeout = ref().read(authOperationTimeoutProvider);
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
    const PAliveToken alive = aliveToken();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    const std::chrono::milliseconds timeout = operationTimeout();
    logger->d(QStringLiteral("AuthNotifier.signIn start"));
    setState(PAuthState::loading);

    std::exception_ptr failure;
    try {
        const QString message = QStringLiteral("Sign in timed out");
        QCoro::Task<void> signInTask = repo->signIn(std::move(email), std::move(password));
        QCoro::Task<void> bounded = PAsync::withTimeout(std::move(signInTask), timeout, message);
        co_await std::move(bounded);
        if (alive && mounted()) {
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
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;

    const std::function<bool()> stillMounted = [this, alive] { return alive && mounted(); };
    auto cleanup = clearLocalSessionAfterFailedSignIn(stillMounted, logger, repo, timeout);
    co_await std::move(cleanup);
    if (alive && mounted())
        setState(PAuthState::unauthenticated);
    auto reportAndRethrowCall = reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.signIn failed"));
    co_await std::move(reportAndRethrowCall);
}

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
    const PAliveToken alive = aliveToken();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.signUp start"));
    setState(PAuthState::loading);

    std::exception_ptr failure;
    try {
        const QString tag = PLocalization::localeTagForLanguageCode(languageCodeOrTag);
        auto signUpCall =
            repo->signUp(std::move(email), std::move(password), std::move(displayName), tag, newsletterConsent);
        co_await std::move(signUpCall);
        if (alive && mounted() && repo->hasCurrentSession()) {
            auto persistSignupLanguageCall = persistSignupLanguage(tag, newsletterConsent);
            co_await std::move(persistSignupLanguageCall);
        }
        if (alive && mounted()) {
            const PAuthState next = stateBySession();
            setState(next);
            logger->d(QStringLiteral("AuthNotifier.signUp done state=") + toString(next));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;

    if (alive && mounted())
        setState(PAuthState::unauthenticated);
    auto reportAndRethrowCall = reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.signUp failed"));
    co_await std::move(reportAndRethrowCall);
}

QCoro::Task<void> AuthNotifier::persistSignupLanguage(QString tag, bool newsletterConsent)
{
    const PAliveToken alive = aliveToken();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    std::exception_ptr failure;
    try {
        const Ref buildRef = ref();
        const std::shared_ptr<PAuthenticationRepository> repo = repository();
        const std::optional<PAuthUser> user = repo->getCurrentUser();
        if (!user)
            co_return;
        const QString userId = user->id;
        const std::shared_ptr<PSettingsRepository> settings = buildRef.read(settingsRepositoryProvider);

        QCoro::Task<bool> localeChange = buildRef.notifier(localeNotifierProvider).setLocale(tag);
        co_await std::move(localeChange);
        auto getUserSettingsCall = settings->getUserSettings(userId);
        const std::optional<UserSettings> row = co_await std::move(getUserSettingsCall);
        if (!alive || !isCurrentUserSession(userId))
            co_return;

        QJsonObject fields{
            {QStringLiteral("language"), tag},
            {QStringLiteral("newsletter_subscribed"), newsletterConsent},
        };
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
        if (!alive || !isCurrentUserSession(userId))
            co_return;
        auto updateSettingsCall = settings->updateSettings(userId, fields);
        co_await std::move(updateSettingsCall);
        logger->d(QStringLiteral("AuthNotifier.signUp settings stored (new row ") + boolText(!row) + QLatin1Char(')'));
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
    return user && user->id == userId && repo->hasCurrentSession();
}

QCoro::Task<void> AuthNotifier::signOut()
{
    const PAliveToken alive = aliveToken();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.signOut start"));
    setState(PAuthState::loading);

    std::exception_ptr failure;
    try {
        auto signOutCall = repo->signOut();
        co_await std::move(signOutCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && mounted())
        setState(PAuthState::unauthenticated);
    logger->d(QStringLiteral("AuthNotifier.signOut done"));
    if (failure) {
        auto reportAndRethrowCall = reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.signOut failed"));
        co_await std::move(reportAndRethrowCall);
    }
}

QCoro::Task<void> AuthNotifier::resetPassword(QString email)
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.resetPassword start"));
    std::exception_ptr failure;
    try {
        auto resetPasswordCall = repo->resetPassword(std::move(email));
        co_await std::move(resetPasswordCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto reportAndRethrowCall =
            reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.resetPassword failed"));
        co_await std::move(reportAndRethrowCall);
    }
    logger->d(QStringLiteral("AuthNotifier.resetPassword done"));
}

QCoro::Task<void> AuthNotifier::updatePassword(QString newPassword)
{
    const PAliveToken alive = aliveToken();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.updatePassword start"));
    std::exception_ptr failure;
    try {
        auto updatePasswordCall = repo->updatePassword(std::move(newPassword));
        co_await std::move(updatePasswordCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto reportAndRethrowCall =
            reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.updatePassword failed"));
        co_await std::move(reportAndRethrowCall);
    }
    if (alive && mounted())
        setState(stateBySession());
    logger->d(QStringLiteral("AuthNotifier.updatePassword done"));
}

QCoro::Task<void> AuthNotifier::verifyPasswordRecoveryToken(QString tokenHash)
{
    const PAliveToken alive = aliveToken();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.verifyPasswordRecoveryToken start"));
    std::exception_ptr failure;
    try {
        auto verifyPasswordRecoveryTokenCall = repo->verifyPasswordRecoveryToken(std::move(tokenHash));
        co_await std::move(verifyPasswordRecoveryTokenCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto reportAndRethrowCall =
            reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.verifyPasswordRecoveryToken failed"));
        co_await std::move(reportAndRethrowCall);
    }
    if (alive && mounted())
        setState(PAuthState::passwordRecovery);
    logger->d(QStringLiteral("AuthNotifier.verifyPasswordRecoveryToken done"));
}

QCoro::Task<void> AuthNotifier::requestEmailChange(QString languageTag)
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.requestEmailChange start"));
    std::exception_ptr failure;
    try {
        auto requestEmailChangeCall = repo->requestEmailChange(std::move(languageTag));
        co_await std::move(requestEmailChangeCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto reportAndRethrowCall =
            reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.requestEmailChange failed"));
        co_await std::move(reportAndRethrowCall);
    }
    logger->d(QStringLiteral("AuthNotifier.requestEmailChange done"));
}

QCoro::Task<void> AuthNotifier::requestEmailChangeVerification(QString token, QString newEmail, QString languageTag)
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.requestEmailChangeVerification start"));
    std::exception_ptr failure;
    try {
        auto requestEmailChangeVerificationCall =
            repo->requestEmailChangeVerification(std::move(token), std::move(newEmail), std::move(languageTag));
        co_await std::move(requestEmailChangeVerificationCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto reportAndRethrowCall =
            reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.requestEmailChangeVerification failed"));
        co_await std::move(reportAndRethrowCall);
    }
    logger->d(QStringLiteral("AuthNotifier.requestEmailChangeVerification done"));
}

QCoro::Task<void> AuthNotifier::completeEmailChange(QString token, QString languageTag)
{
    const PAliveToken alive = aliveToken();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.completeEmailChange start"));
    std::exception_ptr failure;
    try {
        auto completeEmailChangeCall = repo->completeEmailChange(std::move(token), std::move(languageTag));
        co_await std::move(completeEmailChangeCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto reportAndRethrowCall =
            reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.completeEmailChange failed"));
        co_await std::move(reportAndRethrowCall);
    }
    if (alive && mounted())
        setState(stateBySession());
    logger->d(QStringLiteral("AuthNotifier.completeEmailChange done"));
}

QCoro::Task<void> AuthNotifier::requestAccountDeletion(QString languageTag)
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.requestAccountDeletion start"));
    std::exception_ptr failure;
    try {
        auto requestAccountDeletionCall = repo->requestAccountDeletion(std::move(languageTag));
        co_await std::move(requestAccountDeletionCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto reportAndRethrowCall =
            reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.requestAccountDeletion failed"));
        co_await std::move(reportAndRethrowCall);
    }
    logger->d(QStringLiteral("AuthNotifier.requestAccountDeletion done"));
}

QCoro::Task<void> AuthNotifier::completeAccountDeletion(QString token)
{
    const PAliveToken alive = aliveToken();
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    const std::shared_ptr<PAuthenticationRepository> repo = repository();
    logger->d(QStringLiteral("AuthNotifier.completeAccountDeletion start"));
    QString deletedUserId;
    std::exception_ptr failure;
    try {
        auto completeAccountDeletionCall = repo->completeAccountDeletion(std::move(token));
        deletedUserId = co_await std::move(completeAccountDeletionCall);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto reportAndRethrowCall =
            reportAndRethrow(logger, failure, QStringLiteral("AuthNotifier.completeAccountDeletion failed"));
        co_await std::move(reportAndRethrowCall);
    }

    const std::optional<PAuthUser> current = repo->getCurrentUser();
    if (current && current->id == deletedUserId) {
        try {
            auto signOutCall = repo->signOut();
            co_await std::move(signOutCall);
        } catch (...) {
            logger->w(QStringLiteral("AuthNotifier.completeAccountDeletion sign-out ignored (")
                      + PErrors::typeName(std::current_exception()) + QLatin1Char(')'));
        }
        if (alive && mounted())
            setState(PAuthState::unauthenticated);
    } else if (alive && mounted()) {
        setState(stateBySession());
    }
    logger->d(QStringLiteral("AuthNotifier.completeAccountDeletion done"));
}

void AuthNotifier::startLanguageHydration(const QString &context)
{
    PAsync::fireAndForget(hydrateLanguageFromProfile(context));
}

QCoro::Task<void> AuthNotifier::hydrateLanguageFromProfile(QString context)
{
    const PAliveToken alive = aliveToken();
    const Ref buildRef = ref();
    const ParlivoLoggerPtr logger = buildRef.read(loggerProvider);
    std::exception_ptr failure;
    try {
        const std::shared_ptr<PAuthenticationRepository> repo = repository();
        const std::optional<PAuthUser> user = repo->getCurrentUser();
        if (!user)
            co_return;
        const int generation = ++m_hydrationGeneration;
        const QString userId = user->id;
        const int localeGeneration = buildRef.notifier(localeNotifierProvider).generation();
        const std::shared_ptr<PSettingsRepository> settings = buildRef.read(settingsRepositoryProvider);

        auto getUserSettingsCall = settings->getUserSettings(userId);
        const std::optional<UserSettings> row = co_await std::move(getUserSettingsCall);
        std::optional<QString> language;
        if (row && !row->language().trimmed().isEmpty())
            language = row->language();
        else
            language = metadataLanguage(user->userMetadata);
        if (!language || language->trimmed().isEmpty())
            co_return;

        const std::function<bool()> isCurrent = [this, alive, buildRef, generation, userId] {
            return alive && isLanguageHydrationCurrent(buildRef, generation, userId);
        };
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
    return buildRef.mounted() && mounted() && state() == PAuthState::authenticated
           && m_hydrationGeneration == generation && isCurrentUserSession(userId);
}
