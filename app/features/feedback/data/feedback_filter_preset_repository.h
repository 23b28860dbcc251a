#pragma once

#include "app/features/feedback/domain/feedback_filter_preset.h"
#include "app/utils/parlivo_logger.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class PSupabaseDataSource;

// The saved filters of a restaurant in the backend table restaurant_feedback_filter_presets. Keeps
// no state between calls; backend and transport failures reach the caller unchanged.
class PFeedbackFilterPresetRepository
{
public:
    PFeedbackFilterPresetRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger);
    ~PFeedbackFilterPresetRepository();

    PFeedbackFilterPresetRepository(const PFeedbackFilterPresetRepository &) = delete;
    PFeedbackFilterPresetRepository &operator=(const PFeedbackFilterPresetRepository &) = delete;

    // The restaurant's saved filters, oldest first.
    QCoro::Task<QList<FeedbackFilterPreset>> getPresets(QString restaurantId);

    // Inserts a saved filter and returns the stored row (the backend fills id and times).
    QCoro::Task<FeedbackFilterPreset> createPreset(QString restaurantId, QString name, FeedbackFiltersState filters);

    // Deletes the saved filter. When no row was deleted the filter is looked up again: one that is
    // gone counts as deleted; one that is still there (the backend refused the delete) fails with
    // PGeneralException "Saved filter could not be deleted".
    QCoro::Task<void> deletePreset(QString id, QString restaurantId);

private:
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
};
