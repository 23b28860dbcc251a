/*
 * Loads and writes the signed-in user's settings row. Each build starts a new mutation session
 * from the auth state and current user. It then loads the row under a time-out, aligns the app
 * language with it and seeds a missing time zone, or creates the row when there is none. Writes
 * run one at a time on the session's queue: each checks that the session is still current, writes
 * under a time-out and merges only the written keys of the answer. A stale session ends in the
 * superseded exception, and an answer after its time-out schedules a rebuild once the queue
 * drains.
 */
#include "app/features/settings/domain/settings_notifier.h"

#include "app/features/authentication/data/authentication_repository.h"
#include "app/features/authentication/data/authentication_repository_providers.h"
#include "app/features/authentication/domain/auth_providers.h"
#include "app/data/settings_repository.h"
#include "app/providers/settings_repository_providers.h"
#include "app/features/settings/domain/settings_language_sync.h"
#include "app/features/settings/domain/settings_mutation_session.h"
#include "app/features/settings/domain/settings_mutation_superseded_exception.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/utils/weekly_summary_schedule.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"
#include "platform/async/shared_future.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QMetaObject>
#include <QTimer>

namespace {

const QString thresholdKey = QStringLiteral("critical_rating_threshold");
const QString languageKey = QStringLiteral("language");
const QString timezoneKey = QStringLiteral("timezone");
const QString weekdayKey = QStringLiteral("weekly_summary_weekday");
const QString minutesKey = QStringLiteral("weekly_summary_time_minutes");
const QString weeklySummaryKey = QStringLiteral("email_weekly_summary");
const QString criticalAlertsKey = QStringLiteral("email_critical_alerts");
const QString newsletterKey = QStringLiteral("newsletter_subscribed");
const QString updatedAtKey = QStringLiteral("updated_at");
const QString selectedRestaurantKey = QStringLiteral("selected_restaurant_id");

// Runs `work` on the event loop once the current synchronous work is done.
void runSoon(std::function<void()> work)
{
    // Queued to the application object, so the work runs later in its thread's event loop, never
    // inside the caller's stack.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

std::chrono::milliseconds positiveOr(std::chrono::milliseconds value, std::chrono::milliseconds fallback)
{
    // Zero or negative configured time-outs fall back to the default: a 0 ms setting gives the
    // default, not an immediate time-out.
    return value.count() > 0 ? value : fallback;
}

bool isSuperseded(const std::exception_ptr &error)
{
    // A non-null result means the stored exception is the superseded type.
    return PErrors::as<PSettingsMutationSupersededException>(error) != nullptr;
}

[[noreturn]] void throwSuperseded()
{
    throw PSettingsMutationSupersededException();
}

// A superseded failure passes unchanged; once the provider is disposed every failure is superseded.
void rethrowIfSupersededOrGone(bool mounted, const std::exception_ptr &error)
{
    if (isSuperseded(error))
        std::rethrow_exception(error);
    if (!mounted)
        throwSuperseded();
}

} // namespace

SettingsNotifier::SettingsNotifier() = default;
SettingsNotifier::~SettingsNotifier() = default;

UserSettings SettingsNotifier::defaultSettings(QString userId)
{
    // Used for signed-out builds with an empty user id, and as a build's answer when its session
    // went stale after loading; no restaurant is selected.
    return UserSettings(std::move(userId), PUtcTimestamp::now())
        .withLanguage(PLocalization::defaultLocaleTag.toString())
        .withNewsletterSubscribed(false)
        .withEmailWeeklySummary(true)
        .withEmailCriticalAlerts(true)
        .withWeeklySummaryWeekday(QString::fromLatin1(defaultWeeklySummaryWeekday))
        .withWeeklySummaryTimeMinutes(defaultWeeklySummaryTimeMinutes)
        .withTimezone(QString::fromLatin1(fallbackWeeklySummaryTimezone))
        .withCriticalRatingThreshold(UserSettings::defaultCriticalRatingThreshold)
        .withSelectedRestaurantId(std::nullopt);
}

std::chrono::milliseconds SettingsNotifier::bootstrapTimeout() const
{
    return positiveOr(ref().read(settingsBootstrapTimeoutProvider), defaultBootstrapTimeout);
}

std::chrono::milliseconds SettingsNotifier::mutationTimeout() const
{
    return positiveOr(ref().read(settingsMutationTimeoutProvider), defaultMutationTimeout);
}

// ---- sessions ---------------------------------------------------------------------------------

std::optional<QString> SettingsNotifier::currentUserIdFor(PAuthState state) const
{
    // Only an authenticated state has a user id. getCurrentUser may still return none, and then
    // the id is absent too.
    if (state != PAuthState::authenticated)
        return std::nullopt;
    const std::optional<PAuthUser> user = ref().read(authenticationRepositoryProvider)->getCurrentUser();
    if (!user)
        return std::nullopt;
    return user->id;
}

bool SettingsNotifier::isMutationSessionCurrent(const Session &session) const
{
    // Current means the provider is mounted, the session is the newest one and still active, and
    // the auth state and current user id still equal those it was created with. An exception while
    // reading them counts as not current.
    if (!mounted() || !session || !session->active || session != m_mutationSession)
        return false;
    try {
        const PAuthState state = ref().read(authNotifierProvider);
        if (state != session->authState)
            return false;
        return currentUserIdFor(state) == session->userId;
    } catch (...) {
        return false;
    }
}

void SettingsNotifier::beginMutationSession(PAuthState authState, std::optional<QString> userId)
{
    // The new session is stored before the old one is deactivated, so checks by the old session's
    // writes fail from now on.
    Session previous = std::exchange(m_mutationSession,
                                     std::make_shared<SettingsMutationSession>(authState, std::move(userId)));
    if (!previous)
        return;
    previous->active = false;
    // Writes of the old session will fail now; their pending flag goes at once.
    runSoon([this, alive = aliveToken(), previous] {
        // After the delay the notifier's liveness and mount are checked again before the old
        // session's flag is cleared.
        if (alive && mounted())
            publishMutationPending(previous, false);
    });
}

void SettingsNotifier::publishMutationPending(const Session &session, bool pending)
{
    if (!mounted())
        return;
    // The session's token is the key, so an old session and a new one can hold separate entries
    // until the old one is cleared.
    ref().notifier(settingsMutationPendingProvider).setOwnerPending(session->ownerToken, pending);
}

void SettingsNotifier::invalidateIfHeld(const Session &session)
{
    // Only the session the notifier still holds may trigger a rebuild; an older session's failure
    // leaves the newer build alone.
    if (mounted() && session == m_mutationSession)
        ref().invalidateSelf();
}

void SettingsNotifier::ensureMutationSessionCurrent(const Session &session)
{
    // A stale session throws the superseded exception, after a rebuild is requested if the
    // notifier still holds that session.
    if (isMutationSessionCurrent(session))
        return;
    invalidateIfHeld(session);
    throwSuperseded();
}

UserSettings SettingsNotifier::requireAuthenticatedSettings(const Session &session)
{
    ensureMutationSessionCurrent(session);
    // Passes only for an authenticated session whose loaded state belongs to the same user; a
    // state loaded for another user, or no loaded state, fails with a rebuild.
    if (session->authState == PAuthState::authenticated && session->userId) {
        const std::optional<UserSettings> &current = state().value();
        if (current && current->userId() == *session->userId)
            return *current;
    }
    invalidateIfHeld(session);
    throwSuperseded();
}

// ---- build ------------------------------------------------------------------------------------

template<typename T>
QCoro::Task<T> SettingsNotifier::runTimedBootstrapOperation(QCoro::Task<T> operation, QString label)
{
    // The label names the step in the time-out message, for example "Loading settings timed out".
    const QString message = label + QStringLiteral(" timed out");
    auto bounded = PAsync::withTimeout(std::move(operation), bootstrapTimeout(), message);
    co_return co_await std::move(bounded);
}

QCoro::Task<UserSettings> SettingsNotifier::build()
{
    Ref ref = this->ref();
    const PAuthState authState = ref.watch(authNotifierProvider);
    const auto authRepository = ref.read(authenticationRepositoryProvider);
    std::optional<PAuthUser> user;
    if (authState == PAuthState::authenticated)
        user = authRepository->getCurrentUser();

    // Each build gets its own session from the auth state it watched and the current user it read.
    beginMutationSession(authState, user ? std::optional<QString>(user->id) : std::nullopt);
    const Session session = m_mutationSession;
    // When this build's provider is disposed, its session goes inactive, so its queued writes fail
    // as superseded.
    ref.onDispose([session] { session->active = false; });

    // Signed out, or signed in without a current user: defaults with an empty user id, and nothing
    // is loaded.
    if (authState != PAuthState::authenticated || !user)
        co_return defaultSettings(QString());

    const QString userId = user->id;
    const auto repository = ref.read(settingsRepositoryProvider);
    const QString loadingLabel = QStringLiteral("Loading settings");
    auto load = runTimedBootstrapOperation(repository->getUserSettings(userId), loadingLabel);
    const std::optional<UserSettings> row = co_await std::move(load);
    // If the session changed during the load, the loaded row is dropped and the user's defaults
    // are returned.
    if (!isMutationSessionCurrent(session))
        co_return defaultSettings(userId);

    if (row) {
        auto sync = syncLanguageSetting(*row, session);
        const UserSettings synced = co_await std::move(sync);
        // Stale after the language sync: the synced row is returned without seeding the time zone.
        if (!isMutationSessionCurrent(session))
            co_return synced;
        auto seed = seedMissingScheduleSettings(userId, synced, session);
        co_return co_await std::move(seed);
    }
    // No row exists yet for this user, so one is created.
    auto create = createSettingsRow(userId, user->userMetadata, session);
    co_return co_await std::move(create);
}

QCoro::Task<UserSettings> SettingsNotifier::createSettingsRow(QString userId, QJsonObject userMetadata,
                                                              Session session)
{
    // The time zone is detected before anything is written; a session that went stale meanwhile
    // gets defaults and nothing is written.
    const QString zone = co_await detectLocalTimezoneIdentifier();
    if (!isMutationSessionCurrent(session))
        co_return defaultSettings(userId);

    // Only a real boolean counts as consent, never the word "true" as text.
    const QJsonValue consent = userMetadata.value(QStringLiteral("newsletter_consent"));
    const bool newsletter = consent.isBool() && consent.toBool();
    // The new row takes the app's current language and the detected zone, plus the default
    // schedule, both email flags on and the default threshold.
    const QJsonObject fields{
        {languageKey, PLocalization::localeTag(ref().read(localeNotifierProvider))},
        {newsletterKey, newsletter},
        {timezoneKey, zone},
        {weekdayKey, QString::fromLatin1(defaultWeeklySummaryWeekday)},
        {minutesKey, defaultWeeklySummaryTimeMinutes},
        {weeklySummaryKey, true},
        {criticalAlertsKey, true},
        {thresholdKey, UserSettings::defaultCriticalRatingThreshold},
    };
    const auto repository = ref().read(settingsRepositoryProvider);
    const QString label = QStringLiteral("Creating settings");
    auto write = runTimedBootstrapOperation(repository->updateSettings(userId, fields), label);
    co_return co_await std::move(write);
}

QCoro::Task<UserSettings> SettingsNotifier::syncLanguageSetting(UserSettings row, Session session)
{
    // The app's tag passes through localeForLanguageCode like the stored one, so both sides are
    // compared in the same normalised form.
    const QString appTag =
        PLocalization::localeTag(PLocalization::localeForLanguageCode(PLocalization::localeTag(ref().read(localeNotifierProvider))));
    const PLocale stored = PLocalization::localeForLanguageCode(row.language());
    const QString storedTag = PLocalization::localeTag(stored);
    // Nothing to align, or a stale session: the row is returned and the locale is not touched.
    if (resolveSettingsLanguageSyncAction(appTag, storedTag) == PSettingsLanguageSyncAction::none
        || !isMutationSessionCurrent(session))
        co_return row;

    // A build holds its notifier until it ends: `this` stays valid while the change waits.
    auto shouldApply = [this, session] { return isMutationSessionCurrent(session); };
    LocaleNotifier &locale = ref().notifier(localeNotifierProvider);
    bool applied = false;
    std::exception_ptr error;
    try {
        // shouldApply lets the locale notifier drop the change if the session goes stale before it
        // takes effect; the awaited result says whether it was applied.
        auto change = locale.setLocale(storedTag, std::nullopt, shouldApply);
        applied = co_await std::move(change);
    } catch (...) {
        error = std::current_exception();
    }
    // A failed locale change never fails the build: it is reported only while the session is
    // current, and the row is returned either way.
    if (error) {
        if (isMutationSessionCurrent(session)) {
            Ref reportRef = ref();
            const QString context = QStringLiteral("SettingsNotifier.build local language hydration failed");
            auto report = PAppError::report(reportRef, error, QString(), context);
            co_await std::move(report);
        }
        co_return row;
    }
    if (applied && isMutationSessionCurrent(session))
        co_return row;
    // Not applied, or the session changed meanwhile: build again from what holds now.
    if (mounted())
        ref().invalidateSelf();
    co_return row;
}

QCoro::Task<UserSettings> SettingsNotifier::seedMissingScheduleSettings(QString userId, UserSettings row,
                                                                        Session session)
{
    const QString storedZone = row.timezone().trimmed();
    // Seeding runs only while the stored zone is the fallback zone; a real stored zone is left
    // alone.
    if (!isFallbackWeeklySummaryTimezone(storedZone))
        co_return row;
    const QString detected = co_await detectLocalTimezoneIdentifier();
    // Nothing is written if the session went stale or the detected zone equals the stored one.
    if (!isMutationSessionCurrent(session) || detected == storedZone)
        co_return row;

    // Weekday and minutes are sent again with their stored values alongside the new zone.
    const QJsonObject fields{
        {timezoneKey, detected},
        {weekdayKey, row.weeklySummaryWeekday()},
        {minutesKey, row.weeklySummaryTimeMinutes()},
    };
    const auto repository = ref().read(settingsRepositoryProvider);
    const QString label = QStringLiteral("Seeding settings schedule");
    auto write = runTimedBootstrapOperation(repository->updateSettings(userId, fields), label);
    const UserSettings written = co_await std::move(write);
    // A row written under a session that went stale is dropped, and the row as loaded is returned.
    if (isMutationSessionCurrent(session))
        co_return written;
    co_return row;
}

// ---- the write queue --------------------------------------------------------------------------

QCoro::Task<void> SettingsNotifier::enqueueSettingsMutation(Mutation mutation)
{
    // The session is taken when the write is requested, not when it runs, so a write requested
    // under one user never runs under the next.
    const Session session = m_mutationSession;
    if (!session || !isMutationSessionCurrent(session))
        throwSuperseded();

    // The count and the pending flag go up before queueing and come down after the job ends,
    // whatever its outcome.
    ++session->pendingCount;
    publishMutationPending(session, true);

    const auto hold = keepAlive(); // the queued job below runs while this call waits for it
    auto job = [this, session, mutation = std::move(mutation)]() -> QCoro::Task<void> {
        // Checked again when the job's turn comes: a write whose session went stale while waiting
        // fails as superseded without running.
        ensureMutationSessionCurrent(session);
        auto running = mutation(session);
        co_await std::move(running);
    };
    std::exception_ptr error;
    try {
        auto queued = session->writes.run(std::move(job));
        co_await std::move(queued);
    } catch (...) {
        error = std::current_exception();
    }

    --session->pendingCount;
    // A stale session does not publish here; the switch to a new session already cleared its flag.
    // When the queue drains, a reload marked by a late answer may now run.
    if (isMutationSessionCurrent(session)) {
        publishMutationPending(session, session->pendingCount > 0);
        scheduleServerReloadIfDrained(session);
    }
    // The failure is rethrown only after the bookkeeping, so the count also stays right when a
    // write fails.
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<UserSettings> SettingsNotifier::runTimedRemoteMutation(Session session, QJsonObject fields)
{
    const std::chrono::milliseconds limit = mutationTimeout();
    const PAliveToken alive = aliveToken(); // a late answer may come after this call ended
    // Precondition: an authenticated session with a user id, since the id is read without a check.
    const QString userId = *session->userId;
    const auto repository = ref().read(settingsRepositoryProvider);

    // The write is not cancelled by the time-out: its late answer (either way) tells the notifier
    // that the server may now hold something else than the state.
    struct Race
    {
        PPromise<UserSettings> outcome;
        bool timedOut = false;
    };
    const auto race = std::make_shared<Race>();
    // The promise settles once, by the write's answer or by the timer, whichever comes first. An
    // answer that comes after the time-out is not delivered to the waiter; it calls lateAnswer
    // instead.
    auto settle = [](std::shared_ptr<Race> race, QCoro::Task<UserSettings> task, std::function<void()> lateAnswer)
        -> QCoro::Task<void> {
        std::optional<UserSettings> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        // Only the timer sets timedOut, so an answer that finds it set came too late, whether it
        // succeeded or failed.
        if (race->timedOut) {
            lateAnswer();
            co_return;
        }
        if (error)
            race->outcome.tryFail(error);
        else
            race->outcome.tryComplete(std::move(*value));
    };
    // The late answer may arrive after the notifier is gone; the alive token is checked before the
    // notifier is touched.
    auto lateAnswer = [this, alive, session] {
        if (alive)
            markServerReloadNeeded(session);
    };
    PAsync::fireAndForget(settle(race, repository->updateSettings(userId, fields), std::move(lateAnswer)));

    // The timer belongs to this coroutine's frame and is destroyed with it when the call ends, so
    // it cannot fire afterwards.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [race, limit] {
        // An answer that already settled the promise makes the timer do nothing.
        if (race->outcome.isCompleted())
            return;
        race->timedOut = true;
        race->outcome.tryFail(
            std::make_exception_ptr(PTimeoutException(QStringLiteral("Settings update timed out"), limit.count())));
    });
    // An answer that arrived synchronously has already settled the promise, so no timer is
    // started.
    if (!race->outcome.isCompleted())
        timer.start(limit);
    const PSharedFuture<UserSettings> outcome = race->outcome.future();
    co_return co_await outcome;
}

