/*
 * Two providers that each build one feedback repository from the backend data source and the
 * logger, both obtained with watch. The factories add nothing else: each repository holds only
 * these two shared pointers.
 */
#include "app/features/feedback/data/feedback_repository_providers.h"

#include "app/features/feedback/data/feedback_filter_preset_repository.h"
#include "app/features/feedback/data/feedback_repository.h"
#include "app/providers/core_providers.h"

const Provider<std::shared_ptr<PFeedbackRepository>> feedbackRepositoryProvider{
    QStringLiteral("feedbackRepositoryProvider"), [](Ref &ref) {
        auto supabase = ref.watch(supabaseDataSourceProvider);
        auto logger = ref.watch(loggerProvider);
        // The shared pointers are moved into the repository, so the data source and logger stay
        // alive for as long as the repository exists.
        return std::make_shared<PFeedbackRepository>(std::move(supabase), std::move(logger));
    }};

const Provider<std::shared_ptr<PFeedbackFilterPresetRepository>> feedbackFilterPresetRepositoryProvider{
    QStringLiteral("feedbackFilterPresetRepositoryProvider"), [](Ref &ref) {
        auto supabase = ref.watch(supabaseDataSourceProvider);
        auto logger = ref.watch(loggerProvider);
        return std::make_shared<PFeedbackFilterPresetRepository>(std::move(supabase), std::move(logger));
    }};
