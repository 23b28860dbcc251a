#pragma once

#include "app/features/feedback/domain/feedback_filter_preset.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Waits for a load of saved filters at most `timeout`; a later answer is ignored. A time-out fails
// with PTimeoutException "Saved filter loading timed out"; at once, without starting the load, when
// the time-out is zero or less.
QCoro::Task<QList<FeedbackFilterPreset>> loadFeedbackFilterPresetsWithTimeout(
    std::function<QCoro::Task<QList<FeedbackFilterPreset>>()> load, std::chrono::milliseconds timeout);

// The current restaurant's saved filters, oldest first. Saving and deleting remember the build
// generation and the restaurant they started in: a write that finds the owner elsewhere before it is
// sent sends nothing; one that finds it after its answer leaves the list alone and reloads it when
// that restaurant is current again. A write whose starting list came from a failed load reloads the
// list instead of publishing a partial one.
class FeedbackFilterPresetsNotifier : public AsyncNotifier<QList<FeedbackFilterPreset>>
{
public:
    static constexpr std::chrono::milliseconds defaultLoadTimeout{10000};

    QCoro::Task<QList<FeedbackFilterPreset>> build() override;

    // Saves the filters under the trimmed name for the current restaurant and appends the new preset.
    // None for a blank name, without a current restaurant, or when the restaurant changed before the
    // write. Failures are reported and rethrown; the list stays as it was.
    QCoro::Task<std::optional<FeedbackFilterPreset>> savePreset(QString name, FeedbackFiltersState filters);

    // Deletes the preset and drops it from the list (also when the backend no longer had it). A
    // preset of another restaurant is not sent; the list keeps only the current restaurant's presets.
    // A delete the backend refused fails; failures are reported and rethrown.
    QCoro::Task<void> deletePreset(FeedbackFilterPreset preset);

    quint64 generation() const { return m_generation; }

private:
    // A base list for a write, and whether it is the restaurant's whole list (not the fallback of a
    // failed load).
    struct BaseList
    {
        QList<FeedbackFilterPreset> presets;
        bool complete = true;
    };

    QCoro::Task<BaseList> resolveForSave();
    QCoro::Task<BaseList> resolveForDelete();

    bool isCurrentRestaurant(quint64 generation, const QString &restaurantId) const;
    QList<FeedbackFilterPreset> presetsForRestaurant(const QString &restaurantId,
                                                     const QList<FeedbackFilterPreset> &base) const;
    void reloadAfterStaleMutation(const QString &restaurantId);
    std::optional<QString> currentRestaurantId() const;

    quint64 m_generation = 0;
};
