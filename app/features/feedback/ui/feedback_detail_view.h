#pragma once

#include "app/features/feedback/domain/feedback_model.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "platform/state/async_value.h"

#include <QList>
#include <QWidget>

#include <optional>

class QToolButton;

// The sections of one feedback, shared by the narrow detail page and the wide detail pane.
//
// The page form: "Guest feedback", when it arrived, the rating card, then the comment, table, guest
// categories and AI cards, each only when it has something to show. The pane form: the title row
// with the date and the delete button, the rating box, the comment when there is one, and always
// the table and AI sections (with their fallback texts) and the guest categories when marked.
// Every outside text is plain text, isolated, and bounded: a long comment, summary or evidence
// shows its beginning and opens whole from "Show full text".
//
// Object names: "feedbackDetailView", sections "feedbackDetailRating", "feedbackDetailComment",
// "feedbackDetailTable", "feedbackDetailGuestCategories", "feedbackDetailAi"; tiles
// "feedbackSignalTile"; the pane's delete button "feedbackDetailDelete".
class PFeedbackDetailView : public QWidget
{
    Q_OBJECT

public:
    enum class Form { page, pane };
    // What a detail page or pane shows of one feedback's read.
    enum class State { loading, error, missing, shown };

    // The read's failure once no reload runs, else the feedback when there is one, else a spinner
    // while it loads, else "not found".
    static State stateOf(const AsyncValue<std::optional<FeedbackModel>> &detail);

    PFeedbackDetailView(FeedbackModel feedback, QList<TableModel> tables, Form form, QWidget *parent = nullptr);

    const FeedbackModel &feedback() const { return m_feedback; }
    const QList<TableModel> &tables() const { return m_tables; }
    Form form() const { return m_form; }

Q_SIGNALS:
    // The pane's delete button was clicked.
    void deleteRequested();

private:
    void buildPage();
    void buildPane();
    QWidget *section(const QString &objectName, const QString &title, QWidget *content);
    QWidget *commentText();
    QWidget *analysisDetails();
    QWidget *signalTile(FeedbackCategory category, const FeedbackCategoryAnalysis &analysis);
    QWidget *guestBadges(int spacing);

    FeedbackModel m_feedback;
    QList<TableModel> m_tables;
    Form m_form;
    bool m_dark = false;
};