void SettingsNotifier::markServerReloadNeeded(const Session &session)
{
    if (!mounted())
        return;
    Session target = session;
    // A late answer from a stale session moves the mark to the newest session, but only if that
    // one is current, authenticated and for the same user; otherwise no reload is marked.
    if (!isMutationSessionCurrent(session)) {
        const Session latest = m_mutationSession;
        if (!latest || latest->authState != PAuthState::authenticated || latest->userId != session->userId
            || !isMutationSessionCurrent(latest))
            return;
        target = latest;
    }
    target->serverReloadNeeded = true;
    scheduleServerReloadIfDrained(target);
}

void SettingsNotifier::scheduleServerReloadIfDrained(const Session &session)
{
    // Schedules only when the session is current, a reload is needed, no write is queued or
    // running and none is already scheduled. Example: two writes queued and the first answers
    // late; the mark is set but pendingCount 1 blocks it until the second ends, and then
    // enqueueSettingsMutation calls here again.
    if (!isMutationSessionCurrent(session) || !session->serverReloadNeeded || session->pendingCount >= 1
        || session->reloadScheduled)
        return;
    session->reloadScheduled = true;
    runSoon([this, alive = aliveToken(), session] {
        // The scheduled flag is cleared first so a later call can schedule again. The conditions
        // are checked again because a write may have been queued in the meantime.
        session->reloadScheduled = false;
        if (!alive || !isMutationSessionCurrent(session) || !session->serverReloadNeeded || session->pendingCount >= 1)
            return;
        session->serverReloadNeeded = false;
        // The rebuild loads the row from the server again, replacing a state that the late answer
        // may have made outdated.
        ref().invalidateSelf();
    });
}

