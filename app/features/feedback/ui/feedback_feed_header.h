#pragma once

#include "app/features/feedback/domain/feedback_filter_preset.h"
#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The top of every view of the feed: on wide windows the headline and a refresh button; on all
// windows the filter panel ("feedback-filter-panel") with its toggle ("Filters (2)") and, when
// open, "Save current filter", the saved filters and the five filter sections. It holds no state:
// the page hands it what to show in render() and hears the owner's choices through its actions.
//
// Object names: "feedbackHeadline", "feedbackRefreshButton", "feedbackFiltersToggle",
// "feedbackSaveFilterButton", "feedbackSavedFilterChip" (one per saved filter), the sections
// "feedbackPeriodSection", "feedbackStarsSection", "feedbackTableSection", "feedbackCategorySection",
// "feedbackSentimentSection" with chips "feedbackFilterChip" (property "filterValue").
class PFeedbackFeedHeader : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        bool wide = false;
        FeedbackFiltersState filters;
        bool expanded = false;
        AsyncValue<QList<FeedbackFilterPreset>> savedFilters = AsyncValue<QList<FeedbackFilterPreset>>::loading();
        QList<TableModel> tables;
    };

    struct Actions
    {
        std::function<void()> refresh;
        std::function<void()> toggle;
        std::function<void(FeedbackPeriodScope)> period;
        std::function<void(FeedbackRatingScope)> rating;
        std::function<void(const std::optional<QString> &)> table;
        std::function<void(FeedbackFilter)> category;
        std::function<void(FeedbackPolarityScope)> polarity;
        std::function<void()> save;
        std::function<void(const FeedbackFilterPreset &)> apply;
        std::function<void(const FeedbackFilterPreset &)> remove;
    };

    PFeedbackFeedHeader(Actions actions, QWidget *parent = nullptr);

    void render(const Inputs &inputs);

private:
    QWidget *buildPanelContent(const Inputs &inputs);
    QWidget *section(const QString &objectName, const QString &title, QWidget *chips, QWidget *parent);

    Actions m_actions;
    QWidget *m_headlineRow = nullptr;
    QLabel *m_headline = nullptr;
    QPushButton *m_refresh = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QPushButton *m_toggle = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QString m_contentKey;
};
