#pragma once

#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>

#include <optional>

// The feed's filters, in memory only (a new process starts with the default). A switch to another
// restaurant clears the table filter, which belongs to the previous restaurant; the other four
// filters carry over.
class FeedbackFiltersNotifier : public Notifier<FeedbackFiltersState>
{
public:
    // The default filters; starts following the selected restaurant id.
    FeedbackFiltersState build() override;

    void setPeriod(FeedbackPeriodScope period);
    void setRating(FeedbackRatingScope rating);
    void setCategory(FeedbackFilter category);
    void setPolarity(FeedbackPolarityScope polarity);
    // None removes the table filter.
    void setTableId(const std::optional<QString> &tableId);

    // Replaces all five filters at once. A table filter naming a table that the loaded list lacks is
    // dropped (droppedTable); while the tables have not loaded it is kept.
    FeedbackFiltersApplyResult applyPreset(const FeedbackFiltersState &filters, const QList<TableModel> &tables,
                                           bool tablesLoaded);

    // The last selected restaurant id seen; none before the first.
    const std::optional<QString> &lastSelectedRestaurantId() const { return m_lastSelectedRestaurantId; }

private:
    void onSelectedRestaurantId(const std::optional<QString> &id);

    std::optional<QString> m_lastSelectedRestaurantId;
    bool m_building = false;
};
