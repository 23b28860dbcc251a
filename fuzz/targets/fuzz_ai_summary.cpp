// An AI summary row, whose summary text may embed the generator's JSON answer (fenced, cut off).

#include "app/features/insights/domain/ai_summary_model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PFuzz::readRow(data, size, [](const QJsonObject &row) {
        AISummaryModel::fromJson(row);
    });
    // The summary text itself is where the generator's answer lands: feed the bytes in as that text.
    QJsonObject row{{QStringLiteral("id"), QStringLiteral("s1")},
                    {QStringLiteral("restaurant_id"), QStringLiteral("r1")},
                    {QStringLiteral("period_type"), QStringLiteral("weekly")},
                    {QStringLiteral("period_start"), QStringLiteral("2026-01-05")},
                    {QStringLiteral("period_end"), QStringLiteral("2026-01-11")},
                    {QStringLiteral("created_at"), QStringLiteral("2026-01-12T08:00:00Z")},
                    {QStringLiteral("summary_text"), QString::fromUtf8(PFuzz::bytes(data, size))}};
    try {
        AISummaryModel::fromJson(row);
    } catch (const PException &) {
    }
    return 0;
}