UserSettings SettingsNotifier::mergeMutationResponse(const Session &session, const UserSettings &serverRow,
                                                     const QStringList &writtenKeys)
{
    ensureMutationSessionCurrent(session);
    const std::optional<UserSettings> &current = state().value();
    // Merging needs a loaded state and a server row, both for the session's user; any mismatch
    // asks for a rebuild and fails as superseded.
    if (!current || !session->userId || current->userId() != *session->userId
        || serverRow.userId() != *session->userId) {
        if (mounted())
            ref().invalidateSelf();
        throwSuperseded();
    }
    QJsonObject merged = current->toJson();
    const QJsonObject server = serverRow.toJson();
    // Only the written keys take the server's values; every other field keeps the local state's.
    // Example: writing only the language takes the server's language and leaves the rest local.
    for (const QString &key : writtenKeys)
        merged.insert(key, server.value(key));
    // updatedAt is the later of the two, so it never moves backwards.
    const PUtcTimestamp updatedAt =
        serverRow.updatedAt() > current->updatedAt() ? serverRow.updatedAt() : current->updatedAt();
    merged.insert(updatedAtKey, updatedAt.toIsoString());
    return UserSettings::fromJson(merged);
}

QCoro::Task<void> SettingsNotifier::reportMutationError(std::exception_ptr error, QString context)
{
    try {
        Ref reportRef = ref();
        const std::chrono::milliseconds limit = mutationTimeout();
        const QString message = context + QStringLiteral(" report timed out");
        // The report is bounded by the mutation time-out, so a hanging report cannot hold up the
        // write's failure.
        auto bounded = PAsync::withTimeout(PAppError::report(reportRef, error, QString(), context), limit, message);
        co_await std::move(bounded);
    } catch (...) {
        // A failed report must not hide the write's own failure.
    }
}

