/*
 * Defines the feedback feature's providers. These are the filters, the paged feed, the saved
 * filter presets, the deletion revision, the preset load timeout and a per-id detail future. The
 * feed notifier watches the filters, and the revision notifier invalidates the feed after a
 * deletion.
 */
#include "app/features/feedback/domain/feedback_providers.h"

#include "app/features/feedback/data/feedback_repository.h"
#include "app/features/feedback/data/feedback_repository_providers.h"
#include "app/providers/core_providers.h"

const NotifierProvider<FeedbackFiltersNotifier> feedbackFiltersNotifierProvider{
    QStringLiteral("feedbackFiltersNotifierProvider")};

// Retry::off leaves a failed first page as the state's error until refresh() or a change of input
// rebuilds it.
const AsyncNotifierProvider<FeedbackNotifier> feedbackNotifierProvider{QStringLiteral("feedbackNotifierProvider"),
                                                                       Retry::off()};

const AsyncNotifierProvider<FeedbackFilterPresetsNotifier> feedbackFilterPresetsNotifierProvider{
    QStringLiteral("feedbackFilterPresetsNotifierProvider")};

const NotifierProvider<FeedbackRevisionNotifier> feedbackRevisionProvider{QStringLiteral("feedbackRevisionProvider")};

const Provider<std::chrono::milliseconds> feedbackFilterPresetLoadTimeoutProvider{
    QStringLiteral("feedbackFilterPresetLoadTimeoutProvider"),
    [](Ref &) { return FeedbackFilterPresetsNotifier::defaultLoadTimeout; }};



// Each id gets its own entry. It is disposed when unwatched, so reopening a detail reads the row
// again. A repository failure becomes the entry's error.
const FutureProviderFamily<std::optional<FeedbackModel>, QString> feedbackDetailNotifierProvider{
    QStringLiteral("feedbackDetailNotifierProvider"),
    [](Ref &ref, const QString &id) -> QCoro::Task<std::optional<FeedbackModel>> {
        const ParlivoLoggerPtr logger = ref.read(loggerProvider);
        logger->d(QStringLiteral("feedbackDetailNotifierProvider: id=") + id);
        const std::shared_ptr<PFeedbackRepository> repository = ref.read(feedbackRepositoryProvider);
        auto reading = repository->getFeedbackById(id);
        std::optional<FeedbackModel> feedback = co_await std::move(reading);
        logger->d(QStringLiteral("feedbackDetailNotifierProvider: ") + (feedback ? QStringLiteral("found") : QStringLiteral("null")));
        co_return feedback;
    },
    AutoDispose, Retry::off()};
