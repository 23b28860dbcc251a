#pragma once

#include "app/features/feedback/domain/feedback_filter_preset.h"
#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "platform/state/state.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PChip;
class PChoiceGroup;
class PDisclosureButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The top of every view of the feed: on wide windows the headline and a refresh button; on all
// windows the filter panel ("feedback-filter-panel") with its toggle ("Filters (2)", a disclosure
// button: a screen reader hears whether the panel is open) and, when open, "Save current filter",
// the saved filters and the five filter sections. It holds no state:
// the page hands it what to show in render() and hears the owner's choices through its actions.
//
// A render updates the panel's children in place: a chip click, a new language or theme changes
// texts, colours and the selection of the chips there are. Only a changed table list adds or
// removes table chips (a table that stays keeps its chip), and only changed saved filters make
// that section's content anew. So the clicked chip stays where it is with the keyboard focus, and
// the header keeps its height while the feed reloads under it; where a chip does go, its
// counterpart in the new content (or the section's first control) takes the focus over, never a
// control outside the panel.
//
// Object names: "feedbackHeadline", "feedbackRefreshButton", "feedbackFiltersToggle",
// "feedbackFilterPanelContent", "feedbackSaveFilterButton", "feedbackSavedFilterChip" (one per
// saved filter, property "presetId"), the sections "feedbackSavedFiltersSection",
// "feedbackPeriodSection", "feedbackStarsSection", "feedbackTableSection",
// "feedbackCategorySection", "feedbackSentimentSection" (titles "feedbackFilterSectionTitle") with
// chips "feedbackFilterChip" (property "filterValue"), the radio buttons of a group named by the
// section's title.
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
    // A filter section: its upper-case title over its chips, which flow in rows, one of them chosen.
    struct Section
    {
        QWidget *box = nullptr;
        QLabel *title = nullptr;
        PChoiceGroup *choices = nullptr;
    };
    // One chip of a fixed set of values, with the value's label and whether it is the filter's.
    struct FixedChip
    {
        PChip *chip = nullptr;
        std::function<QString()> label;
        std::function<bool(const FeedbackFiltersState &)> selected;
    };

    void buildPanelContent();
    Section addSection(const QString &objectName);
    PChip *addChip(const Section &section, const QString &value, std::function<void()> action);
    void renderPanelContent(const Inputs &inputs);
    void renderSavedFilters(const Inputs &inputs);
    void renderTableChips(const Inputs &inputs);

    Actions m_actions;
    QWidget *m_headlineRow = nullptr;
    QLabel *m_headline = nullptr;
    QPushButton *m_refresh = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    PDisclosureButton *m_toggle = nullptr;
    QVBoxLayout *m_layout = nullptr;

    // The open panel's content, made when the panel first opens and kept from then on.
    QWidget *m_content = nullptr;
    QPushButton *m_save = nullptr;
    Section m_saved;
    QWidget *m_savedPart = nullptr;
    QString m_savedKey;
    Section m_period;
    Section m_stars;
    Section m_table;
    Section m_category;
    Section m_sentiment;
    QList<FixedChip> m_fixedChips;
    PChip *m_allTables = nullptr;
    // The table chips in the table list's order, and by table id.
    QList<PChip *> m_tableChips;
    QHash<QString, PChip *> m_tableChipsById;
};