QCoro::Task<void> SettingsNotifier::setLocaleForMutation(Session session, QString tag)
{
    const auto hold = keepAlive();
    auto shouldApply = [this, session] { return isMutationSessionCurrent(session); };
    LocaleNotifier &locale = ref().notifier(localeNotifierProvider);
    auto change = locale.setLocale(tag, std::nullopt, shouldApply);
    const bool applied = co_await std::move(change);
    // Not applied, or the session went stale meanwhile: rebuild and fail as superseded.
    if (applied && isMutationSessionCurrent(session))
        co_return;
    if (mounted())
        ref().invalidateSelf();
    throwSuperseded();
}

QCoro::Task<void> SettingsNotifier::handleMutationFailure(Session session, std::exception_ptr error, QString context)
{
    // Superseded failures pass through unreported.
    if (isSuperseded(error))
        std::rethrow_exception(error);
    // A failure that arrives after the session changed is not this session's to report.
    ensureMutationSessionCurrent(session);
    auto report = reportMutationError(error, std::move(context));
    co_await std::move(report);
    // After the report, the original failure goes on to the caller.
    std::rethrow_exception(error);
}

QCoro::Task<void> SettingsNotifier::writeAndMerge(Session session, QJsonObject fields, QString context)
{
    const auto hold = keepAlive();
    std::exception_ptr error;
    try {
        auto timed = runTimedRemoteMutation(session, fields);
        const UserSettings row = co_await std::move(timed);
        // The session is checked again after the answer, before the state is touched.
        ensureMutationSessionCurrent(session);
        // fields.keys() are exactly the written keys, so only those come from the server row.
        setState(AsyncValue<UserSettings>::data(mergeMutationResponse(session, row, fields.keys())));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // A superseded failure, and any failure once the provider is unmounted, leaves here as
        // superseded without a report.
        rethrowIfSupersededOrGone(mounted(), error);
        auto failure = handleMutationFailure(session, error, context);
        co_await std::move(failure);
    }
}

