// A guest feedback row with its AI analysis.

#include "app/features/feedback/domain/feedback_model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PFuzz::readRow(data, size, [](const QJsonObject &row) {
        FeedbackModel::fromJson(row);
        FeedbackAIAnalysis::parse(row.value(QStringLiteral("ai_analysis")));
    });
    return 0;
}
