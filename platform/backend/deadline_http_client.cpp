/*
 * Configures PHttpClient as a single-deadline transport: the deadline becomes each request's total
 * time-out, and the time-out and close failures get their own texts.
 */
#include "platform/backend/deadline_http_client.h"

#include "platform/errors/exceptions.h"

namespace {

// A zero or negative deadline and a cap below one byte raise PArgumentError before the base client
// is built, so the constructor throws instead.
PHttpClient::Settings deadlineSettings(std::chrono::milliseconds deadline, qint64 maxResponseBytes)
{
    if (deadline.count() <= 0)
        throw PArgumentError(QStringLiteral("Must be positive."), QStringLiteral("deadline"),
                             QString::number(deadline.count()));
    if (maxResponseBytes < 1)
        throw PArgumentError(QStringLiteral("Must be positive."), QStringLiteral("maxResponseBytes"),
                             QString::number(maxResponseBytes));
    PHttpClient::Settings settings;
    settings.timeout = deadline;
    settings.maxResponseBytes = maxResponseBytes;
    settings.timeoutText = QStringLiteral("exceeded its end-to-end deadline");
    settings.closeText = QStringLiteral("Request aborted by `abortTrigger`");
    return settings;
}

} // namespace

PDeadlineHttpClient::PDeadlineHttpClient(std::chrono::milliseconds deadline, PHttpNetwork *network,
                                         qint64 maxResponseBytes)
    : PHttpClient(deadlineSettings(deadline, maxResponseBytes), network)
{
}