// ---- the three writes -------------------------------------------------------------------------

QCoro::Task<void> SettingsNotifier::updateThreshold(int criticalRatingThreshold)
{
    // Each public write wraps its work in a Mutation that the queue runs with the session taken at
    // request time.
    Mutation mutation = [this, criticalRatingThreshold](Session session) { return updateThresholdIn(std::move(session), criticalRatingThreshold); };
    auto queued = enqueueSettingsMutation(std::move(mutation));
    co_await std::move(queued);
}

QCoro::Task<void> SettingsNotifier::updateLanguage(QString languageCodeOrTag)
{
    Mutation mutation = [this, languageCodeOrTag](Session session) { return updateLanguageIn(std::move(session), languageCodeOrTag); };
    auto queued = enqueueSettingsMutation(std::move(mutation));
    co_await std::move(queued);
}

QCoro::Task<void> SettingsNotifier::updateNotificationSettings(PSettingsNotificationUpdate update)
{
    Mutation mutation = [this, update](Session session) { return updateNotificationSettingsIn(std::move(session), update); };
    auto queued = enqueueSettingsMutation(std::move(mutation));
    co_await std::move(queued);
}

QCoro::Task<void> SettingsNotifier::updateThresholdIn(Session session, int criticalRatingThreshold)
{
    ref().read(loggerProvider)->d(QStringLiteral("SettingsNotifier.updateThreshold: ")
                                  + QString::number(criticalRatingThreshold));
    // Fails as superseded unless the state is this session user's loaded row.
    requireAuthenticatedSettings(session);

    auto write = writeAndMerge(session, QJsonObject{{thresholdKey, criticalRatingThreshold}},
                               QStringLiteral("SettingsNotifier.updateThreshold failed"));
    co_await std::move(write);
}

