#pragma once

#include "app/features/authentication/domain/auth_state.h"
#include "app/features/settings/domain/settings_notification_update.h"
#include "app/data/user_settings.h"
#include "platform/state/state.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class SettingsMutationSession;

// The signed-in user's settings row as an asynchronous state.
//
// Every build (at the first read, after each change of the auth state, after a self-invalidation)
// loads the row or creates it for a new user, makes the interface language follow the stored one
// and fills in a missing time zone from the device. Signed out, the value is the default settings.
//
// Each build opens a mutation session: the writes requested while it is current run one at a time
// in request order, each under a time-out; a write whose session is no longer current (the user or
// the auth state changed) is never applied and fails with PSettingsMutationSupersededException;
// only the keys a write sent are taken from the server's answer. An answer that arrives after its
// write timed out makes the notifier load the row again, once the queue has drained.
class SettingsNotifier : public AsyncNotifier<UserSettings>
{
public:
    static constexpr std::chrono::milliseconds defaultBootstrapTimeout{15000};
    static constexpr std::chrono::milliseconds defaultMutationTimeout{15000};

    SettingsNotifier();
    ~SettingsNotifier() override;

    QCoro::Task<UserSettings> build() override;

    // Writes "critical_rating_threshold" (no range check here).
    QCoro::Task<void> updateThreshold(int criticalRatingThreshold);
    // Changes the interface language: stored in the row when signed in, only locally when signed
    // out. Fails with the superseded exception during password recovery or while loading.
    QCoro::Task<void> updateLanguage(QString languageCodeOrTag);
    // Writes the given fields only; weekday and time are normalised, a blank zone is left out, and
    // a schedule change while no zone is stored also stores the device's zone. Nothing given: no
    // request.
    QCoro::Task<void> updateNotificationSettings(PSettingsNotificationUpdate update);
    // Writes "selected_restaurant_id" (the restaurant the owner picked) on the same queue, so
    // that quick picks are stored in the order they were made. Needs a signed-in session (else
    // the superseded exception), not a loaded row; a loaded row takes the server's answer for the
    // column. Failures reach the caller unreported.
    QCoro::Task<void> updateSelectedRestaurantId(QString restaurantId);

    // The value shown when there is no row: every column at its default, language en-US, zone
    // Etc/UTC, updated now.
    static UserSettings defaultSettings(QString userId);

private:
    using Session = std::shared_ptr<SettingsMutationSession>;
    using Mutation = std::function<QCoro::Task<void>(Session)>;

    std::chrono::milliseconds bootstrapTimeout() const;
    std::chrono::milliseconds mutationTimeout() const;

    // The current user's id read now, when the auth state read now is authenticated.
    std::optional<QString> currentUserIdFor(PAuthState state) const;
    bool isMutationSessionCurrent(const Session &session) const;
    void beginMutationSession(PAuthState authState, std::optional<QString> userId);
    void publishMutationPending(const Session &session, bool pending);
    void invalidateIfHeld(const Session &session);
    void ensureMutationSessionCurrent(const Session &session);
    UserSettings requireAuthenticatedSettings(const Session &session);

    template<typename T>
    QCoro::Task<T> runTimedBootstrapOperation(QCoro::Task<T> operation, QString label);
    QCoro::Task<UserSettings> syncLanguageSetting(UserSettings row, Session session);
    QCoro::Task<UserSettings> seedMissingScheduleSettings(QString userId, UserSettings row, Session session);
    QCoro::Task<UserSettings> createSettingsRow(QString userId, QJsonObject userMetadata, Session session);

    QCoro::Task<void> enqueueSettingsMutation(Mutation mutation);
    // Writes `fields` to the signed-in owner's settings row, bounded by the mutation time-out.
    QCoro::Task<UserSettings> runTimedRemoteMutation(Session session, QJsonObject fields);
    void markServerReloadNeeded(const Session &session);
    void scheduleServerReloadIfDrained(const Session &session);
    UserSettings mergeMutationResponse(const Session &session, const UserSettings &serverRow,
                                       const QStringList &writtenKeys);
    QCoro::Task<void> reportMutationError(std::exception_ptr error, QString context);
    QCoro::Task<void> setLocaleForMutation(Session session, QString tag);
    // Superseded failures pass unchanged; others are reported with `context` while the session is
    // current and rethrown.
    QCoro::Task<void> handleMutationFailure(Session session, std::exception_ptr error, QString context);
    // Writes `fields` and merges the server's answer for them into the state; a failure goes through
    // handleMutationFailure with `context`.
    QCoro::Task<void> writeAndMerge(Session session, QJsonObject fields, QString context);

    QCoro::Task<void> updateThresholdIn(Session session, int criticalRatingThreshold);
    QCoro::Task<void> updateLanguageIn(Session session, QString languageCodeOrTag);
    QCoro::Task<void> updateNotificationSettingsIn(Session session, PSettingsNotificationUpdate update);
    QCoro::Task<void> updateSelectedRestaurantIdIn(Session session, QString restaurantId);

    Session m_mutationSession;
};
