#pragma once

// The figures of a benchmark: samples summed up as median, 95th percentile and maximum, and one
// JSON line per figure on standard output ({"name", "median", "p95", "unit", extra fields...}).
// Header-only; each benchmark program includes it.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace PBench {

// The sample at fraction `q` (0..1) of samples already sorted: the nearest rank, rounded half up.
// `sorted` must not be empty.
inline double sortedPercentile(const QList<double> &sorted, double q)
{
    return sorted.at(std::min(qsizetype(q * (sorted.size() - 1) + 0.5), sorted.size() - 1));
}

// The sample at fraction `q` (0..1) of the samples. `samples` must not be empty.
inline double percentile(QList<double> samples, double q)
{
    std::sort(samples.begin(), samples.end());
    return sortedPercentile(samples, q);
}

struct Stats
{
    double median = 0;
    double p95 = 0;
    double max = 0;
};

// Median, p95 and maximum of the samples; all zero when there are none.
inline Stats statsOf(QList<double> samples)
{
    if (samples.isEmpty())
        return {};
    std::sort(samples.begin(), samples.end());
    return {sortedPercentile(samples, 0.5), sortedPercentile(samples, 0.95), samples.last()};
}

// One figure as a JSON line; the fields of `extra` follow the four fixed ones. With `decimals`, the median and the
// p95 are rounded to that many places.
inline void print(const QString &name, double median, double p95, const QString &unit, const QJsonObject &extra = {},
                  std::optional<int> decimals = std::nullopt)
{
    const auto rounded = [&decimals](double value) {
        if (!decimals)
            return value;
        const double scale = std::pow(10.0, *decimals);
        return std::round(value * scale) / scale;
    };
    QJsonObject line{{QStringLiteral("name"), name},
                     {QStringLiteral("median"), rounded(median)},
                     {QStringLiteral("p95"), rounded(p95)},
                     {QStringLiteral("unit"), unit}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        line.insert(it.key(), it.value());
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

inline void print(const QString &name, const Stats &stats, const QString &unit, const QJsonObject &extra = {},
                  std::optional<int> decimals = std::nullopt)
{
    print(name, stats.median, stats.p95, unit, extra, decimals);
}

} // namespace PBench
