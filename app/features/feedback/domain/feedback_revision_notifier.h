#pragma once

#include "app/providers/revision_notifier.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The feedback feature's changes to stored feedback, and their announcement: the state goes up by
// one with every feedback deleted, and what shows figures or texts derived from feedback (the
// dashboard's statistics, the AI summaries) listens to it and reloads.
class FeedbackRevisionNotifier : public RevisionNotifier
{
public:
    // Deletes the feedback, then reloads the feed and announces the change, also when the screen
    // that asked has gone meanwhile (the deleted row must not stay listed). A failure (a backend
    // that deleted no row: "Feedback could not be deleted.") reaches the caller and reloads nothing.
    QCoro::Task<void> deleteFeedback(QString feedbackId);

    // The feedback the last deletion removed, known to the listeners as they hear of it: a list
    // out of sight (the feed under the feedback's own page) drops it before it shows again.
    const std::optional<QString> &lastDeleted() const { return m_lastDeleted; }

private:
    std::optional<QString> m_lastDeleted;
};