QCoro::Task<void> SettingsNotifier::updateLanguageIn(Session session, QString languageCodeOrTag)
{
    const auto hold = keepAlive();
    // The input may be a bare code or a tag; it is turned into a tag before being logged, written
    // or applied.
    const QString tag = PLocalization::localeTagForLanguageCode(languageCodeOrTag);
    ref().read(loggerProvider)->d(QStringLiteral("SettingsNotifier.updateLanguage: ") + tag);

    bool remoteAnswered = false;
    std::exception_ptr error;
    try {
        ensureMutationSessionCurrent(session);
        const std::optional<UserSettings> current = state().value();

        // Three cases by the session: signed in writes to the server and then changes the locale;
        // signed out changes only this device; any other session fails as superseded.
        if (session->authState == PAuthState::authenticated) {
            requireAuthenticatedSettings(session);
            auto timed = runTimedRemoteMutation(session, QJsonObject{{languageKey, tag}});
            const UserSettings row = co_await std::move(timed);
            // From here on the server holds the new language.
            remoteAnswered = true;
            ensureMutationSessionCurrent(session);
            // The locale changes only after the server answered, and the state is merged last, so
            // the state only takes a language the server has answered with.
            auto localeChange = setLocaleForMutation(session, tag);
            co_await std::move(localeChange);
            setState(AsyncValue<UserSettings>::data(mergeMutationResponse(session, row, {languageKey})));
        } else if (session->authState == PAuthState::unauthenticated && !session->userId) {
            // Signed out: the language lives on this device only.
            auto localeChange = setLocaleForMutation(session, tag);
            co_await std::move(localeChange);
            // With no state yet, the defaults are the base; the local row also drops any selected
            // restaurant.
            const UserSettings base = current ? *current : defaultSettings(QString());
            UserSettings local = base.withLanguage(tag)
                                     .withUpdatedAt(PUtcTimestamp::now())
                                     .withSelectedRestaurantId(std::nullopt);
            // An empty zone gets the fallback zone.
            if (local.timezone().isEmpty())
                local = local.withTimezone(QString::fromLatin1(fallbackWeeklySummaryTimezone));
            setState(AsyncValue<UserSettings>::data(local));
        } else {
            throwSuperseded();
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // Once the server has answered, a later failure in the locale change or the merge leaves
        // server and state apart, so a reload is marked.
        if (remoteAnswered)
            markServerReloadNeeded(session);
        const QString context = QStringLiteral("SettingsNotifier.updateLanguage failed");
        rethrowIfSupersededOrGone(mounted(), error);
        auto failure = handleMutationFailure(session, error, context);
        co_await std::move(failure);
    }
}

QCoro::Task<void> SettingsNotifier::updateNotificationSettingsIn(Session session, PSettingsNotificationUpdate update)
{
    const auto hold = keepAlive();
    const UserSettings current = requireAuthenticatedSettings(session);

    QJsonObject fields;
    QStringList keys;
    // fields holds the values to write; keys lists them in order for the log.
    auto put = [&fields, &keys](const QString &key, const QJsonValue &value) {
        fields.insert(key, value);
        keys.append(key);
    };
    if (update.emailWeeklySummary)
        put(weeklySummaryKey, *update.emailWeeklySummary);
    if (update.emailCriticalAlerts)
        put(criticalAlertsKey, *update.emailCriticalAlerts);
    if (update.newsletterSubscribed)
        put(newsletterKey, *update.newsletterSubscribed);
    // Weekday and minutes are normalised before they are written.
    if (update.weeklySummaryWeekday)
        put(weekdayKey, normalizeWeeklySummaryWeekday(*update.weeklySummaryWeekday));
    if (update.weeklySummaryTimeMinutes)
        put(minutesKey, normalizeWeeklySummaryTimeMinutes(QJsonValue(*update.weeklySummaryTimeMinutes)));
    if (update.timezone) {
        const QString zone = update.timezone->trimmed();
        // A blank zone is ignored rather than written.
        if (!zone.isEmpty())
            put(timezoneKey, zone);
    }
    ref().read(loggerProvider)->d(QStringLiteral("SettingsNotifier.updateNotificationSettings: ")
                                  + keys.join(QLatin1Char(',')));

    // A schedule is only meaningful in a zone: while none is stored, the device's one goes along.
    const bool touchesSchedule =
        fields.contains(weeklySummaryKey) || fields.contains(weekdayKey) || fields.contains(minutesKey);
    // Example: the user turns on the weekly summary while the stored zone is the fallback one; the
    // detected zone is added, so the write holds both the flag and the zone.
    if (touchesSchedule && !fields.contains(timezoneKey) && isFallbackWeeklySummaryTimezone(current.timezone())) {
        const QString message = QStringLiteral("Detecting the time zone timed out");
        auto detection = PAsync::withTimeout(detectLocalTimezoneIdentifier(), mutationTimeout(), message);
        const QString zone = co_await std::move(detection);
        put(timezoneKey, zone);
        // Detection awaited, so the session is checked again before the write.
        ensureMutationSessionCurrent(session);
    }
    // An update with no set fields, or with only a blank zone, writes nothing.
    if (fields.isEmpty())
        co_return;

    auto write = writeAndMerge(session, fields, QStringLiteral("SettingsNotifier.updateNotificationSettings failed"));
    co_await std::move(write);
}

QCoro::Task<void> SettingsNotifier::updateSelectedRestaurantId(QString restaurantId)
{
    Mutation mutation = [this, restaurantId](Session session) {
        return updateSelectedRestaurantIdIn(std::move(session), restaurantId);
    };
    auto queued = enqueueSettingsMutation(std::move(mutation));
    co_await std::move(queued);
}

QCoro::Task<void> SettingsNotifier::updateSelectedRestaurantIdIn(Session session, QString restaurantId)
{
    const auto hold = keepAlive();
    ensureMutationSessionCurrent(session);
    // Only a signed-in session with a user id can store a restaurant.
    if (session->authState != PAuthState::authenticated || !session->userId)
        throwSuperseded();
    ref().read(loggerProvider)->d(QStringLiteral("SettingsNotifier.updateSelectedRestaurantId: ") + restaurantId);

    auto timed = runTimedRemoteMutation(session, QJsonObject{{selectedRestaurantKey, restaurantId}});
    const UserSettings row = co_await std::move(timed);
    // Stored. The state takes the column only from a loaded row of this session's user.
    if (!isMutationSessionCurrent(session) || state().isLoading())
        co_return;
    const std::optional<UserSettings> &current = state().value();
    if (!current || current->userId() != *session->userId || row.userId() != *session->userId)
        co_return;
    // Only the selected restaurant column comes from the server row.
    setState(AsyncValue<UserSettings>::data(mergeMutationResponse(session, row, {selectedRestaurantKey})));
}
