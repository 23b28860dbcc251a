#include "app/features/dashboard/domain/dashboard_period.h"

#include "app/utils/date_ranges.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace DashboardPeriodX {

QString name(DashboardPeriod period)
{
    switch (period) {
    case DashboardPeriod::daily:
        return u"daily"_s;
    case DashboardPeriod::weekly:
        return u"weekly"_s;
    case DashboardPeriod::monthly:
        return u"monthly"_s;
    case DashboardPeriod::allTime:
        break;
    }
    return u"allTime"_s;
}

QString toText(DashboardPeriod period)
{
    return u"DashboardPeriod."_s + name(period);
}

std::optional<PUtcTimestamp> rangeStart(DashboardPeriod period, PUtcTimestamp now)
{
    using namespace std::chrono_literals;
    switch (period) {
    case DashboardPeriod::daily:
        return last24HoursStart(now);
    case DashboardPeriod::weekly:
        return now - 7 * 24h;
    case DashboardPeriod::monthly:
        return now - 30 * 24h;
    case DashboardPeriod::allTime:
        break;
    }
    return std::nullopt;
}

} // namespace DashboardPeriodX

DashboardPeriod dashboardPeriodFromName(const QString &name)
{
    if (name == QLatin1String("daily"))
        return DashboardPeriod::daily;
    if (name == QLatin1String("weekly"))
        return DashboardPeriod::weekly;
    if (name == QLatin1String("allTime"))
        return DashboardPeriod::allTime;
    return DashboardPeriod::monthly;
}
