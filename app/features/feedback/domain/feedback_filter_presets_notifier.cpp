/*
 * Holds the current restaurant's saved filters as async state. Loading has a time limit, and saves
 * and deletes are applied to the held list. build raises a generation counter, waits for the
 * restaurant and loads through the repository with a timeout. savePreset and deletePreset first
 * settle the list they will change (resolveForSave, resolveForDelete), then write through the
 * repository. After the write they either patch the state or ask for a reload, when the restaurant
 * or the generation changed or the list never loaded fully. Failures are reported through
 * PAppError while the notifier is alive and mounted, and are rethrown in every case.
 */
#include "app/features/feedback/domain/feedback_filter_presets_notifier.h"

#include "app/features/feedback/data/feedback_filter_preset_repository.h"
#include "app/features/feedback/data/feedback_repository_providers.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/utils/app_error.h"
#include "platform/async/async.h"

using namespace Qt::StringLiterals;

namespace {

// The same text is used whether the timeout is rejected up front or runs out, so the error reads
// the same either way.
const QString timedOutMessage = u"Saved filter loading timed out"_s;

bool isTimeout(const std::exception_ptr &error)
{
    return PErrors::as<PTimeoutException>(error) != nullptr;
}

} // namespace

QCoro::Task<QList<FeedbackFilterPreset>> loadFeedbackFilterPresetsWithTimeout(
    std::function<QCoro::Task<QList<FeedbackFilterPreset>>()> load, std::chrono::milliseconds timeout)
{
    // A zero or negative timeout fails before load() is called, so no request is sent.
    if (timeout <= std::chrono::milliseconds::zero())
        throw PTimeoutException(timedOutMessage, timeout.count());
    QCoro::Task<QList<FeedbackFilterPreset>> bounded = PAsync::withTimeout(load(), timeout, timedOutMessage);
    co_return co_await std::move(bounded);
}

