#pragma once

#include "app/providers/revision_notifier.h"

#include <QString>

#include <QCoro/QCoroTask>

// The insights feature's changes to stored summaries, and their announcement: the state goes up by
// one with every summary deleted, and what shows summaries elsewhere (the dashboard) listens to it
// and reloads.
class AISummariesRevisionNotifier : public RevisionNotifier
{
public:
    // Deletes the summary of the current restaurant, then reloads the insights list and that
    // summary's detail and announces the change, also when the screen that asked has gone meanwhile
    // (the summary must not stay listed). Without a current restaurant it fails with "No restaurant
    // selected."; a failure reaches the caller and reloads nothing.
    QCoro::Task<void> deleteSummary(QString summaryId);
};
