/*
 * Deletes a feedback through the repository, then reloads the feed, records the id and advances
 * the revision.
 */
#include "app/features/feedback/domain/feedback_revision_notifier.h"

#include "app/features/feedback/data/feedback_repository.h"
#include "app/features/feedback/data/feedback_repository_providers.h"
#include "app/features/feedback/domain/feedback_providers.h"

QCoro::Task<void> FeedbackRevisionNotifier::deleteFeedback(QString feedbackId)
{
    const auto hold = keepAlive();
    const Ref ref = this->ref();
    auto deleting = ref.read(feedbackRepositoryProvider)->deleteFeedback(feedbackId);
    co_await std::move(deleting);
    // If disposed during the delete, it stops without invalidating or announcing.
    if (!mounted())
        co_return;
    ref.invalidate(feedbackNotifierProvider);
    m_lastDeleted = feedbackId;
    advance();
}
