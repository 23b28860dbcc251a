#pragma once

#include "platform/time/utc_timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

class QObject;

// Locations and texts of the AI insights screens.
namespace PInsightsTexts {

// "/insights", or "/insights/<id>" with the id as one percent-encoded path segment.
QString insightsLocation(const std::optional<QString> &selectedSummaryId = std::nullopt);

// A summary's period: both dates as "d MMM yyyy" in the interface language, joined by " - ". A
// wrapped line breaks between the dates, never inside one (PLocalTime::range).
QString summaryPeriod(const QObject *context, const QDate &start, const QDate &end);
// The running week for the analysis line: "EEE, d MMM yyyy, HH:mm" twice, joined by " - " and
// broken as a summary's period is.
QString analysisPeriod(const QObject *context, const QDateTime &start, const QDateTime &end);

// "{rating} avg" with one decimal; "{count} feedbacks".
QString averageRating(const QObject *context, double rating);
QString feedbackCount(const QObject *context, int count);

QString severityLabel(const QObject *context, const QString &severity);
QString categoryLabel(const QObject *context, const QString &category);
QString polarityLabel(const QObject *context, const std::optional<QString> &polarity);

} // namespace PInsightsTexts