QCoro::Task<QList<FeedbackFilterPreset>> FeedbackFilterPresetsNotifier::build()
{
    // Saves and deletes capture this number and compare it after their awaits, to detect a rebuild
    // that happened in between.
    const quint64 generation = ++m_generation;
    const Ref ref = this->ref();
    ref.read(loggerProvider)->d(u"FeedbackFilterPresetsNotifier.build: generation=%1"_s.arg(generation));

    const std::optional<RestaurantModel> restaurant = co_await ref.watchFuture(restaurantNotifierProvider);
    // When the notifier was unmounted while waiting, or there is no restaurant, the list is empty
    // and nothing is loaded.
    if (!ref.mounted() || !restaurant)
        co_return QList<FeedbackFilterPreset>();
    const std::chrono::milliseconds timeout = ref.read(feedbackFilterPresetLoadTimeoutProvider);
    const std::shared_ptr<PFeedbackFilterPresetRepository> repository =
        ref.read(feedbackFilterPresetRepositoryProvider);
    const QString restaurantId = restaurant->id();
    QCoro::Task<QList<FeedbackFilterPreset>> loading = loadFeedbackFilterPresetsWithTimeout(
        [repository, restaurantId] { return repository->getPresets(restaurantId); }, timeout);
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<FeedbackFilterPreset>> FeedbackFilterPresetsNotifier::savePreset(QString name,
                                                                                          FeedbackFiltersState filters)
{
    const QString trimmed = name.trimmed();
    // A name that is empty after trimming gives none without a request; a saved name is always
    // stored trimmed.
    if (trimmed.isEmpty())
        co_return std::nullopt;
    const std::optional<QString> restaurantId = currentRestaurantId();
    if (!restaurantId)
        co_return std::nullopt;

    const PAliveToken alive = aliveToken();
    const Ref ref = this->ref();
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    // Captured without incrementing; only build raises the generation.
    const quint64 generation = m_generation;
    std::exception_ptr failure;
    try {
        QCoro::Task<BaseList> resolving = resolveForSave();
        const BaseList base = co_await std::move(resolving);
        // If the notifier is gone or now serves another restaurant or build, nothing is written.
        if (!alive || !isCurrentRestaurant(generation, *restaurantId))
            co_return std::nullopt;

        const std::shared_ptr<PFeedbackFilterPresetRepository> repository =
            ref.read(feedbackFilterPresetRepositoryProvider);
        QCoro::Task<FeedbackFilterPreset> creating = repository->createPreset(*restaurantId, trimmed, filters);
        const FeedbackFilterPreset created = co_await std::move(creating);
        // The row exists on the backend even when the notifier is gone, so it is returned while
        // the state is left alone.
        if (!alive)
            co_return created;
        if (!isCurrentRestaurant(generation, *restaurantId)) {
            // Reloads only if the same restaurant is still current; reloadAfterStaleMutation
            // checks this.
            reloadAfterStaleMutation(*restaurantId);
            co_return created;
        }
        if (!base.complete) {
            // The list before the write never loaded: only the backend knows the whole list now.
            logger->d(u"FeedbackFilterPresetsNotifier.savePreset: reloading after a failed load"_s);
            reloadAfterStaleMutation(*restaurantId);
            co_return created;
        }
        QList<FeedbackFilterPreset> presets = presetsForRestaurant(*restaurantId, base.presets);
        // Any copy with the same id is removed first, so the created preset appears exactly once,
        // at the end, matching the oldest-first order of getPresets.
        presets.removeIf([&created](const FeedbackFilterPreset &preset) { return preset.id() == created.id(); });
        presets.append(created);
        setState(AsyncValue<QList<FeedbackFilterPreset>>::data(std::move(presets)));
        co_return created;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reporting needs a live, mounted notifier, but the failure is rethrown whether or not it is
    // reported.
    if (alive && mounted()) {
        Ref current = this->ref();
        co_await PAppError::report(current, failure, QString(), u"FeedbackFilterPresetsNotifier.savePreset failed"_s);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> FeedbackFilterPresetsNotifier::deletePreset(FeedbackFilterPreset preset)
{
    const std::optional<QString> restaurantId = currentRestaurantId();
    if (!restaurantId)
        co_return;

    const PAliveToken alive = aliveToken();
    const Ref ref = this->ref();
    const quint64 generation = m_generation;
    std::exception_ptr failure;
    try {
        QCoro::Task<BaseList> resolving = resolveForDelete();
        const BaseList base = co_await std::move(resolving);
        if (!alive || !isCurrentRestaurant(generation, *restaurantId))
            co_return;

        // A preset of another restaurant is not sent for deletion; the state is only filtered down
        // to the current restaurant.
        if (preset.restaurantId() == *restaurantId) {
            const std::shared_ptr<PFeedbackFilterPresetRepository> repository =
                ref.read(feedbackFilterPresetRepositoryProvider);
            QCoro::Task<void> deleting = repository->deletePreset(preset.id(), *restaurantId);
            co_await std::move(deleting);
            if (!alive)
                co_return;
            // After a rebuild, or when the base list never loaded fully, a local removal could
            // show a wrong list, so a reload is requested.
            if (!isCurrentRestaurant(generation, *restaurantId) || !base.complete) {
                reloadAfterStaleMutation(*restaurantId);
                co_return;
            }
            QList<FeedbackFilterPreset> presets = presetsForRestaurant(*restaurantId, base.presets);
            presets.removeIf([&preset](const FeedbackFilterPreset &kept) { return kept.id() == preset.id(); });
            setState(AsyncValue<QList<FeedbackFilterPreset>>::data(std::move(presets)));
        } else if (!base.complete) {
            reloadAfterStaleMutation(*restaurantId);
        } else {
            setState(AsyncValue<QList<FeedbackFilterPreset>>::data(presetsForRestaurant(*restaurantId, base.presets)));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && mounted()) {
        Ref current = this->ref();
        co_await PAppError::report(current, failure, QString(), u"FeedbackFilterPresetsNotifier.deletePreset failed"_s);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<FeedbackFilterPresetsNotifier::BaseList> FeedbackFilterPresetsNotifier::resolveForSave()
{
    const AsyncValue<QList<FeedbackFilterPreset>> current = state();
    // While a build is running, its result is awaited. A timeout falls back to the value held
    // during loading, marked incomplete. Any other load error is rethrown and stops the save.
    if (current.isLoading()) {
        std::exception_ptr failure;
        try {
            QCoro::Task<QList<FeedbackFilterPreset>> pending = future();
            co_return BaseList{co_await std::move(pending), true};
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isTimeout(failure))
            std::rethrow_exception(failure);
        co_return BaseList{current.value().value_or(QList<FeedbackFilterPreset>()), false};
    }
    if (current.hasValue())
        co_return BaseList{*current.value(), !current.hasError()};
    // With no value, only a timeout lets the save go ahead, with an empty and incomplete base; any
    // other error aborts it.
    if (isTimeout(current.error()))
        co_return BaseList{{}, false};
    std::rethrow_exception(current.error());
}

QCoro::Task<FeedbackFilterPresetsNotifier::BaseList> FeedbackFilterPresetsNotifier::resolveForDelete()
{
    const AsyncValue<QList<FeedbackFilterPreset>> current = state();
    if (current.isLoading()) {
        // Unlike saving, every load failure is swallowed here, so an earlier load error never
        // blocks a delete; the base is just marked incomplete.
        try {
            QCoro::Task<QList<FeedbackFilterPreset>> pending = future();
            co_return BaseList{co_await std::move(pending), true};
        } catch (...) {
        }
        co_return BaseList{current.value().value_or(QList<FeedbackFilterPreset>()), false};
    }
    co_return BaseList{current.value().value_or(QList<FeedbackFilterPreset>()), !current.hasError()};
}

bool FeedbackFilterPresetsNotifier::isCurrentRestaurant(quint64 generation, const QString &restaurantId) const
{
    // All three conditions must hold: still mounted, no build since the generation was captured,
    // and the same restaurant.
    return mounted() && m_generation == generation && currentRestaurantId() == restaurantId;
}

QList<FeedbackFilterPreset> FeedbackFilterPresetsNotifier::presetsForRestaurant(
    const QString &restaurantId, const QList<FeedbackFilterPreset> &base) const
{
    // The state's current value is preferred over the base, because it may be newer. In both cases
    // only presets of this restaurant are kept.
    const QList<FeedbackFilterPreset> &source = state().hasValue() ? *state().value() : base;
    QList<FeedbackFilterPreset> presets;
    for (const FeedbackFilterPreset &preset : source) {
        if (preset.restaurantId() == restaurantId)
            presets.append(preset);
    }
    return presets;
}

void FeedbackFilterPresetsNotifier::reloadAfterStaleMutation(const QString &restaurantId)
{
    // Invalidates only when still mounted and serving the same restaurant; otherwise nothing
    // happens.
    if (mounted() && currentRestaurantId() == restaurantId)
        ref().invalidateSelf();
}

std::optional<QString> FeedbackFilterPresetsNotifier::currentRestaurantId() const
{
    // The restaurant state is read, not watched. When it is loading, failed or holds no
    // restaurant, the result is none.
    const AsyncValue<std::optional<RestaurantModel>> current = ref().read(restaurantNotifierProvider);
    if (!current.hasValue() || !*current.value())
        return std::nullopt;
    return (*current.value())->id();
}
