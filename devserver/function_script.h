#pragma once

#include "server_response.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

// Scripted answers of edge functions (set through the test hook POST /_dev/functions/<name>/next): each is
// served once, to the next call of its function, in the order they were queued. Shared by the hook and the
// function service across worker threads.
class PFunctionScript
{
public:
    void enqueue(const QString& function, const PServerResponse& answer);
    std::optional<PServerResponse> take(const QString& function);
    int pending(const QString& function) const;

private:
    mutable QMutex m_lock;
    QHash<QString, QList<PServerResponse>> m_answers;
};
