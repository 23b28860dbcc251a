#pragma once

#include <QString>

// The ratings of one local calendar day.
struct RatingTrendPoint
{
    QString day;               // "2025-03-05"
    double averageRating = 0;  // integer sum of the day's ratings / count
    qint64 count = 0;

    bool operator==(const RatingTrendPoint &other) const = default;
};
