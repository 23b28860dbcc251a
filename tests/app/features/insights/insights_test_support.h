#pragma once

// The rows and times the AI insights tests share.

#include "app/features/insights/domain/ai_summary_model.h"

#include "app/features/qr_codes/qr_codes_test_support.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace PInsightsTest {

using namespace PQrTest;

// Wednesday 16 December 2026, 12:00 UTC: with the default schedule (Monday 09:00, no zone: UTC) the
// running week began on Monday 14 December.
inline const QDateTime wednesdayNoon(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());
inline const QDate runningWeekStart(2026, 12, 14);

inline QJsonObject summaryRow(const QString &restaurantId, const QString &type, const QDate &start,
                              const QString &createdAt = QStringLiteral("2026-12-01T10:00:00Z"))
{
    return QJsonObject{{QStringLiteral("restaurant_id"), restaurantId},
                       {QStringLiteral("period_type"), type},
                       {QStringLiteral("period_start"), start.toString(Qt::ISODate)},
                       {QStringLiteral("period_end"), start.addDays(6).toString(Qt::ISODate)},
                       {QStringLiteral("summary_text"), QStringLiteral("Week of ") + start.toString(Qt::ISODate)},
                       {QStringLiteral("created_at"), createdAt}};
}

inline QStringList idsOf(const QList<AISummaryModel> &summaries)
{
    QStringList ids;
    for (const AISummaryModel &summary : summaries)
        ids.append(summary.id());
    return ids;
}

} // namespace PInsightsTest
