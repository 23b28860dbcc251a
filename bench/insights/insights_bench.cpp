// Reads the page's worth of summaries (the running week and ten weekly ones) whose summary_text is
// a 50 KB answer cut off in its topic list, so every row takes the tolerant scan. Prints one JSON
// line: median and p95 of the eleven rows, in milliseconds.

#include "app/features/insights/domain/ai_summary_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

QJsonObject cutOffRow(int index)
{
    QString answer = QStringLiteral("{\"summary_text\": \"Week %1: guests liked the food; \\\"service\\\" was slow.\", "
                                    "\"highlights\": [{\"summary\": \"Slow [bar] service\", \"type\": \"problem\"}], "
                                    "\"topics\": [")
                         .arg(index);
    int topic = 0;
    while (answer.size() < 50 * 1024)
        answer += QStringLiteral("{\"label\": \"Topic %1 [x]\", \"mention_count\": %1, \"polarity\": \"mixed\"}, ").arg(topic++);
    answer += QStringLiteral("{\"label\": \"cut");
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("s%1").arg(index)},
                       {QStringLiteral("restaurant_id"), QStringLiteral("r")},
                       {QStringLiteral("period_type"), index == 0 ? QStringLiteral("current_weekly") : QStringLiteral("weekly")},
                       {QStringLiteral("period_start"), QStringLiteral("2026-12-07")},
                       {QStringLiteral("period_end"), QStringLiteral("2026-12-13")},
                       {QStringLiteral("summary_text"), answer},
                       {QStringLiteral("topics"), QJsonArray()},
                       {QStringLiteral("highlights"), QJsonValue::Null},
                       {QStringLiteral("created_at"), QStringLiteral("2026-12-14T09:00:00Z")}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<QJsonObject> rows;
    for (int i = 0; i < 11; ++i)
        rows.push_back(cutOffRow(i));
    std::vector<double> runs;
    for (int run = 0; run < 40; ++run) {
        QElapsedTimer timer;
        timer.start();
        qsizetype highlights = 0;
        for (const QJsonObject &row : rows)
            highlights += AISummaryModel::fromJson(row).highlights().size();
        runs.push_back(timer.nsecsElapsed() / 1e6);
        if (highlights != 11)
            return 1;
    }
    std::sort(runs.begin(), runs.end());
    QTextStream(stdout) << QStringLiteral("{\"bench\":\"insights_parse_11_cut_off_50kb\",\"median_ms\":%1,\"p95_ms\":%2}\n")
                               .arg(runs[runs.size() / 2], 0, 'f', 2)
                               .arg(runs[runs.size() * 95 / 100], 0, 'f', 2);
    return 0;
}
